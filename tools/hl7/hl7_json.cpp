// The JSON form of messages and nodes, and XML indented for a person.
#include "tools/hl7/hl7_output.h"

#include "engine/VKHL7Walk.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace hl7tool {

using namespace vk;

TPlaces ChildPlaces(const TVKHL7Object& AGroup, bool ATypeNames) {
  TPlaces places;
  auto* definition = AsHL7Definition(AGroup.GetTypeObject());
  const std::size_t items = definition ? definition->ItemInfos().size() : 0;
  for (int i = 0; i < AGroup.Count(); ++i) {
    const TVKPair* pair = AGroup.PeekPair(i);
    if (pair->IsDeferred() || !pair->GetValue()) continue;
    auto place = [&](const TVKValue* ANode, int AElement) {
      TPlace& at = places[ANode];
      at.Name = pair->GetName();
      at.Element = AElement;
      if (!ATypeNames) return;
      if (std::size_t(i) < items) {
        at.TypeName = definition->ItemInfos()[std::size_t(i)].TypeName;
      } else if (const auto* node = AsHL7Object(const_cast<TVKValue*>(ANode))) {
        std::string scratch; // a segment kept out of structure: its own definition
        at.TypeName = SegmentName(*node, scratch);
      }
    };
    if (const auto* list = AsArray(pair->GetValue())) {
      for (int j = 0; j < list->Count(); ++j)
        if (const TVKValue* element = list->PeekItem(j)) place(element, j + 1);
    } else {
      place(pair->GetValue(), 0);
    }
  }
  return places;
}

namespace {

// The characters a JSON string must escape: '"', '\\' and the control characters.
constexpr std::array<bool, 256> kJSONEscaped = [] {
  std::array<bool, 256> escaped{};
  for (std::size_t ch = 0; ch < 0x20; ++ch) escaped[ch] = true;
  escaped['"'] = escaped['\\'] = true;
  return escaped;
}();

// Whether one of the eight bytes of AWord is one a JSON string must escape (a control character,
// '"' or '\\'): the bit tricks that find a zero byte, applied to the word and to its differences
// from the two characters. Texts are mostly long runs without any, which this skips eight at once.
bool WordNeedsEscape(uint64_t AWord) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  const auto hasZero = [](uint64_t AValue) { return (AValue - kOnes) & ~AValue & kHighs; };
  const uint64_t control = (AWord - kOnes * 0x20) & ~AWord & kHighs; // a byte below 0x20
  return control || hasZero(AWord ^ (kOnes * '"')) || hasZero(AWord ^ (kOnes * '\\'));
}

void AppendJSONString(std::string_view AText, std::string& AOut) {
  AOut += '"';
  std::size_t run = 0; // start of the characters not appended yet, which need no escape
  for (std::size_t i = 0; i < AText.size(); ++i) {
    if (i + 8 <= AText.size()) {
      uint64_t word;
      std::memcpy(&word, AText.data() + i, sizeof word);
      if (!WordNeedsEscape(word)) {
        i += 7;
        continue;
      }
    }
    const char ch = AText[i];
    if (!kJSONEscaped[static_cast<unsigned char>(ch)]) continue;
    AOut.append(AText.data() + run, i - run);
    run = i + 1;
    switch (ch) {
    case '"':
      AOut += "\\\"";
      break;
    case '\\':
      AOut += "\\\\";
      break;
    case '\n':
      AOut += "\\n";
      break;
    case '\r':
      AOut += "\\r";
      break;
    case '\t':
      AOut += "\\t";
      break;
    default: {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(ch));
      AOut += escaped;
    }
    }
  }
  AOut.append(AText.data() + run, AText.size() - run);
  AOut += '"';
}

void AppendGroupJSON(const TVKHL7Object& AGroup, std::string& AOut);

// The text of a value of a message when its stored text is the value itself, which saves a copy:
// it holds no escape character and no component or subcomponent separator, so neither decoding
// nor taking the first piece changes it (whether it was read, set, or kept verbatim). None when
// GetAsString must make the text.
std::optional<std::string_view> StoredValueText(const TVKValue* AValue) {
  const TVKHL7Value* value = AsHL7Value(AValue);
  if (!value || !value->GetMessage()) return std::nullopt;
  const TVKHL7Delimiters& d = value->GetMessage()->Delimiters();
  const std::string& stored = value->GetStoredText();
  for (const char ch : stored)
    if (ch == d.Escape || ch == d.Component || (ch == d.Subcomponent && ch != '\0'))
      return std::nullopt;
  return std::string_view(stored);
}

