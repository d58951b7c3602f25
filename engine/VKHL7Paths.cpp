// Parsing and resolving name paths and HL7 paths (see VKHL7Paths.h and docs/paths.md).
#include "engine/VKHL7Paths.h"

#include "engine/VKHL7Definition.h"
#include "engine/VKHL7Message.h"
#include "engine/VKHL7ReadSteps.h"
#include "engine/VKHL7Verbatim.h"
#include "engine/VKHL7Walk.h"
#include "value/vkUtils.h"

#include <memory>
#include <optional>

namespace vk {
namespace {

constexpr int kMaxNumber = 1'000'000; // larger positions and repetitions name nothing real

bool IsLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

std::string_view LastStep(std::string_view APath) {
  const std::size_t slash = APath.rfind('/');
  return slash == std::string_view::npos ? APath : APath.substr(slash + 1);
}

// Reads a number from 1 at the front of AText and moves past it.
bool ReadNumber(std::string_view& AText, int& AOut) {
  std::size_t n = 0;
  int64_t value = 0;
  while (n < AText.size() && IsDigit(AText[n]) && value <= kMaxNumber)
    value = value * 10 + (AText[n++] - '0');
  if (n == 0 || value < 1 || value > kMaxNumber) return false;
  AOut = int(value);
  AText.remove_prefix(n);
  return true;
}

// Reads "(n)" at the front of AText, when there is one. "(0)" is the first element, as in name
// paths: both notations read it so.
bool ReadRepetition(std::string_view& AText, int& AOut) {
  if (AText.empty() || AText.front() != '(') return true;
  AText.remove_prefix(1);
  if (AText.size() >= 2 && AText[0] == '0' && AText[1] == ')') {
    AOut = 1;
    AText.remove_prefix(2);
    return true;
  }
  if (!ReadNumber(AText, AOut) || AText.empty() || AText.front() != ')') return false;
  AText.remove_prefix(1);
  return true;
}

TVKHL7Message* MessageOf(TVKHL7Object& AObject) { return AObject.GetMessage(); }

// Links a node created for a list to the message, as the nodes the registry builds are.
void Adopt(TVKValue* ANode, TVKHL7Message* AMessage) {
  if (auto* object = AsHL7Object(ANode))
    object->SetMessage(AMessage);
  else if (auto* value = AsHL7Value(ANode))
    value->SetMessage(AMessage);
}

// A new element for a list, linked to the message: of the list's type, or a verbatim value when
// that type varies (OBX-5).
std::unique_ptr<TVKValue> NewListItem(TVKTypedArray& AList, TVKHL7Message* AMessage) {
  std::unique_ptr<TVKValue> item = AList.CreateItem();
  if (!item && IsVariesDefinition(AList.GetTypeObject())) item = VerbatimPlaceholder();
  Adopt(item.get(), AMessage);
  return item;
}

// Builds the children of a typed node that has none yet, as the create walk does.
void Implement(TVKValue* ANode) {
  if (auto* typed = AsTypedObject(ANode); typed && typed->Count() == 0)
    typed->ImplementType(typed->GetTypeObject());
}

TVKHL7Definition* ResolvedType(TVKHL7ItemInfo& AItem) {
  if (AItem.ResolvedType) return AItem.ResolvedType;
  return HL7Library().GetType(AItem.TypeName, AItem.Version, AItem.Vendor);
}

// The name path from a group of definition ADefinition to the first item, depth first in item
// order, that is a segment with id AId ("PATIENT_RESULT(1)/PATIENT(1)/PID"); "" when none.
std::string DefinitionPath(TVKType* ADefinition, std::string_view AId, int ADepth = 0) {
  auto* definition = AsHL7Definition(ADefinition);
  if (!definition || ADepth > 32) return {};
  for (TVKHL7ItemInfo& item : definition->ItemInfos()) {
    TVKHL7Definition* type = ResolvedType(item);
    if (!type) continue;
    if (type->GetDefType() == 'S' &&
        (SameTextASCII(type->NameView(), AId) || SameTextASCII(item.Name, AId)))
      return item.Name;
    if (type->GetDefType() == 'G')
      if (std::string inner = DefinitionPath(type, AId, ADepth + 1); !inner.empty())
        return item.Name + "(1)/" + inner;
  }
  return {};
}

bool IsSegmentNode(const TVKValue* AValue) { return IsHL7SegmentValue(AValue); }

bool IsSegmentList(TVKValue* AValue) {
  if (IsOutOfStructureList(AValue)) return true;
  auto* list = AsTypedArray(AValue);
  auto* definition = list ? AsHL7Definition(list->GetTypeObject()) : nullptr;
  return definition && definition->GetDefType() == 'S';
}

// The segments of id AId that the group a repetition's held lines stand for holds, counted from
// the lines as the group made of them places them (TVKHL7GroupLines); -1 when the lines cannot
// tell (the group is made then).
int HeldSegmentsOfId(const TVKHL7GroupLines& ALines, std::string_view AId) {
  TVKHL7Definition* group = ALines.Definition();
  if (!group || !ALines.Source()) return -1;
  int count = 0;
  bool known = true;
  std::string scratch;
  ForEachGroupLineItem(ALines, [&](std::string_view, int, int AItem) {
    known = known && AItem >= 0;
    if (!known) return;
    TVKHL7Definition* type = group->ItemInfos()[std::size_t(AItem)].ResolvedType;
    if (type && SameTextASCII(DefinitionName(type, scratch), AId)) ++count;
  });
  return known ? count : -1;
}

// The occurrences of one segment id below a group, in text order, with the groups around each.
class TSegmentFinder : public TVKHL7GroupVisitor {
public:
  // AEveryNode: every occurrence is wanted as a node (a create walk appends after the last).
  TSegmentFinder(std::string_view AId, int AWanted, bool AEveryNode = false)
      : FId(AId), FWanted(AWanted), FEveryNode(AEveryNode) {}

