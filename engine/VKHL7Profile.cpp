/*
 * Reads a conformance profile from XML into a tree of elements and compares a message with that
 * tree. Reading recurses through groups, segments, fields and components, and throws on a broken
 * profile. The check walks the message once with a stack of frames, one for each open group.
 * Segments and groups are only counted on the way and judged when their group closes, while fields
 * and what lies below them are judged as soon as their segment is visited. What does not fit is
 * appended to the caller's findings; the message itself is only read.
 */
#include "engine/VKHL7Profile.h"

#include "engine/VKHL7Definition.h"
#include "engine/VKHL7ValidateData.h"
#include "engine/VKHL7Walk.h"
#include "engine/VKXMLDocument.h"
#include "value/vkFiles.h"

#include <algorithm>
#include <charconv>

namespace vk {
namespace {

using TElement = TVKHL7ProfileElement;
// Bounds the recursion of ReadItems, so that a deeply nested profile ends in an error and not in
// an exhausted stack. The top level has depth 0, so 32 groups inside each other pass and the 33rd
// throws, even when it is empty.
constexpr int kMaxGroupDepth = 32;

// An empty text gives AEmpty and "*" gives -1. As Max, -1 switches the upper limit off; as Min or
// Length it demands nothing, since no count is below -1 and only lengths above 0 are checked.
int ReadNumber(std::string_view AText, std::string_view AWhat, int AEmpty) {
  if (AText.empty()) return AEmpty;
  if (AText == "*") return -1;
  int value = 0;
  auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), value);
  // from_chars stops at the first character that is no digit and still reports success, so the end
  // is compared as well: "3x" is refused. It also accepts a leading minus, hence the test for
  // negative values. A number too large for int comes back as an error.
  if (error != std::errc() || end != AText.data() + AText.size() || value < 0)
    throw EVKError("profile: " + std::string(AWhat) + " \"" + std::string(AText) +
                   "\" is not a number");
  return value;
}

// An element without Max may occur once: the 1 given here replaces the -1 (no limit) that the
// struct starts with.
TElement ReadElement(const TVKXMLNode& ANode, TElement::TKind AKind) {
  TElement element;
  element.Kind = AKind;
  element.Name = ANode.Attribute("Name");
  element.Usage = ANode.Attribute("Usage");
  element.Min = ReadNumber(ANode.Attribute("Min"), "Min", 0);
  element.Max = ReadNumber(ANode.Attribute("Max"), "Max", 1);
  element.Length = ReadNumber(ANode.Attribute("Length"), "Length", 0);
  element.DataType = ANode.Attribute("Datatype");
  element.Table = ANode.Attribute("Table");
  return element;
}

// The fields of a segment, the components of a field, the subcomponents of a component.
void ReadContent(const TVKXMLNode& ANode, TElement& AElement) {
  static constexpr std::pair<std::string_view, TElement::TKind> kBelow[] = {
      {"Field", TElement::TKind::Field},
      {"Component", TElement::TKind::Component},
      {"SubComponent", TElement::TKind::Subcomponent}};
  // Turns the kind into an index into kBelow: Segment gives 0 (its children are Field), Field 1,
  // Component 2. Subcomponent gives 3 and ends the recursion; Group gives -1, as its children are
  // read by ReadItems.
  const int level = int(AElement.Kind) - int(TElement::TKind::Segment);
  if (level < 0 || level >= 3) return;
  for (TVKXMLNode child = ANode.FirstChild(); child; child = child.NextSibling()) {
    if (child.Name() != kBelow[level].first) continue;
    // Order matters: the checker matches fields and components by position, not by name, so the
    // third Field element describes field 3. The reference to back() stays good during the
    // recursion because that call only grows the new child's own Children.
    AElement.Children.push_back(ReadElement(child, kBelow[level].second));
    ReadContent(child, AElement.Children.back());
  }
}

