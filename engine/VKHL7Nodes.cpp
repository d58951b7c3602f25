// HL7 composite nodes, primitive values and repeating lists.
#include "engine/VKHL7Nodes.h"

#include "engine/VKHL7Definition.h"
#include "engine/VKHL7Message.h"
#include "engine/VKHL7Paths.h"
#include "engine/VKHL7ReadSteps.h"
#include "value/vkNumbers.h"
#include "value/vkUtils.h"

#include <atomic>
#include <typeinfo>
#include <utility>

namespace vk {

// ---- TVKHL7Object ----------------------------------------------------------------------------

TVKHL7Object::TVKHL7Object(std::string_view AName, std::string_view AVersion,
                           std::string_view AVendor)
    : TVKHL7Object() {
  // The type info must be stored before Init runs, since Init returns at once when the name or
  // version is empty.
  SetTypeInfo(AName, AVersion, AVendor);
  TVKHL7Object::Init();
}

TVKHL7Object::TRareState& TVKHL7Object::Rare() {
  if (!FRare) FRare = std::make_unique<TRareState>();
  return *FRare;
}

void TVKHL7Object::SetTypeInfo(std::string_view AName, std::string_view AVersion,
                               std::string_view AVendor) {
  std::string version = DotlessVersion(AVersion);
  TRareState& rare = Rare();
  rare.Name.assign(AName);
  rare.Version = std::move(version);
  rare.Vendor.assign(AVendor);
}

void TVKHL7Object::SetOutOfStructurePlacement(const TVKHL7Placement& APlacement) {
  TRareState& rare = Rare();
  rare.Placement = APlacement;
  rare.HasPlacement = true;
}

std::string_view TVKHL7Object::GetTypeName() const {
  return FRare ? std::string_view(FRare->Name) : std::string_view();
}
std::string_view TVKHL7Object::GetTypeVersion() const {
  return FRare ? std::string_view(FRare->Version) : std::string_view();
}
std::string_view TVKHL7Object::GetTypeVendor() const {
  return FRare ? std::string_view(FRare->Vendor) : std::string_view();
}

std::string TVKHL7Object::GetVersion() const {
  return GetTypeObject() ? GetTypeObject()->GetString("version") : std::string();
}

// The version is written to the definition, not to this node's own type info, so any other node
// that points at the same definition sees the change. Without a definition the call does nothing.
void TVKHL7Object::SetVersion(std::string_view AValue) {
  if (GetTypeObject()) GetTypeObject()->SetString("version", AValue);
}

void TVKHL7Object::Init() {
  if (GetTypeName().empty() || GetTypeVersion().empty()) return;
  // A definition that is already set is kept; the registry is asked only when there is none.
  if (!GetTypeObject())
    SetTypeObject(HL7Library().GetType(GetTypeName(), GetTypeVersion(), GetTypeVendor()));
  if (GetTypeObject()) ImplementType(GetTypeObject());
}

void TVKHL7Object::ImplementType(TVKType* AType) { HL7Library().ImplementType(this, AType); }

// Compares definition item i with pair i, so the pairs must stand in the order of the items. A
// node without a definition has nothing to be checked against and counts as valid.
bool TVKHL7Object::IsValid() {
  TVKType* type = GetTypeObject();
  if (!type) return true;
  TVKTypeItems& items = type->GetItems();
  for (int i = 0; i < items.Count(); ++i) {
    auto* item = AsObject(items.GetItem(i));
    if (!item) continue;
    TVKPair* pair = GetPair(i);
    // A missing pair and a pair without a value both give an empty name, which the checks below
    // treat as an absent child.
    std::string_view name = (pair && pair->GetValue()) ? pair->GetName() : std::string_view();
    TVKValue* min = item->GetObject("min");
    if (min && min->GetAsInteger() == 1 && name.empty()) return false;
    if (!SameTextASCII(item->GetString("name"), name)) return false;
    // Only composites are descended into; for a primitive or a list AsHL7Object gives null, so the
    // elements of a list are not checked here.
    if (auto* child = AsHL7Object(pair ? pair->GetValue() : nullptr))
      if (!child->IsValid()) return false;
  }
  return true;
}

std::string TVKHL7Object::GetAsString() const {
  std::string out = "{\r\n";
  for (int i = 0; i < Count(); ++i) {
    const TVKPair* pair = GetPair(i);
    out += '"';
    out += pair->GetName();
    out += '"';
    const TVKValue* value = pair->GetValue();
    if (!value) {
      out += ": null";
    } else {
      // typeid matches the exact class, so a TVKHL7Field or a TVKHL7Value of integer kind is still
      // written in double quotes, as in "ID":"5". The three classes named here get a space on each
      // side instead.
      const std::type_info& cls = typeid(*value);
      char quote = (cls == typeid(TVKValueInteger) || cls == typeid(TVKHL7Object) ||
                    cls == typeid(TVKValueBoolean))
                       ? ' '
                       : '"';
      out += ':';
      out += quote;
      out += value->GetAsString();
      out += quote;
    }
    if (i + 1 < Count()) out += ',';
    out += "\r\n";
  }
  out += '}';
  return out;
}

std::string TVKHL7Object::GetString(std::string_view AName) {
  if (IsHL7Path(AName)) {
    // Stands in for nodes bound to no message, so that an element can still be written as text
    // with some delimiters. It is built once, on first use.
    static const TVKHL7Message kDefaultDelimiters;
    const TVKHL7Element element = FindElement(*this, AName);
    return ElementText(element, FMessage ? *FMessage : kDefaultDelimiters);
  }
  TVKValue* value = TVKObject::GetValue(AName);
  return value ? value->GetAsString() : std::string();
}

void TVKHL7Object::SetString(std::string_view AName, std::string_view AValue) {
  if (IsHL7Path(AName)) {
    SetElementText(CreateElement(*this, AName), AValue, FMessage);
    return;
  }
  // The second argument selects the create walk, so a null result means that the path has no place
  // in the tree. A node that is found but is no string value is left as it is.
  TVKValue* found = GetValue(AName, true);
  if (auto* text = AsStringValue(found)) {
    text->SetAsString(AValue);
  } else if (!found) {
    auto value = std::make_unique<TVKHL7Value>(TVKHL7ValueType::vtString);
    value->SetAsString(AValue);
    AddPair(std::make_unique<TVKPair>(std::string(AName), std::move(value)));
  }
}

// Unlike SetString this never treats the name as an HL7 path. An HL7 value that is found still
// escapes the text, because SetAsString is virtual; only a newly added pair gets a plain string
// value.
void TVKHL7Object::SetRawValue(std::string_view AName, std::string_view AValue) {
  TVKValue* found = GetValue(AName, true);
  if (auto* text = AsStringValue(found))
    text->SetAsString(AValue);
  else if (!found)
    AddPair(std::make_unique<TVKPair>(std::string(AName),
                                      std::make_unique<TVKValueString>(std::string(AValue))));
}

int64_t TVKHL7Object::GetInteger(std::string_view AName) {
  TVKPair* pair = GetPair(AName);
  return (pair && pair->GetValue()) ? pair->GetValue()->GetAsInteger() : 0;
}

void TVKHL7Object::SetInteger(std::string_view AName, int64_t AValue) {
  TVKValue* found = GetValue(AName, true);
  if (auto* value = AsHL7Value(found))
    value->SetAsInteger(AValue);
  else if (!found)
    AddPair(std::make_unique<TVKPair>(std::string(AName),
                                      std::make_unique<TVKHL7Value>(static_cast<int32_t>(AValue))));
}

TVKValue* TVKHL7Object::GetObject(std::string_view AName) {
  if (IsHL7Path(AName)) {
    // A piece inside a value's text is no node of its own; the value is its own first piece.
    const TVKHL7Element element = FindElement(*this, AName);
    if (element.IsTextPiece() && (element.PieceRepetition > 1 || element.PieceComponent > 1 ||
                                  element.PieceSubcomponent > 1))
      return nullptr;
    return element.Node;
  }
  TVKPair* pair = GetPair(AName);
  return pair ? pair->GetValue() : nullptr;
}

std::unique_ptr<TVKValue> TVKHL7Object::SetObject(std::string_view AName,
                                                  std::unique_ptr<TVKValue> AValue) {
  return SetValue(AName, std::move(AValue));
}

TVKHL7Object* TVKHL7Object::GetHL7Object(std::string_view AName) {
  return AsHL7Object(GetValue(AName, true));
}

std::unique_ptr<TVKValue> TVKHL7Object::SetHL7Object(std::string_view AName,
                                                     std::unique_ptr<TVKHL7Object> AValue) {
  return SetValue(AName, std::move(AValue));
}

TVKHL7Value* TVKHL7Object::GetHL7Value(std::string_view AName) {
  return AsHL7Value(GetValue(AName, true));
}

std::unique_ptr<TVKValue> TVKHL7Object::SetHL7Value(std::string_view AName,
                                                    std::unique_ptr<TVKHL7Value> AValue) {
  return SetValue(AName, std::move(AValue));
}

// An empty list gives 0, so -1 tells a missing or non-list element apart from a list without
// elements.
int TVKHL7Object::GetArrayLen(std::string_view AName) const {
  TVKArray* array = AsArray(TVKObject::GetValue(AName));
  return array ? array->Count() : -1;
}

bool TVKHL7Object::GetIsArray(std::string_view AName) const {
  return AsArray(TVKObject::GetValue(AName)) != nullptr;
}

// ---- TVKHL7Value -----------------------------------------------------------------------------

TVKHL7Value::TVKHL7Value(int32_t AValue) : TVKHL7Value(TVKHL7ValueType::vtInteger) {
  SetAsInteger(AValue);
}

TVKHL7ValueType TVKHL7Value::GetHL7ValueType() const {
  return (FFlags & kIntegerKindFlag) ? TVKHL7ValueType::vtInteger : TVKHL7ValueType::vtString;
}

// GetAsString returns such text whole, separators and escape sequences included, even when the
// value is bound to a message. An empty text also makes the value non-null.
void TVKHL7Value::SetVerbatimER7(std::string_view AText) {
  NoteChange();
  FValue.assign(AText);
  FFlags = uint8_t((FFlags & ~kTextFlags) | kVerbatimFlag);
  FIsNull = false;
}

void TVKHL7Value::ReencodeText(const TVKHL7Delimiters& AFrom, const TVKHL7Delimiters& ATo) {
  FValue = ReencodeER7(FValue, AFrom, ATo);
}

void TVKHL7Value::MarkAsItemField() { FFlags |= kItemFieldFlag; }

void TVKHL7Value::NoteItemFieldChange() noexcept {
  detail::gDefinitionItemEdits.fetch_add(1, std::memory_order_relaxed);
}

void TVKHL7Value::SetReadText(std::string_view AText, TVKHL7Message* AMessage) {
  NoteChange();
  FValue.assign(AText);
  // The message is needed for reading back: without it GetAsString would return the raw text,
  // neither cut nor decoded.
  FMessage = AMessage;
  FFlags = uint8_t((FFlags & ~kTextFlags) | kReadTextFlag);
  FIsNull = false;
}

std::string TVKHL7Value::GetAsString() const {
  if (!FMessage || IsVerbatimER7()) return FValue;
  const TVKHL7Delimiters& d = FMessage->Delimiters();
  if (HoldsReadText()) {
    // The value is the first piece of the text; one pass finds its end and whether it holds an
    // escape character.
    std::string_view text = FValue;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char ch = text[i];
      if (ch == d.Component || (ch == d.Subcomponent && d.Subcomponent != '\0')) {
        text = text.substr(0, i);
        break;
      }
      escaped |= ch == d.Escape;
    }
    if (!escaped) return std::string(text);
    return DecodeReadEscapes(text, d);
  }
  if (FValue.find(d.Escape) == std::string::npos) return FValue;
  return DecodeReadEscapes(FValue, d); // also the line ends that SetAsString stores escaped
}

