#include "tools/hl7/hl7_output.h"

#include "engine/VKHL7Walk.h"

#include <cstdio>
#include <vector>

namespace hl7tool {
namespace {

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

const char* KindName(const TVKValue* AValue, int ADepthBelowSegment) {
  switch (HL7KindOf(AValue)) {
  case TVKHL7Kind::Message:
    return "message";
  case TVKHL7Kind::Group:
    return "group";
  case TVKHL7Kind::Segment:
    return "segment";
  default:
    break;
  }
  if (ADepthBelowSegment <= 1) return "field";
  return ADepthBelowSegment == 2 ? "component" : "subcomponent";
}

// The type name the definition of AParent gives its child at AIndex; empty without one (values
// keep no definition: the item names their type).
std::string ItemTypeName(const TVKObject& AParent, int AIndex) {
  const auto* typed = AsTypedObject(&AParent);
  TVKHL7Definition* definition = typed ? AsHL7Definition(typed->GetTypeObject()) : nullptr;
  if (!definition || std::size_t(AIndex) >= definition->ItemInfos().size()) return {};
  return definition->ItemInfos()[std::size_t(AIndex)].TypeName;
}

std::string ChildPath(const std::string& AParentPath, const TVKPair& APair, int AElement) {
  std::string path = (AParentPath.empty() ? "" : AParentPath + "/") + std::string(APair.GetName());
  if (AElement > 0) path += "(" + std::to_string(AElement) + ")";
  return path;
}

struct TTreeWriter {
  std::ostream& Out;

  void Line(const TVKValue* AValue, const std::string& APath, std::string_view ATypeName,
            int ADepth, int ABelowSegment) {
    Out << std::string(std::size_t(ADepth) * 2, ' ') << (APath.empty() ? ATypeName : APath) << "  "
        << KindName(AValue, ABelowSegment) << "  " << ATypeName;
    if (IsPrimitiveValue(AValue)) Out << "  " << JSONString(AValue->GetAsString());
    Out << '\n';
  }

  // The fields of a segment and everything below them, one line each.
  struct TSegmentLines : TVKHL7ContentVisitor {
    TTreeWriter& Writer;
    const std::string& SegmentPath;
    int SegmentDepth;
    std::vector<std::string> Paths; // the path of the last node shown at each depth

    TSegmentLines(TTreeWriter& AWriter, const std::string& APath, int ADepth)
        : Writer(AWriter), SegmentPath(APath), SegmentDepth(ADepth) {}

    bool OnNode(const TVKObject& AParent, int AIndex, const TVKPair& APair, int AElement,
                const TVKValue& ANode, const TVKHL7Position& AAt) override {
      if (!HasContent(&APair) || (AElement > 0 && ANode.IsNull())) return false;
      Paths.resize(std::size_t(AAt.Depth));
      const std::string& parentPath =
          AAt.Depth == 1 ? SegmentPath : Paths[std::size_t(AAt.Depth - 2)];
      std::string& path = Paths[std::size_t(AAt.Depth - 1)];
      path = ChildPath(parentPath, APair, AElement);
      Writer.Line(&ANode, path, ItemTypeName(AParent, AIndex), SegmentDepth + AAt.Depth, AAt.Depth);
      return true;
    }
  };

  void Node(TVKValue* AValue, const std::string& APath, std::string_view ATypeName, int ADepth) {
    Line(AValue, APath, ATypeName, ADepth, 0);
    if (IsHL7SegmentValue(AValue)) {
      TSegmentLines lines(*this, APath, ADepth);
      WalkSegment(*static_cast<TVKHL7Object*>(AValue), lines);
      return;
    }
    auto* object = AsObject(AValue);
    if (!object) return;
    for (int i = 0; i < object->Count(); ++i) {
      TVKPair* pair = object->PeekPair(i);
      if (!HasContent(pair)) continue;
      const std::string typeName = ItemTypeName(*object, i);
      if (auto* list = AsArray(pair->GetValue())) {
        for (int j = 0; j < list->Count(); ++j)
          if (TVKValue* element = list->PeekItem(j); element && !element->IsNull())
            Node(element, ChildPath(APath, *pair, j + 1), typeName, ADepth + 1);
      } else {
        Node(pair->GetValue(), ChildPath(APath, *pair, 0), typeName, ADepth + 1);
      }
    }
  }
};

// Required items of the groups and segments that exist, walked from the message down.
struct TRequiredCheck {
  std::ostream& Out;
  int Findings = 0;