  // A line kept in a segment's place is a segment of its definition, never null: counted
  // without a node made, but for the occurrence asked for.
  bool OnSegmentLine(const TVKHL7SegmentLine& ALine) override {
    if (Done()) return true;
    if (!SameTextASCII(ALine.Definition()->NameView(), FId)) return true;
    if (FEveryNode || FCount + 1 >= FWanted) return false;
    ++FCount;
    return true;
  }

  // A group repetition still held as its lines is counted from them, but for the one that holds
  // the occurrence asked for, which is made.
  bool OnGroupLines(std::string_view, const TVKHL7GroupLines& ALines) override {
    if (Done()) return true;
    if (FEveryNode) return false;
    const int inside = HeldSegmentsOfId(ALines, FId);
    if (inside < 0 || FCount + inside >= FWanted) return false;
    FCount += inside;
    return true;
  }

  void OnSegment(TVKHL7Object& ASegment) override {
    if (Done() || ASegment.IsNull()) return;
    std::string scratch;
    if (!SameTextASCII(SegmentName(ASegment, scratch), FId)) return;
    ++FCount;
    FLast = &ASegment;
    FLastGroups = FGroups;
  }
  bool OnGroupBegin(std::string_view, TVKHL7Object& AGroup) override {
    if (Done()) return false;
    FGroups.push_back(&AGroup);
    return true;
  }
  void OnGroupEnd(std::string_view) override { FGroups.pop_back(); }

  // Counts an occurrence made after the last one, within the groups AGroups.
  void Appended(TVKHL7Object& ASegment, std::vector<TVKHL7Object*> AGroups) {
    ++FCount;
    FLast = &ASegment;
    FLastGroups = std::move(AGroups);
  }

