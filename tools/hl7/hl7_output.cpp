#include "tools/hl7/hl7_output.h"

#include "engine/VKHL7Walk.h"

#include <cstdio>
#include <deque>
#include <vector>

namespace hl7tool {
namespace {

using namespace vk;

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

  void Segment(const TVKHL7Object& ASegment, const std::string& APath, std::string_view AType,
               int ADepth) {
    Line(&ASegment, APath, AType, ADepth, 0);
    TSegmentLines lines(*this, APath, ADepth);
    WalkSegment(ASegment, lines);
  }
};

// The groups and segments of a message in the order of the text. A group's line is written when
// the first segment inside it is, so that groups without any segment are left out.
class TTreeWalk : public TVKHL7ConstGroupVisitor {
public:
  TTreeWalk(TTreeWriter& AWriter, const TVKHL7Object& ARoot) : FWriter(AWriter) {
    FStack.push_back({ChildPlaces(ARoot, true), "", 0, true, nullptr, {}});
  }

  void OnSegment(const TVKHL7Object& ASegment) override {
    if (ASegment.IsNull()) return; // an item the text does not have
    Flush();
    const TPlace place = PlaceOf(ASegment);
    FWriter.Segment(ASegment, Path(place), place.TypeName, int(FStack.size()));
  }
  bool OnGroupBegin(std::string_view, const TVKHL7Object& AGroup) override {
    const TPlace place = PlaceOf(AGroup);
    FStack.push_back({ChildPlaces(AGroup, true), Path(place), int(FStack.size()), false, &AGroup,
                      place.TypeName});
    return true;
  }
  void OnGroupEnd(std::string_view) override { FStack.pop_back(); }

private:
  struct TFrame {
    TPlaces Places;
    std::string Path;
    int Depth;
    bool Written;
    const TVKHL7Object* Group;
    std::string TypeName;
  };

  TPlace PlaceOf(const TVKHL7Object& ANode) {
    if (auto it = FStack.back().Places.find(&ANode); it != FStack.back().Places.end())
      return it->second;
    std::string scratch; // not a child of the group: never seen, named by its segment id
    FNames.emplace_back(SegmentName(ANode, scratch));
    return {FNames.back(), 0, {}};
  }
  std::string Path(const TPlace& APlace) const {
    const std::string& parent = FStack.back().Path;
    std::string path = (parent.empty() ? "" : parent + "/") + std::string(APlace.Name);
    if (APlace.Element > 0) path += "(" + std::to_string(APlace.Element) + ")";
    return path;
  }
  // Writes the lines of the groups around the next segment that are not written yet.
  void Flush() {
    for (TFrame& frame : FStack)
      if (!frame.Written) {
        FWriter.Line(frame.Group, frame.Path, frame.TypeName, frame.Depth, 0);
        frame.Written = true;
      }
  }

  TTreeWriter& FWriter;
  std::vector<TFrame> FStack;
  std::deque<std::string> FNames;
};

} // namespace

void WriteTree(TVKHL7Message& AMsg, std::ostream& AOut) {
  TTreeWriter writer{AOut};
  writer.Line(&AMsg, "", AMsg.GetTypeName(), 0, 0);
  TTreeWalk walk(writer, AMsg);
  WalkGroup(static_cast<const TVKHL7Message&>(AMsg), walk);
}

} // namespace hl7tool
