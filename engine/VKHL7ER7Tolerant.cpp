// The tolerant ER7 reader: every line of the text ends up in the message, and every piece of it
// is written back as it stood.
//
// Placing lines. A cursor keeps the open groups from the message down to the group of the last
// line placed, with the item each stands at. A line goes to the first place, searching onward
// from the cursor, where the structure would take it if the required items before it were
// present: a further repetition of the segment just read, a later item of the innermost group
// (entering nested groups), a new repetition of that group, then the same one level up, and so
// on to the message. Skipped required items become findings. A line that fits nowhere is kept
// as a segment of its own in the innermost group, placed after what was read last (see
// TVKHL7Placement), built from its definition when the registry has one.
//
// Lines are kept whole. A line's segment is placed and keeps the line (a view into one copy of
// the text that its segments share); the line is split into fields the first time anything
// looks inside the segment (SplitSegmentLine), and each field keeps its text until something
// reaches it (ReadSegmentFields). The read checks the limits from a count of each line's
// separators, so that a split never exceeds them later. The tolerant XML read feeds segment
// elements into the same split, as the ER7 lines they stand for.
//
// Splitting a line. Values keep their text exactly as read (TVKHL7Value::SetReadText): escape
// sequences are decoded when a value is read, so a hexadecimal line end is data, not the end of
// the segment. Fields, components and subcomponents beyond the definition are added to their
// node by position (named "1", "2", ...), a field that receives more repetitions than its
// definition allows becomes a list, and a primitive that receives components keeps them in its
// text; each of these is a finding too.
#include "engine/VKHL7Definition.h"
#include "engine/VKHL7Message.h"
#include "engine/VKHL7ReadSteps.h"
#include "engine/VKHL7Verbatim.h"
#include "value/vkUtils.h"

namespace vk {
namespace {

enum class TLevel : uint8_t { Field, Component, Subcomponent };

TVKHL7Definition* ResolvedType(TVKHL7ItemInfo& AItem) {
  if (!AItem.ResolvedType)
    AItem.ResolvedType = HL7Library().GetType(AItem.TypeName, AItem.Version, AItem.Vendor);
  return AItem.ResolvedType;
}

char DefKind(TVKHL7Definition* ADefinition) {
  return ADefinition ? ADefinition->GetDefType() : '\0';
}

// Reads one line's pieces into the nodes of its segment.
class TLineReader {
public:
  TLineReader(TVKHL7Message& AMsg, const TVKHL7Delimiters& ADelimiters, int ALineNumber,
              std::string_view ASegmentId, TVKHL7ReadGuard& AGuard,
              std::vector<TVKHL7SplitFinding>& AFindings)
      : FMsg(AMsg), FDelimiters(ADelimiters), FLine(ALineNumber), FSegmentId(ASegmentId),
        FGuard(AGuard), FFindings(AFindings) {}

  // With AKeepFields, fields whose pair is still deferred keep their text in the segment until
  // something reaches them (TVKHL7Segment::KeepFieldText); the others are read now: MSH-1 and
  // MSH-2, OBX-5 once OBX-2 set its type, fields of varying type, fields beyond the definition.
  void ReadSegment(TVKHL7Object& ASegment, std::string_view ALine,
                   TVKHL7Segment* AKeepFields = nullptr) {
    EnsureChildren(ASegment);
    const int defined = ASegment.Count();
    const bool isMSH = SameTextASCII(FSegmentId, "MSH");
    const bool isOBX = SameTextASCII(FSegmentId, "OBX");
    int firstExtra = 0;
    int lastExtra = 0;
    ForEachPiece(ALine, FDelimiters.Field, [&](int index, std::string_view piece) {
      if (index == 0) {
        if (isMSH) KeepAsWritten(ASegment, 0, std::string_view(&FDelimiters.Field, 1));
        return;
      }
      // Field i is piece i; in MSH the separator after the name is MSH-1 itself.
      const int position = isMSH ? index + 1 : index;
      if (isMSH && position == 2) {
        KeepAsWritten(ASegment, 1, piece);
        return;
      }
      if (isOBX && position == 2)
        SwitchObservationType(ASegment, ObservationTypeCode(piece, FDelimiters), FMsg);
      if (piece.empty()) return;
      // A field kept as text makes no node yet.
      if (AKeepFields && position <= defined) {
        const TVKPair* pair = ASegment.RawPair(position - 1);
        if (pair && pair->IsDeferred() && !pair->IsPendingContent() &&
            AKeepFields->KeepFieldText(position - 1, piece))
          return;
      }
      FGuard.Where.Field = position;
      FField = position;
      FGuard.CheckElements();
      if (position <= defined) {
        ReadField(ASegment, position, piece);
        return;
      }
      PadPairs(ASegment, position - 1);
      ASegment.AddPair(PositionPair(position, BuildField(piece)));
      if (firstExtra == 0) firstExtra = position;
      lastExtra = position;
    });
    FField = firstExtra;
    if (firstExtra > 0 && ASegment.GetTypeObject()) {
      std::string what = firstExtra == lastExtra ? "field " + std::to_string(firstExtra)
                                                 : "fields " + std::to_string(firstExtra) + " to " +
                                                       std::to_string(lastExtra);
      Beyond(what + " beyond the definition's " + std::to_string(defined));
    }
  }

