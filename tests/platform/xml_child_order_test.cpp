/*
 * Checks orderChildElements, which runs a text-output stylesheet over a document and moves the
 * document element's children of one name into the order the stylesheet writes, returning true, or
 * returns false and leaves the document byte for byte as it was. The stylesheet writes each
 * child's mark (here @m) as a zero-based position followed by a space, and no mark is left on any
 * child afterwards. A table of cases covers the shapes of tree and output that are accepted or
 * refused, and a second test checks that the tree is still consistent after a move.
 */
#include "platform/xml_child_order.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using orv::xml::Document;
using orv::xml::orderChildElements;
using orv::xml::Stylesheet;

// Wraps a template body in an XSLT 1.0 stylesheet with text output; on a parse failure the error
// is reported but the null stylesheet is still returned, so the caller's own expectations fail as
// well.
Stylesheet stylesheet(const char* body) {
  const QByteArray text = QByteArray(
                              "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                              "<xsl:output method=\"text\"/>") +
                          body + "</xsl:stylesheet>";
  QString error;
  Stylesheet style = Stylesheet::fromDocument(Document::fromBytes(text), &error);
  EXPECT_FALSE(style.isNull()) << error.toStdString();
  return style;
}

// The children by their text, each written as its mark and a space.
const char* const kByText =
    "<xsl:template match=\"/\"><xsl:for-each select=\"list/i\"><xsl:sort select=\".\"/>"
    "<xsl:value-of select=\"@m\"/><xsl:text> </xsl:text></xsl:for-each></xsl:template>";

TEST(XmlChildOrder, MovesTheChildrenIntoTheOrderTheStylesheetWritesOrLeavesTheDocumentAsItWas) {
  struct Case {
    const char* what;
    const char* body;
    const char* input;
    bool ordered;
    const char* output;  // the document element afterwards
  };
  // Only a document element whose children are all elements of the given name, with no attribute
  // and no text between them, is ordered; one child counts as ordered, no child does not. The
  // output must name each position exactly once, as digits each ended by a space.
  const Case cases[] = {
      {"ordered by their text", kByText, "<list><i>c</i><i>a<b/></i><i>b</i></list>", true,
       "<list><i>a<b/></i><i>b</i><i>c</i></list>"},
      {"one child", kByText, "<list><i>a</i></list>", true, "<list><i>a</i></list>"},
      {"no child", kByText, "<list/>", false, "<list/>"},
      {"a child with an attribute", kByText, "<list><i>c</i><i x=\"1\">a</i></list>", false,
       "<list><i>c</i><i x=\"1\">a</i></list>"},
      {"text between the children", kByText, "<list><i>c</i> <i>a</i></list>", false, "<list><i>c</i> <i>a</i></list>"},
      {"a child of another name", kByText, "<list><i>c</i><j>a</j></list>", false, "<list><i>c</i><j>a</j></list>"},
      {"a position twice", "<xsl:template match=\"/\">0 0 </xsl:template>", "<list><i>c</i><i>a</i></list>", false,
       "<list><i>c</i><i>a</i></list>"},
      {"a position left out", "<xsl:template match=\"/\">1 </xsl:template>", "<list><i>c</i><i>a</i></list>", false,
       "<list><i>c</i><i>a</i></list>"},
      {"a position past the end", "<xsl:template match=\"/\">1 2 </xsl:template>", "<list><i>c</i><i>a</i></list>",
       false, "<list><i>c</i><i>a</i></list>"},
      {"no space after the last", "<xsl:template match=\"/\">1 0</xsl:template>", "<list><i>c</i><i>a</i></list>",
       false, "<list><i>c</i><i>a</i></list>"},
      {"a word", "<xsl:template match=\"/\">1 x </xsl:template>", "<list><i>c</i><i>a</i></list>", false,
       "<list><i>c</i><i>a</i></list>"},
      {"a failing transform",
       "<xsl:template match=\"/\"><xsl:message terminate=\"yes\">no</xsl:message></xsl:template>",
       "<list><i>c</i><i>a</i></list>", false, "<list><i>c</i><i>a</i></list>"},
  };
  for (const Case& c : cases) {
    const Stylesheet order = stylesheet(c.body);
    Document document = Document::fromBytes(c.input);
    ASSERT_FALSE(document.isNull()) << c.what;
    EXPECT_EQ(orderChildElements(order, document, "i", "m"), c.ordered) << c.what;
    EXPECT_EQ(document.documentElement().toBytes(), QByteArray(c.output)) << c.what;
  }
}

// After the move the parent must know its new last child, or the appended j would not land after
// c.
TEST(XmlChildOrder, TheLastChildIsKnownAfterTheMove) {
  const Stylesheet order = stylesheet(kByText);
  Document document = Document::fromBytes("<list><i>b</i><i>c</i><i>a</i></list>");
  ASSERT_TRUE(orderChildElements(order, document, "i", "m"));
  // Appending finds the new end of the children.
  document.documentElement().appendElement("j");
  EXPECT_EQ(document.documentElement().toBytes(), QByteArray("<list><i>a</i><i>b</i><i>c</i><j/></list>"));
}

}  // namespace
