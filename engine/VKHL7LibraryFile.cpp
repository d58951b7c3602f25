// Reading and writing definition library files and their text form.
#include "engine/VKHL7LibraryFile.h"

#include "engine/VKHL7Definition.h"
#include "value/vkErrors.h"
#include "value/vkFiles.h"
#include "value/vkNumbers.h"
#include "value/vkUtils.h"

#include <algorithm>
#include <sstream>

namespace vk {
namespace {

// Both lookups depend on the order of kKinds below: the reader turns a kind byte into a letter by
// position, the writer turns the letter back. Moving a letter would change the meaning of files
// already written.
constexpr std::string_view kMagic = "VOKA";
constexpr std::size_t kLongHeader = 132;
constexpr std::string_view kKinds = "MGSFCB"; // kind byte n is kKinds[n - 1]

[[noreturn]] void Truncated(std::size_t ARecordStart) {
  throw EVKError(FormatText("Invalid Library: the data ends inside the record at offset %d",
                            {std::to_string(ARecordStart)}));
}

// AppendText relies on this check: a length must fit one byte, so 255 is the longest text that can
// be stored. The cast in the loop is needed because plain char may be signed, which would make a
// byte such as 0xC3 negative and let it pass the comparison.
void CheckText(std::string_view AText, std::string_view AWhat) {
  if (AText.size() > 255)
    throw EVKError(
        FormatText("Invalid Library text: %s longer than 255 bytes: %s", {AWhat, AText}));
  for (char ch : AText)
    if (static_cast<unsigned char>(ch) >= 0x80)
      throw EVKError(FormatText("Invalid Library text: %s is not 7-bit ASCII: %s", {AWhat, AText}));
}

void AppendText(std::string& out, std::string_view AText) {
  // Callers run CheckText first. A length of 300 would be cut to 44 here, and a reader would take
  // the rest of the text for further records.
  out.push_back(static_cast<char>(AText.size()));
  out.append(AText);
}

} // namespace

std::string RotateName(std::string_view AName) {
  std::string out(AName);
  for (char& ch : out) {
    // The branches exclude each other, so a character is shifted once. The shifts are half of 26
    // and half of 10, which makes the function its own inverse: "ADT_A01" gives "NQG_N56", and
    // that gives "ADT_A01" again.
    if (ch >= 'a' && ch <= 'z')
      ch = char('a' + (ch - 'a' + 13) % 26);
    else if (ch >= 'A' && ch <= 'Z')
      ch = char('A' + (ch - 'A' + 13) % 26);
    else if (ch >= '0' && ch <= '9')
      ch = char('0' + (ch - '0' + 5) % 10);
  }
  return out;
}

// ---- Binary form ---------------------------------------------------------------------------

TVKHL7LibraryReader::TVKHL7LibraryReader(std::string_view ABytes) : FBytes(ABytes) {
  // FBytes is a view, so the caller's bytes must outlive the reader.
  if (FBytes.size() < 4 || FBytes.substr(0, 4) != kMagic) throw EVKError("Invalid Library");
  // A file of 4 to 6 bytes with the right magic holds nothing.
  if (FBytes.size() < 7) {
    FPos = FBytes.size();
  } else if (FBytes[4] == 1 && FBytes[5] == 0 && FBytes[6] == 0) {
    // The cap keeps FPos within the data when a file with this mark is shorter than its padding;
    // Next then reports End at once.
    FPos = std::min(kLongHeader, FBytes.size());
  } else {
    FPos = 7;
  }
}

// ARecordStart serves the error message only; reading goes on from FPos.
uint8_t TVKHL7LibraryReader::ReadByte(std::size_t ARecordStart) {
  if (FPos >= FBytes.size()) Truncated(ARecordStart);
  return static_cast<uint8_t>(FBytes[FPos++]);
}

std::string TVKHL7LibraryReader::ReadText(std::size_t ARecordStart) {
  std::size_t length = ReadByte(ARecordStart);
  // ReadByte leaves FPos at or below the size, so this subtraction cannot wrap around. A length of
  // 0 passes and gives an empty text.
  if (FBytes.size() - FPos < length) Truncated(ARecordStart);
  const auto* data = reinterpret_cast<const uint8_t*>(FBytes.data() + FPos);
  FPos += length;
  return ASCIIBytesToString(std::span<const uint8_t>(data, length));
}

// Each record is built in a local and moved into its last field once complete, so a record that
// raises leaves LastDefinition and LastItem as they were. FPos is not put back then, so reading
// cannot be resumed at a record boundary.
TVKHL7LibraryReader::TRecord TVKHL7LibraryReader::Next() {
  while (FPos < FBytes.size()) {
    const std::size_t start = FPos;
    // The tag is consumed before it is looked at, so an unknown one still moves the loop forward
    // by a byte.
    const uint8_t tag = static_cast<uint8_t>(FBytes[FPos++]);
    if (tag == 1) {
      TVKHL7LibraryDefinition definition;
      definition.Name = RotateName(ReadText(start));
      definition.Version = ReadText(start);
      const uint8_t kind = ReadByte(start);
      if (kind < 1 || kind > 6)
        throw EVKError(
            FormatText("Invalid Library: unknown definition kind %d in the record at offset %d",
                       {std::to_string(kind), std::to_string(start)}));
      // The range check above keeps the index within 0 to 5; kind byte 3 gives kKinds[2], 'S'.
      definition.Kind = kKinds[kind - 1];
      FDefinition = std::move(definition);
      return TRecord::Definition;
    }
    if (tag == 3) {
      TVKHL7LibraryItem item;
      item.Name = ReadText(start);
      item.TypeName = ReadText(start);
      // The cast through int8_t restores the sign: byte 0xFF becomes -1, where a plain conversion
      // would give 255.
      item.Min = static_cast<int8_t>(ReadByte(start));
      item.Max = static_cast<int8_t>(ReadByte(start));
      FItem = std::move(item);
      return TRecord::Item;
    }
    // Any other tag is a record of its own single byte.
  }
  return TRecord::End;
}

std::vector<TVKHL7LibraryDefinition> ReadLibrary(std::string_view ABytes) {
  std::vector<TVKHL7LibraryDefinition> definitions;
  TVKHL7LibraryReader reader(ABytes);
  bool haveDefinition = false;
  for (;;) {
    switch (reader.Next()) {
    case TVKHL7LibraryReader::TRecord::Definition:
      definitions.push_back(reader.LastDefinition());
      haveDefinition = true;
      break;
    case TVKHL7LibraryReader::TRecord::Item:
      // Items belong to the latest definition. Those before the first one are dropped, since
      // back() on an empty vector is undefined.
      if (haveDefinition) definitions.back().Items.push_back(reader.LastItem());
      break;
    case TVKHL7LibraryReader::TRecord::End:
      return definitions;
    }
  }
}

std::string WriteLibrary(const std::vector<TVKHL7LibraryDefinition>& ADefinitions) {
  std::string out(kMagic);
  // The bytes are listed singly because a string literal passed here would end at its first zero
  // byte.
  out.append({'\x02', '\x00', '\x00'});
  for (const auto& definition : ADefinitions) {
    CheckText(definition.Name, "definition name");
    CheckText(definition.Version, "version");
    // The position plus one is the stored kind byte: 'F' is found at 3 and written as 4.
    std::size_t kind = kKinds.find(definition.Kind);
    if (definition.Kind == '\0' || kind == std::string_view::npos)
      throw EVKError(FormatText("Invalid Library text: unknown kind of %s", {definition.Name}));
    out.push_back('\x01');
    // RotateName keeps the length and stays within ASCII, so the check made on the plain name
    // holds for the rotated one.
    AppendText(out, RotateName(definition.Name));
    AppendText(out, definition.Version);
    out.push_back(static_cast<char>(kind + 1));
    for (const auto& item : definition.Items) {
      CheckText(item.Name, "item name");
      CheckText(item.TypeName, "type name");
      // Checked before the narrowing below, which would silently turn 200 into -56.
      if (item.Min < -128 || item.Min > 127 || item.Max < -128 || item.Max > 127)
        throw EVKError(
            FormatText("Invalid Library text: minimum or maximum of %s out of range", {item.Name}));
      out.push_back('\x03');
      AppendText(out, item.Name);
      AppendText(out, item.TypeName);
      out.push_back(static_cast<char>(static_cast<int8_t>(item.Min)));
      out.push_back(static_cast<char>(static_cast<int8_t>(item.Max)));
    }
  }
  return out;
}

// ---- Registry loading ----------------------------------------------------------------------

void TVKHL7LibraryHelper::LoadFromFile(const std::string& AFileName) {
  LoadFromBytes(ReadFileBytes(AFileName));
}

void TVKHL7LibraryHelper::LoadFromStream(std::istream& AStream) {
  LoadFromBytes(ReadStreamBytes(AStream, "the library stream"));
}

void TVKHL7LibraryHelper::LoadFromBytes(const std::string& ABytes) {
  const std::string& bytes = ABytes;
  // The whole library is read and checked before anything is filed.
  TVKArenaScope arena(&FArena);
  TVKHL7LibraryReader reader(bytes);
  // Declared after the arena scope, so if an error is raised these definitions are destroyed while
  // that scope is still active.
  std::vector<std::unique_ptr<TVKHL7Definition>> definitions;
  std::vector<std::pair<uint32_t, std::size_t>> keys; // key and index in definitions
  TVKHL7Definition* current = nullptr;
  for (;;) {
    const TVKHL7LibraryReader::TRecord record = reader.Next();
    if (record == TVKHL7LibraryReader::TRecord::End) break;
    if (record == TVKHL7LibraryReader::TRecord::Item) {
      const TVKHL7LibraryItem& item = reader.LastItem();
      if (current) current->Add(item.Name, item.TypeName, item.Min, item.Max, {});
      continue;
    }
    const TVKHL7LibraryDefinition& found = reader.LastDefinition();
    const std::string version = DotlessVersion(found.Version);
    // Cleared before the test for a held definition, so that the items of a skipped one are not
    // added to the definition before it.
    current = nullptr;
    const uint32_t key = DefinitionKey(found.Name, version, "");
    // Held already: skipped with its items. Another definition under its key is left for
    // AddNewTypes, which refuses it.
    if (TVKHL7Definition* held = nullptr; FVKHL7DefinitionList.TryGetValue(key, held) && held &&
                                          IsDefinitionOf(*held, found.Name, version, ""))
      continue;
    // The index is the place the definition takes at the push_back below; nothing may be added to
    // the vector in between.
    keys.emplace_back(key, definitions.size());
    auto definition = std::make_unique<TVKHL7Definition>();
    definition->SetName(found.Name);
    definition->SetVersion(version);
    definition->SetDefType(found.Kind);
    // The raw pointer stays valid when the vector grows, because only the owning pointers move.
    current = definition.get();
    definitions.push_back(std::move(definition));
  }
  // Of definitions repeated in the library, the first is filed and the others are dropped; two
  // different ones under one key make no library this registry can hold.
  std::sort(keys.begin(), keys.end());
  for (std::size_t i = 1, first = 0; i < keys.size(); ++i) {
    if (keys[i].first != keys[first].first) {
      first = i;
      continue;
    }
    // The comparison is with the first of the run, which is never reset, so this reference is not
    // to an emptied slot.
    const TVKHL7Definition& kept = *definitions[keys[first].second];
    TVKHL7Definition& repeated = *definitions[keys[i].second];
    if (!IsDefinitionOf(kept, repeated.NameView(), repeated.VersionView(), repeated.VendorView()))
      throw EVKError(FormatText(
          "Invalid Library: %s (%s) and %s (%s) have the same key",
          {kept.NameView(), kept.VersionView(), repeated.NameView(), repeated.VersionView()}));
    // The slot is emptied, not erased, so the other indexes in keys stay right. AddNewTypes
    // therefore receives null entries.
    definitions[keys[i].second].reset();
  }
  // Only AddNewTypes is inside the try: the errors raised above already carry their own "Invalid
  // Library" text.
  try {
    AddNewTypes(std::move(definitions));
  } catch (const EVKError& e) {
    throw EVKError(std::string("Invalid Library: ") + e.what());
  }
}

// ---- Text form -----------------------------------------------------------------------------

std::vector<TVKHL7LibraryDefinition> ParseDefinitionText(std::string_view AText) {
  std::vector<TVKHL7LibraryDefinition> definitions;
  std::string version;
  int lineNumber = 0;
  // Captures lineNumber by reference, so it names the line being parsed at the time of the call.
  auto fail = [&](std::string_view AWhat) -> void {
    throw EVKError(FormatText("Definition text, line %d: %s", {std::to_string(lineNumber), AWhat}));
  };
  std::size_t start = 0;
  while (start < AText.size()) {
    std::size_t end = AText.find('\n', start);
    if (end == std::string_view::npos) end = AText.size();
    std::string_view line = AText.substr(start, end - start);
    // After a last line without a newline this lies past the end of the text, which ends the loop.
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string word; in >> word;) words.push_back(word);
    // Blank and comment lines are skipped after being counted, so reported line numbers match the
    // text. Past this point the line has at least one word, which makes line[0] and words[0][0]
    // valid.
    if (words.empty() || words[0][0] == '#') continue;

    const bool indented = line[0] == ' ' || line[0] == '\t';
    // Indentation decides first: an indented "version" is read as an item of that name.
    if (!indented && words[0] == "version") {
      if (words.size() != 2) fail("\"version\" takes one version");
      version = words[1];
    } else if (!indented) {
      if (words.size() != 2 || words[0].size() != 1 ||
          kKinds.find(words[0][0]) == std::string_view::npos)
        fail("expected \"<kind> <name>\" with a kind of M, G, S, F, C or B");
      // A version holds for all definitions after it until the next "version" line.
      if (version.empty()) fail("a definition before the first \"version\" line");
      definitions.push_back({words[1], version, words[0][0], {}});
    } else {
      if (definitions.empty()) fail("an item before the first definition");
      if (words.size() != 4) fail("expected \"<name> <type name> <min> <max>\"");
      int32_t min = 0, max = 0;
      if (!TryStrToInt32(words[2], min)) fail("the minimum is not a number");
      if (words[3] == "*")
        max = -1;
      else if (!TryStrToInt32(words[3], max))
        fail("the maximum is neither a number nor \"*\"");
      // The same range WriteLibrary accepts, reported here with the line number. "*" has already
      // become -1 and passes.
      if (min < -128 || min > 127 || max < -128 || max > 127)
        fail("minimum and maximum must lie between -128 and 127");
      definitions.back().Items.push_back({words[0], words[1], min, max});
    }
  }
  return definitions;
}

std::string DefinitionText(const std::vector<TVKHL7LibraryDefinition>& ADefinitions) {
  std::string out;
  const std::string* version = nullptr;
  for (const auto& definition : ADefinitions) {
    // A version line is written only where the version changes from the previous definition: 2.4,
    // 2.4, 2.5 gives two. The pointer refers into ADefinitions, which does not change meanwhile.
    if (!version || *version != definition.Version) {
      out += "version " + definition.Version + "\n";
      version = &definition.Version;
    }
    out += '\n';
    out += definition.Kind;
    out += ' ' + definition.Name + '\n';
    for (const auto& item : definition.Items) {
      // The leading spaces are what makes ParseDefinitionText read the line as an item and not as
      // a definition.
      out += "  " + item.Name + ' ' + item.TypeName + ' ' + std::to_string(item.Min) + ' ';
      out += item.Max == -1 ? std::string("*") : std::to_string(item.Max);
      out += '\n';
    }
  }
  return out;
}

} // namespace vk