// The segments and groups below ANode; ADepth counts the groups around them.
void ReadItems(const TVKXMLNode& ANode, std::vector<TElement>& AItems, int ADepth) {
  if (ADepth > kMaxGroupDepth)
    throw EVKError("profile: groups nested deeper than " + std::to_string(kMaxGroupDepth));
  for (TVKXMLNode child = ANode.FirstChild(); child; child = child.NextSibling()) {
    if (child.Name() == "Segment") {
      AItems.push_back(ReadElement(child, TElement::TKind::Segment));
      ReadContent(child, AItems.back());
    } else if (child.Name() == "SegGroup") {
      AItems.push_back(ReadElement(child, TElement::TKind::Group));
      ReadItems(child, AItems.back().Children, ADepth + 1);
    }
  }
}

const TElement* FindChild(const std::vector<TElement>& AChildren, std::string_view AName,
                          TElement::TKind AKind) {
  for (const TElement& child : AChildren)
    if (child.Kind == AKind && child.Name == AName) return &child;
  return nullptr;
}

// Presence is judged by the ER7 text a node gives, so a node that exists but writes nothing counts
// as absent in the usage and cardinality checks.
bool HasText(const TVKValue* AValue, const TVKHL7Message& AMsg) {
  if (!AValue || AValue->IsNull()) return false;
  std::string text;
  ComponentToHL7(AValue, AMsg, text);
  return !text.empty();
}

// The text of a node: a value's, or the ER7 text of a composite.
std::string NodeText(const TVKValue* AValue, const TVKHL7Message& AMsg) {
  // For a composite the text includes the message's separators, so they count towards the length
  // checked in CheckContent.
  if (const TVKHL7Value* value = AsHL7Value(AValue)) return value->GetAsString();
  std::string text;
  FieldToHL7(AValue, AMsg, text);
  return text;
}

// The child at a 0-based position of a composite; a value is its own first child.
const TVKValue* ChildAt(const TVKValue* ANode, int AIndex) {
  // A deferred child is reported as absent and is not read here.
  if (const TVKObject* object = AsObject(ANode)) {
    if (AIndex >= object->Count()) return nullptr;
    const TVKPair* pair = object->PeekPair(AIndex);
    return pair->IsDeferred() ? nullptr : pair->GetValue();
  }
  // The profile may describe components where the message holds a plain value. Index 0 then gives
  // the value itself, and higher indexes give null, so those components count as missing.
  return AIndex == 0 ? ANode : nullptr;
}

// Serves one check only: the line counter, the occurrence numbers and the frames start empty and
// are not reset. It keeps references to the profile, the message and the findings, which must
// outlive it.
class TProfileChecker final : public TVKHL7ConstGroupVisitor {
public:
  TProfileChecker(const TVKHL7Profile& AProfile, const TVKHL7Message& AMsg,
                  std::vector<TVKHL7CheckFinding>& AFindings)
      : FProfile(AProfile), FMsg(AMsg), FFindings(AFindings),
        FData(AMsg.GetTypeVersion().empty() ? nullptr : ValidationData(AMsg.GetTypeVersion())) {}

  // The frame of the message itself has to be there before the walk, because the callbacks count
  // into FFrames.back(). It is closed by hand afterwards, which judges the top-level segments and
  // groups.
  void Run() {
    CheckHeader();
    FFrames.push_back({&FProfile.Elements(), {}});
    WalkGroup(FMsg, *this);
    CloseFrame();
  }

  bool OnGroupBegin(std::string_view AItemName, const TVKHL7Object& AGroup) override {
    if (AGroup.IsNull()) return false;
    // Counted in the parent's frame, before the group's own frame is pushed. A null group returned
    // above without being counted, so a required one is reported when the parent closes.
    ++FFrames.back().Counts[std::string(AItemName)];
    const TElement* element =
        FindChild(*FFrames.back().Children, AItemName, TElement::TKind::Group);
    if (!element) {
      Add(std::string(AItemName), "structure", "group not in the profile", FLine + 1);
      return false;
    }
    // Points into the profile's tree, which does not change during the check, so nothing is
    // copied.
    FFrames.push_back({&element->Children, {}});
    return true;
  }
  void OnGroupEnd(std::string_view) override { CloseFrame(); }

