#include "tools/hl7/hl7_input.h"

#include "value/vkUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <unistd.h>

namespace hl7tool {
namespace fs = std::filesystem;
using vk::TVKHL7Message;

namespace {

// Offset of the first byte that does not belong to a well-formed UTF-8 sequence, or npos.
std::size_t FirstInvalidUTF8(std::string_view AText) {
  const std::string decoded = vk::UTF8BytesToString(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(AText.data()), AText.size()));
  if (decoded == AText) return std::string_view::npos;
  std::size_t i = 0;
  while (i < AText.size() && i < decoded.size() && AText[i] == decoded[i]) ++i;
  return i;
}

// The version to read with: the shipped one nearest to what the header or --version names, with
// a note when that is not the version named.
std::string ReadingVersion(const std::string& ANamed) {
  const std::string shipped = vk::ShippedVersionFor(ANamed);
  if (ANamed.empty())
    std::cerr << "hl7: note: no HL7 version named; reading with " << shipped << '\n';
  else if (vk::DotlessVersion(shipped) != vk::DotlessVersion(ANamed))
    std::cerr << "hl7: note: HL7 version \"" << ANamed << "\" is not shipped; reading with "
              << shipped << '\n';
  return vk::DotlessVersion(shipped);
}

// The text of an XML element, or of its first child element when it is a composite.
std::string FirstText(const vk::TVKXMLNode& ANode) {
  vk::TVKXMLNode node = ANode;
  while (node && node.HasChildNodes() && node.FirstChild().Kind() == vk::TVKXMLNode::TKind::Element)
    node = node.FirstChild();
  return node ? std::string(node.Text()) : std::string();
}

bool LooksLikeXML(std::string_view AText) {
  const std::size_t first = AText.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && AText[first] == '<';
}

} // namespace

std::string ReadInput(const std::string& AFile) {
  std::string text;
  if (AFile.empty() || AFile == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(AFile, std::ios::binary);
    if (!in) throw TToolError("cannot open " + AFile + ": " + std::strerror(errno), 1);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
    std::cerr << "hl7: note: skipped the UTF-8 byte-order mark at the start of the input\n";
    text.erase(0, 3);
  }
  if (std::size_t bad = FirstInvalidUTF8(text); bad != std::string::npos) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(text[bad]));
    throw TToolError("the input is not UTF-8: byte " + std::string(byte) + " at offset " +
                         std::to_string(bad),
                     1);
  }
  return text;
}

std::string DataFolder() {
  if (const char* env = std::getenv("VKHL7_DATA"); env && *env) return env;
  std::error_code error;
  fs::path dir = fs::read_symlink("/proc/self/exe", error).parent_path();
  for (int up = 0; up < 5 && !dir.empty(); ++up, dir = dir.parent_path()) {
    if (fs::is_directory(dir / "share" / "vkhl7" / "data"))
      return (dir / "share" / "vkhl7" / "data").string();
    if (fs::exists(dir / "data" / "VKHL724TRIAL.VKL")) return (dir / "data").string();
    if (dir == dir.root_path()) break;
  }
  throw TToolError("cannot find the definition libraries; set VKHL7_DATA to their folder", 1);
}

void LoadLibraries(const TCommonOptions& AOptions, const std::string& AVersion) {
  try {
    if (!AOptions.Libraries.empty()) {
      for (const std::string& file : AOptions.Libraries) vk::HL7Library().LoadFromFile(file);
      return;
    }
    const fs::path file = fs::path(DataFolder()) / ("VKHL7" + AVersion + "TRIAL.VKL");
    if (!fs::exists(file))
      throw TToolError("no definition library for HL7 version \"" + AVersion + "\" (looked for " +
                           file.string() + "); name one with --library",
                       1);
    vk::HL7Library().LoadFromFile(file.string());
  } catch (const vk::EVKError& e) {
    throw TToolError(e.what(), 1);
  }
}

std::unique_ptr<TVKHL7Message> ReadMessage(const std::string& AText,
                                           const TCommonOptions& AOptions) {
  const bool xml =
      AOptions.From == TFormat::XML || (AOptions.From == TFormat::Auto && LooksLikeXML(AText));
  std::string structure = AOptions.Structure;
  std::string named = AOptions.Version;
  vk::TVKHL7MessageInfo info;
  try {
    if (xml) {
      vk::TVKXMLDocument document;
      document.LoadFromXML(AText);
      const vk::TVKXMLNode root = document.DocumentElement();
      if (structure.empty() && root) structure = std::string(root.Name());
      if (named.empty() && root)
        named = FirstText(root.FirstChildNamed("MSH").FirstChildNamed("MSH.12"));
    } else {
      vk::ReadMessageInfo(AText, info);
      vk::CheckEncodingCharacters(info); // the tool reads only what a careful reader takes
      if (named.empty()) {               // MSH-12 may carry components: take the first
        std::vector<std::string_view> parts;
        vk::SplitText(info.Version, info.ComponentSeparator, parts);
        named = parts.empty() ? std::string() : std::string(parts[0]);
      }
    }
  } catch (const vk::EVKError& e) {
    throw TToolError(e.what(), 1);
  }
  const std::string version =
      AOptions.Libraries.empty() ? ReadingVersion(named) : vk::DotlessVersion(named);
  if (version.empty()) throw TToolError("the header names no HL7 version; give --version", 1);
  LoadLibraries(AOptions, version);
  try {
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
      std::cerr << "hl7: note: line " << line.LineNumber << " was not placed in "
                << msg->GetTypeName() << ": " << line.Text.substr(0, 60) << '\n';
    return msg;
  } catch (const vk::EVKError& e) {
    throw TToolError(e.what(), 1);
  }
}

} // namespace hl7tool