void TVKHL7Value::SetAsString(std::string_view AValue) {
  NoteChange();
  // Bound to a message with the default delimiters, "A&B" is stored as "A\T\B". GetAsString
  // decodes with the delimiters the message has at that time, so the stored text relies on their
  // staying the same.
  if (FMessage && NeedsEscaping(AValue, FMessage->Delimiters()))
    FValue = EncodeEscapes(AValue, FMessage->Delimiters());
  else
    FValue.assign(AValue);
  // Clearing the read state matters: otherwise GetAsString would still look for separators to cut
  // at.
  FFlags &= uint8_t(~kTextFlags);
  FIsNull = false;
}

// Works on the decoded text, so a value read as "12^3" gives 12, its first piece.
int64_t TVKHL7Value::GetAsInteger() const { return StrToInt32(GetAsString()); }

void TVKHL7Value::SetAsInteger(int64_t AValue) {
  NoteChange();
  FValue = std::to_string(AValue);
  FFlags &= uint8_t(~kTextFlags);
  FIsNull = false;
}

// ---- TVKHL7Segment ---------------------------------------------------------------------------

// ---- TVKHL7SourceLink ------------------------------------------------------------------------

TVKHL7SourceLink TVKHL7SourceLink::MakeNew() {
  TVKHL7SourceLink link;
  link.FSource = new TVKHL7ReadSource;
  link.FSource->Links = 1;
  return link;
}

