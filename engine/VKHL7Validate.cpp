/*
 * Checks a message against its structure definition, the header rules and, where there is data for
 * its version, the rules on usage, length, repetition and tables, and returns the findings sorted
 * by line. A first walk numbers the segments, because a missing item is reported at the line of a
 * segment that comes after it. The checker then looks at the header and walks the groups a second
 * time, visiting the content of each defined segment with itself as the visitor. Findings collect
 * in one vector and are referred to by index until their lines are known, so sorting has to come
 * last. The functions at the end render findings as text and turn them into acknowledgment errors.
 */
#include "engine/VKHL7Validate.h"

#include "engine/VKHL7Definition.h"
#include "engine/VKHL7Profile.h"
#include "engine/VKHL7ValidateData.h"
#include "engine/VKHL7Versions.h"
#include "engine/VKHL7Walk.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <unordered_map>

namespace vk {
namespace {

// HL7 version identifiers MSH-12 may hold.
constexpr std::string_view kVersions[] = {"2.0", "2.0D",  "2.1",   "2.2", "2.3",  "2.3.1",
                                          "2.4", "2.5",   "2.5.1", "2.6", "2.7",  "2.7.1",
                                          "2.8", "2.8.1", "2.8.2", "2.9", "2.9.1"};

// Whether a value, or anything below it, holds text.
bool HasText(const TVKValue* AValue) {
  // The order of the tests matters: a single value answers by its own text, lists and objects ask
  // their children and stop at the first one with text, and other values fall through to their
  // string form.
  if (!AValue || AValue->IsNull()) return false;
  if (const TVKHL7Value* value = AsHL7Value(AValue)) return !value->GetAsString().empty();
  if (const TVKArray* list = AsArray(AValue)) {
    for (int i = 0; i < list->Count(); ++i)
      if (HasText(list->PeekItem(i))) return true;
    return false;
  }
  if (const TVKObject* object = AsObject(AValue)) {
    for (int i = 0; i < object->Count(); ++i) {
      const TVKPair* pair = object->PeekPair(i);
      // A deferred pair counts as holding no text, and its value is not asked for.
      if (!pair->IsDeferred() && HasText(pair->GetValue())) return true;
    }
    return false;
  }
  return !AValue->GetAsString().empty();
}

bool Present(const TVKPair* APair) {
  return APair && !APair->IsDeferred() && HasText(APair->GetValue());
}

// A segment or group item is there when its node is not null: a segment read from a line is
// there even when the line held nothing but its id.
bool ItemPresent(const TVKPair* APair) {
  return APair && !APair->IsDeferred() && APair->GetValue() && !APair->GetValue()->IsNull();
}

TVKHL7Definition* DefinitionOf(const TVKValue& ANode) {
  const TVKTypedObject* typed = AsTypedObject(&ANode);
  return typed ? AsHL7Definition(typed->GetTypeObject()) : nullptr;
}

// The text of a field of the header segment, as ER7.
std::string HeaderField(const TVKHL7Object* AHeader, int AField, const TVKHL7Message& AMsg) {
  // AField is the 1-based HL7 position, the pairs are 0-based. A null header, a field beyond the
  // pairs and a deferred field give an empty text, which the header rules report as empty.
  std::string out;
  if (!AHeader || AField > AHeader->Count()) return out;
  const TVKPair* pair = AHeader->PeekPair(AField - 1);
  if (!pair->IsDeferred()) FieldToHL7(pair->GetValue(), AMsg, out);
  return out;
}

// Without the separator, find returns npos and substr keeps the whole text: "2.5.1^USA" cut at '^'
// gives "2.5.1", and "2.5.1" stays as it is.
std::string FirstPiece(std::string_view AText, char ASeparator) {
  return std::string(AText.substr(0, AText.find(ASeparator)));
}

// The line of every segment that holds something, in the order of the text.
struct TLineMap final : public TVKHL7ConstGroupVisitor {
  // The keys are node addresses, so the map holds only as long as the message's nodes stay in
  // place.
  std::unordered_map<const TVKValue*, int> Lines;
  void OnSegment(const TVKHL7Object& ASegment) override {
    // Null segments get no number. TChecker::OnSegment skips them in the same way, which keeps its
    // running FLine equal to the numbers given here.
    if (!ASegment.IsNull()) Lines.emplace(&ASegment, int(Lines.size()) + 1);
  }
  bool OnGroupBegin(std::string_view, const TVKHL7Object& AGroup) override {
    return !AGroup.IsNull();
  }
  void OnGroupEnd(std::string_view) override {}
};

class TChecker final : public TVKHL7ConstGroupVisitor, public TVKHL7ContentVisitor {
public:
  TChecker(const TVKHL7Message& AMsg, const TVKHL7ValidateOptions& AOptions)
      : FMsg(AMsg), FOptions(AOptions) {
    // FData stays null for a message without a type version. Element rules come only from FData,
    // so code that holds a rule may use FData without testing it.
    if (!AMsg.GetTypeVersion().empty()) FData = ValidationData(AMsg.GetTypeVersion());
  }

