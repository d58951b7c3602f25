// The message root: construction, header facts, default header, loading and saving.
#include "engine/VKHL7Message.h"

#include "engine/VKHL7Definition.h"
#include "engine/VKHL7ReadSteps.h"
#include "engine/VKHL7Walk.h"
#include "value/vkErrors.h"
#include "value/vkFiles.h"
#include "value/vkNumbers.h"
#include "value/vkUtils.h"

#include <algorithm>
#include <array>
#include <ctime>

namespace vk {
namespace {

char UpperASCII(char ch) { return (ch >= 'a' && ch <= 'z') ? char(ch - 32) : ch; }

std::string Upper(std::string_view AText) {
  std::string out(AText);
  for (char& ch : out) ch = UpperASCII(ch);
  return out;
}

// The pieces of the first line split at its field separator, in one pass: piece 1 is "MSH",
// piece 2 the encoding characters and piece k is MSH-k, up to MSH-12; missing ones are empty.
std::array<std::string_view, 13> HeaderPieces(std::string_view ALine) {
  std::array<std::string_view, 13> pieces{};
  const char separator = ALine[3];
  std::size_t start = 0;
  for (std::size_t n = 1; n < pieces.size(); ++n) {
    const std::size_t end = ALine.find(separator, start);
    pieces[n] = ALine.substr(start, end == std::string_view::npos ? end : end - start);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return pieces;
}

} // namespace

void ReadMessageInfo(std::string_view AText, TVKHL7MessageInfo& AInfo) {
  if (AText.size() <= 10) throw EVKError("Invalid message, can not identified message.");
  if (AText.substr(0, 3) != "MSH") throw EVKError("Invalid message, must be start with 'MSH' ");
  // The first line ends at the first CR or LF, so that LF-only texts read their header right.
  std::string_view line = AText.substr(0, FirstLineEnd(AText));
  if (line.size() < 8)
    throw EVKError("Invalid message, the first line must hold the field separator and the four "
                   "encoding characters.");
  TVKHL7MessageInfo info;
  info.FieldSeparator = line[3];
  std::size_t end = line.find(info.FieldSeparator, 4);
  if (end == std::string_view::npos) end = line.size();
  if (end < 6)
    throw EVKError("Invalid message, the first line must hold the field separator and the four "
                   "encoding characters.");
  const std::string_view encoding = line.substr(4, end - 4);
  info.EncodingCharacters = std::string(encoding);
  info.ComponentSeparator = encoding[0];
  info.RepetitionSeparator = encoding[1];
  info.EscapeCharacter = encoding.size() > 2 ? encoding[2] : '\0';
  info.SubcomponentSeparator = encoding.size() > 3 ? encoding[3] : '\0';
  const std::array<std::string_view, 13> pieces = HeaderPieces(line);
  info.MessageType = std::string(pieces[9]);
  info.MessageControlID = std::string(pieces[10]);
  info.ProcessingID = std::string(pieces[11]);
  info.Version = std::string(pieces[12]);
  AInfo = std::move(info);
}

void CheckEncodingCharacters(const TVKHL7MessageInfo& AInfo) {
  const std::string& encoding = AInfo.EncodingCharacters;
  if (encoding.size() < 3 || encoding.size() > 5)
    throw EVKError("MSH-2 must hold three to five encoding characters, not \"" + encoding + "\"");
  std::string seen(1, AInfo.FieldSeparator);
  for (char ch : encoding) {
    if (seen.find(ch) != std::string::npos || static_cast<unsigned char>(ch) < 0x20)
      throw EVKError("invalid encoding characters in MSH-2: \"" + encoding + "\"");
    seen.push_back(ch);
  }
}

namespace {

// Splits every segment it meets.
class TSegmentSplitter : public TVKHL7ConstGroupVisitor {
public:
  void OnSegment(const TVKHL7Object& ASegment) override {
    if (IsHL7SegmentValue(&ASegment))
      static_cast<const TVKHL7Segment&>(ASegment).ReadPendingFields();
  }
  bool OnGroupBegin(std::string_view, const TVKHL7Object&) override { return true; }
  void OnGroupEnd(std::string_view) override {}
};

} // namespace

namespace {

// Stores the text of every value of the segments it walks that is bound to AMsg as it would have
// been with ATo instead of AFrom (TVKHL7Value::ReencodeText); the separators a header-like
// segment holds as text are left. The walks hand out values as const; the message they belong
// to is not, and is the one changing its delimiters.
class TValueReencoder : public TVKHL7GroupVisitor, public TVKHL7ContentVisitor {
public:
  TValueReencoder(const TVKHL7Message& AMsg, const TVKHL7Delimiters& AFrom,
                  const TVKHL7Delimiters& ATo)
      : FMsg(AMsg), FFrom(AFrom), FTo(ATo) {}

