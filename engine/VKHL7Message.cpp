// The message root: construction, header facts, default header, loading and saving.
#include "engine/VKHL7Message.h"

#include "engine/VKHL7Definition.h"
#include "value/vkErrors.h"
#include "value/vkNumbers.h"
#include "value/vkUtils.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vk {
namespace {

char UpperASCII(char ch) { return (ch >= 'a' && ch <= 'z') ? char(ch - 32) : ch; }

std::string Upper(std::string_view AText) {
  std::string out(AText);
  for (char& ch : out) ch = UpperASCII(ch);
  return out;
}

// Header field n of the first line: piece n of the line split at its field separator, where
// piece 1 is "MSH", piece 2 the encoding characters and piece k is MSH-k.
std::string HeaderField(std::string_view ALine, int n) {
  std::string text(ALine);
  text.push_back(ALine[3]);
  const std::string separator(1, ALine[3]);
  const std::string escape(1, ALine[6]);
  std::string_view rest = text;
  std::string_view piece;
  for (int k = 0; k < n; ++k) {
    int p = PosUnescaped(rest, separator, escape);
    if (p > 0) {
      piece = rest.substr(0, std::size_t(p - 1));
      rest = rest.substr(std::size_t(p));
    } else {
      piece = {};
    }
  }
  return std::string(piece);
}

std::string SystemError() { return std::strerror(errno); }

} // namespace

void ReadMessageInfo(std::string_view AText, TVKHL7MessageInfo& AInfo) {
  if (AText.size() <= 10) throw EVKError("Invalid message, can not identified message.");
  if (AText.substr(0, 3) != "MSH") throw EVKError("Invalid message, must be start with 'MSH' ");
  // The first line ends at the first CR or LF, so that LF-only texts read their header right.
  std::string_view line = AText.substr(0, AText.find_first_of("\r\n"));
  if (line.size() < 8)
    throw EVKError("Invalid message, the first line must hold the field separator and the four "
                   "encoding characters.");
  TVKHL7MessageInfo info;
  info.FieldSeparator = line[3];
  info.EncodingCharacters = std::string(line.substr(4, 4));
  info.ComponentSeparator = line[4];
  info.RepetitionSeparator = line[5];
  info.EscapeCharacter = line[6];
  info.SubcomponentSeparator = line[7];
  info.MessageType = HeaderField(line, 9);
  info.MessageControlID = HeaderField(line, 10);
  info.ProcessingID = HeaderField(line, 11);
  info.Version = HeaderField(line, 12);
  AInfo = std::move(info);
}

TVKHL7Message::TVKHL7Message() { SetClassKind(TVKClassKind::HL7Message); }

TVKHL7Message::TVKHL7Message(std::string_view AName, std::string_view AVersion,
                             std::string_view AVendor)
    : TVKHL7Message() {
  SetTypeInfo(AName, AVersion, AVendor);
  TVKHL7Message::Init();
}

void TVKHL7Message::Init() {
  const std::string_view name = GetTypeName();
  const std::string_view version = GetTypeVersion(); // stored without dots
  if (name.empty() || version.empty()) return;

  std::size_t underscore = name.find('_');
  if (underscore == std::string_view::npos) {
    FMessageType.clear();
    FTriggerEvent = std::string(name.substr(0, 3));
  } else {
    FMessageType = Upper(name.substr(0, underscore));
    FTriggerEvent = Upper(name.substr(underscore + 1, 3));
  }
  SetMessage(this);
  SetTypeObject(HL7Library().GetType(name, version, GetTypeVendor()));
  if (!GetTypeObject())
    throw EVKError(FormatText("Message Information can not be loaded. Please check library files. "
                              "MessageType :%s, Version: %s",
                              {name, version}));
  ImplementType(GetTypeObject());
  SetAsHL7(GetDefaultHeader());
}

std::string TVKHL7Message::GetDefaultHeader() const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  return FormatText("MSH|^~\\&|||||%s||%s^%s||P|%s",
                    {stamp, FMessageType, FTriggerEvent, DottedVersion(GetTypeVersion())});
}

void TVKHL7Message::StoreHeaderSeparators() {
  const TVKHL7Delimiters& d = FDelimiters;
  SetRawValue("MSH/FieldSeparator", std::string(1, d.Field));
  const char encoding[] = {d.Component, d.Repetition, d.Escape, d.Subcomponent};
  SetRawValue("MSH/EncodingCharacters", std::string_view(encoding, 4));
}

std::string TVKHL7Message::GetAsString() const {
  // Writing updates MSH-1 and MSH-2 of the tree; a message is always created at run time, so the
  // object itself is never const.
  return const_cast<TVKHL7Message*>(this)->GetAsHL7();
}

void TVKHL7Message::LoadFromFile(const std::string& AFileName) {
  std::ifstream file(AFileName, std::ios::binary);
  if (!file) throw EVKError(FormatText("Cannot open file \"%s\". %s", {AFileName, SystemError()}));
  LoadFromStream(file);
}

void TVKHL7Message::LoadFromStream(std::istream& AStream) {
  std::string bytes((std::istreambuf_iterator<char>(AStream)), std::istreambuf_iterator<char>());
  if (AStream.bad()) throw EVKError("Cannot read the message stream.");
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  SetAsHL7(UTF8BytesToString(std::span<const uint8_t>(data, bytes.size())));
}

void TVKHL7Message::SaveToStream(std::ostream& AStream) {
  const std::string text = GetAsHL7(); // already UTF-8, without byte order mark
  AStream.write(text.data(), std::streamsize(text.size()));
  if (!AStream) throw EVKError("Cannot write the message stream.");
}

void TVKHL7Message::SaveToFile(const std::string& AFileName) {
  std::ostringstream buffer;
  SaveToStream(buffer);
  std::ofstream file(AFileName, std::ios::binary | std::ios::trunc);
  if (!file)
    throw EVKError(FormatText("Cannot create file \"%s\". %s", {AFileName, SystemError()}));
  const std::string text = buffer.str();
  file.write(text.data(), std::streamsize(text.size()));
  file.close();
  if (!file) throw EVKError(FormatText("Cannot write file \"%s\". %s", {AFileName, SystemError()}));
}

} // namespace vk