  // The order is fixed: the line map must be filled before anything calls AddMissing, and the
  // findings must keep their positions until the second walk has set the lines of missing items.
  std::vector<TVKHL7CheckFinding> Run() {
    TLineMap lines;
    WalkGroup(FMsg, lines);
    FLines = std::move(lines.Lines);
    CheckHeader();
    // The message itself is the outermost group. Its list of trailing missing items must exist
    // before CheckItems runs, since AddMissing appends to the last list.
    FGroupEnds.emplace_back();
    if (DefinitionOf(FMsg)) CheckItems(FMsg);
    WalkGroup(FMsg, *this);
    for (std::size_t index : FGroupEnds.back()) FFindings[index].Line = 0;
    for (const TVKHL7Finding& read : FMsg.Findings())
      if (read.Kind == TVKHL7FindingKind::BeyondDefinition) // XML reads name the element
        Add(TVKHL7Severity::Warning, FirstPiece(read.Segment, '.'), "content", read.Text,
            read.LineNumber);
    for (const TVKHL7UnreadLine& line : FMsg.UnreadLines())
      Add(TVKHL7Severity::Error, FirstPiece(line.Text, FMsg.GetFieldSeparator()), "structure",
          "line not read: the structure has no place for it", line.LineNumber);
    if (FOptions.Profile) FOptions.Profile->Check(FMsg, FFindings);
    std::stable_sort(FFindings.begin(), FFindings.end(),
                     [](const TVKHL7CheckFinding& a, const TVKHL7CheckFinding& b) {
                       return (a.Line ? a.Line : INT32_MAX) < (b.Line ? b.Line : INT32_MAX);
                     });
    // A member is not moved implicitly on return, so the move is what avoids a copy. It empties
    // FFindings, so a checker serves for one run.
    return std::move(FFindings);
  }

  // Groups and segments.
  bool OnGroupBegin(std::string_view, const TVKHL7Object& AGroup) override {
    // A null group is refused before a list is pushed. OnGroupEnd pops one list each time, so it
    // may only follow a group accepted here.
    if (AGroup.IsNull()) return false;
    FGroupEnds.emplace_back();
    CheckItems(AGroup);
    return true;
  }
  // Items missing at the end of a group take the line of the segment after the group.
  void OnGroupEnd(std::string_view) override {
    // The indices wait in FPending, where those of several groups closing together collect, until
    // OnSegment gives them the next segment's line.
    FPending.insert(FPending.end(), FGroupEnds.back().begin(), FGroupEnds.back().end());
    FGroupEnds.pop_back();
  }

