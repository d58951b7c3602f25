// Conformance profiles: what one interface accepts of a message, narrower than the standard.
// Read from the XML message-profile format (HL7v2xConformanceProfile / HL7v2xStaticDef with
// SegGroup, Segment, Field, Component and SubComponent elements, each with Usage, Min, Max,
// Length, Datatype and Table), plus tables of codes of the profile's own (for Z segments and
// local codes). docs/validation.md describes the format and what is checked.
#pragma once

#include "engine/VKHL7Validate.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

// One element of a profile: a group, segment, field, component or subcomponent.
struct TVKHL7ProfileElement {
  enum class TKind : uint8_t { Group, Segment, Field, Component, Subcomponent };
  TKind Kind = TKind::Segment;
  std::string Name;  // the group name, segment id, or the element's name in words
  std::string Usage; // R, RE, O, C, CE, X, B, W
  int Min = 0;
  int Max = -1;   // -1: no limit
  int Length = 0; // 0: none given
  std::string DataType;
  std::string Table; // "0001", "ZZ01"; empty for none
  std::vector<TVKHL7ProfileElement> Children;
};

class TVKHL7Profile {
public:
  // Reads a profile; raises EVKError for malformed XML, a root that is no conformance profile,
  // no static definition, an attribute that is not a number where one is needed, or nesting
  // deeper than 32 groups. Entities are never expanded and nothing is fetched.
  [[nodiscard]] static TVKHL7Profile FromXML(std::string_view AText);
  // FromXML of the file's bytes; raises as ReadFileBytes does for a file that cannot be read.
  [[nodiscard]] static TVKHL7Profile FromFile(const std::filesystem::path& AFile);

  const std::string& MessageType() const { return FMessageType; } // "ADT"
  const std::string& EventType() const { return FEventType; }     // "A01"
  const std::string& Structure() const { return FStructure; }     // "ADT_A01"
  const std::string& Version() const { return FVersion; }         // "2.4"
  // The segments and groups of the message, in order.
  const std::vector<TVKHL7ProfileElement>& Elements() const { return FElements; }
  // The codes of a table the profile defines; null when it defines none of that id.
  const std::set<std::string, std::less<>>* Table(std::string_view AId) const;

  // Appends to AFindings what AMsg breaks of the profile: MSH-9 and the structure it names,
  // usage and cardinality of segments, groups, fields, components and subcomponents, lengths
  // and tables (the profile's own, else the HL7 tables of the message's version).
  void Check(const TVKHL7Message& AMsg, std::vector<TVKHL7CheckFinding>& AFindings) const;

private:
  std::string FMessageType, FEventType, FStructure, FVersion;
  std::vector<TVKHL7ProfileElement> FElements;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> FTables;
};

} // namespace vk
