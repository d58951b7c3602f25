#include "engine/VKXMLDocument.h"

#include "value/vkErrors.h"
#include "value/vkNumbers.h"

#include <pugixml.hpp>

namespace vk {
namespace {

pugi::xml_node Wrap(pugi::xml_node_struct* ANode) { return pugi::xml_node(ANode); }

} // namespace

TVKXMLNode::TKind TVKXMLNode::Kind() const {
  switch (Wrap(FNode).type()) {
  case pugi::node_null:
    return TKind::None;
  case pugi::node_element:
    return TKind::Element;
  case pugi::node_pcdata:
  case pugi::node_cdata:
    return TKind::Text;
  default:
    return TKind::Other;
  }
}

std::string_view TVKXMLNode::Name() const {
  std::string_view name = Wrap(FNode).name();
  std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool TVKXMLNode::HasChildNodes() const { return static_cast<bool>(Wrap(FNode).first_child()); }

int TVKXMLNode::ChildCount() const {
  int count = 0;
  for (pugi::xml_node child = Wrap(FNode).first_child(); child; child = child.next_sibling())
    ++count;
  return count;
}

TVKXMLNode TVKXMLNode::Child(int AIndex) const {
  if (AIndex < 0) return {};
  pugi::xml_node child = Wrap(FNode).first_child();
  for (int i = 0; child && i < AIndex; ++i) child = child.next_sibling();
  return TVKXMLNode(child.internal_object());
}

TVKXMLNode TVKXMLNode::FirstChild() const {
  return TVKXMLNode(Wrap(FNode).first_child().internal_object());
}

TVKXMLNode TVKXMLNode::NextSibling() const {
  return TVKXMLNode(Wrap(FNode).next_sibling().internal_object());
}

TVKXMLNode TVKXMLNode::FirstChildNamed(std::string_view AName) const {
  for (TVKXMLNode child = FirstChild(); child; child = child.NextSibling())
    if (child.Kind() == TKind::Element && child.Name() == AName) return child;
  return {};
}

std::string_view TVKXMLNode::Text() const {
  pugi::xml_node node = Wrap(FNode);
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return node.value();
  return node.child_value();
}

std::string_view TVKXMLNode::Value() const { return Wrap(FNode).value(); }

std::string_view TVKXMLNode::Attribute(std::string_view AName) const {
  for (pugi::xml_attribute attribute : Wrap(FNode).attributes())
    if (AName == attribute.name()) return attribute.value();
  return {};
}

TVKXMLDocument::TVKXMLDocument() : FDocument(std::make_unique<pugi::xml_document>()) {}

TVKXMLDocument::~TVKXMLDocument() = default;

void TVKXMLDocument::LoadFromXML(std::string_view AText) {
  // No DOCTYPE node, no comments or processing instructions; only the predefined entities and
  // character references are replaced. Whitespace-only text is kept only where it is an
  // element's single child, so that a value of blanks survives while indentation does not.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
  pugi::xml_parse_result result =
      FDocument->load_buffer(AText.data(), AText.size(), options, pugi::encoding_utf8);
  if (!result)
    throw EVKError(FormatText("XML parse error at offset %d: %s",
                              {std::to_string(result.offset), result.description()}));
}

TVKXMLNode TVKXMLDocument::DocumentElement() const& {
  return TVKXMLNode(FDocument->document_element().internal_object());
}

} // namespace vk