  void OnSegment(const TVKHL7Object& ASegment) override {
    if (ASegment.IsNull()) return;
    std::string scratch;
    FSegmentId = std::string(SegmentName(ASegment, scratch));
    // Occurrences are counted through the whole message, not per group: the first OBX is addressed
    // as "OBX", the second as "OBX(2)", whatever group it is in.
    const int occurrence = ++FOccurrences[FSegmentId];
    FSegmentAddress = FSegmentId + (occurrence > 1 ? "(" + std::to_string(occurrence) + ")" : "");
    // Advances to this segment's line before any finding is added, as Add uses FLine by default.
    // The same number settles the items left missing by groups that ended just before.
    SetPendingLines(++FLine);
    TVKHL7Definition* definition = DefinitionOf(ASegment);
    // The kind of the node is tested first because the static_cast is only valid for a
    // TVKHL7Segment.
    const bool outOfStructure = IsHL7SegmentValue(&ASegment) &&
                                static_cast<const TVKHL7Segment&>(ASegment).IsOutOfStructure();
    // Without a definition of the message there is no structure to be outside of. The Z test comes
    // before the test for a definition, so a local segment gives a warning even though nothing
    // defines it.
    if (outOfStructure && DefinitionOf(FMsg)) {
      if (!FSegmentId.empty() && FSegmentId[0] == 'Z')
        Add(TVKHL7Severity::Warning, FSegmentAddress, "structure",
            "local segment, not in the structure " + std::string(FMsg.GetTypeName()));
      else if (!definition)
        Add(TVKHL7Severity::Error, FSegmentAddress, "structure",
            "unknown segment: HL7 " + DottedVersion(FMsg.GetTypeVersion()) + " defines no " +
                FSegmentId);
      else
        Add(TVKHL7Severity::Error, FSegmentAddress, "structure",
            "segment not in the structure " + std::string(FMsg.GetTypeName()) +
                " at this place (or beyond its repetitions)");
    }
    if (!definition) return;
    // Null without data for the version or the segment. Required then falls back on the
    // definition's minimum, and length and table checks of the fields are skipped.
    FSegmentRules = FData ? FData->Segment(FSegmentId) : nullptr;
    // Cleared for each segment, so that the type named by one OBX is not applied to varying fields
    // of a later segment.
    FVariesType.clear();
    if (FSegmentId == "OBX" && ASegment.Count() > 1) {
      const TVKPair* type = ASegment.PeekPair(1);
      if (!type->IsDeferred() && AsHL7Value(type->GetValue()))
        FVariesType = type->GetValue()->GetAsString();
    }
    // The walk stops at nodes without text, so an empty required field has to be found from its
    // segment. CheckFields does that, and CheckComponents does the same one level down.
    CheckFields(ASegment, *definition);
    WalkSegment(ASegment, *this);
  }

  // Fields, components and subcomponents.
  bool OnNode(const TVKObject& AParent, int AIndex, const TVKPair& APair, int AElement,
              const TVKValue& ANode, const TVKHL7Position& AAt) override {
    // Depth 1 is a field, 2 a component and 3 a subcomponent. Returning false ends the visit of
    // this node.
    if (AAt.Depth > 3 || !HasText(&ANode)) return false;
    // MSH-12 is the header rules' (table 0104 of the data lists old versions only).
    FInVersionField = FSegmentId == "MSH" && AAt.Field == 12;
    TVKHL7Definition* parent = DefinitionOf(AParent);
    if (!parent || std::size_t(AIndex) >= parent->ItemInfos().size()) return false;
    const TVKHL7ItemInfo& item = parent->ItemInfos()[std::size_t(AIndex)];
    const TVKHL7ElementRule* rule = nullptr;
    // A field is looked up in its segment's rules, anything deeper in those of the data type that
    // contains it. In both cases AIndex is the 0-based position in the parent.
    const std::vector<TVKHL7ElementRule>* rules =
        AAt.Depth == 1 ? FSegmentRules : (FData ? FData->DataType(parent->NameView()) : nullptr);
    // The data may list fewer elements than the definition. The rule then stays null and the
    // checks that need one are skipped.
    if (rules && std::size_t(AIndex) < rules->size()) rule = &(*rules)[std::size_t(AIndex)];
    // Repetitions of a field whose definition does not repeat are content beyond the definition
    // (the read lists them); those of a varying field follow what its query or type defines.
    if (AAt.Depth == 1 && AElement == 1 && item.Repeats() && !item.IsVaries &&
        FOptions.Level == TVKHL7CheckLevel::Standard)
      CheckRepetitions(APair, rule, AAt);
    if (const TVKHL7Value* value = AsHL7Value(&ANode)) {
      CheckValue(*value, item, rule, parent->NameView(), AIndex, AAt);
      return false;
    }
    if (TVKHL7Definition* own = DefinitionOf(ANode)) CheckComponents(ANode, *own, AAt);
    // The length of a composite is that of its ER7 text, separators included: "A^B" counts as 3.
    // Its parts are measured against their own rules when the walk reaches them.
    if (rule && rule->MaxLength > 0 && FOptions.Level == TVKHL7CheckLevel::Standard) {
      std::string text;
      (AAt.Depth == 1 ? FieldToHL7 : ComponentToHL7)(&ANode, FMsg, text);
      if (int(text.size()) > rule->MaxLength)
        Add(TVKHL7Severity::Warning, Address(AAt), "length",
            std::to_string(text.size()) + " characters, more than the " +
                std::to_string(rule->MaxLength) + " of HL7 " + FData->Version());
    }
    return true;
  }

private:
  // A negative ALine stands for the current segment's line. Zero is passed on as it is and means
  // that the line is not known, or not known yet.
  void Add(TVKHL7Severity ASeverity, std::string AAddress, std::string_view AKind,
           std::string AText, int ALine = -1) {
    FFindings.push_back({ASeverity, std::move(AAddress), ALine < 0 ? FLine : ALine,
                         std::string(AKind), std::move(AText)});
  }