TVKHL7SourceLink::TVKHL7SourceLink(const TVKHL7SourceLink& AOther) noexcept
    : FSource(AOther.FSource) {
  if (FSource) ++FSource->Links;
}

void TVKHL7SourceLink::reset() noexcept {
  // Unlinked first: what the source releases (its stand-in message) never sees a half-gone link.
  TVKHL7ReadSource* const source = std::exchange(FSource, nullptr);
  if (source && --source->Links == 0) delete source;
}

// ---- TVKHL7HeldLines, TVKHL7SegmentLine ------------------------------------------------------

TVKHL7HeldLines::TVKHL7HeldLines(TVKHL7Kind AKind, TVKHL7Definition* ADefinition,
                                 const TVKHL7SourceLink& ASource)
    : TVKValue(TVKValueType::vtString, false), FDefinition(ADefinition), FSource(ASource) {
  SetLayerKind(static_cast<uint8_t>(AKind));
  AddTraits(vtrStandIn);
}

void TVKHL7HeldLines::Hold(std::string_view AText, int AFirstLineNumber) {
  FText = AText.data();
  FLength = uint32_t(AText.size());
  FFirstLineNumber = AFirstLineNumber;
}

TVKHL7SegmentLine::TVKHL7SegmentLine(TVKHL7Definition* ADefinition, const TVKHL7SourceLink& ASource,
                                     std::string_view ALine, int ALineNumber)
    : TVKHL7HeldLines(TVKHL7Kind::SegmentLine, ADefinition, ASource) {
  Hold(ALine, ALineNumber);
  // Counted as the segment node it stands for, so that a read's count of what it made is the
  // same whether its segments are made now or later.
  NoteHL7NodesCreated(1);
}