  bool Done() const { return FCount >= FWanted; }
  int Count() const { return FCount; }
  TVKHL7Object* Last() const { return FLast; }
  // The group elements from below the start down to the last occurrence's group.
  const std::vector<TVKHL7Object*>& LastGroups() const { return FLastGroups; }

private:
  std::string_view FId;
  int FWanted;
  bool FEveryNode;
  int FCount = 0;
  TVKHL7Object* FLast = nullptr;
  std::vector<TVKHL7Object*> FGroups, FLastGroups;
};

// The list among AParent's children that holds AChild. Lists are searched from their end, where
// an occurrence being appended after stands, so that appending many stays linear.
TVKTypedArray* ListHolding(TVKHL7Object& AParent, const TVKValue* AChild) {
  for (int i = 0; i < AParent.Count(); ++i) {
    auto* array = AsTypedArray(AParent.PeekPair(i)->GetValue());
    if (!array) continue;
    for (int j = array->Count() - 1; j >= 0; --j)
      if (array->PeekItem(j) == AChild) return array;
  }
  return nullptr;
}

// A new occurrence of the segment after the last one: in the list that holds it, else in a new
// element of the nearest repeating group around it. Null when nothing around it repeats. AGroups
// receives the groups around the new occurrence, as the finder would list them; false in
// AGroupsKnown when they could not be told without walking the whole structure again.
TVKHL7Object* AppendOccurrence(TVKHL7Object& AStart, const TSegmentFinder& AFinder,
                               std::string_view AId, std::vector<TVKHL7Object*>& AGroups,
                               bool& AGroupsKnown) {
  TVKValue* child = AFinder.Last();
  const std::vector<TVKHL7Object*>& groups = AFinder.LastGroups();
  AGroups = groups;
  AGroupsKnown = true;
  for (int level = int(groups.size()) - 1; level >= -1; --level) {
    TVKHL7Object& parent = level >= 0 ? *groups[std::size_t(level)] : AStart;
    TVKTypedArray* list = ListHolding(parent, child);
    if (list && child == AFinder.Last() && IsOutOfStructureList(list)) {
      // A segment kept out of structure: the new one stands right after the last.
      const auto& last = static_cast<const TVKHL7Segment&>(*AFinder.Last());
      auto segment = std::make_unique<TVKHL7Segment>();
      if (last.GetTypeObject())
        segment->SetTypeObject(last.GetTypeObject());
      else
        segment->SetTypeInfo(last.GetTypeName(), last.GetTypeVersion(), last.GetTypeVendor());
      segment->SetMessage(MessageOf(AStart));
      segment->SetPlacement(*last.Placement());
      segment->MarkPresent();
      TVKHL7Segment* result = segment.get();
      list->AddItem(std::move(segment));
      return result;
    }
    if (list) {
      std::unique_ptr<TVKValue> item = NewListItem(*list, MessageOf(AStart));
      auto* node = AsHL7Object(item.get());
      if (!node) return nullptr;
      list->AddItem(std::move(item));
      Implement(node);
      if (child == AFinder.Last()) return node;
      const std::string path = DefinitionPath(node->GetTypeObject(), AId);
      if (path.empty()) return nullptr;
      TVKHL7Object* segment = AsHL7Object(node->GetValue(path, true));
      if (!IsSegmentNode(segment)) return nullptr;
      // The groups around it: those down to the new element's parent, the new element, and
      // the ones inside it, which only the new element's small walk tells.
      static_cast<TVKHL7Segment*>(segment)->MarkPresent();
      TSegmentFinder inside(AId, 1);
      WalkGroup(*node, inside);
      AGroups.resize(std::size_t(level + 1));
      AGroups.push_back(node);
      AGroups.insert(AGroups.end(), inside.LastGroups().begin(), inside.LastGroups().end());
      AGroupsKnown = inside.Last() == segment;
      return segment;
    }
    child = &parent;
  }
  return nullptr;
}

// Counts the segments a message holds (present ones: an empty one never filled is not written).
class TSegmentCounter : public TVKHL7GroupVisitor {
public:
  void OnSegment(TVKHL7Object& ASegment) override { FCount += ASegment.IsNull() ? 0 : 1; }
  bool OnSegmentLine(const TVKHL7SegmentLine&) override {
    ++FCount; // present, and no node needed to say so
    return true;
  }
  bool OnGroupLines(std::string_view, const TVKHL7GroupLines& ALines) override {
    ForEachGroupLine(ALines, [&](std::string_view, int) { ++FCount; }); // each a segment
    return true;
  }
  bool OnGroupBegin(std::string_view, TVKHL7Object&) override { return true; }
  void OnGroupEnd(std::string_view) override {}
  long Count() const { return FCount; }

private:
  long FCount = 0;
};

// Creating ANew more segments must keep the message within the segments its reads accept
// (MaxSegments), so that a path with a large occurrence cannot exhaust memory and what is built
// can be read back.
void CheckSegmentsToCreate(TVKHL7Object& AStart, std::string_view AId, int AOccurrence, int ANew) {
  TVKHL7Message* message = MessageOf(AStart);
  const int limit = message ? message->GetReadLimits().MaxSegments : TVKHL7ReadLimits{}.MaxSegments;
  TSegmentCounter counter;
  WalkGroup(message ? *message : AStart, counter);
  if (counter.Count() + ANew <= limit) return;
  throw EVKError("Segment " + std::string(AId) + "(" + std::to_string(AOccurrence) +
                 ") not created: the message would hold more than " + std::to_string(limit) +
                 " segments (MaxSegments)");
}

// The occurrence AOccurrence (from 1) of segment AId below AStart in text order; with ACreate
// the occurrences up to it are created, each after the one before, and a walk then confirms
// the one asked for.
TVKHL7Object* FindSegment(TVKHL7Object& AStart, std::string_view AId, int AOccurrence,
                          bool ACreate) {
  for (int previous = -1;;) {
    TSegmentFinder finder(AId, AOccurrence, ACreate);
    WalkGroup(AStart, finder);
    if (finder.Done()) return finder.Last();
    // Each round creates at least one occurrence; one that the walk does not see stops the loop.
    if (!ACreate || finder.Count() <= previous) return nullptr;
    if (previous < 0) CheckSegmentsToCreate(AStart, AId, AOccurrence, AOccurrence - finder.Count());
    previous = finder.Count();
    if (finder.Count() == 0) {
      const std::string path = DefinitionPath(AStart.GetTypeObject(), AId);
      if (path.empty()) return nullptr;
      TVKHL7Object* created = AsHL7Object(AStart.GetValue(path, true));
      if (!IsSegmentNode(created)) return nullptr;
      // A segment created here counts as an occurrence from now on, though still empty.
      static_cast<TVKHL7Segment*>(created)->MarkPresent();
      Implement(created);
      continue;
    }
    std::vector<TVKHL7Object*> groups;
    for (bool groupsKnown = true; groupsKnown && !finder.Done();) {
      TVKHL7Object* created = AppendOccurrence(AStart, finder, AId, groups, groupsKnown);
      if (!IsSegmentNode(created)) return nullptr;
      static_cast<TVKHL7Segment*>(created)->MarkPresent();
      Implement(created);
      finder.Appended(*created, std::move(groups));
    }
  }
}

TVKHL7Level StartLevel(const TVKValue* ANode) {
  if (IsHL7GroupValue(ANode)) return TVKHL7Level::Group;
  if (IsSegmentNode(ANode)) return TVKHL7Level::Segment;
  return TVKHL7Level::Repetition;
}

// Follows a name path step by step, telling the level of each node from the segment it passed.
// AElementAtEnd: a last step without repetition that names a list gives its first element.
TVKHL7Element WalkNamePath(TVKHL7Object& ARoot, std::string_view APath, bool ACreate,
                           bool AElementAtEnd = false) {
  TVKValue* node = &ARoot;
  TVKHL7Level level = StartLevel(node);
  int belowSegment = level == TVKHL7Level::Segment ? 0 : -1;
  std::string_view rest = APath;
  while (!rest.empty()) {
    auto* object = AsObject(node);
    if (!object) return {};
    const TVKPathInfo step = ParsePathStep(*object, rest);
    if (step.Len == 0) return {};
    const std::string_view stepText = rest.substr(0, std::size_t(step.Len));
    const bool numbered = stepText.find(object->GetIndexOpenChar()) != std::string_view::npos;
    rest = PathRemainder(rest, step);
    const bool wholeList = !numbered && rest.empty() && !AElementAtEnd;
    if (ACreate) Implement(object);
    TVKPair* pair = object->GetPair(stepText.substr(0, stepText.find(object->GetIndexOpenChar())));
    if (!pair || !pair->GetValue()) return {};
    TVKValue* value = pair->GetValue();
    if (auto* array = AsArray(value); array && !wholeList) {
      TVKValue* item = array->GetItem(step.ArrayIndex);
      if (!item && ACreate) {
        auto* typed = AsTypedArray(array);
        if (!typed) return {};
        // One new element, appended at the end whatever number was asked for, as the create
        // walk of every path accessor does.
        std::unique_ptr<TVKValue> created = NewListItem(*typed, ARoot.GetMessage());
        item = created.get();
        if (!item) return {};
        typed->AddItem(std::move(created));
      }
      value = item;
    }
    if (!value) return {};
    if (ACreate) Implement(value);
    if (IsHL7GroupValue(value)) {
      level = TVKHL7Level::Group;
    } else if (IsSegmentNode(value)) {
      level = TVKHL7Level::Segment;
      belowSegment = 0;
    } else if (belowSegment < 0 && IsArrayValue(value)) {
      level = IsSegmentList(value) ? TVKHL7Level::Segment : TVKHL7Level::Group;
    } else if (belowSegment >= 0) {
      ++belowSegment;
      level = belowSegment == 1
                  ? (IsArrayValue(value) ? TVKHL7Level::Field : TVKHL7Level::Repetition)
              : belowSegment == 2 ? TVKHL7Level::Component
                                  : TVKHL7Level::Subcomponent;
    } else {
      level = TVKHL7Level::Repetition;
    }
    node = value;
  }
  return {node, level};
}

// The child at APosition (from 1) of a composite; a primitive is its own first component.
TVKValue* Position(TVKValue* ANode, int APosition, bool ACreate) {
  if (!ANode) return nullptr;
  if (IsPrimitiveValue(ANode)) return APosition == 1 ? ANode : nullptr;
  auto* object = AsObject(ANode);
  if (!object) return nullptr;
  if (ACreate) Implement(object);
  TVKPair* pair = object->GetPair(APosition - 1);
  TVKValue* value = pair ? pair->GetValue() : nullptr;
  if (ACreate) Implement(value);
  return value;
}

std::vector<std::string_view> Pieces(std::string_view AText, char ASeparator) {
  std::vector<std::string_view> pieces;
  if (ASeparator == '\0') return {AText};
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = AText.find(ASeparator, begin);
    pieces.push_back(AText.substr(begin, end - begin));
    if (end == std::string_view::npos) return pieces;
    begin = end + 1;
  }
}

// ---- Pieces of a value's ER7 text ---------------------------------------------------------------

// The levels of ER7 text follow each other in the enumeration: field, repetition, component,
// subcomponent.
TVKHL7Level LevelBelow(TVKHL7Level ALevel) {
  return ALevel >= TVKHL7Level::Field && ALevel < TVKHL7Level::Subcomponent
             ? TVKHL7Level(int(ALevel) + 1)
             : TVKHL7Level::None;
}

// The separator between the pieces of the level below ALevel ('\0' below a subcomponent).
char SeparatorBelow(TVKHL7Level ALevel, const TVKHL7Delimiters& ADelims) {
  const char separators[] = {ADelims.Repetition, ADelims.Component, ADelims.Subcomponent};
  const int below = int(LevelBelow(ALevel)) - int(TVKHL7Level::Repetition);
  return below >= 0 ? separators[below] : '\0';
}

// Whether ER7 text at ALevel holds separators of a level below it.
bool HoldsPiecesBelow(std::string_view AText, TVKHL7Level ALevel, const TVKHL7Delimiters& ADelims) {
  for (TVKHL7Level level = ALevel; level != TVKHL7Level::None; level = LevelBelow(level)) {
    const char separator = SeparatorBelow(level, ADelims);
    if (separator != '\0' && AText.find(separator) != std::string_view::npos) return true;
  }
  return false;
}

// The piece number an element asks for at ALevel (0: none).
int PieceAt(const TVKHL7Element& AElement, TVKHL7Level ALevel) {
  switch (ALevel) {
  case TVKHL7Level::Repetition:
    return AElement.PieceRepetition;
  case TVKHL7Level::Component:
    return AElement.PieceComponent;
  case TVKHL7Level::Subcomponent:
    return AElement.PieceSubcomponent;
  default:
    return 0;
  }
}

// The piece numbers of a text piece from below its text level down to the deepest one given,
// outermost first; a level left out above a given one is its first piece (QPD-3-4 is the fourth
// component of the first repetition).
std::vector<int> PieceNumbers(const TVKHL7Element& AElement) {
  std::vector<int> numbers;
  for (TVKHL7Level level = LevelBelow(AElement.TextLevel); level != TVKHL7Level::None;
       level = LevelBelow(level))
    numbers.push_back(PieceAt(AElement, level));
  while (!numbers.empty() && numbers.back() == 0) numbers.pop_back();
  for (int& number : numbers) number = std::max(1, number);
  return numbers;
}

// A value's text as ER7 for AMsg: as read or kept verbatim, else escaped.
std::string ValueER7(const TVKValue* AValue, const TVKHL7Message& AMsg) {
  std::string out;
  FieldToHL7(AValue, AMsg, out);
  return out;
}

// The piece of ER7 text AText (at AElement's text level) that the element names, and the level
// it stands at; nullopt when the text has no such piece.
std::optional<std::string_view> TextPiece(std::string_view AText, const TVKHL7Element& AElement,
                                          const TVKHL7Delimiters& ADelims, TVKHL7Level& AAt) {
  AAt = AElement.TextLevel;
  for (const int number : PieceNumbers(AElement)) {
    const std::vector<std::string_view> pieces = Pieces(AText, SeparatorBelow(AAt, ADelims));
    if (std::size_t(number) > pieces.size()) return std::nullopt;
    AText = pieces[std::size_t(number - 1)];
    AAt = LevelBelow(AAt);
  }
  return AText;
}

// AText with the piece AElement names replaced by AReplacement, missing pieces added empty.
std::string SpliceTextPiece(std::string_view AText, const std::vector<int>& ANumbers,
                            std::size_t AStep, TVKHL7Level ALevel, std::string_view AReplacement,
                            const TVKHL7Delimiters& ADelims) {
  if (AStep >= ANumbers.size()) return std::string(AReplacement);
  const char separator = SeparatorBelow(ALevel, ADelims);
  std::vector<std::string_view> pieces = Pieces(AText, separator);
  const std::size_t index = std::size_t(ANumbers[AStep] - 1);
  if (pieces.size() <= index) pieces.resize(index + 1);
  const std::string replaced = SpliceTextPiece(pieces[index], ANumbers, AStep + 1,
                                               LevelBelow(ALevel), AReplacement, ADelims);
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += separator;
    out += i == index ? std::string_view(replaced) : pieces[i];
  }
  return out;
}