  // A missing item gets the line of the first segment of the items after it in its group, or
  // of the segment after the group.
  void AddMissing(const TVKHL7Object& AGroup, int AItem, std::string AAddress, std::string AText) {
    Add(TVKHL7Severity::Error, std::move(AAddress), "structure", std::move(AText), 0);
    for (int i = AItem + 1; i < AGroup.Count(); ++i) {
      const TVKPair* pair = AGroup.PeekPair(i);
      if (!ItemPresent(pair)) continue;
      // A present item may still contain no numbered segment, for example a group whose items are
      // all null. The search then goes on with the next item.
      if (const int line = FirstLine(pair->GetValue())) {
        FFindings.back().Line = line;
        return;
      }
    }
    // Nothing follows in this group. The index is kept instead of a pointer because FFindings may
    // reallocate as it grows.
    FGroupEnds.back().push_back(FFindings.size() - 1);
  }

  // The line of the first segment in a present item: a segment, a list, a group.
  int FirstLine(const TVKValue* AValue) const {
    // Goes down through the first present child at each level and never turns back to a sibling.
    // The bound of 64 levels ends the descent with 0, as does a node without present children.
    for (int depth = 0; AValue && depth < 64; ++depth) {
      if (IsHL7SegmentValue(AValue)) {
        auto found = FLines.find(AValue);
        return found == FLines.end() ? 0 : found->second;
      }
      const TVKValue* next = nullptr;
      if (const TVKArray* list = AsArray(AValue)) {
        for (int i = 0; i < list->Count() && !next; ++i)
          if (list->PeekItem(i) && !list->PeekItem(i)->IsNull()) next = list->PeekItem(i);
      } else if (const TVKObject* group = AsObject(AValue)) {
        for (int i = 0; i < group->Count() && !next; ++i)
          if (ItemPresent(group->PeekPair(i))) next = group->PeekPair(i)->GetValue();
      }
      AValue = next;
    }
    return 0;
  }
  void SetPendingLines(int ALine) {
    for (std::size_t index : FPending) FFindings[index].Line = ALine;
    FPending.clear();
  }

  // Builds addresses such as PID-3(2)-5: the repetition is written only from the second on, and
  // components and subcomponents only as deep as AAt.Depth says. AckErrorForCheckFinding parses
  // this form, so the two must change together.
  std::string Address(const TVKHL7Position& AAt) const {
    std::string out = FSegmentAddress + "-" + std::to_string(AAt.Field);
    if (AAt.Repetition > 1) out += "(" + std::to_string(AAt.Repetition) + ")";
    if (AAt.Depth >= 2) out += "-" + std::to_string(AAt.Component);
    if (AAt.Depth >= 3) out += "-" + std::to_string(AAt.Subcomponent);
    return out;
  }

