// Writing a message tree as ER7 text. Trailing empty repetitions, components, subcomponents and
// fields are dropped; empty ones in the middle keep their separators. Pairs are peeked at, so
// writing creates no deferred values: such a value is empty and contributes nothing.
#include "engine/VKHL7Definition.h"
#include "engine/VKHL7Message.h"

namespace vk {
namespace {

// Removes every copy of `ch` at the end of `out`, but nothing before `floor` (the start of the
// piece being built), so a piece never eats into text written before it.
void StripTrailing(std::string& out, std::size_t floor, char ch) {
  while (out.size() > floor && out.back() == ch) out.pop_back();
}

// Appends a primitive value's text escaped with the message's delimiters. A stored text with no
// character to escape is appended as it is, which is what decoding and encoding it would give.
void AppendPrimitive(TVKValue* v, const TVKHL7Message& msg, std::string& out) {
  const TVKHL7Delimiters& d = msg.Delimiters();
  if (auto* hl7 = AsHL7Value(v)) {
    if (hl7->IsVerbatimER7()) {
      out += hl7->GetStoredText();
      return;
    }
    if ((!hl7->GetMessage() || hl7->GetMessage() == &msg) &&
        !NeedsEscaping(hl7->GetStoredText(), d)) {
      out += hl7->GetStoredText();
      return;
    }
  } else if (v->GetClassKind() == TVKClassKind::String) {
    auto* text = static_cast<TVKValueString*>(v);
    if (!NeedsEscaping(text->GetStoredText(), d)) {
      out += text->GetStoredText();
      return;
    }
  }
  out += EncodeEscapes(v->GetAsString(), d);
}

char DefinitionKind(TVKType* type) {
  auto* definition = AsHL7Definition(type);
  return definition ? definition->GetDefType() : '\0';
}

} // namespace

void FieldToHL7(TVKValue* AValue, const TVKHL7Message& AMsg, std::string& AOut) {
  if (!AValue) return;
  const TVKHL7Delimiters& d = AMsg.Delimiters();
  if (auto* composite = AsObject(AValue)) {
    const std::size_t start = AOut.size();
    for (int i = 0; i < composite->Count(); ++i) {
      TVKValue* component = composite->PeekPair(i)->GetValue(); // null while deferred
      if (auto* sub = AsObject(component)) {
        const std::size_t componentStart = AOut.size();
        for (int j = 0; j < sub->Count(); ++j) {
          TVKValue* child = sub->PeekPair(j)->GetValue();
          // Elements below the subcomponent level have no separators of their own.
          if (IsPrimitiveValue(child) && !child->IsNull()) AppendPrimitive(child, AMsg, AOut);
          AOut += d.Subcomponent;
        }
        if (sub->Count() > 0) StripTrailing(AOut, componentStart, d.Subcomponent);
      } else if (IsPrimitiveValue(component) && !component->IsNull()) {
        AppendPrimitive(component, AMsg, AOut);
      }
      AOut += d.Component;
    }
    if (composite->Count() > 0) StripTrailing(AOut, start, d.Component);
    return;
  }
  if (IsPrimitiveValue(AValue) && !AValue->IsNull()) AppendPrimitive(AValue, AMsg, AOut);
}

void SegmentToHL7(TVKHL7Object& ASegment, const TVKHL7Message& AMsg, std::string& AOut) {
  if (ASegment.IsNull()) return;
  const TVKHL7Delimiters& d = AMsg.Delimiters();
  const std::size_t start = AOut.size();
  std::string scratch;
  const std::string_view name = DefinitionName(ASegment.GetTypeObject(), scratch);
  const bool isMSH = name == "MSH";
  AOut += name;
  AOut += d.Field;
  for (int i = 0; i < ASegment.Count(); ++i) {
    if (i == 0 && isMSH) continue; // MSH-1 is the separator that follows the name
    TVKValue* field = ASegment.PeekPair(i)->GetValue();
    if (i == 1 && isMSH && IsPrimitiveValue(field)) {
      if (!field->IsNull()) AOut += field->GetAsString(); // the encoding characters as they are
    } else if (auto* list = AsArray(field)) {
      const std::size_t fieldStart = AOut.size();
      for (int j = 0; j < list->Count(); ++j) {
        FieldToHL7(list->GetItem(j), AMsg, AOut);
        AOut += d.Repetition;
      }
      StripTrailing(AOut, fieldStart, d.Repetition);
    } else {
      FieldToHL7(field, AMsg, AOut);
    }
    AOut += d.Field;
  }
  StripTrailing(AOut, start, d.Field);
  AOut += d.Segment;
}

void GroupToHL7(TVKHL7Object& AGroup, const TVKHL7Message& AMsg, std::string& AOut) {
  for (int i = 0; i < AGroup.Count(); ++i) {
    TVKValue* child = AGroup.PeekPair(i)->GetValue();
    if (auto* list = AsTypedArray(child)) {
      TVKType* elementType = list->GetTypeObject();
      const char kind = DefinitionKind(elementType);
      for (int j = 0; j < list->Count(); ++j) {
        TVKHL7Object* element = AsHL7Object(list->GetItem(j));
        if (!element) continue;
        if (kind == 'G') {
          if (!element->GetTypeObject()) element->SetTypeObject(elementType);
          GroupToHL7(*element, AMsg, AOut);
        } else if (kind == 'S' && !element->IsNull()) {
          SegmentToHL7(*element, AMsg, AOut);
        }
      }
    } else if (IsHL7GroupValue(child)) {
      GroupToHL7(*static_cast<TVKHL7Object*>(child), AMsg, AOut);
    } else if (child && child->GetClassKind() == TVKClassKind::HL7Segment && !child->IsNull()) {
      SegmentToHL7(*static_cast<TVKHL7Object*>(child), AMsg, AOut);
    }
  }
}

std::string TVKHL7Message::GetAsHL7() {
  StoreHeaderSeparators();
  std::string out;
  GroupToHL7(*this, *this, out);
  return out;
}

} // namespace vk
