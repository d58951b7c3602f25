// Writing a message tree as HL7 XML: groups as "<MSG.ITEM>", segments by name, fields as
// "<SEG.n>", components and subcomponents as "<TYPE.n>". Null elements are left out; an empty
// value that exists is written as an empty element.
#include "engine/VKHL7Definition.h"
#include "engine/VKHL7Message.h"
#include "value/vkUtils.h"

namespace vk {
namespace {

// The definition name of a node, for element names; empty for values.
std::string_view NodeTypeName(TVKValue* AValue, std::string& AScratch) {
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
  TVKValue* Value = nullptr;
  bool EmptyValue = false;
  bool IsNull() const { return !EmptyValue && (!Value || Value->IsNull()); }
};
TChild ChildAt(const TVKObject& AObject, int AIndex) {
  TVKPair* pair = AObject.PeekPair(AIndex);
  return {pair->GetValue(), pair->IsDeferred() && !pair->IsDeferredNull()};
}

void AppendText(TVKValue* AValue, std::string& AOut) {
  if (IsPrimitiveValue(AValue)) AOut += XMLEscape(AValue->GetAsString());
}

} // namespace

void FieldToXML(TVKValue* AValue, std::string& AOut) {
  if (auto* composite = AsObject(AValue)) {
    std::string scratch;
    const std::string typeName(NodeTypeName(composite, scratch));
    for (int c = 0; c < composite->Count(); ++c) {
      TChild component = ChildAt(*composite, c);
      if (component.IsNull()) continue;
      const std::string suffix = "." + std::to_string(c + 1);
      OpenTag(AOut, typeName, suffix);
      if (auto* sub = AsObject(component.Value)) {
        std::string subScratch;
        const std::string subType(NodeTypeName(sub, subScratch));
        for (int k = 0; k < sub->Count(); ++k) {
          TChild subcomponent = ChildAt(*sub, k);
          if (subcomponent.IsNull()) continue;
          const std::string subSuffix = "." + std::to_string(k + 1);
          OpenTag(AOut, subType, subSuffix);
          AppendText(subcomponent.Value, AOut); // nothing nests below a subcomponent
          CloseTag(AOut, subType, subSuffix);
        }
      } else {
        AppendText(component.Value, AOut);
      }
      CloseTag(AOut, typeName, suffix);
    }
    return;
  }
  if (AValue && !AValue->IsNull()) AppendText(AValue, AOut);
}

void SegmentToXML(TVKHL7Object& ASegment, std::string& AOut) {
  if (ASegment.IsNull()) return;
  std::string scratch;
  const std::string name(DefinitionName(ASegment.GetTypeObject(), scratch));
  OpenTag(AOut, name);
  for (int p = 0; p < ASegment.Count(); ++p) {
    TChild field = ChildAt(ASegment, p);
    if (field.IsNull()) continue;
    const std::string suffix = "." + std::to_string(p + 1);
    if (auto* list = AsArray(field.Value)) {
      // Repetitions after the last one with content are left out; the first is always written.
      std::vector<std::string> texts;
      int last = 0;
      for (int j = 0; j < list->Count(); ++j) {
        texts.emplace_back();
        FieldToXML(list->GetItem(j), texts.back());
        if (!texts.back().empty()) last = j;
      }
      for (int j = 0; j <= last && j < int(texts.size()); ++j) {
        OpenTag(AOut, name, suffix);
        AOut += texts[std::size_t(j)];
        CloseTag(AOut, name, suffix);
      }
    } else {
      OpenTag(AOut, name, suffix);
      if (!field.EmptyValue) FieldToXML(field.Value, AOut);
      CloseTag(AOut, name, suffix);
    }
  }
  CloseTag(AOut, name);
}

void GroupToXML(std::string_view AMsgName, TVKHL7Object& AGroup, std::string& AOut) {
  TVKHL7Definition* definition = AsHL7Definition(AGroup.GetTypeObject());
  for (int i = 0; i < AGroup.Count(); ++i) {
    TVKPair* pair = AGroup.PeekPair(i);
    TVKValue* child = pair->GetValue();
    const std::string tag = std::string(AMsgName) + "." + std::string(pair->GetName());
    if (pair->IsDeferred()) {
      // Not created yet, so empty: a single group is still written, as an empty pair of tags.
      if (definition && std::size_t(i) < definition->ItemInfos().size()) {
        const TVKHL7ItemInfo& item = definition->ItemInfos()[std::size_t(i)];
        if (!item.Repeats() && item.ResolvedType && item.ResolvedType->GetDefType() == 'G') {
          OpenTag(AOut, tag);
          CloseTag(AOut, tag);
        }
      }
      continue;
    }
    if (auto* list = AsTypedArray(child)) {
      TVKHL7Definition* elementType = AsHL7Definition(list->GetTypeObject());
      const char kind = elementType ? elementType->GetDefType() : '\0';
      for (int j = 0; j < list->Count(); ++j) {
        TVKHL7Object* element = AsHL7Object(list->GetItem(j));
        if (!element) continue;
        if (kind == 'G') {
          if (!element->GetTypeObject()) element->SetTypeObject(elementType);
          OpenTag(AOut, tag);
          GroupToXML(AMsgName, *element, AOut);
          CloseTag(AOut, tag);
        } else if (kind == 'S' && !element->IsNull()) {
          SegmentToXML(*element, AOut);
        }
      }
    } else if (IsHL7GroupValue(child)) {
      OpenTag(AOut, tag);
      GroupToXML(AMsgName, *static_cast<TVKHL7Object*>(child), AOut);
      CloseTag(AOut, tag);
    } else if (child && child->GetClassKind() == TVKClassKind::HL7Segment && !child->IsNull()) {
      SegmentToXML(*static_cast<TVKHL7Object*>(child), AOut);
    }
  }
}

std::string TVKHL7Message::GetAsXML() {
  StoreHeaderSeparators();
  std::string scratch;
  const std::string name(DefinitionName(GetTypeObject(), scratch));
  std::string out = "<" + name + " xmlns=\"urn:hl7-org:v2xml\">\r\n";
  GroupToXML(name, *this, out);
  CloseTag(out, name);
  return out;
}

} // namespace vk