  void CheckHeader() {
    const TVKHL7Object* header = FMsg.HeaderSegment();
    if (!header || header->IsNull()) {
      Add(TVKHL7Severity::Error, "MSH", "header", "the message has no header segment", 1);
      return;
    }
    TVKHL7MessageInfo info;
    info.FieldSeparator = FMsg.GetFieldSeparator();
    info.EncodingCharacters = FMsg.EncodingCharactersText();
    // The error becomes a finding, so the rules for the other header fields still run.
    try {
      CheckEncodingCharacters(info);
    } catch (const EVKError& error) {
      Add(TVKHL7Severity::Error, "MSH-2", "header", error.what(), 1);
    }
    const char component = FMsg.GetComponentSeparator();
    info.ComponentSeparator = component;
    info.MessageType = HeaderField(header, 9, FMsg);
    if (info.MessageType.empty()) {
      Add(TVKHL7Severity::Error, "MSH-9", "header", "the message type is empty", 1);
    } else {
      const std::string version = std::string(FMsg.GetTypeVersion());
      // The structure that the header's message type names is compared with the one the message
      // was read as. Without a definition of the message, the type is reported as naming no
      // structure.
      const std::string expected = StructureForHeader(info, version);
      const std::string_view actual = FMsg.GetTypeName();
      if (!DefinitionOf(FMsg))
        Add(TVKHL7Severity::Error, "MSH-9", "header",
            "\"" + info.MessageType + "\" names no message structure of HL7 " +
                DottedVersion(version),
            1);
      else if (expected != actual)
        Add(TVKHL7Severity::Error, "MSH-9", "header",
            "\"" + info.MessageType + "\" names the structure " +
                (expected.empty() ? std::string("(none)") : expected) +
                ", the message is read as " + std::string(actual),
            1);
    }
    if (HeaderField(header, 10, FMsg).empty())
      Add(TVKHL7Severity::Error, "MSH-10", "header", "the message control id is empty", 1);
    // Only the first component is the version: with '^' as separator, "2.5.1^USA" is checked as
    // "2.5.1".
    const std::string version = FirstPiece(HeaderField(header, 12, FMsg), component);
    if (version.empty())
      Add(TVKHL7Severity::Error, "MSH-12", "header", "the version id is empty", 1);
    else if (std::find(std::begin(kVersions), std::end(kVersions), version) == std::end(kVersions))
      Add(TVKHL7Severity::Error, "MSH-12", "header", "\"" + version + "\" is not an HL7 version",
          1);
  }

  // The required segments and groups of a group.
  void CheckItems(const TVKHL7Object& AGroup) {
    TVKHL7Definition* definition = DefinitionOf(AGroup);
    if (!definition) return;
    auto& items = definition->ItemInfos();
    // Only positions that both the definition and the group have are compared, which keeps both
    // lookups within range.
    const int count = std::min(int(items.size()), AGroup.Count());
    for (int i = 0; i < count; ++i) {
      const TVKHL7ItemInfo& item = items[std::size_t(i)];
      if (item.Min <= 0 || ItemPresent(AGroup.PeekPair(i))) continue;
      // The definition type 'G' marks a group. An item whose type is not resolved is called a
      // segment in the message.
      const bool group = item.ResolvedType && item.ResolvedType->GetDefType() == 'G';
      AddMissing(AGroup, i, item.Name,
                 std::string("required ") + (group ? "group " : "segment ") + item.Name +
                     " missing in " + std::string(definition->NameView()));
    }
  }

