#include "tools/hl7/hl7_input.h"

#include "value/vkUtils.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <set>

namespace hl7tool {
using vk::TVKHL7Message;

namespace {

// Offset of the first byte that does not belong to a well-formed UTF-8 sequence, or npos.
std::size_t FirstInvalidUTF8(std::string_view AText) {
  if (std::all_of(AText.begin(), AText.end(), [](char c) { return (c & 0x80) == 0; }))
    return std::string_view::npos; // ASCII, as most HL7 text is: no decoding needed
  const std::string decoded = vk::UTF8BytesToString(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(AText.data()), AText.size()));
  if (decoded == AText) return std::string_view::npos;
  std::size_t i = 0;
  while (i < AText.size() && i < decoded.size() && AText[i] == decoded[i]) ++i;
  return i;
}

// The version to read with: the shipped one nearest to what the header or --version names, with
// a note when that is not the version named (once per process for each version named, so that
// an archive of such messages does not repeat it for every one).
std::string ReadingVersion(const std::string& ANamed, std::ostream& ANotes) {
  static std::set<std::string> noted;
  const std::string shipped = vk::ShippedVersionFor(ANamed);
  const bool other = ANamed.empty() || vk::DotlessVersion(shipped) != vk::DotlessVersion(ANamed);
  if (other && noted.insert(ANamed).second) {
    if (ANamed.empty())
      ANotes << "hl7: note: no HL7 version named; reading with " << shipped << '\n';
    else
      ANotes << "hl7: note: HL7 version \"" << ANamed << "\" is not shipped; reading with "
             << shipped << '\n';
  }
  return vk::DotlessVersion(shipped);
}

} // namespace

void CheckUTF8(std::string_view AText, std::size_t AOffset) {
  if (std::size_t bad = FirstInvalidUTF8(AText); bad != std::string::npos) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(AText[bad]));
    throw TToolError("the input is not UTF-8: byte " + std::string(byte) + " at offset " +
                         std::to_string(AOffset + bad),
                     1);
  }
}

void LoadLibraries(const TCommonOptions& AOptions) {
  static bool loaded = false; // the --library files, once per process
  if (loaded) return;
  try {
    for (const std::string& file : AOptions.Libraries) vk::HL7Library().LoadFromFile(file);
  } catch (const vk::EVKError& e) {
    throw TToolError(e.what(), 1);
  }
  loaded = true;
}

std::unique_ptr<TVKHL7Message> ReadMessage(std::string_view AText, const TCommonOptions& AOptions,
                                           std::ostream& ANotes) {
  const bool xml =
      AOptions.From == TFormat::XML || (AOptions.From == TFormat::Auto && vk::LooksLikeXML(AText));
  std::string structure = AOptions.Structure;
  std::string named = AOptions.Version;
  vk::TVKHL7MessageInfo info;
  try {
    if (xml) {
      const vk::TVKHL7XMLHeader header = vk::ReadXMLHeader(AText);
      if (structure.empty()) structure = header.Structure;
      if (named.empty()) named = header.Version;
    } else {
      vk::ReadMessageInfo(AText, info);
      vk::CheckEncodingCharacters(info); // the tool reads only what a careful reader takes
      if (named.empty()) named = vk::NamedVersion(info);
    }
  } catch (const vk::EVKError& e) {
    throw TToolError(e.what(), 1);
  }
  const std::string version =
      AOptions.Libraries.empty() ? ReadingVersion(named, ANotes) : vk::DotlessVersion(named);
  if (version.empty()) throw TToolError("the header names no HL7 version; give --version", 1);
  try {
    if (AOptions.Libraries.empty())
      vk::LoadShippedLibrary(version);
    else
      LoadLibraries(AOptions);
    std::unique_ptr<TVKHL7Message> msg;
    if (!structure.empty()) {
      if (vk::HL7Library().Exists(structure, version, ""))
        msg = std::make_unique<TVKHL7Message>(structure, version);
      else if (AOptions.Strict || !AOptions.Structure.empty())
        throw TToolError("no loaded library holds the structure \"" + structure +
                             "\" of version \"" + version + "\"",
                         1);
      else
        msg = TVKHL7Message::Generic(structure, version);
    } else {
      msg = vk::NewMessageForHeader(info, version);
    }
    if (AOptions.Strict) msg->SetReadMode(vk::TVKHL7ReadMode::Strict);
    if (xml)
      msg->SetAsXML(AText);
    else
      msg->SetAsHL7(AText);
    msg->StoreHeaderSeparators(); // MSH-1 and MSH-2 as every writer writes them
    if (!AOptions.AllowUnplaced && !msg->UnreadLines().empty()) {
      const vk::TVKHL7UnreadLine& first = msg->UnreadLines().front();
      throw TToolError("line " + std::to_string(first.LineNumber) + " (\"" +
                           first.Text.substr(0, 20) + "\") and " +
                           std::to_string(msg->UnreadLines().size() - 1) +
                           " more could not be placed in " + std::string(msg->GetTypeName()) +
                           "; --partial writes the rest without them",
                       1);
    }
    for (const vk::TVKHL7UnreadLine& line : msg->UnreadLines())
      ANotes << "hl7: note: line " << line.LineNumber << " was not placed in " << msg->GetTypeName()
             << ": " << line.Text.substr(0, 60) << '\n';
    return msg;
  } catch (const vk::EVKError& e) {
    throw TToolError(e.what(), 1);
  }
}

} // namespace hl7tool
