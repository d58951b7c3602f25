// What the message check knows of each HL7 version beyond the structure definitions: for every
// segment field and data type component its data type, optionality, number of repetitions,
// maximum length and table, and the codes of the HL7 tables. Read from the data files
// data/validation/v<version>.txt (tools/import-validation-data.js writes them), each once per
// process, on first use.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

enum class TVKHL7Usage : uint8_t { Optional, Required, Conditional, Withdrawn };

// One field of a segment or one component of a data type.
struct TVKHL7ElementRule {
  std::string DataType;
  TVKHL7Usage Usage = TVKHL7Usage::Optional;
  int MaxRepetitions = 1; // 0: no limit
  int MaxLength = 0;      // 0: none given
  int Table = 0;          // 0: none
};

class TVKHL7ValidationData {
public:
  // Reads a data file; raises EVKError for a file that cannot be read (as ReadFileBytes) and,
  // naming the file and line, for text that is not validation data.
  static TVKHL7ValidationData FromFile(const std::filesystem::path& AFile);
  static TVKHL7ValidationData FromText(std::string_view AText, std::string_view AName);

  const std::string& Version() const { return FVersion; }
  // The fields of a segment, the components of a data type (position 1 first); null when the
  // data has none.
  const std::vector<TVKHL7ElementRule>* Segment(std::string_view AId) const;
  const std::vector<TVKHL7ElementRule>* DataType(std::string_view AName) const;
  // The codes of an HL7 table; null when the data has no codes for it.
  const std::set<std::string, std::less<>>* Table(int ANumber) const;
  std::size_t SegmentCount() const { return FSegments.size(); }
  std::size_t DataTypeCount() const { return FDataTypes.size(); }
  std::size_t TableCount() const { return FTables.size(); }

private:
  using TRules = std::map<std::string, std::vector<TVKHL7ElementRule>, std::less<>>;
  std::string FVersion;
  TRules FSegments;
  TRules FDataTypes;
  std::map<int, std::set<std::string, std::less<>>> FTables;
};

// The data of a shipped version (dotted or dotless; see ShippedVersionFor for others), read
// from DataFolder()/validation on first use, once per process; safe to call from several
// threads. Null when the data folder has no file for it.
const TVKHL7ValidationData* ValidationData(std::string_view AVersion);

} // namespace vk
