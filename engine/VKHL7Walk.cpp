/*
 * Turns a message tree into a flat sequence of visitor calls. The group walk merges two sources:
 * the pairs of a group, taken by index, and the segments outside its structure, which are gathered
 * and sorted first and then released between items and repetitions according to their placement.
 * Each nested group repeats this merge for itself through recursion. The segment walk is a
 * separate recursion that carries a position down through fields, components and deeper values.
 * Both look at a pair before using its value, so that deferred ones stay uncreated.
 */
#include "engine/VKHL7Walk.h"

#include "engine/VKHL7Definition.h"

#include <algorithm>
#include <climits>
#include <type_traits>
#include <vector>

namespace vk {
namespace {

// A non-null result also tells the callers that Placement() may be dereferenced, which they do
// without a further test.
const TVKHL7Segment* AsOutOfStructure(const TVKValue* AValue) {
  if (!IsHL7SegmentValue(AValue)) return nullptr;
  const auto* segment = static_cast<const TVKHL7Segment*>(AValue);
  return segment->IsOutOfStructure() ? segment : nullptr;
}

// The segments of a group that its structure has no place for, in the order they were read.
template <class TNode> class TPlacedSegments {
public:
  explicit TPlacedSegments(TNode& AGroup, int AFirstPair) {
    for (int i = AFirstPair; i < AGroup.Count(); ++i) {
      TVKValue* value = AGroup.PeekPair(i)->GetValue();
      if (!IsOutOfStructureList(value)) continue;
      auto* list = static_cast<TVKArray*>(value);
      for (int j = 0; j < list->Count(); ++j) FSegments.push_back(list->PeekItem(j));
    }
    // Each list holds one segment id, so the gathered order is by id, not by text. With ZPI read
    // as 1 and 3 and ZPV as 2, the lists give 1, 3, 2 and the sort gives 1, 2, 3. Being stable, it
    // keeps segments without placement in list order.
    std::stable_sort(FSegments.begin(), FSegments.end(),
                     [](TVKValue* a, TVKValue* b) { return Order(a) < Order(b); });
  }

  // Visits those placed after at most ARepetitions elements of the item at AItem, or before it.
  void VisitUpTo(int AItem, int ARepetitions, TVKHL7GroupVisitorOf<TNode>& AVisitor) {
    // FNext only moves forward, so no segment is visited twice; callers must therefore ask for
    // positions in ascending order.
    while (FNext < FSegments.size()) {
      TVKValue* value = FSegments[FNext];
      const TVKHL7Segment* segment = AsOutOfStructure(value);
      if (segment) {
        const TVKHL7Placement& at = *segment->Placement();
        // A segment with AfterItem 2 and AfterRepetitions 1 waits through (1, INT_MAX) and is
        // released by (2, 1), between the first and second elements of item 2. AfterItem -1 is
        // released before the first item.
        if (at.AfterItem > AItem || (at.AfterItem == AItem && at.AfterRepetitions > ARepetitions))
          return;
      }
      ++FNext;
      if (auto* object = AsHL7Object(value)) AVisitor.OnSegment(*object);
    }
  }

  bool Empty() const { return FSegments.empty(); }

private:
  // Elements added to such a list by other means have no placement and come last.
  static uint32_t Order(const TVKValue* AValue) {
    const TVKHL7Segment* segment = AsOutOfStructure(AValue);
    return segment ? segment->Placement()->Order : UINT32_MAX;
  }

  // Borrowed pointers: the group's lists keep the segments, so none may be removed during the
  // walk.
  std::vector<TVKValue*> FSegments;
  std::size_t FNext = 0;
};

// A segment kept as its line: the visitor takes the line, or the segment AMake makes of it.
template <class TNode, class TMake>
void VisitSegmentLine(const TVKHL7SegmentLine& ALine, TMake&& AMake,
                      TVKHL7GroupVisitorOf<TNode>& AVisitor) {
  // The visitor is asked before AMake runs, because making the segment replaces the line; ALine is
  // not used afterwards.
  if (AVisitor.OnSegmentLine(ALine)) return;
  if (auto* segment = AsHL7Object(AMake())) AVisitor.OnSegment(*segment);
}

// The '\0' for a type without definition matches neither 'G' nor 'S', so Walk reports no elements
// of such a list.
char DefinitionKind(TVKType* AType) {
  auto* definition = AsHL7Definition(AType);
  return definition ? definition->GetDefType() : '\0';
}

} // namespace

bool IsOutOfStructureList(const TVKValue* AValue) {
  auto* list = AsArray(AValue);
  // A line kept in an element's place stands for a segment of the structure: looking makes none.
  return list && list->Count() > 0 && AsOutOfStructure(list->RawItem(0));
}

namespace {

template <class TNode>
void Walk(TNode& AGroup, TVKHL7Definition* ADefinition, TVKHL7GroupVisitorOf<TNode>& AVisitor) {
  const int items = ADefinition ? int(ADefinition->ItemInfos().size()) : 0;
  TPlacedSegments<TNode> placed(AGroup, std::min(items, AGroup.Count()));
  for (int i = 0; i < AGroup.Count(); ++i) {
    // The raw look must come before PeekPair, which would make the segment before the visitor
    // could take its line.
    if (const TVKPair* raw = AGroup.RawPair(i); raw->IsPendingContent())
      if (const TVKHL7SegmentLine* line = AsSegmentLine(raw->GetValue())) {
        placed.VisitUpTo(i - 1, INT_MAX, AVisitor);
        VisitSegmentLine(
            *line, [&] { return AGroup.PeekPair(i)->GetValue(); }, AVisitor);
        continue;
      }
    TVKPair* pair = AGroup.PeekPair(i);
    // These segments are already in placed; going on would visit them twice. Other pairs beyond
    // the definition are walked like items.
    if (i >= items && IsOutOfStructureList(pair->GetValue())) continue;
    placed.VisitUpTo(i - 1, INT_MAX, AVisitor);
    if (pair->IsDeferred()) {
      if (i < items) {
        const TVKHL7ItemInfo& item = ADefinition->ItemInfos()[std::size_t(i)];
        if (!item.Repeats() && item.ResolvedType && item.ResolvedType->GetDefType() == 'G')
          AVisitor.OnUncreatedGroup(pair->GetName());
      }
      continue;
    }
    TVKValue* child = pair->GetValue();
    if (auto* list = AsTypedArray(child)) {
      TVKType* elementType = list->GetTypeObject();
      const char kind = DefinitionKind(elementType);
      for (int j = 0; j < list->Count(); ++j) {
        if (const TVKHL7SegmentLine* line = AsSegmentLine(list->RawItem(j)); line && kind == 'S') {
          VisitSegmentLine(
              *line, [&] { return list->PeekItem(j); }, AVisitor);
          placed.VisitUpTo(i, j + 1, AVisitor);
          continue;
        }
        // When the visitor declines the lines, control falls through to PeekItem, which makes the
        // group.
        if (const TVKHL7GroupLines* lines = AsGroupLines(list->RawItem(j));
            lines && kind == 'G' && AVisitor.OnGroupLines(pair->GetName(), *lines)) {
          placed.VisitUpTo(i, j + 1, AVisitor);
          continue;
        }
        TVKHL7Object* element = AsHL7Object(list->PeekItem(j));
        if (element && kind == 'G') {
          TVKHL7Definition* definition = AsHL7Definition(element->GetTypeObject());
          if (!element->GetTypeObject()) {
            definition = AsHL7Definition(elementType);
            if constexpr (!std::is_const_v<TNode>) element->SetTypeObject(elementType);
          }
          // OnGroupEnd follows only an accepted OnGroupBegin. Declining also skips the group's own
          // out-of-structure segments, since the nested Walk gathers them.
          if (AVisitor.OnGroupBegin(pair->GetName(), *element)) {
            Walk<TNode>(*element, definition, AVisitor);
            AVisitor.OnGroupEnd(pair->GetName());
          }
        } else if (element && kind == 'S') {
          AVisitor.OnSegment(*element);
        }
        placed.VisitUpTo(i, j + 1, AVisitor);
      }
    } else if (IsHL7GroupValue(child)) {
      auto& group = *static_cast<TVKHL7Object*>(child);
      if (AVisitor.OnGroupBegin(pair->GetName(), group)) {
        Walk<TNode>(group, AsHL7Definition(group.GetTypeObject()), AVisitor);
        AVisitor.OnGroupEnd(pair->GetName());
      }
    } else if (IsHL7SegmentValue(child)) {
      AVisitor.OnSegment(*static_cast<TVKHL7Object*>(child));
    }
  }
  // Single items release nothing after themselves, so a segment placed after a last single item is
  // still waiting here.
  placed.VisitUpTo(INT_MAX, INT_MAX, AVisitor);
}

} // namespace

namespace {

void WalkContent(const TVKObject& AParent, const TVKHL7Position& AAt,
                 TVKHL7ContentVisitor& AVisitor) {
  for (int i = 0; i < AParent.Count(); ++i) {
    const TVKPair* pair = AParent.PeekPair(i);
    if (pair->IsDeferred()) continue;
    // A copy for each pair keeps siblings from inheriting each other's positions. PID-3(2)-4-1
    // arrives as Field 3, Repetition 2, Component 4, Subcomponent 1, Depth 3.
    TVKHL7Position at = AAt;
    at.Depth = AAt.Depth + 1;
    if (at.Depth == 1) at.Field = i + 1;
    if (at.Depth == 2) at.Component = i + 1;
    if (at.Depth == 3) at.Subcomponent = i + 1;
    auto visit = [&](const TVKValue* ANode, int AElement) {
      if (!ANode) return;
      // Only a field's list sets Repetition; for a list further down, the element number reaches
      // the visitor through AElement alone.
      if (at.Depth == 1) at.Repetition = AElement;
      if (!AVisitor.OnNode(AParent, i, *pair, AElement, *ANode, at)) return;
      if (const TVKObject* object = AsObject(ANode)) WalkContent(*object, at, AVisitor);
    };
    if (const TVKArray* list = AsArray(pair->GetValue())) {
      for (int j = 0; j < list->Count(); ++j) visit(list->PeekItem(j), j + 1);
    } else {
      visit(pair->GetValue(), 0);
    }
  }
}

} // namespace

void WalkSegment(const TVKHL7Object& ASegment, TVKHL7ContentVisitor& AVisitor) {
  // Every value will be reached: the fields a split keeps as text are read in one go.
  if (IsHL7SegmentValue(&ASegment)) static_cast<const TVKHL7Segment&>(ASegment).ReadPendingFields();
  WalkContent(ASegment, TVKHL7Position{}, AVisitor);
}

void WalkGroup(TVKHL7Object& AGroup, TVKHL7GroupVisitor& AVisitor) {
  Walk(AGroup, AsHL7Definition(AGroup.GetTypeObject()), AVisitor);
}

void WalkGroup(const TVKHL7Object& AGroup, TVKHL7ConstGroupVisitor& AVisitor) {
  Walk(AGroup, AsHL7Definition(AGroup.GetTypeObject()), AVisitor);
}

} // namespace vk