// Whether a value keeps ER7 text as read or verbatim, which may hold separators.
bool HoldsER7Text(const TVKValue* AValue) {
  const TVKHL7Value* value = AsHL7Value(AValue);
  return value && (value->IsVerbatimER7() || value->HoldsReadText());
}

// The element for the piece of AValue's text at AAt (the level of the value's whole text) that
// the path's numbers below it name. A read finds only pieces the text has. A write may name
// pieces beyond its end, which the write adds, in a field of varying type and in text that holds
// pieces already (what the sender put beyond the definition); any other value is its own first
// piece and has no other, as the definition says.
TVKHL7Element ValuePiece(TVKValue* AValue, TVKHL7Level AAt, const TVKHL7Path& APath,
                         TVKHL7Level ALevel, bool ACreate, const TVKHL7Message& AMsg) {
  TVKHL7Element element{AValue, ALevel, AAt};
  if (AAt == TVKHL7Level::Field) element.PieceRepetition = std::max(1, APath.FieldRepetition);
  if (AAt == TVKHL7Level::Field || AAt == TVKHL7Level::Repetition)
    element.PieceComponent = APath.Component;
  element.PieceSubcomponent = APath.Subcomponent;
  const std::string text = AValue->IsNull() ? std::string() : ValueER7(AValue, AMsg);
  if (ACreate) {
    const auto* value = AsHL7Value(AValue);
    if ((value && value->IsVerbatimER7()) || HoldsPiecesBelow(text, AAt, AMsg.Delimiters()))
      return element;
    for (const int number : PieceNumbers(element))
      if (number > 1) return {};
    return {AValue, ALevel};
  }
  TVKHL7Level at;
  if (!TextPiece(text, element, AMsg.Delimiters(), at)) return {};
  return element;
}