  // Reads the text of field APosition, which a split left pending, into its pair's value.
  void ReadPendingField(TVKHL7Object& ASegment, int APosition, std::string_view AText) {
    FGuard.Where.Field = APosition;
    FField = APosition;
    ReadField(ASegment, APosition, AText);
  }

private:
  void Beyond(std::string AText) {
    FFindings.push_back(
        {FField,
         {FLine, std::string(FSegmentId), TVKHL7FindingKind::BeyondDefinition, std::move(AText)}});
  }

  // MSH-1 and MSH-2 hold their characters as they are, never decoded.
  static void KeepAsWritten(TVKHL7Object& ASegment, int AIndex, std::string_view AText) {
    if (TVKPair* pair = ASegment.GetPair(AIndex))
      if (auto* value = AsHL7Value(pair->GetValue())) value->SetVerbatimER7(AText);
  }

  void ReadField(TVKHL7Object& ASegment, int APosition, std::string_view APiece) {
    MakeChild(ASegment, APosition - 1);
    if (KeepVerbatim(ASegment, APosition - 1, APiece, FDelimiters)) return;
    TVKPair* pair = ASegment.GetPair(APosition - 1);
    if (auto* list = AsTypedArray(pair->GetValue())) {
      ForEachPiece(APiece, FDelimiters.Repetition, [&](int j, std::string_view repetition) {
        CheckRepetition(j);
        // An empty repetition gets its element, but not the element's children.
        TVKValue* element = CreateStep(ASegment, APosition - 1, j, !repetition.empty());
        if (!element) {
          // No element: a held place for an empty repetition, or a list that makes none.
          if (j >= list->Count()) list->AddItem(BuildUntyped(repetition, TLevel::Field));
          return;
        }
        Read(element, repetition, TLevel::Field, APosition);
      });
      return;
    }
    TVKArray* repetitions = nullptr;
    ForEachPiece(APiece, FDelimiters.Repetition, [&](int j, std::string_view repetition) {
      CheckRepetition(j);
      if (j == 0) {
        Read(CreateStep(ASegment, APosition - 1, 0), repetition, TLevel::Field, APosition);
        return;
      }
      if (!repetitions) {
        repetitions = RepeatingList(ASegment, APosition - 1);
        Beyond("repetitions in field " + std::to_string(APosition) + ", which does not repeat");
      }
      auto* typed = AsTypedArray(repetitions);
      std::unique_ptr<TVKValue> element = typed ? typed->CreateItem() : nullptr;
      if (element && (AsTypedObject(element.get()) || AsHL7Value(element.get()))) {
        Read(element.get(), repetition, TLevel::Field, APosition);
        repetitions->AddItem(std::move(element));
      } else {
        repetitions->AddItem(BuildUntyped(repetition, TLevel::Field));
      }
    });
  }

  void CheckRepetition(int AIndex) const {
    FGuard.CheckRepetitions(AIndex + 1);
    FGuard.CheckElements();
  }

  // Whether a text at ALevel holds pieces of a deeper level.
  bool HasInnerPieces(std::string_view AText, TLevel ALevel) const {
    if (ALevel == TLevel::Subcomponent) return false;
    // Without a subcomponent separator, the component separator stands for it (none below a
    // component).
    const char subcomponent =
        FDelimiters.Subcomponent != '\0' ? FDelimiters.Subcomponent : FDelimiters.Component;
    if (ALevel == TLevel::Component) {
      if (FDelimiters.Subcomponent == '\0') return false;
      for (char ch : AText)
        if (ch == subcomponent) return true;
      return false;
    }
    const char component = FDelimiters.Component;
    for (char ch : AText)
      if (ch == component || ch == subcomponent) return true;
    return false;
  }