// ---- TVKHL7GroupLines ------------------------------------------------------------------------

TVKHL7GroupLines::TVKHL7GroupLines(TVKHL7Definition* AGroup, const TVKHL7SourceLink& ASource)
    : TVKHL7HeldLines(TVKHL7Kind::GroupLines, AGroup, ASource) {
  // Counted as the group node and the child slots it stands for.
  NoteHL7NodesCreated(1 + (AGroup ? AGroup->ItemInfos().size() : 0));
}

bool TVKHL7GroupLines::Add(std::string_view ALine, int ALineNumber) {
  const char* start = Text().empty() ? ALine.data() : Text().data();
  const std::string_view text(start, std::size_t(ALine.data() + ALine.size() - start));
  if (!Fit(text)) return false;
  Hold(text, Text().empty() ? ALineNumber : FirstLineNumber());
  NoteHL7NodesCreated(1); // as the segment's line would be
  return true;
}

int GroupLineItem(TVKHL7Definition& AGroup, int ACurrent, std::string_view AId) {
  // The read's structure cursor places the lines of such a group this way, so that the group
  // made of held lines is the one the read would make.
  TVKHL7ItemInfos& items = AGroup.ItemInfos();
  if (ACurrent >= 0 && items[std::size_t(ACurrent)].Repeats() &&
      ItemTakesSegment(items[std::size_t(ACurrent)], AId))
    return ACurrent;
  for (std::size_t k = std::size_t(ACurrent + 1); k < items.size(); ++k)
    if (ItemTakesSegment(items[k], AId)) return int(k);
  return -1;
}