  void CheckFields(const TVKHL7Object& ASegment, TVKHL7Definition& ADefinition) {
    auto& items = ADefinition.ItemInfos();
    const bool header = FSegmentId == "MSH";
    // i is 0-based while addresses count from 1, so index 8 below is MSH-9 and index 11 is MSH-12.
    for (std::size_t i = 0; i < items.size(); ++i) {
      // The header rules look at MSH-1, MSH-2, MSH-9, MSH-10 and MSH-12.
      if (header && (i < 2 || i == 8 || i == 9 || i == 11)) continue;
      if (!Required(items[i], FSegmentRules, i)) continue;
      // A field beyond the pairs the segment has is as empty as one without text.
      if (int(i) < ASegment.Count() && Present(ASegment.PeekPair(int(i)))) continue;
      Add(TVKHL7Severity::Error, FSegmentAddress + "-" + std::to_string(i + 1), "required",
          "required field " + items[i].Name + " is empty");
    }
  }

  void CheckComponents(const TVKValue& ANode, TVKHL7Definition& ADefinition,
                       const TVKHL7Position& AAt) {
    const TVKObject* object = AsObject(&ANode);
    if (!object) return;
    const std::string_view type = ADefinition.NameView();
    // These types hold two codes, at indices 0 and 3, each with its coding system two further on,
    // at 2 and 5. They are checked at the Standard level only, the required components below at
    // any level.
    if (FOptions.Level == TVKHL7CheckLevel::Standard &&
        (type == "CE" || type == "CWE" || type == "CNE"))
      for (int code : {0, 3}) CheckCode(*object, code, AAt);
    auto& items = ADefinition.ItemInfos();
    const auto* rules = FData ? FData->DataType(ADefinition.NameView()) : nullptr;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!Required(items[i], rules, i)) continue;
      if (int(i) < object->Count() && Present(object->PeekPair(int(i)))) continue;
      Add(TVKHL7Severity::Error, Address(AAt) + "-" + std::to_string(i + 1), "required",
          "required component " + items[i].Name + " of " + std::string(ADefinition.NameView()) +
              " is empty");
    }
  }

  // A coded element's code (component ACode, 0-based: the identifier or the alternate one) and
  // the coding system two components on: a system without a code names nothing, and a code of
  // an HL7 table (system HL7nnnn) must be one of the table's.
  void CheckCode(const TVKObject& AObject, int ACode, const TVKHL7Position& AAt) {
    const int system = ACode + 2;
    // Without a coding system there is nothing to check the code against. Since system is the
    // higher index, this test also keeps ACode within range.
    if (system >= AObject.Count() || !Present(AObject.PeekPair(system))) return;
    const std::string name = AObject.PeekPair(system)->GetValue()->GetAsString();
    // Moves the address one level down, to the code itself: for a coded field OBX-3, the code at
    // index 3 is reported as OBX-3-4. For a coded component, the subcomponent is set instead.
    TVKHL7Position at = AAt;
    at.Depth = AAt.Depth + 1;
    if (at.Depth == 2) at.Component = ACode + 1;
    if (at.Depth == 3) at.Subcomponent = ACode + 1;
    if (!Present(AObject.PeekPair(ACode))) {
      Add(TVKHL7Severity::Error, Address(at), "format",
          "coding system \"" + name + "\" without a code");
      return;
    }
    const std::string code = AObject.PeekPair(ACode)->GetValue()->GetAsString();
    // Only names of the form HL7nnnn refer to a table here: "HL70005" gives table 5. Four digits
    // at most make 9999, so the sum below cannot overflow.
    if (!FData || name.size() != 7 || !name.starts_with("HL7")) return;
    int table = 0;
    for (char ch : std::string_view(name).substr(3)) {
      if (ch < '0' || ch > '9') return;
      table = table * 10 + (ch - '0');
    }
    if (!InTable(table, code))
      Add(TVKHL7Severity::Warning, Address(at), "table",
          "\"" + code + "\" is not in HL7 table " + name.substr(3));
  }

  // The data's optionality where it has the element, else the definition's minimum.
  static bool Required(const TVKHL7ItemInfo& AItem, const std::vector<TVKHL7ElementRule>* ARules,
                       std::size_t AIndex) {
    // Where the data has a row for the element, it decides alone: a usage other than Required
    // makes the element optional even when the definition's minimum is above 0.
    if (ARules && AIndex < ARules->size()) return (*ARules)[AIndex].Usage == TVKHL7Usage::Required;
    return AItem.Min > 0;
  }

