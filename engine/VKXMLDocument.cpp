#include "engine/VKXMLDocument.h"

#include "value/vkErrors.h"
#include "value/vkNumbers.h"

#include <pugixml.hpp>

namespace vk {
namespace {

// The name without its namespace prefix (up to the first ':'), in one pass over the name:
// element names are short, and a length and then a search for ':' would each cost more.
std::string_view WithoutPrefix(const char* AName) {
  const char* at = AName;
  while (*at && *at != ':') ++at;
  if (!*at) return {AName, std::size_t(at - AName)};
  const char* const start = ++at;
  while (*at) ++at;
  return {start, std::size_t(at - start)};
}

TVKXMLNode::TKind KindOf(pugi::xml_node_type AType) {
  switch (AType) {
  case pugi::node_null:
    return TVKXMLNode::TKind::None;
  case pugi::node_element:
    return TVKXMLNode::TKind::Element;
  case pugi::node_pcdata:
  case pugi::node_cdata:
    return TVKXMLNode::TKind::Text;
  default:
    return TVKXMLNode::TKind::Other;
  }
}

// Lists the nodes below the document element in document order, linking each to its next
// sibling and marking the nodes with children. The parser embeds an element's first text in the
// element itself (fewer nodes to parse); the list gives it back as the element's first child.
class TNodeLister : public pugi::xml_tree_walker {
public:
  explicit TNodeLister(std::vector<TVKXMLNodeEntry>& ANodes) : FNodes(ANodes) {}

  // ADepth: 0 for the document element.
  void Add(pugi::xml_node ANode, std::size_t ADepth) {
    const TVKXMLNode::TKind kind = KindOf(ANode.type());
    TVKXMLNodeEntry entry;
    entry.Source = ANode.internal_object();
    entry.Kind = uint8_t(kind);
    const char* const raw = ANode.value(); // most elements have none: no length to find
    const std::string_view value = *raw ? std::string_view(raw) : std::string_view();
    if (kind != TVKXMLNode::TKind::Element) {
      entry.Text = value.data();
      entry.TextLength = value.size();
      Append(entry, ADepth);
      return;
    }
    const std::string_view name = WithoutPrefix(ANode.name());
    entry.Text = name.data();
    entry.TextLength = name.size();
    Append(entry, ADepth);
    if (!value.empty()) {
      TVKXMLNodeEntry text;
      text.Text = value.data();
      text.TextLength = value.size();
      text.Kind = uint8_t(TVKXMLNode::TKind::Text);
      Append(text, ADepth + 1);
    }
  }

  // The deepest nesting of elements listed, the document element at 1.
  int Depth() const { return FDepth; }

  bool for_each(pugi::xml_node& ANode) override {
    Add(ANode, std::size_t(depth()) + 1);
    return true;
  }

private:
  void Append(const TVKXMLNodeEntry& AEntry, std::size_t ADepth) {
    const auto index = uint32_t(FNodes.size());
    if (ADepth >= FLast.size()) FLast.resize(2 * ADepth + 8, 0);
    // The node listed last at this depth is the previous sibling when it came after the parent
    // (the node listed last one level up); otherwise (an earlier parent's, or none yet: 0, the
    // document element's place) the node is its parent's first child. The document element has
    // no siblings.
    uint32_t* const last = FLast.data();
    if (ADepth > 0) {
      const uint32_t previous = last[ADepth];
      const uint32_t parent = last[ADepth - 1];
      if (previous > parent)
        FNodes[previous].NextSibling = index - previous;
      else
        FNodes[parent].HasChildren = true;
    }
    last[ADepth] = index;
    FNodes.push_back(AEntry);
    if (int(ADepth) >= FDepth && AEntry.Kind == uint8_t(TVKXMLNode::TKind::Element))
      FDepth = int(ADepth) + 1;
  }

  std::vector<TVKXMLNodeEntry>& FNodes;
  std::vector<uint32_t> FLast; // the node listed last at each depth
  int FDepth = 0;
};

} // namespace

int TVKXMLNode::ChildCount() const {
  int count = 0;
  for (TVKXMLNode child = FirstChild(); child; child = child.NextSibling()) ++count;
  return count;
}

TVKXMLNode TVKXMLNode::Child(int AIndex) const {
  if (AIndex < 0) return {};
  TVKXMLNode child = FirstChild();
  for (int i = 0; child && i < AIndex; ++i) child = child.NextSibling();
  return child;
}

TVKXMLNode TVKXMLNode::FirstChildNamed(std::string_view AName) const {
  for (TVKXMLNode child = FirstChild(); child; child = child.NextSibling())
    if (child.Kind() == TKind::Element && child.Name() == AName) return child;
  return {};
}

std::string_view TVKXMLNode::Text() const {
  if (Kind() == TKind::Text) return FNode->TextView();
  for (TVKXMLNode child = FirstChild(); child; child = child.NextSibling())
    if (child.Kind() == TKind::Text) return child.Value();
  return {};
}

std::string_view TVKXMLNode::Attribute(std::string_view AName) const {
  if (!FNode || !FNode->Source) return {};
  for (pugi::xml_attribute attribute : pugi::xml_node(FNode->Source).attributes())
    if (AName == attribute.name()) return attribute.value();
  return {};
}

TVKXMLDocument::TVKXMLDocument() : FDocument(std::make_unique<pugi::xml_document>()) {}

TVKXMLDocument::~TVKXMLDocument() = default;

void TVKXMLDocument::LoadFromXML(std::string_view AText) {
  // No DOCTYPE node, no comments or processing instructions; only the predefined entities and
  // character references are replaced. Whitespace-only text is kept only where it is an
  // element's single child, so that a value of blanks survives while indentation does not.
  const unsigned options =
      pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;
  FNodes.clear();
  FDepth = 0;
  pugi::xml_parse_result result =
      FDocument->load_buffer(AText.data(), AText.size(), options, pugi::encoding_utf8);
  if (!result)
    throw EVKError(FormatText("XML parse error at offset %d: %s",
                              {std::to_string(result.offset), result.description()}));
  ListNodes(AText.size());
}

void TVKXMLDocument::ListNodes(std::size_t ATextSize) {
  pugi::xml_node root = FDocument->document_element();
  if (!root) return;
  // About one node for every 13 bytes of a usual HL7 XML text; the list grows beyond that.
  FNodes.reserve(ATextSize / 12 + 1);
  TNodeLister lister(FNodes);
  lister.Add(root, 0);
  root.traverse(lister);
  FDepth = lister.Depth();
}

TVKXMLNode TVKXMLDocument::DocumentElement() const& {
  return TVKXMLNode(FNodes.empty() ? nullptr : FNodes.data());
}

} // namespace vk