TVKHL7Element ResolveHL7Path(TVKHL7Object& ARoot, const TVKHL7Path& APath, bool ACreate) {
  TVKHL7Object* start = &ARoot;
  if (!APath.GroupPath.empty()) {
    start = AsHL7Object(WalkNamePath(ARoot, APath.GroupPath, ACreate, true).Node);
    if (!IsHL7GroupValue(start)) return {};
  }
  TVKHL7Object* segment = nullptr;
  std::string scratch;
  if (IsSegmentNode(start)) {
    // A path from a segment names a field of that segment itself (FindElement(*obx, "OBX-5")).
    if (APath.SegmentOccurrence <= 1 && APath.GroupPath.empty() &&
        SameTextASCII(SegmentName(*start, scratch), APath.Segment))
      segment = start;
  } else {
    segment = FindSegment(*start, APath.Segment, std::max(1, APath.SegmentOccurrence), ACreate);
  }
  if (!segment) return {};
  if (ACreate) Implement(segment);
  TVKPair* pair = segment->GetPair(APath.Field - 1);
  if (pair && !pair->GetValue() && ACreate) {
    // A field of varying type (OBX-5 before OBX-2 names one) takes its text verbatim.
    static_cast<void>(pair->SetValue(VerbatimPlaceholder()));
    Adopt(pair->GetValue(), segment->GetMessage());
  }
  TVKValue* field = pair ? pair->GetValue() : nullptr;
  if (!field) return {};
  if (APath.FieldRepetition == 0 && APath.Component == 0) return {field, TVKHL7Level::Field};
  static const TVKHL7Message kDefaultDelimiters;
  const TVKHL7Message& msg = segment->GetMessage() ? *segment->GetMessage() : kDefaultDelimiters;
  const TVKHL7Level level = APath.Subcomponent ? TVKHL7Level::Subcomponent
                            : APath.Component  ? TVKHL7Level::Component
                                               : TVKHL7Level::Repetition;
  // A field of varying type keeps its text verbatim, repetitions and all.
  if (auto* verbatim = AsHL7Value(field); verbatim && verbatim->IsVerbatimER7())
    return ValuePiece(field, TVKHL7Level::Field, APath, level, ACreate, msg);
  TVKValue* repetition = field;
  const int wanted = std::max(1, APath.FieldRepetition);
  if (auto* list = AsArray(field)) {
    auto* typed = AsTypedArray(list);
    while (ACreate && typed && list->Count() < wanted) {
      std::unique_ptr<TVKValue> item = NewListItem(*typed, segment->GetMessage());
      if (!item) return {};
      list->AddItem(std::move(item));
    }
    repetition = list->GetItem(wanted - 1);
  } else if (wanted > 1) {
    return {}; // the field does not repeat
  }
  if (!repetition) return {};
  if (ACreate) Implement(repetition);
  if (APath.Component == 0) return {repetition, TVKHL7Level::Repetition};
  if (AsHL7Value(repetition))
    return ValuePiece(repetition, TVKHL7Level::Repetition, APath, level, ACreate, msg);
  TVKValue* component = Position(repetition, APath.Component, ACreate);
  if (!component) return {};
  if (APath.Subcomponent == 0) return {component, TVKHL7Level::Component};
  if (AsHL7Value(component))
    return ValuePiece(component, TVKHL7Level::Component, APath, level, ACreate, msg);
  TVKValue* subcomponent = Position(component, APath.Subcomponent, ACreate);
  if (!subcomponent) return {};
  return {subcomponent, TVKHL7Level::Subcomponent};
}