// Appends a field, component or value below the segments in one pass: an object's children that
// hold nothing (deferred, null, empty text, objects of such) are taken back out. Returns whether
// anything was appended; with AAlways, what holds nothing is appended too (null, "", {}), as a
// list element or a segment is.
bool AppendJSON(TVKValue* AValue, std::string& AOut, bool AAlways) {
  if (!AValue || AValue->IsNull()) {
    if (AAlways) AOut += "null";
    return AAlways;
  }
  if (IsPrimitiveValue(AValue)) {
    if (const std::optional<std::string_view> stored = StoredValueText(AValue)) {
      if (stored->empty() && !AAlways) return false;
      AppendJSONString(*stored, AOut);
      return true;
    }
    const std::string text = AValue->GetAsString();
    if (text.empty() && !AAlways) return false;
    AppendJSONString(text, AOut);
    return true;
  }
  if (auto* list = AsArray(AValue)) { // a list that is not null holds something
    AOut += '[';
    for (int i = 0; i < list->Count(); ++i) {
      if (i) AOut += ',';
      AppendJSON(list->PeekItem(i), AOut, true);
    }
    AOut += ']';
    return true;
  }
  if (IsHL7GroupValue(AValue)) { // an element of a list of groups (get --json of a group item)
    AppendGroupJSON(*static_cast<TVKHL7Object*>(AValue), AOut);
    return true;
  }
  auto* object = AsObject(AValue);
  if (!object) return false;
  const std::size_t start = AOut.size();
  AOut += '{';
  bool any = false;
  for (int i = 0; i < object->Count(); ++i) {
    TVKPair* pair = object->PeekPair(i);
    if (pair->IsDeferred()) continue;
    const std::size_t mark = AOut.size();
    if (any) AOut += ',';
    AppendJSONString(pair->GetName(), AOut);
    AOut += ':';
    if (AppendJSON(pair->GetValue(), AOut, false))
      any = true;
    else
      AOut.resize(mark);
  }
  AOut += '}';
  if (!any && !AAlways) AOut.resize(start);
  return any || AAlways;
}

// The object of one group, built while the walk is inside it: each key once, in the order its
// first node came, with the nodes of that key in text order.
struct TJSONGroup {
  struct TKey {
    std::string_view Name;
    std::vector<std::string> Values;
    bool Array = false;
  };
  TPlaces Places;
  TPlace Place; // of the group itself in its parent
  std::vector<TKey> Keys;

  void Add(const TPlace& AAt, std::string AJSON) {
    auto key = std::find_if(Keys.begin(), Keys.end(),
                            [&](const TKey& AKey) { return AKey.Name == AAt.Name; });
    if (key == Keys.end()) key = Keys.insert(Keys.end(), TKey{AAt.Name, {}, false});
    key->Values.push_back(std::move(AJSON));
    key->Array = key->Array || AAt.Element > 0;
  }

  void AppendTo(std::string& AOut) const {
    AOut += '{';
    for (std::size_t k = 0; k < Keys.size(); ++k) {
      const TKey& key = Keys[k];
      if (k) AOut += ',';
      AppendJSONString(key.Name, AOut);
      AOut += ':';
      if (!key.Array && key.Values.size() == 1) {
        AOut += key.Values[0];
        continue;
      }
      AOut += '[';
      for (std::size_t i = 0; i < key.Values.size(); ++i) {
        if (i) AOut += ',';
        AOut += key.Values[i];
      }
      AOut += ']';
    }
    AOut += '}';
  }
};

class TJSONWriter : public TVKHL7ConstGroupVisitor {
public:
  explicit TJSONWriter(const TVKHL7Object& ARoot) {
    FStack.push_back(std::make_unique<TJSONGroup>());
    FStack.back()->Places = ChildPlaces(ARoot, false);
  }