  void OnSegment(const TVKHL7Object& ASegment) override {
    if (ASegment.IsNull()) return;
    ++FLine;
    std::string scratch;
    const std::string id(SegmentName(ASegment, scratch));
    // Occurrences are numbered over the whole message, not within a group: the first OBX of a
    // second group is "OBX(2)" if the first group held one. This agrees with the numbering of HL7
    // paths.
    const int occurrence = ++FOccurrences[id];
    const std::string address = id + (occurrence > 1 ? "(" + std::to_string(occurrence) + ")" : "");
    // Counted even when the profile lacks the segment here. CloseFrame goes through the profile's
    // children, so such a count has no further effect.
    ++FFrames.back().Counts[id];
    const TElement* element = FindChild(*FFrames.back().Children, id, TElement::TKind::Segment);
    if (!element) {
      Add(address, "structure", "segment not in the profile at this place");
      return;
    }
    for (std::size_t i = 0; i < element->Children.size(); ++i) {
      // Empty repetitions at the end are dropped, but those in between stay because they hold a
      // position: a list of "A", "", "C", "" counts as 3.
      std::vector<const TVKValue*> repetitions;
      if (int(i) < ASegment.Count() && !ASegment.PeekPair(int(i))->IsDeferred()) {
        const TVKValue* value = ASegment.PeekPair(int(i))->GetValue();
        if (const TVKArray* list = AsArray(value)) {
          for (int r = 0; r < list->Count(); ++r) repetitions.push_back(list->PeekItem(r));
          while (!repetitions.empty() && !HasText(repetitions.back(), FMsg)) repetitions.pop_back();
        } else if (HasText(value, FMsg)) {
          repetitions.push_back(value);
        }
      }
      // MSH-1 and MSH-2 are the separators: always there.
      if (id == "MSH" && i < 2) continue;
      // Fields are numbered from 1, and only repetitions after the first get a number: "PID-3",
      // then "PID-3(2)".
      const std::string field = address + "-" + std::to_string(i + 1);
      CheckCount(element->Children[i], int(repetitions.size()), field, "field");
      for (std::size_t r = 0; r < repetitions.size(); ++r)
        CheckContent(element->Children[i], repetitions[r],
                     field + (r > 0 ? "(" + std::to_string(r + 1) + ")" : ""));
    }
  }

private:
  struct TFrame {
    const std::vector<TElement>* Children;
    std::map<std::string, int, std::less<>> Counts;
  };

  // A negative ALine stands for the current segment's line. CheckHeader passes 1, as no segment
  // has been visited when it runs.
  void Add(std::string AAddress, std::string_view AKind, std::string AText, int ALine = -1) {
    FFindings.push_back({TVKHL7Severity::Error, std::move(AAddress), ALine < 0 ? FLine : ALine,
                         std::string(AKind), "profile: " + std::move(AText)});
  }

  // An attribute the profile leaves empty is not compared, so a profile may cover every event of a
  // message type.
  void CheckHeader() {
    std::string type;
    // Pair 8 is MSH-9, as pairs count from 0.
    if (const TVKHL7Object* header = FMsg.HeaderSegment(); header && header->Count() >= 9)
      if (!header->PeekPair(8)->IsDeferred())
        FieldToHL7(header->PeekPair(8)->GetValue(), FMsg, type);
    const char separator = FMsg.GetComponentSeparator();
    // With "ADT^A01^ADT_A01" code becomes "ADT", rest "A01^ADT_A01" and event "A01". Without a
    // separator code takes the whole text and event stays empty.
    const std::string code = type.substr(0, type.find(separator));
    const std::string rest = code.size() < type.size() ? type.substr(code.size() + 1) : "";
    const std::string event = rest.substr(0, rest.find(separator));
    if ((!FProfile.MessageType().empty() && code != FProfile.MessageType()) ||
        (!FProfile.EventType().empty() && event != FProfile.EventType()))
      Add("MSH-9", "header",
          "the message is " + code + "^" + event + ", the profile is for " +
              FProfile.MessageType() + "^" + FProfile.EventType(),
          1);
    // Compares the structure the message was actually read in, which need not be what its MSH-9
    // says.
    if (!FProfile.Structure().empty() && FProfile.Structure() != FMsg.GetTypeName())
      Add("MSH-9", "header",
          "the message is read as " + std::string(FMsg.GetTypeName()) + ", the profile is for " +
              FProfile.Structure(),
          1);
  }