  // Empty trailing pieces carry nothing: they are dropped, as the writer drops them everywhere.
  std::string_view WithoutTrailingSeparators(std::string_view AText) const {
    while (!AText.empty() &&
           (AText.back() == FDelimiters.Component ||
            (AText.back() == FDelimiters.Subcomponent && FDelimiters.Subcomponent != '\0')))
      AText.remove_suffix(1);
    return AText;
  }

  // Reads the text of a field repetition, component or subcomponent into ANode.
  void Read(TVKValue* ANode, std::string_view AText, TLevel ALevel, int APosition) {
    if (!ANode || AText.empty()) return;
    if (auto* value = AsHL7Value(ANode)) {
      if (value->IsVerbatimER7()) {
        value->SetVerbatimER7(AText);
        return;
      }
      if (!HasInnerPieces(AText, ALevel)) {
        value->SetReadText(AText, &FMsg);
        return;
      }
      value->SetReadText(WithoutTrailingSeparators(AText), &FMsg);
      Beyond(std::string(ALevel == TLevel::Field ? "components" : "subcomponents") + " in field " +
             std::to_string(APosition) + ", whose type has none there");
      return;
    }
    auto* object = AsObject(ANode);
    if (!object) return;
    if (auto* typed = AsTypedObject(object)) EnsureChildren(*typed);
    if (ALevel == TLevel::Subcomponent) {
      // Nothing nests below a subcomponent in ER7: the first value inside takes the text.
      // (A few levels at most: definitions that contain themselves must not make this endless.)
      TVKValue* first = ANode;
      for (int depth = 0; depth < 8 && AsTypedObject(first); ++depth) {
        EnsureChildren(*AsTypedObject(first));
        first = CreateStep(*AsTypedObject(first), 0, 0);
      }
      if (auto* value = AsHL7Value(first)) value->SetReadText(AText, &FMsg);
      return;
    }
    const char separator =
        ALevel == TLevel::Field ? FDelimiters.Component : FDelimiters.Subcomponent;
    const TLevel next = ALevel == TLevel::Field ? TLevel::Component : TLevel::Subcomponent;
    const int defined = object->Count();
    int extra = 0;
    ForEachPiece(AText, separator, [&](int n, std::string_view piece) {
      if (piece.empty()) return;
      FGuard.CheckElements();
      if (n < defined) {
        Read(ComponentToRead(*object, n), piece, next, APosition);
        return;
      }
      PadPairs(*object, n);
      object->AddPair(PositionPair(n + 1, BuildUntyped(piece, next)));
      extra = n + 1;
    });
    if (extra > 0)
      Beyond(std::string(ALevel == TLevel::Field ? "component " : "subcomponent ") +
             std::to_string(extra) + " in field " + std::to_string(APosition) +
             " beyond its type's " + std::to_string(defined));
  }

  // Makes the child at AIndex of AObject if its pair is still deferred, as the first access
  // would (ItemChildOf), and returns it (null when the pair is no such pair, or the child none).
  // A read makes most children of the nodes it reads into, and this spares each the general
  // steps of a first access (the virtual call, the arena opened again). Only for nodes of this
  // library's classes, which this read made, inside the arena of their message; any other pair
  // is left to the first access.
  static TVKValue* MakeChild(TVKObject& AObject, int AIndex) {
    const TVKHL7Kind kind = HL7KindOf(&AObject);
    if (kind != TVKHL7Kind::Object && kind != TVKHL7Kind::Field && kind != TVKHL7Kind::Segment)
      return nullptr;
    auto& node = static_cast<TVKHL7Object&>(AObject);
    TVKPair* pair = node.RawPair(AIndex);
    if (!pair || !pair->IsDeferred() || pair->IsPendingContent()) return nullptr;
    static_cast<void>(pair->SetValue(ItemChildOf(node, AIndex)));
    return pair->GetValue();
  }

  // The child at AIndex of a composite that a piece is read into, as CreateStep gives it: a
  // component made now, with its own children if it is a composite itself.
  static TVKValue* ComponentToRead(TVKObject& AObject, int AIndex) {
    TVKValue* value = MakeChild(AObject, AIndex);
    if (!value || IsArrayValue(value)) return CreateStep(AObject, AIndex, 0);
    if (auto* typed = AsTypedObject(value)) EnsureChildren(*typed);
    return value;
  }

