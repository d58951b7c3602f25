#include "engine/VKXMLDocument.h"
#include "tests/support/expect_throw.h"
#include "value/vkErrors.h"

#include <gtest/gtest.h>

#include <string>

namespace vk {
namespace {

// The children of a node as "name" for elements, "'text'" for text nodes, each followed by its
// own children in brackets: the shape the readers walk.
std::string Shape(const TVKXMLNode& ANode) {
  std::string out;
  for (TVKXMLNode child = ANode.FirstChild(); child; child = child.NextSibling()) {
    if (!out.empty()) out += ' ';
    if (child.Kind() == TVKXMLNode::TKind::Text)
      out += "'" + std::string(child.Value()) + "'";
    else
      out += std::string(child.Name());
    if (child.HasChildNodes()) out += "[" + Shape(child) + "]";
  }
  return out;
}

TEST(XMLDocument, GivesEachNodeWithItsChildrenInDocumentOrder) {
  struct TCase {
    const char* Xml;
    const char* Shape;
  };
  const TCase cases[] = {
      // text alone, text before, between and after elements, empty elements
      {"<r><a>x</a><b/><c></c></r>", "a['x'] b c"},
      {"<r><p>one<e V=\"F\"/>two<e V=\"S\"/></p></r>", "p['one' e 'two' e]"},
      {"<r><p><e V=\"F\"/>after</p></r>", "p[e 'after']"},
      // blanks alone are an element's text; indentation between elements is no node
      {"<r>\n  <a>  </a>\n  <b>\n    <c>1</c>\n  </b>\n</r>", "a['  '] b[c['1']]"},
      // CDATA is text; namespace prefixes are dropped; entities are replaced
      {"<h:r xmlns:h=\"urn:x\"><h:a><![CDATA[<&>]]></h:a><h:b>&amp;&lt;</h:b></h:r>",
       "a['<&>'] b['&<']"},
      // siblings after a deeper branch link to the right parent
      {"<r><a><b><c><d>1</d></c></b><b2/></a><a2>2</a2></r>", "a[b[c[d['1']]] b2] a2['2']"},
  };
  for (const TCase& c : cases) {
    TVKXMLDocument document;
    document.LoadFromXML(c.Xml);
    const TVKXMLNode root = document.DocumentElement();
    ASSERT_TRUE(root) << c.Xml;
    EXPECT_EQ(Shape(root), c.Shape) << c.Xml;
  }
}

TEST(XMLDocument, TextChildrenAttributesAndDepth) {
  TVKXMLDocument document;
  document.LoadFromXML("<r><p>one<e V=\"F\" W=\"x\"/>two</p><q><e/>last</q><s/></r>");
  const TVKXMLNode root = document.DocumentElement();
  EXPECT_EQ(root.Name(), "r");
  EXPECT_EQ(root.ChildCount(), 3);
  EXPECT_EQ(document.Depth(), 3);
  const TVKXMLNode p = root.FirstChildNamed("p");
  EXPECT_EQ(p.Text(), "one");
  EXPECT_EQ(p.FirstChild().Text(), "one");
  EXPECT_EQ(p.Child(1).Attribute("V"), "F");
  EXPECT_EQ(p.Child(1).Attribute("W"), "x");
  EXPECT_EQ(p.Child(1).Attribute("Z"), "");
  EXPECT_EQ(p.Child(2).Value(), "two");
  EXPECT_FALSE(p.Child(3));
  EXPECT_EQ(root.FirstChildNamed("q").Text(), "last"); // the first text child, after an element
  EXPECT_EQ(root.FirstChildNamed("s").Text(), "");
  EXPECT_FALSE(root.FirstChildNamed("s").HasChildNodes());
  EXPECT_FALSE(root.FirstChildNamed("missing"));
  EXPECT_FALSE(root.NextSibling());
  EXPECT_EQ(TVKXMLNode().Kind(), TVKXMLNode::TKind::None);
  EXPECT_EQ(TVKXMLNode().Text(), "");
}

TEST(XMLDocument, ALoadReplacesTheNodesOfTheLastOne) {
  TVKXMLDocument document;
  document.LoadFromXML("<r><a><b><c/></b></a></r>");
  EXPECT_EQ(document.Depth(), 4);
  document.LoadFromXML("<s><x>1</x></s>");
  EXPECT_EQ(Shape(document.DocumentElement()), "x['1']");
  EXPECT_EQ(document.Depth(), 2);
  EXPECT_THROW_MSG(document.LoadFromXML("<s><x></s>"), EVKError,
                   "XML parse error at offset 8: Start-end tags mismatch");
  EXPECT_FALSE(document.DocumentElement());
  EXPECT_EQ(document.Depth(), 0);
}

} // namespace
} // namespace vk
