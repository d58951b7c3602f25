// The one-line JSON-style text form of objects and arrays. The writer escapes nothing; the reader
// is a small character-driven state machine meant for flat objects of strings and numbers, and
// reads other text exactly as its transitions dictate.
#include "value/vkNumbers.h"
#include "value/vkObject.h"

namespace vk {
namespace {

// Appends one value's text as the writer's entry form chooses it by the value-type field.
void AppendValueText(std::string& out, const TVKValue* value) {
  if (!value) {
    out += "null";
    return;
  }
  switch (value->GetValueType()) {
  case TVKValueType::vtString:
    out += '"';
    out += value->GetAsString();
    out += '"';
    break;
  case TVKValueType::vtInteger:
    out += std::to_string(value->GetAsInteger());
    break;
  case TVKValueType::vtFloat:
    out += FloatToJSONText(value->GetAsFloat());
    break;
  case TVKValueType::vtObject:
  case TVKValueType::vtArray:
  case TVKValueType::vtBoolean:
    out += value->GetAsString();
    break;
  case TVKValueType::vtNull:
    out += "null";
    break;
  }
}

enum class TReadState {
  Start,
  AfterClose,
  ExpectName,
  InName,
  AfterName,
  ExpectValue,
  InValue,
  Commit
};
enum class TReadKind { String, Integer, Float };

} // namespace

std::string TVKObject::GetAsJSON() const {
  std::string out = "{";
  bool first = true;
  for (int i = 0; i < Count(); ++i) {
    const TVKPair* pair = GetPair(i);
    if (!first) out += ',';
    first = false;
    out += '"';
    out += pair->GetName();
    out += "\" : ";
    AppendValueText(out, pair->GetValue());
  }
  out += '}';
  return out;
}

std::string TVKArray::GetAsString() const {
  std::string out = "[";
  for (std::size_t i = 0; i < FArray.size(); ++i) {
    if (i > 0) out += ',';
    if (FArray[i]) {
      AppendValueText(out, PeekItem(int(i)));
    } else {
      // A held place is written as the element it stands for, which is not kept.
      const std::unique_ptr<TVKValue> standIn = CreateDeferredItem();
      AppendValueText(out, standIn.get());
    }
  }
  out += ']';
  return out;
}

void TVKObject::SetAsJSON(std::string_view AValue) {
  TReadState state = TReadState::Start;
  TReadKind kind = TReadKind::String;
  std::string name, value;
  std::size_t i = 0;
  while (i < AValue.size()) {
    const char c = AValue[i];
    bool accumulate = true; // false for a character consumed or walked again without effect
    bool walkAgain = false;
    switch (c) {
    case '"':
      if (state == TReadState::ExpectName) {
        state = TReadState::InName;
        accumulate = false;
      } else if (state == TReadState::InName) {
        state = TReadState::AfterName;
      } else if (state == TReadState::ExpectValue) {
        state = TReadState::InValue;
        kind = TReadKind::String;
        accumulate = false;
      } else if (state == TReadState::InValue) {
        state = TReadState::Commit;
      }
      break;
    case ',':
      if (state == TReadState::InValue) {
        state = TReadState::Commit;
        walkAgain = true;
      } else if (state == TReadState::Commit) {
        state = TReadState::ExpectName;
      }
      break;
    case '.':
      if (state == TReadState::InValue && kind == TReadKind::Integer) kind = TReadKind::Float;
      break;
    case ':':
      if (state == TReadState::AfterName) state = TReadState::ExpectValue;
      break;
    case '{':
      state = TReadState::ExpectName;
      break;
    case '}':
      if (state == TReadState::InValue) {
        state = TReadState::Commit;
        walkAgain = true;
      } else {
        state = TReadState::AfterClose;
      }
      break;
    default:
      if (c >= '0' && c <= '9' && state == TReadState::ExpectValue) {
        state = TReadState::InValue;
        kind = TReadKind::Integer;
        accumulate = false;
        walkAgain = true;
      }
      break;
    }

    if (accumulate) {
      if (state == TReadState::InName) {
        name.push_back(c);
      } else if (state == TReadState::InValue) {
        value.push_back(c);
      } else if (state == TReadState::Commit) {
        switch (kind) {
        case TReadKind::String:
          SetString(name, value);
          break;
        case TReadKind::Integer:
          SetInteger(name, StrToInt32(value));
          break;
        case TReadKind::Float:
          SetFloat(name, StrToFloat(value, '.'));
          break;
        }
        name.clear();
        value.clear();
      }
    }
    if (!walkAgain) ++i;
  }
}

} // namespace vk
