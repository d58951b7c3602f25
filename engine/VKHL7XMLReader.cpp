// Reading HL7 XML into a message. Every element is matched by its name against the tree: the
// part after the first "." ("PID.5" gives "5", "ORU_R01.PATIENT_RESULT" gives "PATIENT_RESULT"),
// or after the last one when that is a number ("ZPI.3.1" gives "1"), addresses a child by
// position or name, and consecutive elements of the same name fill consecutive repetitions.
//
// A strict read skips elements the definitions do not know, with everything below them. A
// tolerant read (the default) keeps them, as the ER7 reader does: an element a group has no item
// for is a segment of its own where it stood. It places the group and segment elements and keeps
// each segment element as the ER7 line it stands for (AppendSegmentLine), which is split and
// read as an ER7 read's lines are: fields and components beyond a definition are added by
// position, a field repeated more often than its definition allows becomes a list, and a
// primitive given elements instead of text keeps them as its pieces (see the XML writer).
//
// Choices where the format leaves one:
// - A text element whose target is a composite data type (text where components are expected)
//   fills the first primitive component inside it, so the text is kept; an empty one changes
//   nothing. A group or segment element given text receives it as its text (AsString).
// - OBX.2 naming a type the registry does not hold (or empty) makes OBX-5 a value that keeps its
//   text verbatim, as the ER7 reader does; a text read into such a value is stored verbatim too.
#include "engine/VKHL7Definition.h"
#include "engine/VKHL7Message.h"
#include "engine/VKHL7ReadSteps.h"
#include "engine/VKHL7Verbatim.h"
#include "engine/VKHL7Walk.h"
#include "value/vkErrors.h"
#include "value/vkNumbers.h"
#include "value/vkUtils.h"

#include <algorithm>

