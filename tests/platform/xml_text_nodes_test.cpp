// Texts of elements named by the program are written straight into their nodes, as UTF-16
// or as Latin-1 text: every kind of text gives the tree the text of a name spelled at run
// time, and lives through every change of the tree as that one does.

#include "platform/xml.h"

#include "support/qt_printers.h"
#include "support/unit_placements.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

using orv::xml::Document;
using orv::xml::Element;
using orv::xml::Stylesheet;

struct TextCase {
  const char* what;
  QByteArray latin1;
};

// The Latin-1 bytes of every case, each both as a Latin-1 text and as the same text in
// UTF-16. Printable ASCII is passed eight bytes (four units) at a time: the lengths and the
// places of the other characters cover whole words, their tails and both.
const TextCase kTexts[] = {
    {"an empty text", ""},
    {"one letter", "a"},
    {"fifteen letters", "abcdefghijklmno"},
    {"sixteen letters", "abcdefghijklmnop"},
    {"an address", "/?res=filetype_16_show_txt-text-log-nfo-diz-md-markdown-rst-ini-cfg-conf.png"},
    {"markup", "Tom & Jerry <1> \"q\" 'a' ]]>"},
    {"tab, line feed and carriage return", "\ta\nb\rc"},
    {"control characters", QByteArray("a\x01"
                                      "b\x1F"
                                      "c\x00"
                                      "d",
                                      7)},
    {"delete",
     "a\x7F"
     "b"},
    {"Latin-1 letters", "caf\xE9 \xC0 \xFF"},
    {"the C1 controls", "x\x80\x85\x9Fy"},
    {"a control at each place of a word", QByteArray("\x02"
                                                     "bcdefgh"
                                                     "a\x02"
                                                     "cdefgh"
                                                     "abcdefg\x02",
                                                     24)},
    {"a long text with one Latin-1 letter at its end", QByteArray(300, 'x') + "\xE9"},
};

Document pageOf(const QByteArray& latin1, bool asLatin1) {
  Document document;
  Element root = document.createDocumentElement(QStringLiteral("r"));
  Element item = root.appendElement("item");
  if (asLatin1) {
    item.appendTextElement("t", QLatin1StringView(latin1));
  } else {
    item.appendTextElement("t", QString::fromLatin1(latin1));
  }
  item.appendTextElement("u", QString::fromLatin1(latin1));
  return document;
}

Document spelledAtRunTime(const QByteArray& latin1) {
  Document document;
  Element item = document.createDocumentElement(QStringLiteral("r")).appendElement(QStringLiteral("item"));
  item.appendTextElement(QStringLiteral("t"), QString::fromLatin1(latin1));
  item.appendTextElement(QStringLiteral("u"), QString::fromLatin1(latin1));
  return document;
}

TEST(XmlTextNodes, EveryTextGivesTheTreeOfANameSpelledAtRunTime) {
  for (const TextCase& text : kTexts) {
    SCOPED_TRACE(text.what);
    const QByteArray expected = spelledAtRunTime(text.latin1).toBytes();
    const Document latin = pageOf(text.latin1, true);
    const Document wide = pageOf(text.latin1, false);
    EXPECT_EQ(latin.toBytes(), expected);
    EXPECT_EQ(wide.toBytes(), expected);
    EXPECT_EQ(latin.toBytes(true), spelledAtRunTime(text.latin1).toBytes(true));
    const QString safe = orv::xml::toXmlSafeText(QString::fromLatin1(text.latin1));
    EXPECT_EQ(latin.documentElement().firstChildElement().firstChildElement().text(), safe);
    EXPECT_EQ(wide.documentElement().textContent(), safe + safe);
  }
}

// Each change of the tree that reads, copies, extends, moves or frees a text, on texts of
// every length: the same bytes as the tree of names spelled at run time gives.
TEST(XmlTextNodes, TextsWrittenInPlaceLiveThroughEveryChangeOfTheTree) {
  const Document styleDoc = Document::fromBytes(
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:template match=\"/\"><r><xsl:copy-of select=\"r/item\"/><all><xsl:value-of select=\"r\"/></all></r>"
      "</xsl:template></xsl:stylesheet>");
  const Stylesheet style = Stylesheet::fromDocument(styleDoc);
  ASSERT_FALSE(style.isNull());
  using Change = void (*)(Document&, const Stylesheet&);
  struct ChangeCase {
    const char* what;
    Change change;
  };
  const ChangeCase changes[] = {
      {"nothing", [](Document&, const Stylesheet&) {}},
      {"a text added after it",
       [](Document& d, const Stylesheet&) {
         d.documentElement().firstChildElement().firstChildElement().appendText(QStringLiteral("+more"));
       }},
      {"its element's text set anew",
       [](Document& d, const Stylesheet&) {
         d.documentElement().firstChildElement().firstChildElement(QStringLiteral("u")).setText(QStringLiteral("new"));
       }},
      {"the document cloned", [](Document& d, const Stylesheet&) { d = d.clone(); }},
      {"the item copied into a new document",
       [](Document& d, const Stylesheet&) {
         Document copy = Document::fromElement(d.documentElement());
         d = std::move(copy);
       }},
      {"the tree moved into another document",
       [](Document& d, const Stylesheet&) {
         Document other;
         Element place = other.createDocumentElement(QStringLiteral("p")).appendElement("r");
         other.documentElement().appendElement("after");
         place.replaceWithElementOf(d);
         d = std::move(other);
       }},
      {"the tree transformed", [](Document& d, const Stylesheet& s) { d = s.transform(d); }},
      {"the tree transformed keeping names with the page",
       [](Document& d, const Stylesheet& s) {
         Document page = s.newSharingDocument();
         Element place = page.createDocumentElement(QStringLiteral("p")).appendElement("r");
         Document result = s.transformSharing(d);
         page.placeRootOf(place, result);
         d = std::move(page);
       }},
  };
  for (const TextCase& text : kTexts) {
    for (const ChangeCase& change : changes) {
      SCOPED_TRACE(std::string(text.what) + ", " + change.what);
      Document reference = spelledAtRunTime(text.latin1);
      Document latin = pageOf(text.latin1, true);
      Document wide = pageOf(text.latin1, false);
      change.change(reference, style);
      change.change(latin, style);
      change.change(wide, style);
      EXPECT_EQ(latin.toBytes(), reference.toBytes());
      EXPECT_EQ(wide.toBytes(), reference.toBytes());
    }
  }
}

// Texts are read four units at a time: a unit XML cannot hold is replaced wherever it falls
// in a word or in the units after the last whole one, and a unit it holds stays.
TEST(XmlTextNodes, ASafeTextFindsAnUnfitUnitAtEveryPlace) {
  const struct {
    const char* what;
    char16_t unit;
    char16_t safe;
  } rows[] = {
      {"a control unit", 0x01, 0xFFFD},
      {"the unit before space", 0x1F, 0xFFFD},
      {"a tab", u'\t', u'\t'},
      {"the last ASCII unit", 0x7F, 0x7F},
      {"a unit beyond ASCII", 0xE9, 0xE9},
      {"a lone high surrogate", 0xD800, 0xFFFD},
      {"a lone low surrogate", 0xDFFF, 0xFFFD},
      {"a unit XML never holds", 0xFFFE, 0xFFFD},
  };
  for (const auto& row : rows) {
    expectAtEveryPlace(row.what, row.unit, row.safe, [](const QString& text) { return orv::xml::toXmlSafeText(text); });
  }
}

}  // namespace
