// Reading HL7 XML into a message. Every element is matched by its name against the tree: the
// part after the first "." ("PID.5" gives "5", "ORU_R01.PATIENT_RESULT" gives "PATIENT_RESULT")
// addresses a child by position or name, and consecutive elements of the same name fill
// consecutive repetitions. Elements the definitions do not know are skipped with everything
// below them.
//
// Choices where the format leaves one:
// - A text element whose target is a composite data type (text where components are expected)
//   fills the first primitive component inside it, so the text is kept; an empty one changes
//   nothing. A group or segment element given text receives it as its text (AsString).
// - OBX.2 naming a type the registry does not hold (or empty) makes OBX-5 a value that keeps its
//   text verbatim, as the ER7 reader does; a text read into such a value is stored verbatim too.
#include "engine/VKHL7Definition.h"
#include "engine/VKHL7Message.h"
#include "engine/VKHL7Verbatim.h"
#include "value/vkErrors.h"
#include "value/vkUtils.h"

namespace vk {
namespace {

// The first primitive value inside a composite, creating children on the way.
TVKValue* FirstPrimitive(TVKValue* AValue) {
  for (int depth = 0; depth < 8; ++depth) {
    auto* typed = AsTypedObject(AValue);
    if (!typed) return AValue;
    if (typed->Count() == 0) typed->ImplementType(typed->GetTypeObject());
    TVKPair* first = typed->GetPair(0);
    if (!first) return nullptr;
    AValue = first->GetValue();
  }
  return nullptr;
}

void AssignText(TVKValue* AElement, std::string_view AText) {
  const TVKClassKind kind = AElement->GetClassKind();
  if (kind == TVKClassKind::HL7Segment || kind == TVKClassKind::HL7Group ||
      kind == TVKClassKind::HL7Message) {
    AElement->SetAsString(AText);
    return;
  }
  if (IsObjectValue(AElement)) {
    // Whitespace alone in a composite is the indentation of an empty element.
    if (AText.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
    AElement = FirstPrimitive(AElement);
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
    pair->SetValue(VerbatimPlaceholder());
    return pair->GetValue();
  }
  auto* list = AsTypedArray(pair->GetValue());
  if (!list || !IsVariesDefinition(list->GetTypeObject())) return nullptr;
  if (ACount - 1 < list->Count()) return list->GetItem(ACount - 1);
  list->AddItem(VerbatimPlaceholder());
  return list->GetItem(list->Count() - 1);
}

} // namespace

bool IsTextLeaf(const TVKXMLNode& ANode) {
  if (!ANode) return false;
  if (!ANode.HasChildNodes()) return true;
  return ANode.FirstChild().Kind() == TVKXMLNode::TKind::Text;
}

void ReadXMLNode(const TVKXMLNode& ANode, TVKTypedObject& ATarget, TVKHL7Message& AMsg) {
  std::string previous;
  int count = 0;
  for (TVKXMLNode child = ANode.FirstChild(); child; child = child.NextSibling()) {
    std::string name(child.Name());
    if (const TOnXMLGetNodeName& handler = AMsg.GetOnXMLGetNodeName()) {
      bool ignore = false;
      handler(child.Name(), child, name, ignore);
      if (ignore) continue;
    }
    count = name == previous ? count + 1 : 1;
    previous = name;
    if (name.empty()) continue; // text between elements, or a node of another kind

    const std::size_t dot = name.find('.');
    const std::string key = (dot != std::string::npos && dot >= 1) ? name.substr(dot + 1) : name;
    TVKValue* element = ATarget.GetValue(key + "(" + std::to_string(count) + ")", true);
    if (!element && IsTextLeaf(child)) element = VaryingFieldSlot(ATarget, key, count);
    if (!element) continue;
    if (SameTextASCII(name, "OBX.2")) SwitchObservationType(ATarget, child.Text(), AMsg);
    if (IsTextLeaf(child)) {
      AssignText(element, child.Text());
    } else if (auto* typed = AsTypedObject(element)) {
      ReadXMLNode(child, *typed, AMsg);
    }
  }
}

void TVKHL7Message::SetAsXML(std::string_view AText) {
  TVKXMLDocument document;
  document.LoadFromXML(AText);
  const TVKXMLNode root = document.DocumentElement();
  if (!root) throw EVKError("Message node not found.");
  if (!root.HasChildNodes()) throw EVKError("Segments not found.");
  const TVKXMLNode msh = root.FirstChildNamed("MSH");
  if (!msh) throw EVKError("MSH Segment not found. Invalid format.");
  if (msh.ChildCount() <= 2) return;

  // Every check comes before the first change.
  const TVKXMLNode field = msh.FirstChildNamed("MSH.1");
  const TVKXMLNode encoding = msh.FirstChildNamed("MSH.2");
  if (encoding && encoding.Text().size() != 4) throw EVKError("MSH.2 Separator Length Error.");
  if (field) FDelimiters.Field = field.Text().empty() ? '\0' : field.Text()[0];
  if (encoding) {
    const std::string_view chars = encoding.Text();
    FDelimiters.Component = chars[0];
    FDelimiters.Repetition = chars[1];
    FDelimiters.Escape = chars[2];
    FDelimiters.Subcomponent = chars[3];
  }
  ReadXMLNode(root, *this, *this);
}

} // namespace vk
