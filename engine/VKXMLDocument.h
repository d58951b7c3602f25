// The small XML document layer the engine reads HL7 XML with: parse a text held in memory, the
// document element, a node's children, name, kind and text. Built on pugixml, whose header no
// other part of the engine includes.
//
// The parser keeps no DTD: a DOCTYPE is skipped, entities other than the five predefined ones
// and character references are never expanded, and nothing is ever fetched. Comments,
// processing instructions and whitespace-only text between elements are not nodes; blanks that
// are an element's only content are its text. Node names are given without their namespace
// prefix ("hl7:PID" reads as "PID").
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace pugi {
struct xml_node_struct;
class xml_document;
} // namespace pugi

namespace vk {

// A node of a parsed document: a handle that the document owns. A null node stands for "none".
class TVKXMLNode {
public:
  enum class TKind { None, Element, Text, Other };

  TVKXMLNode() = default;
  explicit operator bool() const { return FNode != nullptr; }

  TKind Kind() const;
  // The element's name without namespace prefix; empty for other nodes.
  std::string_view Name() const;
  bool HasChildNodes() const;
  int ChildCount() const;
  // The child at a 0-based position, or a null node.
  TVKXMLNode Child(int AIndex) const;
  TVKXMLNode FirstChild() const;
  TVKXMLNode NextSibling() const;
  // The first child element of that name, or a null node.
  TVKXMLNode FirstChildNamed(std::string_view AName) const;
  // The text of an element that holds text (its first text child), empty otherwise; the text of
  // a text node itself.
  std::string_view Text() const;
  // The text of a text node (empty for other nodes).
  std::string_view Value() const;
  // The value of the element's attribute of that name, empty when it has none.
  std::string_view Attribute(std::string_view AName) const;

private:
  friend class TVKXMLDocument;
  explicit TVKXMLNode(pugi::xml_node_struct* ANode) : FNode(ANode) {}
  pugi::xml_node_struct* FNode = nullptr;
};

class TVKXMLDocument {
public:
  TVKXMLDocument();
  ~TVKXMLDocument();
  TVKXMLDocument(const TVKXMLDocument&) = delete;
  TVKXMLDocument& operator=(const TVKXMLDocument&) = delete;

  // Parses AText (UTF-8). Raises EVKError "XML parse error at offset <n>: <description>".
  void LoadFromXML(std::string_view AText);
  // The root element, or a null node. A node is a handle into the document, so a temporary
  // document has none to give: it would be gone before the node is used.
  [[nodiscard]] TVKXMLNode DocumentElement() const&;
  TVKXMLNode DocumentElement() const&& = delete;

private:
  std::unique_ptr<pugi::xml_document> FDocument;
};

} // namespace vk