std::unique_ptr<TVKHL7Segment> SegmentOfLine(TVKHL7Definition* ADefinition,
                                             const TVKHL7SourceLink& ASource,
                                             std::string_view ALine, int ALineNumber) {
  TVKHL7Message* message = ASource ? ASource->Message : nullptr;
  TVKArenaScope arena(message ? message->Arena() : CurrentArena());
  std::unique_ptr<TVKValue> node = HL7Library().CreateObject(ADefinition);
  if (!IsHL7SegmentValue(node.get())) return nullptr;
  std::unique_ptr<TVKHL7Segment> segment(static_cast<TVKHL7Segment*>(node.release()));
  segment->SetMessage(message);
  segment->SetPendingLine(ASource, ALine, ALineNumber);
  return segment;
}

namespace {

// Makes the group that AHeld stands for: its lines placed as the read placed them.
std::unique_ptr<TVKValue> MakeGroupOfLines(const TVKHL7GroupLines& AHeld) {
  TVKHL7Message* message = AHeld.Source() ? AHeld.Source()->Message : nullptr;
  TVKArenaScope arena(message ? message->Arena() : CurrentArena());
  std::unique_ptr<TVKValue> node = HL7Library().CreateObject(AHeld.Definition());
  auto* group = AsHL7Object(node.get());
  if (!group || !AHeld.Definition()) return nullptr;
  group->SetMessage(message);
  EnsureChildren(*group);
  TVKHL7Definition& definition = *AHeld.Definition();
  bool placedAll = true;
  ForEachGroupLineItem(AHeld, [&](std::string_view ALine, int ANumber, int k) {
    TVKHL7ItemInfo* item = k >= 0 ? &definition.ItemInfos()[std::size_t(k)] : nullptr;
    // A repeating item's list is made; a single item's deferred segment is not: it is replaced.
    TVKPair* pair = !item ? nullptr : item->Repeats() ? group->GetPair(k) : group->RawPair(k);
    if (!pair) {
      placedAll = false;
      return;
    }
    // The segments are made at once, each keeping its line: what reaches a group mostly goes on
    // to its segments (a walk, the XML writer, a path), and a group holds few.
    std::unique_ptr<TVKValue> made =
        SegmentOfLine(item->ResolvedType, AHeld.Source(), ALine, ANumber);
    if (!made) {
      placedAll = false;
      return;
    }
    if (auto* list = AsArray(pair->GetValue())) {
      list->AddItem(std::move(made));
      return;
    }
    static_cast<void>(pair->SetValue(std::move(made)));
  });
  // The read holds only lines that place so (TStructureCursor::KeepLine).
  return placedAll ? std::move(node) : nullptr;
}

} // namespace

// ---- TVKHL7Segment ---------------------------------------------------------------------------