TVKHL7Element Resolve(TVKHL7Object& ARoot, std::string_view APath, bool ACreate) {
  if (APath.empty()) return {};
  if (IsHL7Path(APath)) {
    const std::optional<TVKHL7Path> path = ParseHL7Path(APath);
    return path ? ResolveHL7Path(ARoot, *path, ACreate) : TVKHL7Element{};
  }
  return WalkNamePath(ARoot, APath, ACreate);
}

// The first primitive value of a node: itself, or down the first children.
TVKValue* FirstPrimitive(TVKValue* ANode) {
  while (auto* object = AsObject(ANode)) {
    if (object->Count() == 0) return nullptr;
    ANode = object->PeekPair(0)->GetValue();
  }
  return ANode;
}

void ClearValue(TVKValue* ANode) {
  if (!ANode) return;
  if (IsPrimitiveValue(ANode)) {
    ANode->SetAsString({});
    ANode->SetNull();
  } else if (auto* object = AsObject(ANode)) {
    for (int i = 0; i < object->Count(); ++i)
      if (TVKPair* pair = object->PeekPair(i); !pair->IsDeferred()) ClearValue(pair->GetValue());
  } else if (auto* array = AsArray(ANode)) {
    static_cast<void>(array->Clear());
  }
}

// A value of varying type whose text is kept as ER7.
TVKHL7Value* AsVerbatim(TVKValue* AValue) {
  auto* value = AsHL7Value(AValue);
  return value && value->IsVerbatimER7() ? value : nullptr;
}