  // A field beyond the definition: a list when it repeats, else one untyped repetition.
  std::unique_ptr<TVKValue> BuildField(std::string_view AText) {
    if (AText.find(FDelimiters.Repetition) == std::string_view::npos)
      return BuildUntyped(AText, TLevel::Field);
    auto list = std::make_unique<TVKHL7Array>();
    ForEachPiece(AText, FDelimiters.Repetition, [&](int j, std::string_view repetition) {
      CheckRepetition(j);
      list->AddItem(BuildUntyped(repetition, TLevel::Field));
    });
    return list;
  }

  // A node without definition for text at ALevel: an object with one child per piece when the
  // text holds pieces of a deeper level, else a value.
  std::unique_ptr<TVKValue> BuildUntyped(std::string_view AText, TLevel ALevel) {
    if (!HasInnerPieces(AText, ALevel)) {
      auto value = std::make_unique<TVKHL7Value>();
      if (AText.empty())
        value->SetNull();
      else
        value->SetReadText(AText, &FMsg);
      return value;
    }
    std::unique_ptr<TVKHL7Object> node;
    if (ALevel == TLevel::Field)
      node = std::make_unique<TVKHL7Field>();
    else
      node = std::make_unique<TVKHL7Object>();
    node->SetMessage(&FMsg);
    const char separator =
        ALevel == TLevel::Field ? FDelimiters.Component : FDelimiters.Subcomponent;
    const TLevel next = ALevel == TLevel::Field ? TLevel::Component : TLevel::Subcomponent;
    ForEachPiece(AText, separator, [&](int n, std::string_view piece) {
      FGuard.CheckElements();
      PadPairs(*node, n);
      node->AddPair(PositionPair(n + 1, piece.empty() ? nullptr : BuildUntyped(piece, next)));
    });
    return node;
  }

  TVKHL7Message& FMsg;
  const TVKHL7Delimiters& FDelimiters;
  int FLine;
  std::string_view FSegmentId;
  TVKHL7ReadGuard& FGuard;
  std::vector<TVKHL7SplitFinding>& FFindings;
  int FField = 0; // the field being read, which orders its findings within the line
};

// Where the lines go: the open groups from the message down to the group of the last line.
class TStructureCursor {
public:
  // ASource: the read's text, which lines kept in place of their segments refer to.
  TStructureCursor(TVKHL7Message& AMsg, const TVKHL7ReadGuard& AGuard,
                   const TVKHL7SourceLink& ASource)
      : FMsg(AMsg), FGuard(AGuard), FSource(ASource) {
    FFrames.push_back({&AMsg, AsHL7Definition(AMsg.GetTypeObject()), -1});
  }

  // Places ALine, with segment id AId: the segment node the line is to be read into, or null
  // when its group keeps the line in the segment's place (TVKHL7SegmentLine).
  TVKHL7Object* Place(std::string_view AId, std::string_view ALine, int ALineNumber) {
    FLine = ALineNumber;
    FLineText = ALine;
    FId = AId;
    for (int level = int(FFrames.size()) - 1; level >= 0; --level) {
      TFrame& frame = FFrames[std::size_t(level)];
      if (!frame.Definition) continue;
      TVKHL7ItemInfos& items = frame.Definition->ItemInfos();
      FPath.clear();
      if (frame.Item >= 0) {
        TVKHL7ItemInfo& item = items[std::size_t(frame.Item)];
        TVKHL7Definition* type = ResolvedType(item);
        const bool innermost = level == int(FFrames.size()) - 1;
        if (innermost && item.Repeats() && ItemTakesSegment(item, AId)) {
          FPath.push_back(frame.Item); // a further repetition of the segment just read
          if (Enter(level)) return FPlaced;
        } else if (!innermost && item.Repeats() && DefKind(type) == 'G') {
          FPath.push_back(frame.Item); // a new repetition of the group the cursor leaves
          if (FindOnward(type, 0, AId, 1) && Enter(level)) return FPlaced;
        }
      }
      FPath.clear();
      if (FindOnward(frame.Definition, frame.Item + 1, AId, 0) && Enter(level)) return FPlaced;
    }
    return KeepOutOfStructure(AId);
  }

  // Closes every open group at the end of the text.
  void Finish(int ALastLine) {
    FLine = ALastLine;
    FAfterLastLine = true;
    while (!FFrames.empty()) {
      Close(FFrames.back());
      FFrames.pop_back();
    }
  }

private:
  struct TFrame {
    TVKHL7Object* Group; // null while the group is held as its lines (Lines)
    TVKHL7Definition* Definition;
    int Item; // the item of the last line placed in this group, or of the open group below
    // A group repetition held as its lines: those lines, and the list holding them at Index.
    TVKHL7GroupLines* Lines = nullptr;
    TVKTypedArray* List = nullptr;
    int Index = -1;
  };