  // Usage and cardinality of an element present ACount times.
  void CheckCount(const TElement& AElement, int ACount, const std::string& AAddress,
                  std::string_view AWhat, int ALine = -1) {
    // Usage R demands at least one even where Min is 0; with Min 2 it demands two. Other usages
    // demand just Min.
    const int required = AElement.Usage == "R" ? std::max(1, AElement.Min) : AElement.Min;
    // An unsupported element that is present gets this one finding; its count is not judged
    // further.
    if ((AElement.Usage == "X" || AElement.Usage == "W") && ACount > 0) {
      Add(AAddress, "usage",
          std::string(AWhat) + " not supported (usage " + AElement.Usage + ") but present", ALine);
      return;
    }
    if (ACount < required)
      Add(AAddress, "required",
          std::string(AWhat) + " " + AElement.Name + " required (usage " + AElement.Usage +
              ", at least " + std::to_string(required) + "), present " + std::to_string(ACount),
          ALine);
    if (AElement.Max >= 0 && ACount > AElement.Max)
      Add(AAddress, "repetition",
          std::to_string(ACount) + " present, more than the " + std::to_string(AElement.Max) +
              " the profile allows",
          ALine);
  }

  // Length, table and the components of one repetition of a field, or of a component.
  void CheckContent(const TElement& AElement, const TVKValue* ANode, const std::string& AAddress) {
    const std::string text = NodeText(ANode, FMsg);
    if (AElement.Length > 0 && int(text.size()) > AElement.Length)
      Add(AAddress, "length",
          std::to_string(text.size()) + " characters, more than the " +
              std::to_string(AElement.Length) + " the profile allows");
    // The profile's data type, for the primitives whose form is known (TS: its time).
    const bool time = AElement.DataType == "TS";
    // A TS holds its time in the first component, so that part is checked as DTM and reported at
    // "-1". ChildAt gives the value itself when the TS is a plain value. Composites of other types
    // are passed over, since AsHL7Value is null for them.
    const std::string form = time ? "DTM" : AElement.DataType;
    if (const TVKValue* value = time ? ChildAt(ANode, 0) : ANode; value && AsHL7Value(value)) {
      const std::string problem = FormatProblem(form, NodeText(value, FMsg));
      if (!problem.empty()) Add(time ? AAddress + "-1" : AAddress, "format", problem);
    }
    if (!AElement.Table.empty() && AElement.Children.empty()) CheckTable(AElement, text, AAddress);
    if (!AElement.Table.empty() && !AElement.Children.empty()) {
      // A coded composite: its identifier (first component) is the code.
      if (const TVKValue* first = ChildAt(ANode, 0); first && HasText(first, FMsg))
        CheckTable(AElement, NodeText(first, FMsg), AAddress + "-1");
    }
    // Recurses from a field to its components and on to subcomponents, adding a position to the
    // address each time, as in "PID-3-4-1". An absent component is only counted, so the required
    // subcomponents inside it bring no findings of their own.
    for (std::size_t i = 0; i < AElement.Children.size(); ++i) {
      const TVKValue* child = ChildAt(ANode, int(i));
      const bool present = child && HasText(child, FMsg);
      const std::string address = AAddress + "-" + std::to_string(i + 1);
      const char* what = AElement.Kind == TElement::TKind::Field ? "component" : "subcomponent";
      CheckCount(AElement.Children[i], present ? 1 : 0, address, what);
      if (present) CheckContent(AElement.Children[i], child, address);
    }
  }

