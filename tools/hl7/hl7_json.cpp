// The JSON form of messages and nodes, and XML indented for a person.
#include "tools/hl7/hl7_output.h"

#include "engine/VKHL7Walk.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace hl7tool {

using namespace vk;

std::string JSONString(std::string_view AText) {
  std::string out = "\"";
  for (char ch : AText) {
    switch (ch) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (static_cast<unsigned char>(ch) < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(ch));
        out += escaped;
      } else {
        out.push_back(ch);
      }
    }
  }
  return out + "\"";
}

TPlaces ChildPlaces(const TVKHL7Object& AGroup) {
  TPlaces places;
  auto* definition = AsHL7Definition(AGroup.GetTypeObject());
  const std::size_t items = definition ? definition->ItemInfos().size() : 0;
  for (int i = 0; i < AGroup.Count(); ++i) {
    const TVKPair* pair = AGroup.PeekPair(i);
    if (pair->IsDeferred() || !pair->GetValue()) continue;
    std::string typeName =
        std::size_t(i) < items ? definition->ItemInfos()[std::size_t(i)].TypeName : std::string();
    auto place = [&](const TVKValue* ANode, int AElement) {
      std::string scratch;
      const auto* node = AsHL7Object(const_cast<TVKValue*>(ANode));
      std::string type =
          typeName.empty() && node ? std::string(SegmentName(*node, scratch)) : typeName;
      places[ANode] = {std::string(pair->GetName()), AElement, std::move(type)};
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

// Whether a child holds anything to show: deferred pairs and null or empty values do not.
bool HasContent(const TVKPair* APair) {
  if (APair->IsDeferred()) return false;
  const TVKValue* value = APair->GetValue();
  if (!value || value->IsNull()) return false;
  if (IsPrimitiveValue(value)) return !value->GetAsString().empty();
  if (const auto* object = AsObject(value)) {
    for (int i = 0; i < object->Count(); ++i)
      if (HasContent(object->PeekPair(i))) return true;
    return false;
  }
  return true; // a list that is not null holds something
}

// Fields, components and values (below the segments).
void AppendJSON(TVKValue* AValue, std::string& AOut) {
  if (!AValue || AValue->IsNull()) {
    AOut += "null";
  } else if (IsPrimitiveValue(AValue)) {
    AOut += JSONString(AValue->GetAsString());
  } else if (auto* list = AsArray(AValue)) {
    AOut += '[';
    for (int i = 0; i < list->Count(); ++i) {
      if (i) AOut += ',';
      AppendJSON(list->PeekItem(i), AOut);
    }
    AOut += ']';
  } else if (auto* object = AsObject(AValue)) {
    AOut += '{';
    bool first = true;
    for (int i = 0; i < object->Count(); ++i) {
      TVKPair* pair = object->PeekPair(i);
      if (!HasContent(pair)) continue;
      if (!first) AOut += ',';
      first = false;
      AOut += JSONString(pair->GetName()) + ':';
      AppendJSON(pair->GetValue(), AOut);
    }
    AOut += '}';
  }
}

// The object of one group, built while the walk is inside it: each key once, in the order its
// first node came, with the nodes of that key in text order.
struct TJSONGroup {
  TPlaces Places;
  TPlace Place; // of the group itself in its parent
  std::vector<std::string> Keys;
  std::unordered_map<std::string, std::pair<std::vector<std::string>, bool>> Values; // + array

  void Add(const TPlace& AAt, std::string AJSON) {
    auto [it, added] = Values.try_emplace(AAt.Name);
    if (added) Keys.push_back(AAt.Name);
    it->second.first.push_back(std::move(AJSON));
    it->second.second = it->second.second || AAt.Element > 0;
  }

  std::string Text() const {
    std::string out = "{";
    for (const std::string& key : Keys) {
      const auto& [values, array] = Values.at(key);
      if (out.size() > 1) out += ',';
      out += JSONString(key) + ':';
      if (!array && values.size() == 1) {
        out += values[0];
        continue;
      }
      out += '[';
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        out += values[i];
      }
      out += ']';
    }
    return out + "}";
  }
};

class TJSONWriter : public TVKHL7ConstGroupVisitor {
public:
  explicit TJSONWriter(const TVKHL7Object& ARoot) {
    FStack.push_back(std::make_unique<TJSONGroup>());
    FStack.back()->Places = ChildPlaces(ARoot);
  }

  void OnSegment(const TVKHL7Object& ASegment) override {
    if (ASegment.IsNull()) return; // an item the text does not have
    std::string json;
    AppendJSON(const_cast<TVKHL7Object*>(&ASegment), json);
    TJSONGroup& group = *FStack.back();
    group.Add(PlaceOf(group, ASegment), std::move(json));
  }
  bool OnGroupBegin(std::string_view, const TVKHL7Object& AGroup) override {
    auto inner = std::make_unique<TJSONGroup>();
    inner->Places = ChildPlaces(AGroup);
    inner->Place = PlaceOf(*FStack.back(), AGroup);
    FStack.push_back(std::move(inner));
    return true;
  }
  void OnGroupEnd(std::string_view) override {
    std::unique_ptr<TJSONGroup> inner = std::move(FStack.back());
    FStack.pop_back();
    if (!inner->Keys.empty()) FStack.back()->Add(inner->Place, inner->Text());
  }

  std::string Text() const { return FStack.front()->Text(); }

private:
  static TPlace PlaceOf(const TJSONGroup& AGroup, const TVKHL7Object& ANode) {
    if (auto it = AGroup.Places.find(&ANode); it != AGroup.Places.end()) return it->second;
    std::string scratch;
    return {std::string(SegmentName(ANode, scratch)), 1, {}}; // not a child: never seen
  }

  std::vector<std::unique_ptr<TJSONGroup>> FStack;
};

std::string GroupJSON(const TVKHL7Object& AGroup) {
  TJSONWriter writer(AGroup);
  WalkGroup(AGroup, writer);
  return writer.Text();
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

std::string ValueToJSON(TVKValue* AValue) {
  if (IsHL7GroupValue(AValue) || HL7KindOf(AValue) == TVKHL7Kind::Message)
    return GroupJSON(*static_cast<TVKHL7Object*>(AValue));
  std::string out;
  AppendJSON(AValue, out);
  return out;
}

std::string MessageToJSON(TVKHL7Message& AMsg) {
  return "{" + JSONString(AMsg.GetTypeName()) + ":" + GroupJSON(AMsg) + "}";
}

std::string PrettyXML(std::string_view AXML) {
  TVKXMLDocument document;
  document.LoadFromXML(AXML);
  std::string out;
  if (const TVKXMLNode root = document.DocumentElement()) AppendPretty(root, 0, out);
  return out;
}

} // namespace hl7tool