void TVKHL7Segment::SetPendingLine(const TVKHL7SourceLink& ASource, std::string_view ALine,
                                   int ALineNumber) {
  if (!IsSplit()) static_cast<void>(Count()); // a line kept already is split first
  ReadPendingFields();                        // and fields kept of it are read
  FFieldStarts.reset();
  FSource = ASource;
  FLineNumber = ALineNumber;
  MarkPresent();
  if (ALine.size() >= UINT32_MAX) {
    // A line of 4 GB or more is not kept: it is split now, every field read.
    SetLine({});
    if (!FSource) return;
    const TVKHL7SourceLink source = FSource;
    SplitSegmentLine(*this, *source, ALine, ALineNumber, false);
    if (source->Message) FSource.reset();
    return;
  }
  SetLine(ALine);
  if (FSource) SetPairsPending();
}

void TVKHL7Segment::SetLine(std::string_view ALine) {
  FLineText = ALine.data();
  FLineLength = uint32_t(ALine.size());
}

void TVKHL7Segment::MakePendingPairs() {
  if (!FSource) {
    SetLine({});
    return;
  }
  // The split keeps the text of fields it leaves pending in the line, which the segment keeps
  // (ReadLine). The link is held across the split: the values it reads are bound to the message
  // the source names, or to the one it keeps for them when that message is gone.
  const TVKHL7SourceLink source = FSource;
  SplitSegmentLine(*this, *source, Line(), FLineNumber, !(FFlags & kReadFieldsNowFlag));
}

void TVKHL7Segment::TFieldStartsRelease::operator()(uint32_t* AStarts) const noexcept {
  // The size must equal the one KeepFieldText allocated, so it is worked out again from the count
  // in element 0: 30 fields give 31 * 4 = 124 bytes.
  ReleaseNode(AStarts, (std::size_t(AStarts[0]) + 1) * sizeof(uint32_t));
}

bool TVKHL7Segment::KeepFieldText(int AIndex, std::string_view AText) {
  TVKPair* pair = RawPair(AIndex);
  if (!pair) return true; // nothing to keep it for
  const std::size_t start = std::size_t(AText.data() - FLineText);
  if (FLineLength == UINT32_MAX || start > FLineLength) return false;
  if (!FFieldStarts) {
    // Every field the split may keep is one of the definition, whose pairs it made first.
    const std::size_t count = std::size_t(Count());
    auto* starts = static_cast<uint32_t*>(AllocateNode((count + 1) * sizeof(uint32_t)));
    std::fill_n(starts, count + 1, 0u);
    starts[0] = uint32_t(count);
    FFieldStarts.reset(starts);
  }
  if (std::size_t(AIndex) >= FFieldStarts[0]) return false;
  FFieldStarts[std::size_t(AIndex) + 1] = uint32_t(start + 1);
  pair->SetPendingContent();
  return true;
}

std::string_view TVKHL7Segment::PendingFieldText(int AIndex) const {
  if (!FFieldStarts || !FSource || AIndex < 0 || std::size_t(AIndex) >= FFieldStarts[0]) return {};
  const uint32_t start = FFieldStarts[std::size_t(AIndex) + 1];
  if (start == 0) return {};
  const std::string_view rest = Line().substr(start - 1);
  return rest.substr(0, rest.find(FSource->Delimiters.Field));
}

std::string_view TVKHL7Segment::PendingFieldsText(int AIndex, int& ANext) const {
  ANext = AIndex + 1;
  if (!FFieldStarts || !FSource || AIndex < 0 || std::size_t(AIndex) >= FFieldStarts[0] ||
      FFieldStarts[std::size_t(AIndex) + 1] == 0)
    return {};
  const std::string_view line = Line();
  const char separator = FSource->Delimiters.Field;
  const auto pieceEnd = [&](std::size_t AFrom) {
    return std::min(line.size(), line.find(separator, AFrom));
  };
  const std::size_t begin = FFieldStarts[std::size_t(AIndex) + 1] - 1;
  std::size_t end = pieceEnd(begin);
  std::size_t runEnd = end;
  // The fields after it as the line holds them: kept ones, and empty ones that nothing reached
  // (deferred), each checked against the piece of the line at its place.
  const std::size_t kept = FFieldStarts[0];
  for (std::size_t k = std::size_t(AIndex) + 1; k < kept && end < line.size(); ++k) {
    const TVKPair* pair = RawPair(int(k));
    const std::size_t at = end + 1; // where piece k starts
    if (FFieldStarts[k + 1] != 0) {
      if (!pair->IsPendingContent() || FFieldStarts[k + 1] - 1 != at) break;
      end = runEnd = pieceEnd(at);
      ANext = int(k) + 1;
    } else if (pair->IsDeferred() && !pair->IsPendingContent() &&
               (at == line.size() || line[at] == separator)) {
      end = at;
    } else {
      break;
    }
  }
  return line.substr(begin, runEnd - begin);
}