  void OnSegment(const TVKHL7Object& ASegment) override {
    if (ASegment.IsNull()) return; // an item the text does not have
    std::string json;
    json.reserve(1024); // most segments' JSON fits: one allocation instead of several
    AppendJSON(const_cast<TVKHL7Object*>(&ASegment), json, true);
    TJSONGroup& group = *FStack.back();
    group.Add(PlaceOf(group, ASegment), std::move(json));
  }
  bool OnGroupBegin(std::string_view, const TVKHL7Object& AGroup) override {
    auto inner = std::make_unique<TJSONGroup>();
    inner->Places = ChildPlaces(AGroup, false);
    inner->Place = PlaceOf(*FStack.back(), AGroup);
    FStack.push_back(std::move(inner));
    return true;
  }
  void OnGroupEnd(std::string_view) override {
    std::unique_ptr<TJSONGroup> inner = std::move(FStack.back());
    FStack.pop_back();
    if (inner->Keys.empty()) return;
    std::string json;
    inner->AppendTo(json);
    FStack.back()->Add(inner->Place, std::move(json));
  }

  void AppendTo(std::string& AOut) const { FStack.front()->AppendTo(AOut); }

private:
  TPlace PlaceOf(const TJSONGroup& AGroup, const TVKHL7Object& ANode) {
    if (auto it = AGroup.Places.find(&ANode); it != AGroup.Places.end()) return it->second;
    std::string scratch; // not a child of the group: never seen, named by its segment id
    FNames.emplace_back(SegmentName(ANode, scratch));
    return {FNames.back(), 1, {}};
  }

  std::vector<std::unique_ptr<TJSONGroup>> FStack;
  std::deque<std::string> FNames;
};

void AppendGroupJSON(const TVKHL7Object& AGroup, std::string& AOut) {
  TJSONWriter writer(AGroup);
  WalkGroup(AGroup, writer);
  writer.AppendTo(AOut);
}

// XML text content escaped.
void AppendXMLText(std::string_view AText, std::string& AOut) {
  for (char ch : AText) {
    switch (ch) {
    case '&':
      AOut += "&amp;";
      break;
    case '<':
      AOut += "&lt;";
      break;
    case '>':
      AOut += "&gt;";
      break;
    case '\r':
      AOut += "&#13;";
      break;
    default:
      AOut.push_back(ch);
    }
  }
}

bool HoldsText(const TVKXMLNode& ANode) {
  for (TVKXMLNode child = ANode.FirstChild(); child; child = child.NextSibling()) {
    if (child.Kind() == TVKXMLNode::TKind::Text && !child.Text().empty()) return true;
    if (child.Kind() == TVKXMLNode::TKind::Element && HoldsText(child)) return true;
  }
  return false;
}

void AppendPretty(const TVKXMLNode& AElement, int ADepth, std::string& AOut) {
  const std::string indent(std::size_t(ADepth) * 2, ' ');
  AOut += indent + "<" + std::string(AElement.Name());
  if (ADepth == 0) AOut += " xmlns=\"urn:hl7-org:v2xml\"";
  AOut += '>';
  if (AElement.FirstChild().Kind() != TVKXMLNode::TKind::Element) {
    AppendXMLText(AElement.Text(), AOut);
  } else {
    AOut += '\n';
    for (TVKXMLNode child = AElement.FirstChild(); child; child = child.NextSibling())
      if (child.Kind() == TVKXMLNode::TKind::Element && HoldsText(child))
        AppendPretty(child, ADepth + 1, AOut);
    AOut += indent;
  }
  AOut += "</" + std::string(AElement.Name()) + ">\n";
}

} // namespace

std::string JSONString(std::string_view AText) {
  std::string out;
  AppendJSONString(AText, out);
  return out;
}

std::string ValueToJSON(TVKValue* AValue) {
  std::string out;
  if (IsHL7GroupValue(AValue) || HL7KindOf(AValue) == TVKHL7Kind::Message)
    AppendGroupJSON(*static_cast<TVKHL7Object*>(AValue), out);
  else
    AppendJSON(AValue, out, true);
  return out;
}

std::string MessageToJSON(TVKHL7Message& AMsg) {
  std::string out = "{";
  AppendJSONString(AMsg.GetTypeName(), out);
  out += ':';
  AppendGroupJSON(AMsg, out);
  out += '}';
  return out;
}

std::string PrettyXML(std::string_view AXML) {
  TVKXMLDocument document;
  document.LoadFromXML(AXML);
  std::string out;
  if (const TVKXMLNode root = document.DocumentElement()) AppendPretty(root, 0, out);
  return out;
}

} // namespace hl7tool