  // Whether an item from AFrom on in ADefinition, or in a group among them, is the segment AId;
  // appends the item positions of the way there to FPath.
  bool FindOnward(TVKHL7Definition* ADefinition, int AFrom, std::string_view AId, int ADepth) {
    // Groups nest a few levels deep; a deeper search means definitions that contain themselves.
    if (ADepth > FGuard.Limits().MaxDepth)
      FGuard.CheckDepth(ADepth, "group " + std::string(ADefinition->NameView()));
    TVKHL7ItemInfos& items = ADefinition->ItemInfos();
    for (std::size_t k = std::size_t(AFrom); k < items.size(); ++k) {
      TVKHL7Definition* type = ResolvedType(items[k]);
      const char kind = DefKind(type);
      if (kind == 'S' && ItemTakesSegment(items[k], AId)) {
        FPath.push_back(int(k));
        return true;
      }
      if (kind == 'G') {
        FPath.push_back(int(k));
        if (FindOnward(type, 0, AId, ADepth + 1)) return true;
        FPath.pop_back();
      }
    }
    return false;
  }

  // Leaves the groups below ALevel and follows FPath from there, creating the groups on the way
  // and at its end the segment (FPlaced), or the line in its place (FPlaced null). False when
  // the way holds a node that is no HL7 node.
  bool Enter(int ALevel) {
    FPlaced = nullptr;
    while (int(FFrames.size()) > ALevel + 1) {
      Close(FFrames.back());
      FFrames.pop_back();
    }
    for (std::size_t step = 0; step < FPath.size(); ++step) {
      TFrame& frame = FFrames.back();
      const int k = FPath[step];
      if (k != frame.Item) ReportMissing(frame, frame.Item + 1, k);
      const bool last = step + 1 == FPath.size();
      if (last && KeepLine(frame, k)) {
        frame.Item = k;
        return true;
      }
      if (step + 2 == FPath.size() && HoldGroupLines(frame, k)) continue; // frame is left behind
      if (frame.Lines && !Realize(frame)) return false;
      const int repetition = Repetitions(*frame.Group, k);
      // A group gets its children now; a segment gets them when its line is split.
      TVKValue* child = last ? NewElementOf(*frame.Group, k, repetition)
                             : CreateStep(*frame.Group, k, repetition);
      frame.Item = k;
      auto* node = AsHL7Object(child);
      if (!node) return false;
      node->SetMessage(&FMsg);
      if (last) {
        FPlaced = node;
        return true;
      }
      FFrames.push_back({node, AsHL7Definition(node->GetTypeObject()), -1});
    }
    return false;
  }

  // Keeps the line in the place of a segment of the item AIndex of AFrame's group: as the next
  // element of its list, or in the pair of a single item never made. The segment node is made
  // when something reaches it.
  bool KeepLine(const TFrame& AFrame, int AIndex) {
    // Into the lines of a group held so when the group made of them places the line there.
    if (AFrame.Lines)
      return GroupLineItem(*AFrame.Definition, AFrame.Item, FId) == AIndex &&
             AFrame.Lines->Add(FLineText, FLine);
    if (!FSource || !AFrame.Definition || !IsHL7GroupValue(AFrame.Group) ||
        !TVKHL7HeldLines::Fit(FLineText))
      return false;
    const TVKHL7ItemInfo& item = AFrame.Definition->ItemInfos()[std::size_t(AIndex)];
    if (DefKind(item.ResolvedType) != 'S') return false;
    auto line = [&] {
      return std::make_unique<TVKHL7SegmentLine>(item.ResolvedType, FSource, FLineText, FLine);
    };
    if (item.Repeats()) {
      TVKPair* pair = AFrame.Group->GetPair(AIndex); // makes the list
      auto* list = pair ? AsTypedArray(pair->GetValue()) : nullptr;
      if (HL7KindOf(list) != TVKHL7Kind::Array || list->GetTypeObject() != item.ResolvedType)
        return false;
      list->AddItem(line());
      return true;
    }
    TVKPair* pair = AFrame.Group->RawPair(AIndex);
    if (!pair || !pair->IsDeferred() || pair->IsPendingContent()) return false;
    static_cast<void>(pair->SetValue(line()));
    pair->SetPendingContent();
    return true;
  }