void SetPrimitiveText(TVKValue* AValue, std::string_view AText, const TVKHL7Delimiters& ADelims) {
  if (!AValue) return;
  if (AText.empty()) {
    ClearValue(AValue);
    return;
  }
  AValue->SetAsString(DecodeReadEscapes(AText, ADelims));
}

// Stores ER7 text of a repetition (ASubcomponents false) or component (true) into ANode.
void SetCompositeText(TVKValue* ANode, std::string_view AText, bool ASubcomponents,
                      const TVKHL7Delimiters& ADelims) {
  if (auto* verbatim = AsVerbatim(ANode)) {
    verbatim->SetVerbatimER7(AText);
    return;
  }
  if (IsPrimitiveValue(ANode)) {
    // A primitive takes the first piece, as reading puts it there.
    const char separator = ASubcomponents ? ADelims.Subcomponent : ADelims.Component;
    SetPrimitiveText(ANode, Pieces(AText, separator).front(), ADelims);
    return;
  }
  auto* object = AsObject(ANode);
  if (!object) return;
  Implement(object);
  if (ASubcomponents) {
    const std::vector<std::string_view> pieces = Pieces(AText, ADelims.Subcomponent);
    for (int i = 0; i < object->Count(); ++i) {
      if (std::size_t(i) < pieces.size())
        SetPrimitiveText(FirstPrimitive(Position(object, i + 1, true)), pieces[std::size_t(i)],
                         ADelims);
      else if (TVKPair* pair = object->PeekPair(i); !pair->IsDeferred())
        ClearValue(pair->GetValue());
    }
    return;
  }
  const std::vector<std::string_view> pieces = Pieces(AText, ADelims.Component);
  for (int i = 0; i < object->Count(); ++i) {
    if (std::size_t(i) < pieces.size())
      SetCompositeText(Position(object, i + 1, true), pieces[std::size_t(i)], true, ADelims);
    else if (TVKPair* pair = object->PeekPair(i); !pair->IsDeferred())
      ClearValue(pair->GetValue());
  }
}

} // namespace

bool IsHL7Path(std::string_view APath) {
  const std::string_view step = LastStep(APath);
  if (step.find('-') != std::string_view::npos) return true;
  if (step.size() < 5 || !IsLetter(step[0])) return false;
  std::string_view rest = step.substr(3);
  int ignored = 0;
  if (!ReadRepetition(rest, ignored)) return false;
  return rest.size() >= 2 && rest[0] == '.' && IsDigit(rest[1]);
}

std::optional<TVKHL7Path> ParseHL7Path(std::string_view APath) {
  if (!IsHL7Path(APath)) return std::nullopt;
  TVKHL7Path path;
  const std::size_t slash = APath.rfind('/');
  if (slash != std::string_view::npos) {
    path.GroupPath = std::string(APath.substr(0, slash));
    if (path.GroupPath.empty()) return std::nullopt;
  }
  std::string_view rest = LastStep(APath);
  if (rest.size() < 3 || !IsLetter(rest[0])) return std::nullopt;
  for (std::size_t i = 1; i < 3; ++i)
    if (!IsLetter(rest[i]) && !IsDigit(rest[i])) return std::nullopt;
  path.Segment = std::string(rest.substr(0, 3));
  rest.remove_prefix(3);
  if (!ReadRepetition(rest, path.SegmentOccurrence)) return std::nullopt;
  int* positions[] = {&path.Field, &path.Component, &path.Subcomponent};
  for (int n = 0; !rest.empty(); ++n) {
    if (n >= 3 || (rest.front() != '-' && rest.front() != '.')) return std::nullopt;
    rest.remove_prefix(1);
    if (!ReadNumber(rest, *positions[n])) return std::nullopt;
    if (n == 0 && !ReadRepetition(rest, path.FieldRepetition)) return std::nullopt;
  }
  if (path.Field == 0) return std::nullopt;
  return path;
}

TVKHL7Element FindElement(TVKHL7Object& ARoot, std::string_view APath) {
  return Resolve(ARoot, APath, false);
}

TVKHL7Element CreateElement(TVKHL7Object& ARoot, std::string_view APath) {
  return Resolve(ARoot, APath, true);
}