  void OnSegment(TVKHL7Object& ASegment) override {
    std::string scratch;
    FSegment = &ASegment;
    FSeparatorsAsText = HoldsSeparatorsAsText(SegmentName(ASegment, scratch));
    WalkSegment(ASegment, *this);
  }
  bool OnGroupBegin(std::string_view, TVKHL7Object&) override { return true; }
  void OnGroupEnd(std::string_view) override {}

  bool OnNode(const TVKObject& AParent, int AIndex, const TVKPair&, int, const TVKValue& ANode,
              const TVKHL7Position&) override {
    if (FSeparatorsAsText && &AParent == FSegment && AIndex < 2 &&
        HeaderFieldFromDelimiters(*FSegment, AIndex))
      return false;
    if (const TVKHL7Value* value = AsHL7Value(&ANode); value && value->GetMessage() == &FMsg)
      const_cast<TVKHL7Value*>(value)->ReencodeText(FFrom, FTo);
    return true;
  }

private:
  const TVKHL7Message& FMsg;
  const TVKHL7Delimiters& FFrom;
  const TVKHL7Delimiters& FTo;
  const TVKHL7Object* FSegment = nullptr;
  bool FSeparatorsAsText = false;
};

} // namespace

void TVKHL7Message::SetDelimiters(const TVKHL7Delimiters& ADelimiters) {
  if (SameEncodingCharacters(FDelimiters, ADelimiters)) {
    FDelimiters.Segment = ADelimiters.Segment;
    return;
  }
  // Every value is made and read with the delimiters it was escaped with, then re-encoded.
  SplitSegments();
  const TVKHL7Delimiters from = FDelimiters;
  TValueReencoder reencoder(*this, from, ADelimiters);
  WalkGroup(*this, reencoder);
  // A truncation character read (MSH-2's fifth) stays while it is none of the new delimiters.
  const bool truncation = FEncodingCharacters.size() == 5 && EncodingCharactersText().size() == 5;
  const char truncate = truncation ? FEncodingCharacters[4] : '\0';
  FDelimiters = ADelimiters;
  const TVKHL7Delimiters& d = FDelimiters;
  const char delimiters[] = {d.Field, d.Component, d.Repetition, d.Escape, d.Subcomponent};
  if (truncation && d.Escape != '\0' && d.Subcomponent != '\0' &&
      std::string_view(delimiters, 5).find(truncate) == std::string_view::npos)
    FEncodingCharacters = {d.Component, d.Repetition, d.Escape, d.Subcomponent, truncate};
}

void TVKHL7Message::SplitSegments() const {
  ReadPendingHeader();
  if (!FReadSource) return; // nothing was read lazily
  TSegmentSplitter splitter;
  WalkGroup(*this, splitter);
}

const std::vector<TVKHL7Finding>& TVKHL7Message::Findings() const {
  SplitSegments(); // reads a pending default header first
  MergeSplitFindings();
  return FFindings;
}

void TVKHL7Message::TakeSplitFindings(std::vector<TVKHL7SplitFinding> AFindings) const {
  if (FSplitFindings.empty()) {
    FSplitFindings = std::move(AFindings);
    return;
  }
  for (TVKHL7SplitFinding& finding : AFindings) FSplitFindings.push_back(std::move(finding));
}

void TVKHL7Message::MergeSplitFindings() const {
  if (FSplitFindings.empty()) return;
  // A line's findings follow those of placing it, in the order of its fields; those of the end
  // of the text come last.
  std::stable_sort(FSplitFindings.begin(), FSplitFindings.end(),
                   [](const TVKHL7SplitFinding& a, const TVKHL7SplitFinding& b) {
                     return a.second.LineNumber != b.second.LineNumber
                                ? a.second.LineNumber < b.second.LineNumber
                                : a.first < b.first;
                   });
  const std::size_t end = std::min(FEndFindings, FFindings.size());
  std::vector<TVKHL7Finding> merged;
  merged.reserve(FFindings.size() + FSplitFindings.size());
  std::size_t placed = 0, split = 0;
  while (placed < end || split < FSplitFindings.size()) {
    if (split == FSplitFindings.size() ||
        (placed < end && FFindings[placed].LineNumber <= FSplitFindings[split].second.LineNumber))
      merged.push_back(std::move(FFindings[placed++]));
    else
      merged.push_back(std::move(FSplitFindings[split++].second));
  }
  FEndFindings = merged.size();
  for (; placed < FFindings.size(); ++placed) merged.push_back(std::move(FFindings[placed]));
  FFindings = std::move(merged);
  FSplitFindings.clear();
}

std::string TVKHL7Finding::ToString() const {
  std::string out = "line " + std::to_string(LineNumber) + ": ";
  out += Segment;
  out += ": ";
  out += Text;
  return out;
}

TVKHL7Message::TVKHL7Message() { SetHL7Kind(TVKHL7Kind::Message); }

std::unique_ptr<TVKHL7Message> TVKHL7Message::Generic(std::string_view AName,
                                                      std::string_view AVersion,
                                                      std::string_view AVendor) {
  auto msg = std::make_unique<TVKHL7Message>();
  msg->SetTypeInfo(AName, AVersion, AVendor);
  const std::size_t underscore = AName.find('_');
  msg->FMessageType = Upper(AName.substr(0, underscore));
  if (underscore != std::string_view::npos)
    msg->FTriggerEvent = Upper(AName.substr(underscore + 1));
  msg->SetMessage(msg.get());
  return msg;
}

TVKHL7Message::~TVKHL7Message() { ReleaseTree(); }

void TVKHL7Message::ReleaseTree() {
  // A tree read from a text lets its thread keep its chunks for the next read; the few nodes
  // of a message not read yet (its structure's first level, its default header) do not set
  // what the thread keeps.
  if (FReadSource) FArena.KeepChunksForNextRead();
  ReleaseReadSource();
  TVKReleaseBatch batch; // the tree goes here, in one sweep over its chunks
  ClearPairs();
}

void TVKHL7Message::ReleaseReadSource() {
  if (FReadSource) FReadSource->Message = nullptr;
  FReadSource.reset();
}

void TVKHL7Message::ResetTree() {
  ++FTreeGeneration;
  FDefaultHeader.reset(); // a read replaces it unread
  ReleaseTree();
  TVKArenaScope arena(&FArena);
  FArena.Recycle();
  FFindings.clear();
  FSplitFindings.clear();
  FEndFindings = 0;
  FUnreadLines.clear();
  FEncodingCharacters.clear();
  if (GetTypeObject()) ImplementType(GetTypeObject());
}

TVKHL7Message::TVKHL7Message(std::string_view AName, std::string_view AVersion,
                             std::string_view AVendor)
    : TVKHL7Message() {
  SetTypeInfo(AName, AVersion, AVendor);
  TVKHL7Message::Init();
}

void TVKHL7Message::Init() {
  TVKArenaScope arena(&FArena);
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
  // A tolerant read builds the first-level items itself (it starts from an empty tree).
  if (FReadMode == TVKHL7ReadMode::Strict) ImplementType(GetTypeObject());
  // The default header's delimiters and version now; its segment when the tree is first looked
  // at (MakePendingPairs). Most messages are made to read a text, which replaces the header
  // before anything looks: reading it here cost a fifth of a plain split of a whole message.
  FDelimiters = TVKHL7Delimiters();
  FEncodingCharacters = "^~\\&";
  FVersion = version;
  FDefaultHeader = {std::time(nullptr), FReadMode};
  SetPairsPending();
}

void TVKHL7Message::MakePendingPairs() {
  if (!FDefaultHeader) return;
  const TPendingHeader header = *FDefaultHeader;
  FDefaultHeader.reset();
  // Read as the constructor would have read it: in the mode and within the limits of then. The
  // tree is new, not a new read: views made before it keep their generation.
  struct TRestore {
    TVKHL7Message& Msg;
    TVKHL7ReadMode Mode;
    TVKHL7ReadLimits Limits;
    ~TRestore() {
      Msg.FReadMode = Mode;
      Msg.FReadLimits = Limits;
    }
  } restore{*this, FReadMode, FReadLimits};
  const uint32_t generation = FTreeGeneration;
  FReadMode = header.Mode;
  FReadLimits = TVKHL7ReadLimits();
  SetAsHL7(DefaultHeaderAt(header.Made));
  FTreeGeneration = generation;
}

std::string TVKHL7Message::GetDefaultHeader() const { return DefaultHeaderAt(std::time(nullptr)); }

std::string TVKHL7Message::DefaultHeaderAt(std::time_t ATime) const {
  std::tm local{};
  localtime_r(&ATime, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  return FormatText("MSH|^~\\&|||||%s||%s^%s||P|%s",
                    {stamp, FMessageType, FTriggerEvent, DottedVersion(GetTypeVersion())});
}

int TVKHL7Message::HeaderIndex() const {
  for (int i = 0; i < Count(); ++i)
    if (SameName(RawPair(i)->GetName(), "MSH")) return i;
  return -1;
}

const TVKHL7Object* TVKHL7Message::HeaderSegment() const {
  const TVKPair* pair = PeekPair(HeaderIndex());
  if (!pair) return nullptr;
  const TVKValue* value = pair->GetValue();
  if (const TVKArray* list = AsArray(value)) value = list->PeekItem(0);
  return AsHL7Object(value);
}

bool TVKHL7Message::IsHeaderSegment(const TVKHL7Object& ASegment) const {
  const TVKPair* pair = RawPair(HeaderIndex());
  // A header still kept as its line has no node that could be ASegment.
  return pair && !pair->IsPendingContent() && HeaderSegment() == &ASegment;
}

std::string TVKHL7Message::EncodingCharactersText() const {
  const TVKHL7Delimiters& d = FDelimiters;
  const char encoding[] = {d.Component, d.Repetition, d.Escape, d.Subcomponent};
  std::string_view text(encoding, 4);
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1); // "^~&" has no fourth
  // MSH-2 as read (three characters, or five with a truncation character) while the delimiters
  // are still the ones it names.
  const std::string& read = FEncodingCharacters;
  if (read.size() >= 2 && read[0] == d.Component && read[1] == d.Repetition &&
      (read.size() > 2 ? read[2] : '\0') == d.Escape &&
      (read.size() > 3 ? read[3] : '\0') == d.Subcomponent)
    text = read;
  return std::string(text);
}

bool HeaderFieldFromDelimiters(const TVKHL7Object& AHeader, int AIndex) {
  const TVKPair* pair = AHeader.PeekPair(AIndex);
  return pair && (pair->IsDeferred() || IsStringValue(pair->GetValue()));
}

void TVKHL7Message::StoreHeaderSeparators() {
  if (!GetValue("MSH")) return; // a message without header has nowhere to keep them
  SetRawValue("MSH/FieldSeparator", std::string(1, FDelimiters.Field));
  SetRawValue("MSH/EncodingCharacters", EncodingCharactersText());
}

void TVKHL7Message::LoadFromFile(const std::string& AFileName) {
  const std::string bytes = ReadFileBytes(AFileName);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  SetAsHL7(UTF8BytesToString(std::span<const uint8_t>(data, bytes.size())));
}

void TVKHL7Message::LoadFromStream(std::istream& AStream) {
  const std::string bytes = ReadStreamBytes(AStream, "the message stream");
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  SetAsHL7(UTF8BytesToString(std::span<const uint8_t>(data, bytes.size())));
}

void TVKHL7Message::SaveToStream(std::ostream& AStream) const {
  const std::string text = GetAsHL7(); // already UTF-8, without byte order mark
  AStream.write(text.data(), std::streamsize(text.size()));
  if (!AStream) throw EVKError("Cannot write the message stream.");
}

void TVKHL7Message::SaveToFile(const std::string& AFileName) const {
  WriteFileBytes(AFileName, GetAsHL7()); // already UTF-8, without byte order mark
}

} // namespace vk