  // Holds a new repetition of the group item AIndex of AFrame's group as its lines, when the
  // group's items are all segments: the repetition is made when something reaches it. Opens
  // the frame of the repetition (AFrame is no longer valid then).
  bool HoldGroupLines(TFrame& AFrame, int AIndex) {
    if (!FSource || AFrame.Lines || !AFrame.Definition || !IsHL7GroupValue(AFrame.Group))
      return false;
    TVKHL7ItemInfo& item = AFrame.Definition->ItemInfos()[std::size_t(AIndex)];
    TVKHL7Definition* type = ResolvedType(item);
    if (!item.Repeats() || DefKind(type) != 'G' || !HoldsSegmentsOnly(*type)) return false;
    TVKPair* pair = AFrame.Group->GetPair(AIndex); // makes the list
    auto* list = pair ? AsTypedArray(pair->GetValue()) : nullptr;
    if (HL7KindOf(list) != TVKHL7Kind::Array || list->GetTypeObject() != type) return false;
    auto lines = std::make_unique<TVKHL7GroupLines>(type, FSource);
    TVKHL7GroupLines* held = lines.get();
    list->AddItem(std::move(lines));
    AFrame.Item = AIndex;
    FFrames.push_back({nullptr, type, -1, held, list, list->Count() - 1});
    return true;
  }

  static bool HoldsSegmentsOnly(TVKHL7Definition& AGroup) {
    for (TVKHL7ItemInfo& item : AGroup.ItemInfos())
      if (DefKind(ResolvedType(item)) != 'S') return false;
    return true;
  }

  // Makes the group of AFrame, held as its lines so far, a node: lines that follow go into it.
  bool Realize(TFrame& AFrame) {
    auto* group = AsHL7Object(AFrame.List->PeekItem(AFrame.Index));
    if (!group) return false; // made bound to this read's message (MakeFromStandIn)
    AFrame.Group = group;
    AFrame.Lines = nullptr;
    AFrame.List = nullptr;
    return true;
  }

  // The number of elements the item at AIndex holds (a single item counts as one once created,
  // or once its line is kept in its place).
  static int Repetitions(const TVKObject& AGroup, int AIndex) {
    TVKPair* pair = AGroup.RawPair(AIndex);
    if (!pair || (pair->IsDeferred() && !pair->IsPendingContent())) return 0;
    if (auto* list = AsArray(pair->GetValue())) return list->Count();
    return pair->GetValue() ? 1 : 0;
  }

  void Close(const TFrame& AFrame) {
    if (AFrame.Definition)
      ReportMissing(AFrame, AFrame.Item + 1, int(AFrame.Definition->ItemInfos().size()));
  }

  // Findings for the required items from AFrom to before ATo that the text skipped.
  void ReportMissing(const TFrame& AFrame, int AFrom, int ATo) {
    TVKHL7ItemInfos& items = AFrame.Definition->ItemInfos();
    for (int k = AFrom; k < ATo; ++k) {
      TVKHL7ItemInfo& item = items[std::size_t(k)];
      if (item.Min <= 0) continue;
      std::string text = DefKind(ResolvedType(item)) == 'G' ? "required group missing"
                                                            : "required segment missing";
      text += FAfterLastLine ? " after this line" : " before this line";
      FMsg.AddFinding({FLine, item.Name, TVKHL7FindingKind::RequiredMissing, std::move(text)});
    }
  }

  // A segment of its own in the innermost group, after what was read last, in the list of the
  // group's segments of that id that the structure has no place for.
  TVKHL7Object* KeepOutOfStructure(std::string_view AId) {
    // Its group is needed as a node: the segment is kept in it (or in the group around, should
    // the lines held not make one).
    if (FFrames.back().Lines && !Realize(FFrames.back())) FFrames.pop_back();
    TFrame& frame = FFrames.back();
    TVKHL7Object& group = *frame.Group;
    const int defined = frame.Definition ? int(frame.Definition->ItemInfos().size()) : 0;
    TVKHL7Definition* definition = SegmentDefinition(AId);
    TVKArray* list = nullptr;
    for (int i = defined; i < group.Count() && !list; ++i)
      if (TVKPair* pair = group.PeekPair(i); SameTextASCII(pair->GetName(), AId))
        list = AsArray(pair->GetValue());
    if (!list) {
      auto created = std::make_unique<TVKHL7Array>();
      created->SetTypeObject(definition);
      list = created.get();
      group.AddPair(std::make_unique<TVKPair>(std::string(AId), std::move(created)));
    }
    std::unique_ptr<TVKHL7Segment> segment;
    if (definition) {
      segment = std::make_unique<TVKHL7Segment>();
      segment->SetTypeObject(definition);
    } else {
      segment = std::make_unique<TVKHL7Segment>();
      segment->SetTypeInfo(AId, Version(), Vendor());
    }
    segment->SetMessage(&FMsg);
    segment->SetPlacement(
        {frame.Item, frame.Item >= 0 ? Repetitions(group, frame.Item) : 0, ++FOrder});
    TVKHL7Segment* result = segment.get();
    list->AddItem(std::move(segment));
    FMsg.AddFinding({FLine, std::string(AId), TVKHL7FindingKind::OutOfStructure,
                     "segment not in the structure, kept where it stands"});
    return result;
  }

