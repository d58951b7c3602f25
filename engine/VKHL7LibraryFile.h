// Definition library files (".VKL"): a binary list of definition records, each followed by the
// records of its items, and a readable text form of the same content.
//
// Binary form: "VOKA", a 3-byte format mark (1 0 0: the header is padded to 132 bytes; anything
// else: the header is these 7 bytes), then records. A definition record is tag 1, the
// definition name (length byte, then the name scrambled by RotateName), the version (length
// byte, text) and a kind byte (1 M, 2 G, 3 S, 4 F, 5 C, 6 B). An item record is tag 3, the item
// name and its type name (length byte and text each) and two signed bytes, minimum and maximum
// (-1: unbounded). Other tags are one-byte records that readers skip.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

struct TVKHL7LibraryItem {
  std::string Name;
  std::string TypeName;
  int Min = 0;
  int Max = 1;
  bool operator==(const TVKHL7LibraryItem&) const = default;
};

struct TVKHL7LibraryDefinition {
  std::string Name;
  std::string Version; // as stored, e.g. "2.4"
  char Kind = '\0';    // M, G, S, F, C or B
  std::vector<TVKHL7LibraryItem> Items;
  bool operator==(const TVKHL7LibraryDefinition&) const = default;
};

// Swaps letters by ROT13 (keeping their case) and digits by ROT5; every other character stays.
// Applied twice it gives back its argument.
std::string RotateName(std::string_view AName);

// Reads the records of a library one by one. Raises EVKError "Invalid Library" for a wrong magic,
// and an error naming the offset for a record cut short by the end of the data or a kind byte
// outside 1 to 6; records read before stay read.
class TVKHL7LibraryReader {
public:
  explicit TVKHL7LibraryReader(std::string_view ABytes);
  enum class TRecord { Definition, Item, End };
  // Reads the next definition or item record (skipping other tags) into the last fields.
  TRecord Next();
  const TVKHL7LibraryDefinition& LastDefinition() const { return FDefinition; }
  const TVKHL7LibraryItem& LastItem() const { return FItem; }

private:
  std::string ReadText(std::size_t ARecordStart);
  uint8_t ReadByte(std::size_t ARecordStart);

  std::string_view FBytes;
  std::size_t FPos = 0;
  TVKHL7LibraryDefinition FDefinition;
  TVKHL7LibraryItem FItem;
};

// Every definition of a library with its items, in file order.
std::vector<TVKHL7LibraryDefinition> ReadLibrary(std::string_view ABytes);
// The library bytes (7-byte header form) for the definitions. Raises EVKError for a text that is
// longer than 255 bytes or not 7-bit ASCII, an unknown kind, or a minimum or maximum outside
// -128 to 127.
std::string WriteLibrary(const std::vector<TVKHL7LibraryDefinition>& ADefinitions);

// The text form (see docs/definition-text-format.md). Parsing raises EVKError naming the line.
std::vector<TVKHL7LibraryDefinition> ParseDefinitionText(std::string_view AText);
// The canonical text of the definitions.
std::string DefinitionText(const std::vector<TVKHL7LibraryDefinition>& ADefinitions);

} // namespace vk
