// Writing a message tree as HL7 XML: groups as "<MSG.ITEM>", segments by name, fields as
// "<SEG.n>", components and subcomponents as "<TYPE.n>". Null elements are left out; an empty
// value that exists is written as an empty element.
//
// Content without a definition takes its name from the element around it: the components of a
// field of a segment the registry does not know are "<ZPI.3.1>", and a primitive that holds
// components as read ("ABL800 FLEX^BG01" in an ST field) is written as "<MSH.3.1>" and
// "<MSH.3.2>" inside "<MSH.3>", its subcomponents one level deeper.
#include "engine/VKHL7Definition.h"
#include "engine/VKHL7Message.h"
#include "engine/VKHL7ReadSteps.h"
#include "engine/VKHL7Walk.h"
#include "value/vkUtils.h"

namespace vk {
namespace {

// The definition name of a node, for element names; empty for values.
std::string_view NodeTypeName(const TVKValue* AValue, std::string& AScratch) {
  auto* typed = AsTypedObject(AValue);
  return typed ? DefinitionName(typed->GetTypeObject(), AScratch) : std::string_view();
}

void OpenTag(std::string& out, std::string_view name, std::string_view suffix = {}) {
  out += '<';
  out += name;
  out += suffix;
  out += '>';
}
void CloseTag(std::string& out, std::string_view name, std::string_view suffix = {}) {
  out += "</";
  out += name;
  out += suffix;
  out += '>';
}

// A child of an object as the XML writer sees it, without creating deferred values: a deferred
// primitive is an empty value that exists (not null), any other deferred child is null.
struct TChild {
  const TVKValue* Value = nullptr;
  bool EmptyValue = false;
  bool IsNull() const { return !EmptyValue && (!Value || Value->IsNull()); }
};
TChild ChildAt(const TVKObject& AObject, int AIndex) {
  TVKPair* pair = AObject.PeekPair(AIndex);
  return {pair->GetValue(), pair->IsDeferred() && !pair->IsDeferredNull()};
}

// Escaped for XML; a carriage return as a character reference, since XML parsers turn a
// literal one into a line feed.
std::string XMLText(std::string_view AText) {
  std::string out = XMLEscape(AText);
  for (std::size_t at = out.find('\r'); at != std::string::npos; at = out.find('\r', at))
    out.replace(at, 1, "&#13;");
  return out;
}

void AppendText(const TVKValue* AValue, std::string& AOut) {
  if (IsPrimitiveValue(AValue)) AOut += XMLText(AValue->GetAsString());
}

// Text as read from ER7: delimiter and hexadecimal escapes decoded, other escape sequences
// (formatting such as ".br", "H", "N", character set changes) as <escape V="..."/> elements, as
// HL7 XML writes them.
void AppendReadText(std::string_view AText, const TVKHL7Delimiters& d, std::string& AOut) {
  std::size_t plain = 0;
  std::size_t i = AText.find(d.Escape);
  while (i != std::string_view::npos) {
    const std::size_t close = AText.find(d.Escape, i + 1);
    if (close == std::string_view::npos) break;
    const std::string_view body = AText.substr(i + 1, close - i - 1);
    const std::string decoded = DecodeReadEscapes(AText.substr(i, close - i + 1), d);
    if (decoded.size() == body.size() + 2) { // not decoded: kept as an element
      AOut += XMLText(DecodeReadEscapes(AText.substr(plain, i - plain), d));
      AOut += "<escape V=\"";
      AOut += XMLEscape(body);
      AOut += "\"/>";
      plain = close + 1;
    }
    i = AText.find(d.Escape, close + 1);
  }
  AOut += XMLText(DecodeReadEscapes(AText.substr(plain), d));
}

// A value that holds more pieces than its type as read: one element per piece, named after the
// element AName that holds it; at field level (AComponents) pieces split at the component
// separator and again at the subcomponent separator, at component level at the latter only.
bool AppendPieces(const TVKHL7Value& AValue, std::string_view AName, bool AComponents,
                  std::string& AOut) {
  const TVKHL7Message* msg = AValue.GetMessage();
  if (!msg || !AValue.HoldsReadText()) return false;
  const TVKHL7Delimiters& d = msg->Delimiters();
  const std::string& text = AValue.GetStoredText();
  const char outer = AComponents ? d.Component : d.Subcomponent;
  const bool split =
      text.find(outer) != std::string::npos ||
      (AComponents && d.Subcomponent != '\0' && text.find(d.Subcomponent) != std::string::npos);
  if (!split) return false;
  ForEachPiece(text, outer, [&](int n, std::string_view piece) {
    if (piece.empty()) return;
    const std::string name = std::string(AName) + "." + std::to_string(n + 1);
    OpenTag(AOut, name);
    if (AComponents && d.Subcomponent != '\0' &&
        piece.find(d.Subcomponent) != std::string_view::npos) {
      ForEachPiece(piece, d.Subcomponent, [&](int m, std::string_view sub) {
        if (sub.empty()) return;
        const std::string subName = name + "." + std::to_string(m + 1);
        OpenTag(AOut, subName);
        AppendReadText(sub, d, AOut);
        CloseTag(AOut, subName);
      });
    } else {
      AppendReadText(piece, d, AOut);
    }
    CloseTag(AOut, name);
  });
  return true;
}

// A primitive value, or its pieces; AName is the element that holds it.
void AppendValue(const TVKValue* AValue, std::string_view AName, bool AComponents,
                 std::string& AOut) {
  if (auto* value = AsHL7Value(AValue); value && value->HoldsReadText() && value->GetMessage()) {
    if (AppendPieces(*value, AName, AComponents, AOut)) return;
    AppendReadText(value->GetStoredText(), value->GetMessage()->Delimiters(), AOut);
    return;
  }
  AppendText(AValue, AOut);
}

// Nothing nests below a subcomponent: a node there is written as its first value.
const TVKValue* FirstValue(const TVKValue* AValue) {
  while (auto* object = AsObject(AValue)) {
    if (object->Count() == 0) return nullptr;
    AValue = object->PeekPair(0)->GetValue();
  }
  return AValue;
}

} // namespace

void FieldToXML(const TVKValue* AValue, std::string& AOut) { FieldToXML(AValue, AOut, {}); }

void FieldToXML(const TVKValue* AValue, std::string& AOut, std::string_view AFieldName) {
  if (auto* composite = AsObject(AValue)) {
    std::string scratch;
    std::string typeName(NodeTypeName(composite, scratch));
    if (typeName.empty()) typeName = AFieldName;
    for (int c = 0; c < composite->Count(); ++c) {
      TChild component = ChildAt(*composite, c);
      if (component.IsNull()) continue;
      const std::string name = typeName + "." + std::to_string(c + 1);
      OpenTag(AOut, name);
      if (auto* sub = AsObject(component.Value)) {
        std::string subScratch;
        std::string subType(NodeTypeName(sub, subScratch));
        if (subType.empty()) subType = name;
        for (int k = 0; k < sub->Count(); ++k) {
          TChild subcomponent = ChildAt(*sub, k);
          if (subcomponent.IsNull()) continue;
          const std::string subSuffix = "." + std::to_string(k + 1);
          OpenTag(AOut, subType, subSuffix);
          AppendValue(FirstValue(subcomponent.Value), {}, false, AOut);
          CloseTag(AOut, subType, subSuffix);
        }
      } else {
        AppendValue(component.Value, name, false, AOut);
      }
      CloseTag(AOut, name);
    }
    return;
  }
  if (AValue && !AValue->IsNull()) AppendValue(AValue, AFieldName, true, AOut);
}

namespace {

// A segment; AHeaderOf is the message whose header segment it is, which gives MSH.1 and MSH.2
// from its delimiters where the tree has a value or a deferred one there.
void WriteSegment(const TVKHL7Object& ASegment, const TVKHL7Message* AHeaderOf, std::string& AOut) {
  // Every value is written: the fields a split keeps as text are read in one go.
  if (IsHL7SegmentValue(&ASegment)) static_cast<const TVKHL7Segment&>(ASegment).ReadPendingFields();
  const bool fromDelimiters[] = {AHeaderOf && HeaderFieldFromDelimiters(ASegment, 0),
                                 AHeaderOf && HeaderFieldFromDelimiters(ASegment, 1)};
  if (ASegment.IsNull() && !fromDelimiters[0] && !fromDelimiters[1]) return;
  std::string scratch;
  const std::string name(SegmentName(ASegment, scratch));
  OpenTag(AOut, name);
  for (int p = 0; p < ASegment.Count(); ++p) {
    TChild field = ChildAt(ASegment, p);
    const std::string suffix = "." + std::to_string(p + 1);
    if (p < 2 && fromDelimiters[p]) {
      OpenTag(AOut, name, suffix);
      AOut += XMLText(p == 0 ? std::string(1, AHeaderOf->GetFieldSeparator())
                             : AHeaderOf->EncodingCharactersText());
      CloseTag(AOut, name, suffix);
    } else if (field.IsNull()) {
      continue;
    } else if (auto* list = AsArray(field.Value)) {
      // Repetitions after the last one with content are left out; the first is always written.
      std::vector<std::string> texts;
      int last = 0;
      for (int j = 0; j < list->Count(); ++j) {
        texts.emplace_back();
        FieldToXML(list->PeekItem(j), texts.back(), name + suffix);
        if (!texts.back().empty()) last = j;
      }
      for (int j = 0; j <= last && j < int(texts.size()); ++j) {
        OpenTag(AOut, name, suffix);
        AOut += texts[std::size_t(j)];
        CloseTag(AOut, name, suffix);
      }
    } else {
      OpenTag(AOut, name, suffix);
      if (!field.EmptyValue) FieldToXML(field.Value, AOut, name + suffix);
      CloseTag(AOut, name, suffix);
    }
  }
  CloseTag(AOut, name);
}

class TXMLWriter : public TVKHL7ConstGroupVisitor {
public:
  TXMLWriter(std::string_view AMsgName, const TVKHL7Message* AMsg, std::string& AOut)
      : FMsgName(AMsgName), FMsg(AMsg), FHeader(AMsg ? AMsg->HeaderSegment() : nullptr),
        FOut(AOut) {}
  void OnSegment(const TVKHL7Object& ASegment) override {
    WriteSegment(ASegment, &ASegment == FHeader ? FMsg : nullptr, FOut);
  }
  bool OnGroupBegin(std::string_view AItemName, const TVKHL7Object&) override {
    OpenTag(FOut, Tag(AItemName));
    return true;
  }
  void OnGroupEnd(std::string_view AItemName) override { CloseTag(FOut, Tag(AItemName)); }
  // Not created yet, so empty: a single group is still written, as an empty pair of tags.
  void OnUncreatedGroup(std::string_view AItemName) override {
    OpenTag(FOut, Tag(AItemName));
    CloseTag(FOut, Tag(AItemName));
  }

private:
  std::string Tag(std::string_view AItemName) const {
    std::string tag(FMsgName);
    tag += '.';
    tag += AItemName;
    return tag;
  }

  std::string_view FMsgName;
  const TVKHL7Message* FMsg;
  const TVKHL7Object* FHeader;
  std::string& FOut;
};

} // namespace

void SegmentToXML(const TVKHL7Object& ASegment, std::string& AOut) {
  WriteSegment(ASegment, nullptr, AOut);
}

void GroupToXML(std::string_view AMsgName, const TVKHL7Object& AGroup, std::string& AOut) {
  TXMLWriter writer(AMsgName, nullptr, AOut);
  WalkGroup(AGroup, writer);
}

std::string TVKHL7Message::GetAsXML() const {
  std::string scratch;
  const std::string name(SegmentName(*this, scratch));
  std::string out = "<" + name + " xmlns=\"urn:hl7-org:v2xml\">\r\n";
  TXMLWriter writer(name, this, out);
  WalkGroup(*this, writer);
  CloseTag(out, name);
  return out;
}

} // namespace vk