// Clearing the offset means the same text is not handed out twice. The returned view stays valid
// while FSource holds the text.
std::string_view TVKHL7Segment::TakePendingFieldText(int AIndex) {
  const std::string_view text = PendingFieldText(AIndex);
  if (FFieldStarts && AIndex >= 0 && std::size_t(AIndex) < FFieldStarts[0])
    FFieldStarts[std::size_t(AIndex) + 1] = 0;
  return text;
}

void TVKHL7Segment::FillPendingContent(int AIndex) {
  // Fields are numbered from 1 and pairs from 0. The text is taken before the read starts, so the
  // field no longer counts as kept while its values are filled in.
  const std::pair<int, std::string_view> field{AIndex + 1, TakePendingFieldText(AIndex)};
  if (FSource) ReadSegmentFields(*this, *FSource, {&field, 1}, FLineNumber);
}

void TVKHL7Segment::ReadPendingFields() const {
  // Reading the kept text is logically const, as the split is.
  auto& self = const_cast<TVKHL7Segment&>(*this);
  if (!IsSplit()) {
    // Still a line: split it reading every field at once.
    struct TReadNow {
      uint8_t& Flags;
      ~TReadNow() { Flags &= uint8_t(~kReadFieldsNowFlag); }
    } readNow{self.FFlags};
    readNow.Flags |= kReadFieldsNowFlag;
    static_cast<void>(Count());
    return;
  }
  if (!FFieldStarts || !FSource) return;
  std::vector<std::pair<int, std::string_view>> fields;
  for (int i = 0; i < Count(); ++i) {
    TVKPair* pair = RawPair(i);
    if (!pair->IsPendingContent()) continue;
    fields.emplace_back(i + 1, self.TakePendingFieldText(i));
    static_cast<void>(pair->SetValue(self.CreateDeferredValue(i)));
  }
  if (!fields.empty()) ReadSegmentFields(self, *self.FSource, fields, FLineNumber);
}

std::string_view SegmentName(const TVKHL7Object& ASegment, std::string& AScratch) {
  if (ASegment.GetTypeObject()) return DefinitionName(ASegment.GetTypeObject(), AScratch);
  return ASegment.GetTypeName();
}

// ---- TVKHL7Array -----------------------------------------------------------------------------

std::unique_ptr<TVKValue> TVKHL7Array::CreateItem() { return CreateDeferredItem(); }

// Builds a new element from the list's own type and hands it to the caller; nothing is added to
// the list here.
std::unique_ptr<TVKValue> TVKHL7Array::CreateDeferredItem() const {
  return HL7Library().CreateObject(GetTypeObject());
}

std::unique_ptr<TVKValue> TVKHL7Array::MakeFromStandIn(std::unique_ptr<TVKValue> AStandIn) const {
  if (const TVKHL7GroupLines* lines = AsGroupLines(AStandIn.get())) {
    std::unique_ptr<TVKValue> group = MakeGroupOfLines(*lines);
    return group ? std::move(group) : std::move(AStandIn);
  }
  const TVKHL7SegmentLine* line = AsSegmentLine(AStandIn.get());
  if (!line) return AStandIn;
  std::unique_ptr<TVKHL7Segment> segment =
      SegmentOfLine(line->Definition(), line->Source(), line->Line(), line->LineNumber());
  if (!segment) return AStandIn;
  return segment;
}

} // namespace vk
