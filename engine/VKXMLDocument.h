// The small XML document layer the engine reads HL7 XML with: parse a text held in memory, the
// document element, a node's children, name, kind and text. Built on pugixml, whose header no
// other part of the engine includes.
//
// The parser keeps no DTD: a DOCTYPE is skipped, entities other than the five predefined ones
// and character references are never expanded, and nothing is ever fetched. Comments,
// processing instructions and whitespace-only text between elements are not nodes; blanks that
// are an element's only content are its text. Node names are given without their namespace
// prefix ("hl7:PID" reads as "PID").
//
// After the parse the document lists its nodes once, in document order, with their names, texts
// and links (TVKXMLNodeEntry): moving through the tree and reading names and texts are then
// plain reads of that list, not calls into the parser's library for each step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
struct xml_node_struct;
class xml_document;
} // namespace pugi

namespace vk {

// One node of a parsed document as the document lists it. A node's first child, when it has
// children, is the entry right after it (the list is in document order).
struct TVKXMLNodeEntry {
  // An element's name without namespace prefix, the text of a text node (four words for the
  // two: a list of half a million nodes is no rare thing).
  const char* Text = nullptr;
  std::size_t TextLength = 0;
  pugi::xml_node_struct* Source = nullptr; // the parser's node, for attributes
  uint32_t NextSibling = 0;                // entries from this one to its next sibling; 0: none
  uint8_t Kind = 0;                        // a TVKXMLNode::TKind
  bool HasChildren = false;

  static constexpr uint8_t kElement = 1; // TVKXMLNode::TKind::Element
  bool IsElement() const { return Kind == kElement; }
  std::string_view TextView() const { return {Text, TextLength}; }
};
static_assert(sizeof(TVKXMLNodeEntry) <= 4 * sizeof(void*), "a node list entry in four words");

// A node of a parsed document: a handle that the document owns. A null node stands for "none".
class TVKXMLNode {
public:
  enum class TKind : uint8_t { None, Element, Text, Other };

  TVKXMLNode() = default;
  explicit operator bool() const { return FNode != nullptr; }

  TKind Kind() const { return FNode ? TKind(FNode->Kind) : TKind::None; }
  // The element's name without namespace prefix; empty for other nodes.
  std::string_view Name() const {
    return FNode && FNode->IsElement() ? FNode->TextView() : std::string_view();
  }
  bool HasChildNodes() const { return FNode && FNode->HasChildren; }
  int ChildCount() const;
  // The child at a 0-based position, or a null node.
  TVKXMLNode Child(int AIndex) const;
  TVKXMLNode FirstChild() const { return TVKXMLNode(HasChildNodes() ? FNode + 1 : nullptr); }
  TVKXMLNode NextSibling() const {
    return TVKXMLNode(FNode && FNode->NextSibling ? FNode + FNode->NextSibling : nullptr);
  }
  // The first child element of that name, or a null node.
  TVKXMLNode FirstChildNamed(std::string_view AName) const;
  // The text of an element that holds text (its first text child), empty otherwise; the text of
  // a text node itself.
  std::string_view Text() const;
  // The text of a text node (empty for other nodes).
  std::string_view Value() const {
    return FNode && !FNode->IsElement() ? FNode->TextView() : std::string_view();
  }
  // The value of the element's attribute of that name, empty when it has none.
  std::string_view Attribute(std::string_view AName) const;

private:
  friend class TVKXMLDocument;
  explicit TVKXMLNode(const TVKXMLNodeEntry* ANode) : FNode(ANode) {}
  const TVKXMLNodeEntry* FNode = nullptr;
};

static_assert(TVKXMLNodeEntry::kElement == uint8_t(TVKXMLNode::TKind::Element));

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
  // The deepest nesting of elements, the document element at 1 (0 without one).
  int Depth() const { return FDepth; }

private:
  // ATextSize: the size of the text parsed, from which the list's size is guessed.
  void ListNodes(std::size_t ATextSize);

  std::unique_ptr<pugi::xml_document> FDocument;
  std::vector<TVKXMLNodeEntry> FNodes; // the document element and all below it, in order
  int FDepth = 0;
};

} // namespace vk