  // A table of the profile wins over an HL7 table of the same id. Otherwise the id must be a
  // number throughout: "0001" looks up table 1, while "ZZ01" finds none. A table found nowhere
  // gives no finding.
  void CheckTable(const TElement& AElement, const std::string& AText, const std::string& AAddress) {
    const std::set<std::string, std::less<>>* codes = FProfile.Table(AElement.Table);
    if (!codes && FData) {
      int number = 0;
      auto [end, error] = std::from_chars(AElement.Table.data(),
                                          AElement.Table.data() + AElement.Table.size(), number);
      if (error == std::errc() && end == AElement.Table.data() + AElement.Table.size())
        codes = FData->Table(number);
    }
    if (codes && !codes->contains(AText))
      Add(AAddress, "table", "\"" + AText + "\" is not in table " + AElement.Table);
  }

  // The counts of a group's children against the profile, at the end of the group.
  void CloseFrame() {
    // FLine is now the last segment visited, so a missing segment is reported at the line where
    // its group ended. The frame is popped last because this reference points into it.
    TFrame& frame = FFrames.back();
    for (const TElement& child : *frame.Children) {
      auto found = frame.Counts.find(child.Name);
      CheckCount(child, found == frame.Counts.end() ? 0 : found->second, child.Name,
                 child.Kind == TElement::TKind::Group ? "group" : "segment");
    }
    FFrames.pop_back();
  }

  const TVKHL7Profile& FProfile;
  const TVKHL7Message& FMsg;
  std::vector<TVKHL7CheckFinding>& FFindings;
  const TVKHL7ValidationData* FData;
  std::vector<TFrame> FFrames;
  std::map<std::string, int, std::less<>> FOccurrences;
  int FLine = 0;
};

} // namespace

TVKHL7Profile TVKHL7Profile::FromXML(std::string_view AText) {
  TVKXMLDocument document;
  document.LoadFromXML(AText);
  const TVKXMLNode root = document.DocumentElement();
  TVKHL7Profile profile;
  if (!root || root.Name() != "HL7v2xConformanceProfile")
    throw EVKError("profile: the root element is not HL7v2xConformanceProfile");
  profile.FVersion = root.Attribute("HL7Version");
  const TVKXMLNode definition = root.FirstChildNamed("HL7v2xStaticDef");
  if (!definition) throw EVKError("profile: no HL7v2xStaticDef element");
  profile.FMessageType = definition.Attribute("MsgType");
  profile.FEventType = definition.Attribute("EventType");
  profile.FStructure = definition.Attribute("MsgStructID");
  ReadItems(definition, profile.FElements, 0);
  // Tables of the profile's own, in the form of a table library: hl7tables/hl7table/tableElement.
  for (TVKXMLNode tables = root.FirstChild(); tables; tables = tables.NextSibling()) {
    if (tables.Name() != "hl7tables") continue;
    for (TVKXMLNode table = tables.FirstChild(); table; table = table.NextSibling()) {
      if (table.Name() != "hl7table") continue;
      // The entry is made even if the table lists no codes. Such a table counts as defined and
      // empty, so every code checked against it is reported and the HL7 table is not consulted.
      // Tables that repeat an id are merged.
      auto& codes = profile.FTables[std::string(table.Attribute("id"))];
      for (TVKXMLNode code = table.FirstChild(); code; code = code.NextSibling())
        if (code.Name() == "tableElement") codes.emplace(code.Attribute("code"));
    }
  }
  return profile;
}

TVKHL7Profile TVKHL7Profile::FromFile(const std::filesystem::path& AFile) {
  return FromXML(ReadFileBytes(AFile));
}

// The pointer refers into the profile and lasts no longer than it does.
const std::set<std::string, std::less<>>* TVKHL7Profile::Table(std::string_view AId) const {
  auto found = FTables.find(AId);
  return found == FTables.end() ? nullptr : &found->second;
}

// Each call makes its own checker, so no state of one check stays behind in the profile.
void TVKHL7Profile::Check(const TVKHL7Message& AMsg,
                          std::vector<TVKHL7CheckFinding>& AFindings) const {
  TProfileChecker(*this, AMsg, AFindings).Run();
}

} // namespace vk