  void CheckRepetitions(const TVKPair& APair, const TVKHL7ElementRule* ARule,
                        const TVKHL7Position& AAt) {
    const TVKArray* list = AsArray(APair.GetValue());
    // A maximum of 0 in the data sets no limit.
    if (!ARule || !list || ARule->MaxRepetitions == 0) return;
    // Empty repetitions are dropped from the end only. One between filled ones holds a place and
    // counts, so A, empty, B, empty makes 3.
    int count = list->Count();
    while (count > 0 && !HasText(list->PeekItem(count - 1))) --count;
    if (count > ARule->MaxRepetitions)
      Add(TVKHL7Severity::Error, FSegmentAddress + "-" + std::to_string(AAt.Field), "repetition",
          std::to_string(count) + " repetitions, more than the " +
              std::to_string(ARule->MaxRepetitions) + " of HL7 " + FData->Version());
  }

  void CheckValue(const TVKHL7Value& AValue, const TVKHL7ItemInfo& AItem,
                  const TVKHL7ElementRule* ARule, std::string_view AParentType, int AIndex,
                  const TVKHL7Position& AAt) {
    if (FOptions.Level != TVKHL7CheckLevel::Standard) return;
    std::string text = AValue.GetAsString();
    if (AValue.IsVerbatimER7()) {
      // A field of varying type kept as ER7: checked when it is a single value.
      const TVKHL7Delimiters& d = FMsg.Delimiters();
      // A separator of '\0' is not in use and is skipped. The search must come before the escapes
      // are decoded, as a decoded escape may yield a separator character that is plain data.
      for (char separator : {d.Component, d.Repetition, d.Subcomponent})
        if (separator && text.find(separator) != std::string::npos) return;
      text = DecodeReadEscapes(text, d);
    }
    if (text == "\"\"") return; // the null value: the receiver deletes what it holds
    std::string type = AItem.TypeName;
    // A varying field has no type of its own and takes the one OBX-2 named. Outside such an OBX
    // segment FVariesType is empty.
    if (AItem.IsVaries) type = FVariesType;
    // The first component of a TS is checked as a DTM, whatever type its definition names.
    if (AParentType == "TS" && AIndex == 0) type = "DTM";
    if (ARule && ARule->MaxLength > 0 && int(text.size()) > ARule->MaxLength)
      Add(TVKHL7Severity::Warning, Address(AAt), "length",
          std::to_string(text.size()) + " characters, more than the " +
              std::to_string(ARule->MaxLength) + " of HL7 " + FData->Version());
    if (std::string problem = FormatProblem(type, text); !problem.empty())
      Add(TVKHL7Severity::Error, Address(AAt), "format", std::move(problem));
    // Only ID and IS values are looked up by their element's table. Codes inside coded elements
    // are matched through their coding system in CheckCode.
    if ((type == "ID" || type == "IS") && ARule && ARule->Table > 0 && !FInVersionField &&
        !InTable(ARule->Table, text)) {
      char number[8];
      // Pads to the four digits table numbers are written with: table 5 is shown as 0005. snprintf
      // cuts off what would not fit the buffer.
      std::snprintf(number, sizeof number, "%04d", ARule->Table);
      Add(TVKHL7Severity::Warning, Address(AAt), "table",
          "\"" + text + "\" is not in HL7 table " + number);
    }
  }

  // Whether a code is in an HL7 table; true when the data has no codes for the table. Table
  // 0396 (coding systems) also takes HL7nnnn for HL7 tables and 99zzz for local systems.
  bool InTable(int ATable, const std::string& ACode) const {
    // Callers must make sure that FData is not null: CheckCode tests it, and CheckValue calls only
    // with a rule, which comes from FData.
    const auto* codes = FData->Table(ATable);
    if (!codes || codes->contains(ACode)) return true;
    if (ATable == 396)
      return (ACode.size() == 7 && ACode.starts_with("HL7") &&
              std::all_of(ACode.begin() + 3, ACode.end(),
                          [](char ch) { return ch >= '0' && ch <= '9'; })) ||
             ACode.starts_with("99");
    return false;
  }