  std::string_view Version() const {
    if (auto* definition = AsHL7Definition(FMsg.GetTypeObject())) return definition->VersionView();
    return FMsg.GetTypeVersion();
  }
  std::string_view Vendor() const {
    if (auto* definition = AsHL7Definition(FMsg.GetTypeObject())) return definition->VendorView();
    return FMsg.GetTypeVendor();
  }

  TVKHL7Definition* SegmentDefinition(std::string_view AId) const {
    TVKHL7Definition* definition = HL7Library().GetType(AId, Version(), Vendor());
    return DefKind(definition) == 'S' ? definition : nullptr;
  }

  TVKHL7Message& FMsg;
  const TVKHL7ReadGuard& FGuard;
  const TVKHL7SourceLink& FSource;
  std::vector<TFrame> FFrames;
  TVKHL7Object* FPlaced = nullptr; // the segment node Enter made, null for a line kept
  std::string_view FLineText, FId;
  std::vector<int> FPath;
  int FLine = 0;
  bool FAfterLastLine = false;
  uint32_t FOrder = 0;
};

// Counts the separators of a line (the pieces its split makes at most, beside what its
// definitions give) and checks that no field repeats more often than the limit allows.
std::size_t CheckLine(std::string_view ALine, const TVKHL7Delimiters& ADelimiters,
                      TVKHL7ReadGuard& AGuard, bool AIsMSH) {
  const char field = ADelimiters.Field, repetition = ADelimiters.Repetition;
  const char component = ADelimiters.Component, subcomponent = ADelimiters.Subcomponent;
  std::size_t separators = 0, repetitions = 0;
  // Counted in runs of at most 255 bytes into bytes, which the compiler turns into vector code.
  for (std::size_t at = 0; at < ALine.size();) {
    const std::size_t run = std::min<std::size_t>(ALine.size() - at, 255);
    const char* p = ALine.data() + at;
    uint8_t inRun = 0, repetitionsInRun = 0;
    for (std::size_t i = 0; i < run; ++i) {
      const char ch = p[i];
      inRun +=
          uint8_t((ch == field) | (ch == repetition) | (ch == component) | (ch == subcomponent));
      repetitionsInRun += uint8_t(ch == repetition);
    }
    separators += inRun;
    repetitions += repetitionsInRun;
    at += run;
  }
  if (repetitions + 1 > std::size_t(AGuard.Limits().MaxRepetitions)) {
    // Some field may repeat too often: find the first that does, as the split would.
    int position = AIsMSH ? 1 : 0, count = 1;
    for (std::size_t i = 0; i < ALine.size(); ++i) {
      if (ALine[i] == field) {
        ++position;
        count = 1;
      } else if (ALine[i] == repetition && !(AIsMSH && position == 2)) {
        ++count;
        AGuard.Where.Field = position;
        AGuard.CheckRepetitions(count);
      }
    }
    AGuard.Where.Field = 0;
  }
  return separators;
}

} // namespace

namespace {

// The message the values of a segment read from ASource are bound to: the one that read it, or
// while that one is gone, the source's own.
TVKHL7Message& MessageOf(TVKHL7ReadSource& ASource) {
  if (ASource.Message) return *ASource.Message;
  if (!ASource.Orphanage) {
    ASource.Orphanage = std::make_unique<TVKHL7Message>();
    ASource.Orphanage->SetDelimiters(ASource.Delimiters);
  }
  return *ASource.Orphanage;
}

// The limits of a split: those of the message, but for the elements, which the read counted.
TVKHL7ReadLimits SplitLimits(const TVKHL7Message& AMsg) {
  TVKHL7ReadLimits limits = AMsg.GetReadLimits();
  limits.MaxElements = SIZE_MAX;
  return limits;
}

} // namespace

void ReadSegmentFields(TVKHL7Segment& ASegment, TVKHL7ReadSource& ASource,
                       std::span<const std::pair<int, std::string_view>> AFields, int ALineNumber) {
  TVKHL7Message& msg = MessageOf(ASource);
  ASegment.SetMessage(&msg); // the message that read it may be gone
  TVKArenaScope arena(msg.Arena());
  TVKHL7ReadGuard guard(SplitLimits(msg));
  std::string scratch;
  const std::string_view id = SegmentName(ASegment, scratch);
  guard.Where = {ALineNumber, std::string(id), 0, -1, {}};
  std::vector<TVKHL7SplitFinding> findings;
  guard.Located([&] {
    TLineReader reader(msg, ASource.Delimiters, ALineNumber, id, guard, findings);
    for (const auto& [position, text] : AFields) reader.ReadPendingField(ASegment, position, text);
  });
  if (!findings.empty()) msg.TakeSplitFindings(std::move(findings));
}

void SplitSegmentLine(TVKHL7Segment& ASegment, TVKHL7ReadSource& ASource, std::string_view ALine,
                      int ALineNumber, bool AKeepFields) {
  TVKHL7Message* msg = &MessageOf(ASource);
  ASegment.SetMessage(msg); // the message that read it may be gone
  TVKArenaScope arena(msg->Arena());
  // The read checked the limits for the line already.
  TVKHL7ReadGuard guard(SplitLimits(*msg));
  const std::string_view id = SegmentIdOf(ALine, ASource.Delimiters.Field);
  guard.Where = {ALineNumber, std::string(id), 0, long(ALine.data() - ASource.Text.data()), {}};
  std::vector<TVKHL7SplitFinding> findings;
  guard.Located([&] {
    TLineReader(*msg, ASource.Delimiters, ALineNumber, id, guard, findings)
        .ReadSegment(ASegment, ALine, AKeepFields ? &ASegment : nullptr);
  });
  if (!findings.empty()) msg->TakeSplitFindings(std::move(findings));
}

void TVKHL7Message::ReadTolerant(std::string_view AText, const TVKHL7MessageInfo& AInfo) {
  ResetTree();
  TakeHeader(AInfo);
  FEncodingCharacters = AInfo.EncodingCharacters;

  // The segments keep views of one copy of the text, shared with segments a caller keeps.
  const TVKHL7SourceLink source = TVKHL7SourceLink::MakeNew();
  source->Text = std::string(AText);
  source->Delimiters = FDelimiters;
  source->Message = this;
  FReadSource = source;
  const std::string_view text = source->Text;

  TVKHL7ReadGuard& guard = *ActiveReadGuard();
  TStructureCursor cursor(*this, guard, source);
  int lineNumber = 0;
  auto readLine = [&](std::string_view ALine) {
    ++lineNumber;
    // Blank lines between segments carry nothing; nor does a line that names no segment and
    // holds separators alone ("||", "|^||^"): its fields are all empty, so it would be written
    // back blank.
    if (!LineHoldsContent(ALine, FDelimiters)) return;
    const std::string_view id = SegmentIdOf(ALine, FDelimiters.Field);
    TVKHL7ReadWhere& where = guard.Where; // in place: no new texts for each line
    where.Line = lineNumber;
    where.Segment.assign(id);
    where.Field = 0;
    where.Offset = long(ALine.data() - text.data());
    guard.CheckSegments(lineNumber);
    guard.AddPendingElements(CheckLine(ALine, FDelimiters, guard, id == "MSH"));
    guard.CheckElements();
    guard.Located([&] {
      TVKHL7Object* segment = cursor.Place(id, ALine, lineNumber);
      if (!segment) return;
      if (IsHL7SegmentValue(segment)) {
        static_cast<TVKHL7Segment*>(segment)->SetPendingLine(source, ALine, lineNumber);
        return;
      }
      std::vector<TVKHL7SplitFinding> findings;
      TLineReader(*this, FDelimiters, lineNumber, id, guard, findings).ReadSegment(*segment, ALine);
      TakeSplitFindings(std::move(findings));
    });
  };
  // Segments end with CR, CR LF or LF.
  ForEachLine(text, readLine);
  FEndFindings = FFindings.size();
  cursor.Finish(lineNumber);
}

} // namespace vk
