// Children moved into one new element, as the group of all a section's items is made, and
// attributes removed.

#include "platform/xml.h"

#include <gtest/gtest.h>

namespace {

using orv::xml::Document;

// The rows expect wrapChildElements("group", "item") to move children only when the section holds
// items and nothing else. A section with no children, another element or text among its items
// stays as it was, and the call returns a null element. The section's own attribute a="1" stays on
// the section.
TEST(XmlWrap, EveryChildOfTheNameMovesIntoTheWrapperInItsOrder) {
  const struct {
    const char* input;
    bool wrapped;
    const char* output;
  } rows[] = {
      {"<section a=\"1\"><item>x</item><item><name>y</name></item></section>", true,
       "<section a=\"1\"><group><item>x</item><item><name>y</name></item></group></section>"},
      {"<section><item/></section>", true, "<section><group><item/></group></section>"},
      {"<section/>", false, "<section/>"},
      {"<section><item/><other/></section>", false, "<section><item/><other/></section>"},
      {"<section><item/>text</section>", false, "<section><item/>text</section>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    Document document = Document::fromBytes(row.input);
    ASSERT_FALSE(document.isNull());
    const orv::xml::Element group = document.documentElement().wrapChildElements("group", "item");
    // Whether anything was wrapped is read only from whether the returned element is null.
    EXPECT_EQ(!group.isNull(), row.wrapped);
    EXPECT_EQ(document.documentElement().toBytes(), QByteArray(row.output));
    // The moved tree is whole: a copy of the document reads the same.
    EXPECT_EQ(Document::fromBytes(document.toBytes()).documentElement().toBytes(), QByteArray(row.output));
  }
}

// Removing an attribute that is absent ("missing") changes nothing. Setting "a" again does not
// bring it back to its first place: it is written after b and c.
TEST(XmlWrap, ARemovedAttributeIsGoneAndOneSetAgainComesLast) {
  Document document = Document::fromBytes("<section a=\"1\" b=\"2\" c=\"3\"/>");
  orv::xml::Element section = document.documentElement();
  section.removeAttribute(QStringLiteral("a"));
  section.removeAttribute(QStringLiteral("missing"));
  section.setAttribute(QStringLiteral("a"), QStringLiteral("4"));
  EXPECT_EQ(section.toBytes(), QByteArray("<section b=\"2\" c=\"3\" a=\"4\"/>"));
}

}  // namespace