  static bool Present(TVKPair* APair) { return APair && HasContent(APair); }

  void Group(TVKHL7Object& AGroup, const std::string& APath) {
    TVKHL7Definition* definition = AsHL7Definition(AGroup.GetTypeObject());
    if (!definition) return;
    auto& items = definition->ItemInfos();
    for (int i = 0; i < AGroup.Count() && std::size_t(i) < items.size(); ++i) {
      TVKPair* pair = AGroup.PeekPair(i);
      const std::string path = (APath.empty() ? "" : APath + "/") + std::string(pair->GetName());
      if (items[std::size_t(i)].Min > 0 && !Present(pair)) {
        Out << (APath.empty() ? "message" : APath) << ": required " << pair->GetName()
            << " is missing\n";
        ++Findings;
      }
      TVKValue* child = pair->GetValue();
      if (auto* list = AsArray(child)) {
        for (int j = 0; j < list->Count(); ++j)
          Visit(list->PeekItem(j), path + "(" + std::to_string(j + 1) + ")");
      } else {
        Visit(child, path);
      }
    }
  }

  void Visit(TVKValue* AChild, const std::string& APath) {
    TVKHL7Object* node = AsHL7Object(AChild);
    if (!node || node->IsNull()) return;
    if (IsHL7GroupValue(node))
      Group(*node, APath);
    else if (IsHL7SegmentValue(node))
      Segment(*node, APath);
  }

  void Segment(TVKHL7Object& ASegment, const std::string& APath) {
    TVKHL7Definition* definition = AsHL7Definition(ASegment.GetTypeObject());
    if (!definition) return;
    auto& items = definition->ItemInfos();
    for (int i = 0; i < ASegment.Count() && std::size_t(i) < items.size(); ++i) {
      // MSH-1 and MSH-2 are the separators themselves, always present in the text.
      if (definition->NameView() == "MSH" && i < 2) continue;
      if (items[std::size_t(i)].Min > 0 && !Present(ASegment.PeekPair(i))) {
        Out << APath << ": required field " << items[std::size_t(i)].Name << " ("
            << definition->NameView() << "-" << i + 1 << ") is empty\n";
        ++Findings;
      }
    }
  }
};

} // namespace

std::string ValueToJSON(TVKValue* AValue) {
  std::string out;
  AppendJSON(AValue, out);
  return out;
}

std::string MessageToJSON(TVKHL7Message& AMsg) {
  std::string out = "{" + JSONString(AMsg.GetTypeName()) + ":";
  AppendJSON(&AMsg, out);
  return out + "}";
}

void WriteTree(TVKHL7Message& AMsg, std::ostream& AOut) {
  TTreeWriter writer{AOut};
  writer.Node(&AMsg, "", AMsg.GetTypeName(), 0);
}

int WriteCheck(TVKHL7Message& AMsg, std::ostream& AOut) {
  if (AMsg.GetReadMode() == TVKHL7ReadMode::Tolerant) {
    for (const TVKHL7Finding& finding : AMsg.Findings()) AOut << finding.ToString() << '\n';
    AOut << "IsValid: " << (AMsg.IsValid() ? "true" : "false") << '\n';
    return int(AMsg.Findings().size());
  }
  int findings = 0;
  for (const TVKHL7UnreadLine& line : AMsg.UnreadLines()) {
    const std::string name = line.Text.substr(0, line.Text.find(AMsg.GetFieldSeparator()));
    AOut << "line " << line.LineNumber << ": segment \"" << name
         << "\" could not be placed in the structure\n";
    ++findings;
  }
  TRequiredCheck required{AOut};
  required.Group(AMsg, "");
  // The definitions' own check fails for any segment the message does not hold (it has no
  // children), so it is shown for information and does not count as a finding.
  AOut << "IsValid: " << (AMsg.IsValid() ? "true" : "false") << '\n';
  return findings + required.Findings;
}

} // namespace hl7tool