namespace vk {
namespace {

// The first primitive value inside a composite, creating children on the way.
TVKValue* FirstPrimitive(TVKValue* AValue) {
  for (int depth = 0; depth < 8; ++depth) {
    auto* typed = AsTypedObject(AValue);
    if (!typed) return AValue;
    EnsureChildren(*typed);
    TVKPair* first = typed->GetPair(0);
    if (!first) return nullptr;
    AValue = first->GetValue();
  }
  return nullptr;
}

void AssignText(TVKValue* AElement, std::string_view AText) {
  if (IsHL7SegmentValue(AElement) || IsHL7GroupValue(AElement)) {
    AElement->SetAsString(AText);
    return;
  }
  if (IsObjectValue(AElement)) {
    // Whitespace alone in a composite is the indentation of an empty element.
    if (AText.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
    AElement = FirstPrimitive(AElement);
    if (!AElement) return;
  }
  if (auto* value = AsHL7Value(AElement); value && value->IsVerbatimER7())
    value->SetVerbatimER7(AText);
  else if (IsStringValue(AElement))
    AElement->SetAsString(AText);
}

// A field of varying type has no node to read into: like the ER7 reader, keep its text in a
// verbatim value (one per repetition of a repeating field). Null when the field is not such.
TVKValue* VaryingFieldSlot(TVKTypedObject& ATarget, std::string_view AKey, int ACount) {
  TVKPair* pair = ATarget.TVKObject::GetPair(AKey);
  if (!pair) return nullptr;
  if (!pair->GetValue()) {
    static_cast<void>(pair->SetValue(VerbatimPlaceholder()));
    return pair->GetValue();
  }
  auto* list = AsTypedArray(pair->GetValue());
  if (!list || !IsVariesDefinition(list->GetTypeObject())) return nullptr;
  if (ACount - 1 < list->Count()) return list->GetItem(ACount - 1);
  list->AddItem(VerbatimPlaceholder());
  return list->GetItem(list->Count() - 1);
}

// The key an element addresses its child with.
std::string_view ElementKey(std::string_view AName) {
  const std::size_t last = AName.rfind('.');
  if (last != std::string_view::npos && last + 1 < AName.size() &&
      AName.find_first_not_of("0123456789", last + 1) == std::string_view::npos)
    return AName.substr(last + 1);
  const std::size_t dot = AName.find('.');
  return (dot != std::string_view::npos && dot >= 1) ? AName.substr(dot + 1) : AName;
}

// Whether an element named AName, read into ATarget, is OBX-2, which names the type of OBX-5:
// only in an OBX segment, as the ER7 reader takes it from an OBX line alone. Elsewhere (an
// element of that name among a group's segments, or in another segment) switching would
// replace the fifth child of that node, whatever it holds.
bool IsObservationType(const TVKObject& ATarget, std::string_view AName) {
  if (!SameTextASCII(AName, "OBX.2") || !IsHL7SegmentValue(&ATarget)) return false;
  std::string scratch;
  return SameTextASCII(SegmentName(static_cast<const TVKHL7Object&>(ATarget), scratch), "OBX");
}

int PositionOf(std::string_view AKey) {
  int32_t n = 0;
  return TryStrToInt32(AKey, n) && n >= 1 ? n : 0;
}

class TXMLReader {
public:
  TXMLReader(TVKHL7Message& AMsg, TVKHL7ReadGuard* AGuard)
      : FMsg(AMsg), FTolerant(AMsg.GetReadMode() == TVKHL7ReadMode::Tolerant), FGuard(AGuard) {}

  // A segment element kept as the ER7 line it stands for: the segment holds the line from
  // Offset in Lines(), to be split on first access as an ER7 read's segments are.
  struct TKeptLine {
    TVKHL7Segment* Segment;
    std::size_t Offset;
    std::size_t Length;
    int Number;
  };
  // A tolerant read with a guard may keep segments as lines (SetAsXML does; a caller of
  // ReadXMLNode gets nodes).
  // AXMLSize: the size of the XML text read; its ER7 lines take about an eighth of it.
  void KeepLines(std::size_t AXMLSize) {
    FKeepLines = FTolerant && FGuard;
    if (FKeepLines) FLines.reserve(AXMLSize / 8);
  }
  std::string TakeLines() { return std::move(FLines); }
  const std::vector<TKeptLine>& KeptLines() const { return FKept; }

  void ReadChildren(const TVKXMLNode& ANode, TVKTypedObject& ATarget) {
    // The nesting of the document was checked before the read; this bounds the recursion also
    // for callers of ReadXMLNode.
    const TDepth depth(*this);
    if (!FTolerant) {
      ReadChildrenStrict(ANode, ATarget);
      return;
    }
    EnsureChildren(ATarget);
    const bool isGroup = IsHL7GroupValue(&ATarget);
    const int defined = DefinedCount(ATarget);
    std::string previous;
    int count = 0;
    int lastItem = -1;
    for (TVKXMLNode child = ANode.FirstChild(); child; child = child.NextSibling()) {
      std::string name(child.Name());
      if (!Accept(child, name)) continue;
      count = name == previous ? count + 1 : 1;
      previous = name;
      if (name.empty()) continue;
      const std::string_view key = ElementKey(name);
      if (isGroup && IsSegmentElement(name, key)) ++FSegmentNumber;
      Check(name, isGroup ? 1 : count, isGroup && IsSegmentElement(name, key));

      int index = isGroup ? GroupItemIndex(ATarget, key, defined, lastItem)
                          : ChildIndex(ATarget, key, defined);
      int repetition = count;
      if (isGroup && index >= 0) {
        // Groups are read onward: an item the group has passed, or a single one read already,
        // stands out of structure; a repeating one read already takes one more element.
        TVKValue* slot = ATarget.PeekPair(index)->GetValue();
        if (index < lastItem || (index == lastItem && !AsArray(slot)))
          index = -1;
        else
          repetition = index == lastItem ? AsArray(slot)->Count() + 1 : 1;
      }
      if (index < 0) {
        if (isGroup)
          ReadOutOfStructure(child, name, ATarget, defined, lastItem);
        else
          ReadBeyond(child, name, key, count, ATarget);
        continue;
      }
      if (isGroup) lastItem = index;
      if (IsObservationType(ATarget, name)) SwitchObservationType(ATarget, child.Text(), FMsg);
      TVKValue* element = ElementAt(ATarget, index, repetition, isGroup);
      if (!element && IsTextLeaf(child)) element = VaryingFieldSlot(ATarget, key, count);
      if (!element) continue;
      if (isGroup && IsHL7Segment(*element) && KeepLine(child, key, *element)) continue;
      Read(child, element, IsHL7Segment(ATarget));
    }
  }

private:
  // Counts the levels of ReadChildren open.
  struct TDepth {
    explicit TDepth(TXMLReader& AReader) : FReader(AReader) {
      ++FReader.FDepth;
      const int limit =
          FReader.FGuard ? FReader.FGuard->Limits().MaxDepth : TVKHL7ReadLimits().MaxDepth;
      if (FReader.FDepth > limit) {
        if (FReader.FGuard) FReader.FGuard->CheckDepth(FReader.FDepth, "XML element");
        throw EVKHL7ReadError("Read limit MaxDepth exceeded: XML element nesting deeper", {});
      }
    }
    ~TDepth() { --FReader.FDepth; }
    TDepth(const TDepth&) = delete;
    TDepth& operator=(const TDepth&) = delete;
    TXMLReader& FReader;
  };

  // The limits at each child element: ACount is its repetition as a field (1 in a group, where
  // segments and groups repeat without that limit, as in ER7), ASegment whether it is a segment
  // of a group.
  void Check(const std::string& AName, int ACount, bool ASegment) {
    if (!FGuard) return;
    if (ASegment) {
      ++FSegments;
      FGuard->Where = {FSegments, AName, 0, -1, {}};
      FGuard->CheckSegments(FSegments);
    }
    FGuard->Where.Element = AName;
    FGuard->CheckRepetitions(ACount);
    FGuard->CheckElements();
  }

  bool Accept(const TVKXMLNode& AChild, std::string& AName) {
    if (const TOnXMLGetNodeName& handler = FMsg.GetOnXMLGetNodeName()) {
      bool ignore = false;
      handler(AChild.Name(), AChild, AName, ignore);
      if (ignore) return false;
    }
    return true;
  }

  void ReadChildrenStrict(const TVKXMLNode& ANode, TVKTypedObject& ATarget) {
    std::string previous;
    int count = 0;
    int lastItem = -1;
    for (TVKXMLNode child = ANode.FirstChild(); child; child = child.NextSibling()) {
      std::string name(child.Name());
      if (!Accept(child, name)) continue;
      count = name == previous ? count + 1 : 1;
      previous = name;
      if (name.empty()) continue; // text between elements, or a node of another kind
      const bool inGroup = IsHL7GroupValue(&ATarget);
      Check(name, inGroup ? 1 : count, inGroup && name.find('.') == std::string::npos);
      const std::size_t dot = name.find('.');
      const std::string key = (dot != std::string::npos && dot >= 1) ? name.substr(dot + 1) : name;
      const int index = inGroup ? GroupItemIndex(ATarget, key, DefinedCount(ATarget), lastItem)
                                : StrictChildIndex(ATarget, key);
      if (inGroup && index >= 0) lastItem = index;
      TVKValue* element = index >= 0 ? CreateStep(ATarget, index, count - 1) : nullptr;
      if (!element && IsTextLeaf(child)) element = VaryingFieldSlot(ATarget, key, count);
      if (!element) continue;
      if (IsObservationType(ATarget, name)) SwitchObservationType(ATarget, child.Text(), FMsg);
      if (IsTextLeaf(child)) {
        AssignText(element, child.Text());
      } else if (auto* typed = AsTypedObject(element)) {
        ReadChildren(child, *typed);
      }
    }
  }

  // The child a strict read puts an element into, as the create walk's step "key(n)" finds it:
  // the pair at a position when the key is a number, else the first pair of that name; -1 when
  // there is none. The key is only compared, never parsed as a path.
  static int StrictChildIndex(const TVKTypedObject& ATarget, std::string_view AKey) {
    int32_t position = 0;
    if (TryStrToInt32(AKey, position) && position >= 0)
      return position >= 1 && position <= ATarget.Count() ? position - 1 : -1;
    for (int i = 0; i < ATarget.Count(); ++i)
      if (SameName(ATarget.PeekPair(i)->GetName(), AKey)) return i;
    return -1;
  }

  static bool IsHL7Segment(const TVKValue& AValue) { return IsHL7SegmentValue(&AValue); }

  // A segment element: a name without "." (group elements are "MSG.GROUP").
  static bool IsSegmentElement(std::string_view AName, std::string_view AKey) {
    return AName == AKey;
  }

  static int DefinedCount(const TVKTypedObject& ATarget) {
    if (auto* definition = AsHL7Definition(ATarget.GetTypeObject()))
      return int(definition->ItemInfos().size());
    return 0;
  }

  // The index of the child the key addresses: a position, or a name among the definition's
  // items (or, in a node without definition that is no group, among all children); -1 when
  // there is none.
  static int ChildIndex(const TVKTypedObject& ATarget, std::string_view AKey, int ADefined) {
    if (const int position = PositionOf(AKey); position > 0)
      return position <= ATarget.Count() ? position - 1 : -1;
    const int limit = ADefined > 0 || IsHL7GroupValue(&ATarget) ? ADefined : ATarget.Count();
    for (int i = 0; i < limit && i < ATarget.Count(); ++i)
      if (SameName(ATarget.PeekPair(i)->GetName(), AKey)) return i;
    return -1;
  }

  // The item of a group an element goes into: as ChildIndex finds it, but a segment element also
  // goes into an item whose segment type it names (PID into PID_9), and the group is read onward:
  // the first such item from the last one read on (that one only while it repeats) is taken,
  // else the first of all, which stands before and so out of structure.
  static int GroupItemIndex(const TVKTypedObject& ATarget, std::string_view AKey, int ADefined,
                            int ALastItem) {
    auto* definition = AsHL7Definition(ATarget.GetTypeObject());
    if (!definition || PositionOf(AKey) > 0) return ChildIndex(ATarget, AKey, ADefined);
    TVKHL7ItemInfos& items = definition->ItemInfos();
    const int count = std::min({ADefined, ATarget.Count(), int(items.size())});
    const auto matches = [&](int i) {
      return SameName(ATarget.PeekPair(i)->GetName(), AKey) ||
             ItemTakesSegment(items[std::size_t(i)], AKey);
    };
    for (int i = std::max(0, ALastItem); i < count; ++i) {
      if (!matches(i)) continue;
      if (i == ALastItem && !items[std::size_t(i)].Repeats()) continue;
      return i;
    }
    for (int i = 0; i < count; ++i)
      if (matches(i)) return i;
    return -1;
  }

  // Repetition ACount of the child at AIndex. A field repeated more often than its definition
  // allows becomes a list of elements of its type.
  TVKValue* ElementAt(TVKTypedObject& ATarget, int AIndex, int ACount, bool AIsGroup) {
    TVKPair* pair = ATarget.GetPair(AIndex);
    if (!pair) return nullptr;
    TVKValue* value = pair->GetValue();
    if (ACount == 1 || !value || AIsGroup) {
      // A group's element gets its children when read (a segment kept as its line, when split).
      TVKValue* element = AIsGroup ? NewElementOf(ATarget, AIndex, ACount - 1)
                                   : CreateStep(ATarget, AIndex, ACount - 1);
      if (auto* object = AsHL7Object(element); object && AIsGroup) {
        object->SetMessage(&FMsg);
        if (IsHL7Segment(*object)) static_cast<TVKHL7Segment*>(object)->MarkPresent();
      }
      return element;
    }
    TVKArray* list = AsArray(value);
    if (!list) {
      list = RepeatingList(ATarget, AIndex);
      Finding(TVKHL7FindingKind::BeyondDefinition, std::string(pair->GetName()),
              "repetitions in a field that does not repeat");
    }
    if (ACount - 1 < list->Count()) return list->GetItem(ACount - 1);
    std::unique_ptr<TVKValue> element;
    if (auto* typed = AsTypedArray(list); typed && typed->GetTypeObject())
      element =
          IsVariesDefinition(typed->GetTypeObject()) ? VerbatimPlaceholder() : typed->CreateItem();
    if (!element) {
      auto value2 = std::make_unique<TVKHL7Value>();
      value2->SetMessage(&FMsg);
      element = std::move(value2);
    }
    list->AddItem(std::move(element));
    return list->GetItem(list->Count() - 1);
  }

  void Read(const TVKXMLNode& AChild, TVKValue* AElement, bool AFieldLevel) {
    if (auto* value = AsHL7Value(AElement); value && HoldsEscapes(AChild)) {
      value->SetReadText(MixedAsER7(AChild), &FMsg);
      return;
    }
    if (auto* value = AsHL7Value(AElement);
        value && AChild.HasChildNodes() && !IsTextLeaf(AChild)) {
      // A primitive given elements: its pieces, kept as ER7 text.
      value->SetReadText(PiecesAsER7(AChild, AFieldLevel), &FMsg);
      Finding(TVKHL7FindingKind::BeyondDefinition, std::string(AChild.Name()),
              AFieldLevel ? "components in a field whose type has none"
                          : "subcomponents in a component whose type has none");
      return;
    }
    if (IsTextLeaf(AChild)) {
      AssignText(AElement, AChild.Text());
    } else if (auto* typed = AsTypedObject(AElement)) {
      ReadChildren(AChild, *typed);
    } else if (auto* object = AsObject(AElement)) {
      ReadUntyped(AChild, *object);
    }
  }

  // Text with <escape V="..."/> elements among it: escape sequences HL7 XML keeps as elements.
  static bool HoldsEscapes(const TVKXMLNode& ANode) {
    for (TVKXMLNode child = ANode.FirstChild(); child; child = child.NextSibling())
      if (child.Kind() == TVKXMLNode::TKind::Element && child.Name() == "escape") return true;
    return false;
  }

  // The ER7 text of such an element: its text escaped, its escape elements as sequences.
  std::string MixedAsER7(const TVKXMLNode& ANode) {
    const TVKHL7Delimiters& d = FMsg.Delimiters();
    std::string out;
    for (TVKXMLNode child = ANode.FirstChild(); child; child = child.NextSibling()) {
      if (child.Kind() == TVKXMLNode::TKind::Text) {
        out += EncodeEscapes(child.Text(), d);
      } else if (child.Name() == "escape") {
        out += d.Escape;
        out += child.Attribute("V");
        out += d.Escape;
      }
    }
    return out;
  }

  // The ER7 text of an element's children: pieces joined with the component separator (field
  // level) or the subcomponent separator, each piece's own children with the latter.
  std::string PiecesAsER7(const TVKXMLNode& ANode, bool AFieldLevel) {
    const TVKHL7Delimiters& d = FMsg.Delimiters();
    const char separator = AFieldLevel ? d.Component : d.Subcomponent;
    std::string out;
    int written = 0;
    for (TVKXMLNode child = ANode.FirstChild(); child; child = child.NextSibling()) {
      const int position = PositionOf(ElementKey(child.Name()));
      if (position <= written) continue;
      out.append(std::size_t(position - written - (written == 0 ? 1 : 0)), separator);
      written = position;
      if (HoldsEscapes(child))
        out += MixedAsER7(child);
      else if (IsTextLeaf(child))
        out += EncodeEscapes(child.Text(), d);
      else if (AFieldLevel)
        out += PiecesAsER7(child, false);
    }
    return out;
  }

  // Children of a node without definition: values and nodes by position; elements of the same
  // name in a row are repetitions (of a field). ADepth counts the levels below the segment:
  // fields, components, subcomponents; anything nested deeper has no place in HL7 and is read
  // as the text it holds.
  void ReadUntyped(const TVKXMLNode& ANode, TVKObject& ATarget, int ADepth = 1) {
    std::string_view previous;
    for (TVKXMLNode child = ANode.FirstChild(); child; child = child.NextSibling()) {
      const int position = PositionOf(ElementKey(child.Name()));
      if (position <= 0) continue;
      const bool repeated = child.Name() == previous;
      previous = child.Name();
      PadTo(ATarget, position - 1);
      if (ATarget.Count() < position) {
        ATarget.AddPair(PositionPair(position, BuildUntyped(child, ADepth)));
        continue;
      }
      if (!repeated) continue;
      RepeatingList(ATarget, position - 1)->AddItem(BuildUntyped(child, ADepth));
    }
  }

  std::unique_ptr<TVKValue> BuildUntyped(const TVKXMLNode& ANode, int ADepth = 1) {
    if (IsTextLeaf(ANode) || ADepth >= 3) {
      auto value = std::make_unique<TVKHL7Value>();
      value->SetMessage(&FMsg);
      value->SetAsString(ANode.Text());
      return value;
    }
    auto node = std::make_unique<TVKHL7Field>();
    node->SetMessage(&FMsg);
    ReadUntyped(ANode, *node, ADepth + 1);
    return node;
  }

  // Adds pairs without value until ATarget has ACount. The position comes from an element's
  // name ("PID.99999999"), so the pairs count against the element limit before any is made.
  void PadTo(TVKObject& ATarget, int ACount) {
    if (ATarget.Count() >= ACount) return;
    const std::size_t missing = std::size_t(ACount - ATarget.Count());
    NoteHL7NodesCreated(missing);
    if (FGuard) {
      FGuard->CheckElements();
    } else if (missing > TVKHL7ReadLimits().MaxElements) {
      throw EVKHL7ReadError("Read limit MaxElements exceeded: more elements created", {});
    }
    PadPairs(ATarget, ACount);
  }

  // A field or component beyond the definition: added by position; further elements of the
  // same name make it a list.
  void ReadBeyond(const TVKXMLNode& AChild, std::string_view AName, std::string_view AKey,
                  int ACount, TVKTypedObject& ATarget) {
    const int position = PositionOf(AKey);
    if (position <= 0) {
      Finding(TVKHL7FindingKind::BeyondDefinition, std::string(AName),
              "element the definition does not have, skipped");
      return;
    }
    PadTo(ATarget, position - 1);
    std::unique_ptr<TVKValue> value = BuildUntyped(AChild);
    if (ATarget.Count() < position) {
      ATarget.AddPair(PositionPair(position, std::move(value)));
      Finding(TVKHL7FindingKind::BeyondDefinition, std::string(AName),
              "beyond the definition's " + std::to_string(DefinedCount(ATarget)));
      return;
    }
    if (ACount == 1) {
      static_cast<void>(ATarget.GetPair(position - 1)->SetValue(std::move(value)));
      return;
    }
    RepeatingList(ATarget, position - 1)->AddItem(std::move(value));
  }

  // An element a group has no item for: a segment of its own, after what was read last.
  void ReadOutOfStructure(const TVKXMLNode& AChild, std::string_view AName, TVKTypedObject& AGroup,
                          int ADefined, int ALastItem) {
    std::string_view version = FMsg.GetTypeVersion();
    std::string_view vendor = FMsg.GetTypeVendor();
    if (auto* definition = AsHL7Definition(FMsg.GetTypeObject())) {
      version = definition->VersionView();
      vendor = definition->VendorView();
    }
    TVKHL7Definition* definition = HL7Library().GetType(AName, version, vendor);
    if (definition && definition->GetDefType() != 'S') definition = nullptr;
    TVKArray* list = nullptr;
    for (int i = ADefined; i < AGroup.Count() && !list; ++i)
      if (TVKPair* pair = AGroup.PeekPair(i); SameTextASCII(pair->GetName(), AName))
        list = AsArray(pair->GetValue());
    if (!list) {
      auto created = std::make_unique<TVKHL7Array>();
      created->SetTypeObject(definition);
      list = created.get();
      AGroup.AddPair(std::make_unique<TVKPair>(std::string(AName), std::move(created)));
    }
    auto segment = std::make_unique<TVKHL7Segment>();
    if (definition)
      segment->SetTypeObject(definition);
    else
      segment->SetTypeInfo(AName, version, vendor);
    segment->SetMessage(&FMsg);
    int repetitions = 0;
    if (ALastItem >= 0) {
      TVKValue* last = AGroup.PeekPair(ALastItem)->GetValue();
      repetitions = AsArray(last) ? AsArray(last)->Count() : 1;
    }
    segment->SetPlacement({ALastItem, repetitions, ++FOrder});
    segment->MarkPresent();
    TVKHL7Segment& node = *segment;
    list->AddItem(std::move(segment));
    Finding(TVKHL7FindingKind::OutOfStructure, std::string(AName),
            "segment not in the structure, kept where it stands");
    if (IsTextLeaf(AChild) || KeepLine(AChild, AName, node)) return;
    if (definition)
      ReadChildren(AChild, node);
    else
      ReadUntyped(AChild, node);
  }

  // Keeps a segment element as its ER7 line (see TKeptLine), when this read keeps lines and the
  // delimiters can write every piece; returns whether it did.
  bool KeepLine(const TVKXMLNode& AElement, std::string_view AId, TVKValue& ASegment) {
    const TVKHL7Delimiters& d = FMsg.Delimiters();
    if (!FKeepLines || IsTextLeaf(AElement) || d.Subcomponent == '\0' || d.Escape == '\0')
      return false;
    auto& segment = static_cast<TVKHL7Segment&>(ASegment);
    const std::size_t offset = FLines.size();
    AppendSegmentLine(AElement, AId, AsHL7Definition(segment.GetTypeObject()));
    FKept.push_back({&segment, offset, FLines.size() - offset, FSegmentNumber});
    FLines += '\r';
    segment.MarkPresent();
    return true;
  }

  // The ER7 line a segment element stands for: its fields by the position their names end
  // with, elements of one name in a row as repetitions, components and subcomponents likewise,
  // text escaped with the message's delimiters. MSH.1 and MSH.2 are the delimiters themselves.
  // Every piece counts against the element limit before it is written.
  void AppendSegmentLine(const TVKXMLNode& AElement, std::string_view AId,
                         TVKHL7Definition* ADefinition) {
    const TVKHL7Delimiters& d = FMsg.Delimiters();
    const bool isMSH = AId == "MSH";
    FLines += AId;
    if (isMSH) FLines += d.Field;
    const bool isOBX = AId == "OBX";
    std::string_view observationType; // OBX.2, which names the type of OBX.5
    int field = isMSH ? 1 : 0;        // the field the line ends in
    std::size_t fieldStart = FLines.size();
    std::size_t lineEnd = FLines.size(); // the shortest the line may be trimmed to
    std::string previous, scratch;
    int count = 0;
    for (TVKXMLNode child = AElement.FirstChild(); child; child = child.NextSibling()) {
      const std::string_view name = ElementName(child, scratch);
      if (name.empty()) continue;
      count = name == previous ? count + 1 : 1;
      if (count == 1) previous = name;
      if (count > FGuard->Limits().MaxRepetitions) {
        FGuard->Where.Element = std::string(name);
        FGuard->CheckRepetitions(count);
      }
      const int position = PositionInName(name);
      if (position <= 0) {
        Finding(TVKHL7FindingKind::BeyondDefinition, std::string(name),
                "element the definition does not have, skipped");
        continue;
      }
      if (isMSH && position <= 2) {
        if (position == 2 && field == 1) {
          FLines += child.Text();
          field = 2;
          lineEnd = FLines.size();
        }
        continue;
      }
      if (count > 1 && position == field) {
        Pad(d.Repetition, 1, name);
      } else if (position > field) {
        TrimTo(fieldStart, d.Repetition); // empty trailing repetitions hold nothing
        Pad(d.Field, isMSH && field == 1 ? position - 2 : position - field, name);
        field = position;
        fieldStart = FLines.size();
      } else {
        Finding(TVKHL7FindingKind::BeyondDefinition, std::string(name),
                "element out of order, skipped");
        continue;
      }
      if (isOBX && position == 2 && count == 1) observationType = child.Text();
      // A field of varying type keeps its text as the ER7 it is (as the ER7 reader keeps it);
      // OBX.5 takes the type OBX.2 names, and is such a field when the registry has none.
      const TVKHL7ItemInfo* item = ItemAt(ADefinition, position);
      TVKHL7Definition* type = item ? item->ResolvedType : nullptr;
      bool verbatim = item && (item->IsVaries || IsVariesDefinition(type));
      if (isOBX && position == 5) {
        TVKHL7Definition* named = ObservationType(observationType);
        if (named) type = named;
        verbatim = !named || IsVariesDefinition(named);
      }
      AppendPiece(child, type, 1, verbatim);
    }
    // What a write from the values leaves out, the line leaves out: empty trailing pieces.
    TrimTo(fieldStart, d.Repetition);
    TrimTo(lineEnd, d.Field);
  }

  // An element's name as this read takes it (the handler may rename it; empty: skipped, or no
  // element). AScratch holds a name the handler gave.
  std::string_view ElementName(const TVKXMLNode& AChild, std::string& AScratch) {
    const std::string_view name = AChild.Name(); // empty for nodes other than elements
    if (name.empty() || !FMsg.GetOnXMLGetNodeName()) return name;
    AScratch = std::string(AChild.Name());
    return Accept(AChild, AScratch) ? std::string_view(AScratch) : std::string_view();
  }

  // The position an element's name ends with ("PID.5" 5, "XPN.1" 1), as ElementKey and
  // PositionOf find it; 0 for none.
  static int PositionInName(std::string_view AName) {
    const std::size_t dot = AName.rfind('.');
    const std::string_view digits = dot == std::string_view::npos ? AName : AName.substr(dot + 1);
    if (digits.empty() || digits.size() > 9) return PositionOf(ElementKey(AName));
    int position = 0;
    for (char ch : digits) {
      if (ch < '0' || ch > '9') return PositionOf(ElementKey(AName));
      position = position * 10 + (ch - '0');
    }
    return position;
  }

  // Removes copies of ASeparator from the end of the lines, but nothing before AFloor.
  void TrimTo(std::size_t AFloor, char ASeparator) {
    while (FLines.size() > AFloor && FLines.back() == ASeparator) FLines.pop_back();
  }

  // The ER7 text of a field repetition (ALevel 1), component (2) or subcomponent (3) element of
  // type AType (null when unknown).
  void AppendPiece(const TVKXMLNode& AElement, TVKHL7Definition* AType, int ALevel,
                   bool AVerbatim = false) {
    const TVKXMLNode first = AElement.FirstChild();
    if (!first || first.Kind() == TVKXMLNode::TKind::Text) {
      // Text, or text with <escape V="..."/> elements among it.
      if (first && first.NextSibling() && HoldsEscapes(AElement)) {
        FLines += MixedAsER7(AElement);
        return;
      }
      const std::string_view text = first ? first.Value() : std::string_view();
      if (AVerbatim) {
        FLines += text;
        return;
      }
      // Whitespace alone in a composite is the indentation of an empty element.
      if (AType && AType->GetDefType() != 'B' && IsBlank(text)) return;
      AppendEscaped(text);
      return;
    }
    if (ALevel >= 3) {
      // Nothing nests below a subcomponent in ER7: the first text inside stands for it.
      AppendEscaped(FirstText(AElement));
      return;
    }
    const TVKHL7Delimiters& d = FMsg.Delimiters();
    const char separator = ALevel == 1 ? d.Component : d.Subcomponent;
    const std::size_t start = FLines.size();
    int piece = 1;
    bool any = false;
    std::string scratch;
    for (TVKXMLNode child = first; child; child = child.NextSibling()) {
      const std::string_view name = ElementName(child, scratch);
      if (name.empty()) continue;
      if (name == "escape") {
        // Escape elements among elements: the element is read as mixed text.
        FLines.resize(start);
        FLines += MixedAsER7(AElement);
        return;
      }
      const int position = PositionInName(name);
      if (position <= 0 || position < piece || (position == piece && any)) {
        Finding(TVKHL7FindingKind::BeyondDefinition, std::string(name),
                position <= 0 ? "element the definition does not have, skipped"
                              : "element out of order, skipped");
        continue;
      }
      Pad(separator, position - piece, name);
      piece = position;
      any = true;
      AppendPiece(child, ItemType(AType, position), ALevel + 1);
    }
    TrimTo(start, separator);
  }

  // ACount separators, counted as elements first (AElement: the element they come before).
  void Pad(char ASeparator, int ACount, std::string_view AElement) {
    if (ACount <= 0) return;
    FGuard->AddPendingElements(std::size_t(ACount));
    if (FGuard->ElementsExceeded()) {
      FGuard->Where.Element = std::string(AElement);
      FGuard->CheckElements();
    }
    FLines.append(std::size_t(ACount), ASeparator);
  }

  void AppendEscaped(std::string_view AText) {
    const TVKHL7Delimiters& d = FMsg.Delimiters();
    if (!SameEncodingCharacters(FEscapes.Delimiters(), d)) FEscapes = TVKHL7EscapeTest(d);
    if (FEscapes.Needs(AText))
      FLines += EncodeEscapes(AText, d);
    else
      FLines += AText;
  }

  // Whether a text is blanks alone (the indentation of an empty element); most texts answer at
  // their first character.
  static bool IsBlank(std::string_view AText) {
    for (char ch : AText)
      if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') return false;
    return true;
  }

  // The type OBX-5 takes from OBX-2's code: the last code looked up is kept, OBX segments of one
  // message naming the same few types.
  TVKHL7Definition* ObservationType(std::string_view ACode) {
    if (!FObservationCached || ACode != FObservationCode) {
      FObservationType = ObservationTypeDefinition(ACode, FMsg);
      FObservationCode = std::string(ACode);
      FObservationCached = true;
    }
    return FObservationType;
  }

  // The text of the first text node below ANode, in document order.
  static std::string_view FirstText(const TVKXMLNode& ANode) {
    for (TVKXMLNode child = ANode.FirstChild(); child; child = child.NextSibling()) {
      if (child.Kind() == TVKXMLNode::TKind::Text) return child.Text();
      if (const std::string_view text = FirstText(child); !text.empty()) return text;
    }
    return {};
  }

  // Item APosition (1-based) of AType with its type resolved, null when there is none.
  static const TVKHL7ItemInfo* ItemAt(TVKHL7Definition* AType, int APosition) {
    if (!AType || APosition < 1) return nullptr;
    TVKHL7ItemInfos& items = AType->ItemInfos();
    if (std::size_t(APosition) > items.size()) return nullptr;
    TVKHL7ItemInfo& item = items[std::size_t(APosition - 1)];
    if (!item.ResolvedType)
      item.ResolvedType = HL7Library().GetType(item.TypeName, item.Version, item.Vendor);
    return &item;
  }

  // The definition of item APosition (1-based) of AType, null when there is none.
  static TVKHL7Definition* ItemType(TVKHL7Definition* AType, int APosition) {
    const TVKHL7ItemInfo* item = ItemAt(AType, APosition);
    return item ? item->ResolvedType : nullptr;
  }

  void Finding(TVKHL7FindingKind AKind, std::string ASegment, std::string AText) {
    FMsg.AddFinding({FSegmentNumber, std::move(ASegment), AKind, std::move(AText)});
  }

  TVKHL7Message& FMsg;
  TVKHL7EscapeTest FEscapes{FMsg.Delimiters()};
  std::string FObservationCode;
  TVKHL7Definition* FObservationType = nullptr;
  bool FObservationCached = false;
  bool FTolerant;
  bool FKeepLines = false;
  std::string FLines;
  std::vector<TKeptLine> FKept;
  int FSegmentNumber = 0;
  uint32_t FOrder = 0;
  TVKHL7ReadGuard* FGuard = nullptr;
  int FDepth = 0;
  int FSegments = 0;
};

// The deepest nesting of elements below ARoot (ARoot at 1), found without recursion; raises at
// the first element deeper than the limit.
void CheckNesting(const TVKXMLNode& ARoot, TVKHL7ReadGuard& AGuard) {
  std::vector<std::pair<TVKXMLNode, int>> pending{{ARoot, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (node.Kind() != TVKXMLNode::TKind::Element) continue;
    if (depth > AGuard.Limits().MaxDepth) {
      AGuard.Where.Element = std::string(node.Name());
      AGuard.CheckDepth(depth, "XML element");
    }
    if (TVKXMLNode next = node.NextSibling()) pending.emplace_back(next, depth);
    if (TVKXMLNode child = node.FirstChild()) pending.emplace_back(child, depth + 1);
  }
}

} // namespace

bool IsTextLeaf(const TVKXMLNode& ANode) {
  if (!ANode) return false;
  if (!ANode.HasChildNodes()) return true;
  return ANode.FirstChild().Kind() == TVKXMLNode::TKind::Text;
}

void ReadXMLNode(const TVKXMLNode& ANode, TVKTypedObject& ATarget, TVKHL7Message& AMsg) {
  TXMLReader(AMsg, ActiveReadGuard()).ReadChildren(ANode, ATarget);
}

void TVKHL7Message::SetAsXML(std::string_view AText) {
  TVKArenaScope arena(&FArena);
  TVKHL7ReadGuard guard(FReadLimits);
  guard.CheckInput(AText.size());
  TVKXMLDocument document;
  document.LoadFromXML(AText);
  const TVKXMLNode root = document.DocumentElement();
  if (!root) throw EVKError("Message node not found.");
  if (!root.HasChildNodes()) throw EVKError("Segments not found.");
  const TVKXMLNode msh = root.FirstChildNamed("MSH");
  if (!msh) throw EVKError("MSH Segment not found. Invalid format.");
  const bool tolerant = FReadMode == TVKHL7ReadMode::Tolerant;
  if (msh.ChildCount() <= 2 && !tolerant) return;

  // Every check comes before the first change. A tolerant read also takes the shorter and longer
  // MSH-2 that ER7 texts have.
  const TVKXMLNode field = msh.FirstChildNamed("MSH.1");
  const TVKXMLNode encoding = msh.FirstChildNamed("MSH.2");
  const std::size_t length = encoding ? encoding.Text().size() : 4;
  if (tolerant ? (length < 2 || length > 5) : length != 4)
    throw EVKError("MSH.2 Separator Length Error.");
  // The walk that says where is needed only when the document is deeper than allowed.
  if (document.Depth() > guard.Limits().MaxDepth) CheckNesting(root, guard);
  // Findings are those of this read (a strict one finds none): none left from an earlier one.
  if (!tolerant) ReadPendingHeader(); // a strict read fills the tree it has
  FFindings.clear();
  if (tolerant) ResetTree();
  if (field) FDelimiters.Field = field.Text().empty() ? '\0' : field.Text()[0];
  if (encoding) {
    const std::string_view chars = encoding.Text();
    FDelimiters.Component = chars[0];
    FDelimiters.Repetition = chars[1];
    FDelimiters.Escape = chars.size() > 2 ? chars[2] : '\0';
    FDelimiters.Subcomponent = chars.size() > 3 ? chars[3] : '\0';
    if (tolerant) FEncodingCharacters = std::string(chars);
  }
  TXMLReader reader(*this, &guard);
  reader.KeepLines(AText.size());
  guard.Located([&] { reader.ReadChildren(root, *this); });
  if (reader.KeptLines().empty()) return;
  // The segments kept as lines view one text, as after an ER7 read.
  const TVKHL7SourceLink source = TVKHL7SourceLink::MakeNew();
  source->Text = reader.TakeLines();
  source->Delimiters = FDelimiters;
  source->Message = this;
  FReadSource = source;
  const std::string_view text = source->Text;
  for (const TXMLReader::TKeptLine& kept : reader.KeptLines())
    kept.Segment->SetPendingLine(source, text.substr(kept.Offset, kept.Length), kept.Number);
  FEndFindings = FFindings.size();
}

} // namespace vk