std::string ElementText(const TVKHL7Element& AElement, const TVKHL7Message& AMsg) {
  TVKValue* node = AElement.Node;
  if (AElement.Level == TVKHL7Level::Subcomponent) node = FirstPrimitive(node);
  if (!node) return {};
  if (AElement.IsTextPiece() || HoldsER7Text(node)) {
    if (node->IsNull()) return {};
    const TVKHL7Delimiters& d = AMsg.Delimiters();
    const std::string text = ValueER7(node, AMsg);
    TVKHL7Level at = AElement.IsTextPiece() ? AElement.TextLevel : AElement.Level;
    const std::optional<std::string_view> piece =
        AElement.IsTextPiece() ? TextPiece(text, AElement, d, at) : std::string_view(text);
    if (!piece) return {};
    // Text that holds pieces of lower levels is given as ER7, as a composite is.
    if (HoldsPiecesBelow(*piece, at, d)) return std::string(*piece);
    return DecodeReadEscapes(*piece, d);
  }
  if (IsPrimitiveValue(node)) return node->IsNull() ? std::string() : node->GetAsString();
  const TVKHL7Delimiters& d = AMsg.Delimiters();
  std::string out;
  const std::vector<TVKHL7Element> repetitions = ElementRepetitions(AElement);
  if (repetitions.size() == 1 && IsPrimitiveValue(repetitions[0].Node))
    return ElementText({repetitions[0].Node, TVKHL7Level::Repetition}, AMsg);
  for (std::size_t i = 0; i < repetitions.size(); ++i) {
    TVKValue* item = repetitions[i].Node;
    switch (AElement.Level) {
    case TVKHL7Level::Group:
      if (auto* group = AsHL7Object(item)) GroupToHL7(*group, AMsg, out);
      break;
    case TVKHL7Level::Segment:
      if (auto* segment = AsHL7Object(item)) SegmentToHL7(*segment, AMsg, out);
      break;
    case TVKHL7Level::Field:
      if (i > 0) out += d.Repetition;
      FieldToHL7(item, AMsg, out);
      break;
    case TVKHL7Level::Repetition:
      FieldToHL7(item, AMsg, out);
      break;
    case TVKHL7Level::Component:
      ComponentToHL7(item, AMsg, out);
      break;
    case TVKHL7Level::Subcomponent:
    case TVKHL7Level::None:
      break;
    }
  }
  if (AElement.Level == TVKHL7Level::Group || AElement.Level == TVKHL7Level::Segment)
    while (!out.empty() && out.back() == d.Segment) out.pop_back();
  return out;
}

std::vector<TVKHL7Element> ElementRepetitions(const TVKHL7Element& AElement) {
  std::vector<TVKHL7Element> items;
  if (!AElement.Node) return items;
  auto* list = AsArray(AElement.Node);
  if (!list) return {AElement};
  const TVKHL7Level level =
      AElement.Level == TVKHL7Level::Field ? TVKHL7Level::Repetition : AElement.Level;
  for (int i = 0; i < list->Count(); ++i)
    if (TVKValue* item = list->GetItem(i)) items.push_back({item, level});
  return items;
}

bool SetElementText(const TVKHL7Element& AElement, std::string_view AText, TVKHL7Message* AMsg) {
  TVKValue* node = AElement.Node;
  if (!node || AElement.Level == TVKHL7Level::Group || AElement.Level == TVKHL7Level::Segment ||
      AElement.Level == TVKHL7Level::None)
    return false;
  const TVKHL7Delimiters defaults;
  const TVKHL7Delimiters& d = AMsg ? AMsg->Delimiters() : defaults;
  if (AElement.IsTextPiece()) {
    // A piece of text kept as read or verbatim: the text is rebuilt with the piece replaced by
    // the value, escaped.
    auto* value = AsHL7Value(node);
    if (!value || (!AMsg && !value->IsVerbatimER7())) return false;
    static const TVKHL7Message kDefaultDelimiters;
    const std::string text =
        value->IsNull() ? std::string() : ValueER7(value, AMsg ? *AMsg : kDefaultDelimiters);
    const std::string updated = SpliceTextPiece(text, PieceNumbers(AElement), 0, AElement.TextLevel,
                                                EncodeEscapes(AText, d), d);
    if (value->IsVerbatimER7())
      value->SetVerbatimER7(updated);
    else
      value->SetReadText(updated, AMsg);
    return true;
  }
  if (auto* verbatim = AsVerbatim(node)) {
    verbatim->SetVerbatimER7(AText);
    return true;
  }
  if (IsPrimitiveValue(node)) {
    node->SetAsString(AText);
    return true;
  }
  if (auto* list = AsArray(node)) {
    auto* typed = AsTypedArray(list);
    if (!typed) return false;
    static_cast<void>(list->Clear());
    if (AText.empty()) return true;
    for (std::string_view piece : Pieces(AText, d.Repetition)) {
      std::unique_ptr<TVKValue> item = NewListItem(*typed, AMsg);
      if (!item) return false;
      TVKValue* created = item.get();
      list->AddItem(std::move(item));
      Implement(created);
      SetCompositeText(created, piece, false, d);
    }
    return true;
  }
  switch (AElement.Level) {
  case TVKHL7Level::Field: // a field that does not repeat takes the first repetition
    SetCompositeText(node, Pieces(AText, d.Repetition).front(), false, d);
    return true;
  case TVKHL7Level::Repetition:
    SetCompositeText(node, AText, false, d);
    return true;
  case TVKHL7Level::Component:
    SetCompositeText(node, AText, true, d);
    return true;
  default:
    SetPrimitiveText(FirstPrimitive(node), AText, d);
    return true;
  }
}

} // namespace vk