  // Both are references, so the message and the options must outlive the checker.
  const TVKHL7Message& FMsg;
  const TVKHL7ValidateOptions& FOptions;
  const TVKHL7ValidationData* FData = nullptr;
  std::vector<TVKHL7CheckFinding> FFindings;
  // Indices into FFindings of items missing at the end of closed groups, waiting for the next
  // segment.
  std::vector<std::size_t> FPending;
  std::vector<std::vector<std::size_t>> FGroupEnds; // per open group: its items missing last
  std::unordered_map<const TVKValue*, int> FLines;  // every segment's line
  bool FInVersionField = false;
  std::map<std::string, int, std::less<>> FOccurrences;
  int FLine = 0;
  std::string FSegmentId, FSegmentAddress, FVariesType;
  const std::vector<TVKHL7ElementRule>* FSegmentRules = nullptr;
};

} // namespace

std::string TVKHL7CheckFinding::ToString() const {
  std::string out;
  // A finding without a line starts directly with its address, as in "PID-3: required: ...".
  if (Line > 0) out = "line " + std::to_string(Line) + ": ";
  out += Address + ": " + Kind + ": " + Text;
  return out;
}

std::string_view SeverityName(TVKHL7Severity ASeverity) {
  return ASeverity == TVKHL7Severity::Error ? "error" : "warning";
}

// Warnings alone, or an empty list, give false.
bool HasErrors(const std::vector<TVKHL7CheckFinding>& AFindings) {
  return std::any_of(AFindings.begin(), AFindings.end(), [](const TVKHL7CheckFinding& f) {
    return f.Severity == TVKHL7Severity::Error;
  });
}

TVKHL7AckError AckErrorForCheckFinding(const TVKHL7CheckFinding& AFinding) {
  TVKHL7AckError error;
  const std::string_view address = AFinding.Address;
  // find returns npos, the largest value, for a mark that is absent, so the minimum is the first
  // mark present. With neither, the whole address is taken as the segment.
  error.Segment = address.substr(0, std::min(address.find('('), address.find('-')));
  // The positions after the segment: PID-3(2)-5 gives field 3, component 5.
  int positions[2] = {0, 0};
  std::size_t at = address.find('-');
  for (int& position : positions) {
    if (at == std::string_view::npos) break;
    // In "PID-3(2)-5" the digits after the first '-' give 3, and the search for the next '-'
    // passes over "(2)" to give 5. A third position, the subcomponent, is not read, and absent
    // positions stay 0.
    std::size_t end = at + 1;
    while (end < address.size() && address[end] >= '0' && address[end] <= '9')
      position = position * 10 + (address[end++] - '0');
    at = address.find('-', end);
  }
  error.Field = positions[0];
  error.Component = positions[1];
  error.Sequence = AFinding.Line;
  static constexpr std::pair<std::string_view, std::string_view> kCodes[] = {
      {"structure", "100"}, {"usage", "100"},      {"required", "101"}, {"format", "102"},
      {"length", "102"},    {"repetition", "102"}, {"content", "102"},  {"table", "103"}};
  // Stays in place for a kind that the table does not list.
  error.Code = "207";
  for (const auto& [kind, code] : kCodes)
    if (AFinding.Kind == kind) error.Code = code;
  // Header findings have no entry in the table because their code depends on the field: 9 gives
  // 200, 12 gives 203, the others 207.
  if (AFinding.Kind == "header")
    error.Code = error.Field == 9 ? "200" : error.Field == 12 ? "203" : "207";
  error.Severity = AFinding.Severity == TVKHL7Severity::Error ? "E" : "W";
  error.Diagnostic = AFinding.ToString();
  return error;
}

std::vector<TVKHL7CheckFinding> Validate(const TVKHL7Message& AMsg,
                                         const TVKHL7ValidateOptions& AOptions) {
  // The checker lives only for this expression, so the references it keeps to both arguments stay
  // valid.
  return TChecker(AMsg, AOptions).Run();
}

} // namespace vk
