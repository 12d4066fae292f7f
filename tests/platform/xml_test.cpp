/*
 * Tests the XML wrapper over libxml2: building documents and escaping their texts, parsing bytes
 * and files with their error messages, refusing external and internal entities, walking children,
 * and XSLT transforms with parameters. Several tests compare a tree built from element names given
 * as program literals (const char*) with one built from QString names and require equal bytes,
 * including across many documents and after a transform result is moved into a page. Two tests
 * cover a page and a result that share one name dictionary: the result is either moved into the
 * page or takes the page over, and handles made earlier must stay usable.
 */
#include "platform/xml.h"

#include "support/qt_printers.h"
#include "support/temp_folder.h"

#include <QFile>

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <sys/stat.h>

#include <vector>

namespace {

using orv::xml::Document;
using orv::xml::Element;
using orv::xml::Stylesheet;

TEST(Xml, BuildsInCreationOrderAndEscapesTexts) {
  Document doc;
  // The processing instruction is added before the document element and must come out after the
  // XML declaration and before the root.
  doc.appendProcessingInstruction(QStringLiteral("xml-stylesheet"), QStringLiteral("type=\"text/xsl\" href=\"a.xsl\""));
  Element root = doc.createDocumentElement(QStringLiteral("page"));
  root.appendTextElement(QStringLiteral("name"), QStringLiteral("Tom & Jerry <1>"));
  root.appendElement(QStringLiteral("empty")).setAttribute(QStringLiteral("v"), QStringLiteral("a\"b"));
  const QByteArray bytes = doc.toBytes();
  EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?xml-stylesheet")) << bytes.constData();
  // Ampersand and angle brackets are escaped in text, and the double quote inside an attribute
  // value becomes &quot;.
  EXPECT_TRUE(bytes.contains("<name>Tom &amp; Jerry &lt;1&gt;</name><empty v=\"a&quot;b\"/>")) << bytes.constData();
  const Document again = Document::fromBytes(bytes);
  ASSERT_FALSE(again.isNull());
  EXPECT_EQ(again.documentElement().firstChildElement(QStringLiteral("name")).text(),
            QStringLiteral("Tom & Jerry <1>"));
}

// A page names its elements with texts of the program; the same tree built from names
// spelled at run time is the reference. Each round frees its document, so the next one's
// dictionary may come at the same address.
TEST(Xml, ElementsNamedByTheProgramAreTheSameInEveryNewDocument) {
  for (int round = 0; round < 50; ++round) {
    const QString text = QStringLiteral("Tom & Jerry %1").arg(round);
    Document byProgram;
    Element item = byProgram.createDocumentElement(QStringLiteral("page")).appendElement("item");
    item.appendTextElement("name", text);
    // An empty text still gives the element a text child, so img is written with a start and an
    // end tag while the bare appendElement child is self-closed.
    item.appendTextElement("img", QString());
    item.appendElement("empty");
    Document byText;
    Element same = byText.createDocumentElement(QStringLiteral("page")).appendElement(QStringLiteral("item"));
    same.appendTextElement(QStringLiteral("name"), text);
    same.appendTextElement(QStringLiteral("img"), QString());
    same.appendElement(QStringLiteral("empty"));
    ASSERT_EQ(byProgram.toBytes(), byText.toBytes()) << round;
    EXPECT_TRUE(byProgram.toBytes().contains("<img></img><empty/>")) << byProgram.toBytes().constData();
    // The text is read back through the live element handle, not through reparsed bytes.
    EXPECT_EQ(item.firstChildElement(QStringLiteral("name")).text(), text);
  }
}

TEST(Xml, CharactersXmlCannotHoldBecomeReplacementCharacters) {
  Document doc;
  Element root = doc.createDocumentElement(QStringLiteral("r"));
  QString hostile = QStringLiteral("a");
  hostile += QChar(0x01);
  // U+0001, the lone surrogate and U+FFFE each become one U+FFFD after the round trip, while the
  // tab stays; without the replacement the written bytes would not parse again.
  hostile += QChar(0xD800);  // lone surrogate
  hostile += QChar(0xFFFE);
  hostile += QStringLiteral("\tb");
  root.appendTextElement(QStringLiteral("t"), hostile);
  root.setAttribute(QStringLiteral("a"), hostile);
  const Document again = Document::fromBytes(doc.toBytes());
  ASSERT_FALSE(again.isNull()) << doc.toBytes().constData();
  const QString expected = QStringLiteral("a") + QChar(0xFFFD) + QChar(0xFFFD) + QChar(0xFFFD) + QStringLiteral("\tb");
  EXPECT_EQ(again.documentElement().firstChildElement().text(), expected);
}

// Texts reach libxml2 through one reused buffer: every kind of code unit, every length, a
// very long text and then a short one, in texts, attributes and instructions, come back
// as toXmlSafeText makes them.
TEST(Xml, EveryCodeUnitReachesTheTreeAsTheSafeTextHasIt) {
  QString units;
  // Every unit from 1 to 0x8FF is taken, then one in 97 above it, so the low range is covered
  // fully and the rest is sampled; zero is never included.
  for (char32_t unit = 1; unit < 0x10000; unit += unit < 0x900 ? 1 : 97) {
    units += QChar(static_cast<char16_t>(unit));
  }
  units += QChar(0xFFFE);
  units += QChar(0xFFFF);
  units += QChar(0xDC00);                               // lone low surrogate
  units += QString::fromUcs4(U"\U0001F600\U0010FFFF");  // pairs
  units += QChar(0xD83D);                               // high surrogate at the end
  // The 300000-unit text makes the reused buffer grow; the short text after it must not pick up
  // the long text's tail.
  const QString cases[] = {QString(),
                           QStringLiteral("a"),
                           units,
                           QString(300000, QChar(0xE9)) + units,
                           QStringLiteral("short again"),
                           QStringLiteral("\r\n\t")};
  for (const QString& text : cases) {
    Document doc;
    Element root = doc.createDocumentElement(QStringLiteral("r"));
    root.appendTextElement("t", text);
    root.setAttribute(QStringLiteral("a"), text);
    root.appendElement("u").appendText(text);
    const Document again = Document::fromBytes(doc.toBytes());
    ASSERT_FALSE(again.isNull()) << text.size();
    // The expected value comes from toXmlSafeText itself, so the tree is checked against that
    // function rather than against fixed strings.
    const QString safe = orv::xml::toXmlSafeText(text);
    // The three reads cover the three ways a text is written: a text element, an attribute and
    // appendText on a bare element.
    EXPECT_EQ(again.documentElement().firstChildElement(QStringLiteral("t")).text(), safe) << text.size();
    EXPECT_EQ(again.documentElement().attribute(QStringLiteral("a")), safe) << text.size();
    EXPECT_EQ(again.documentElement().firstChildElement(QStringLiteral("u")).text(), safe) << text.size();
  }
}

// The parser's messages for one document each stand apart, as a store that cannot be read
// reports them.
TEST(Xml, EachMessageOfTheParserStandsApart) {
  // Each expected error lists every message of that one parse, joined by "; ", so a message left
  // over from the previous case's parse would break the exact match.
  const struct {
    QByteArray bytes;
    QString error;
  } cases[] = {
      {"<HISTORY><EVENT type=\"1\" ipAddress=</HISTORY>",
       QStringLiteral("AttValue: \" or ' expected; attributes construct error; Couldn't find end of Start Tag EVENT "
                      "line 1")},
      {"<a><b></a>",
       QStringLiteral("Opening and ending tag mismatch: b line 1 and a; Premature end of data in tag a line 1")},
  };
  for (const auto& c : cases) {
    QString error;
    EXPECT_TRUE(Document::fromBytes(c.bytes, &error).isNull());
    EXPECT_EQ(error, c.error) << c.bytes.constData();
  }
}

TEST(Xml, RefusesWhatIsNotADocument) {
  // An empty input, plain text, mismatched tags, a declaration alone and an unclosed element must
  // each give a null document and some error text.
  const QByteArray cases[] = {"", "not xml", "<a><b></a>", "<?xml version=\"1.0\"?>", "<a>"};
  for (const QByteArray& bytes : cases) {
    QString error;
    EXPECT_TRUE(Document::fromBytes(bytes, &error).isNull()) << bytes.constData();
    EXPECT_FALSE(error.isEmpty());
  }
}

TEST(Xml, NeverReadsExternalEntities) {
  TempFolder folder;
  const QString secret = folder.write(QStringLiteral("secret.txt"), "TOP-SECRET");
  const QByteArray bytes =
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret.toUtf8() + "\">]><r>&x;</r>";
  const Document doc = Document::fromBytes(bytes);
  // Either outcome passes: the parse may be refused, but if a document comes back it must not hold
  // the file's contents.
  if (!doc.isNull()) {
    EXPECT_FALSE(doc.documentElement().text().contains(QStringLiteral("TOP-SECRET")));
    EXPECT_FALSE(doc.toBytes().contains("TOP-SECRET"));
  }
}

TEST(Xml, InternalEntitiesAreNotExpandedIntoTexts) {
  const QByteArray bytes =
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]><r>&b;</r>";
  const Document doc = Document::fromBytes(bytes);
  ASSERT_FALSE(doc.isNull());
  // Entity b would expand to fifty letters; the text stays empty, so entity references are not
  // substituted.
  EXPECT_EQ(doc.documentElement().text(), QString());
}

TEST(Xml, WalksChildElementsByName) {
  const Document doc = Document::fromBytes("<r><a i=\"1\"/><b/>text<a i=\"2\"/></r>");
  // The text node "text" between the elements is skipped, leaving three.
  const auto all = doc.documentElement().childElements();
  ASSERT_EQ(all.size(), 3u);
  const auto as = doc.documentElement().childElements(QStringLiteral("a"));
  ASSERT_EQ(as.size(), 2u);
  EXPECT_EQ(as[1].attribute(QStringLiteral("i")), QStringLiteral("2"));
  EXPECT_FALSE(as[0].hasAttribute(QStringLiteral("j")));
  // An unknown name gives a null element rather than failing.
  EXPECT_TRUE(doc.documentElement().firstChildElement(QStringLiteral("zz")).isNull());
}

TEST(Xml, SavesAndLoadsAFile) {
  TempFolder folder;
  Document doc;
  doc.createDocumentElement(QStringLiteral("CONFIGURATION"))
      .setAttribute(QStringLiteral("version"), QStringLiteral("102"));
  // The file is written with mode 0600, and the result's ok flag tells whether the save worked.
  ASSERT_TRUE(doc.saveFile(folder.file(QStringLiteral("c.xml")), 0600).ok);
  const Document loaded = Document::fromFile(folder.file(QStringLiteral("c.xml")));
  ASSERT_FALSE(loaded.isNull());
  EXPECT_EQ(loaded.documentElement().attribute(QStringLiteral("version")), QStringLiteral("102"));
  QString error;
  // A missing file gives a null document and a non-empty error.
  EXPECT_TRUE(Document::fromFile(folder.file(QStringLiteral("missing.xml")), &error).isNull());
  EXPECT_FALSE(error.isEmpty());
}

TEST(Xml, OnlyARegularFileIsLoadedAndNothingElseIsWaitedFor) {
  TempFolder folder;
  const QString pipe = folder.file(QStringLiteral("pipe.xml"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);  // no writer: opening it would wait
  const QString link = folder.file(QStringLiteral("link.xml"));
  ASSERT_TRUE(QFile::link(folder.write(QStringLiteral("real.xml"), "<a/>"), link));
  for (const QString& path :
       {pipe, folder.makeFolder(QStringLiteral("folder.xml")), QStringLiteral("/dev/zero"), QString()}) {
    QString error;
    EXPECT_TRUE(Document::fromFile(path, &error).isNull()) << path.toStdString();
    EXPECT_FALSE(error.isEmpty()) << path.toStdString();
  }
  // A symbolic link to a regular file is followed and loaded.
  EXPECT_EQ(Document::fromFile(link).documentElement().name(), QStringLiteral("a"));
}

TEST(Xml, TransformsWithAStylesheetAndParameters) {
  const Document styleDoc = Document::fromBytes(
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:output method=\"html\"/><xsl:param name=\"who\"/>"
      "<xsl:template match=\"/\"><p><xsl:value-of select=\"$who\"/>:<xsl:value-of select=\"r/a\"/></p></xsl:template>"
      "</xsl:stylesheet>");
  const Stylesheet style = Stylesheet::fromDocument(styleDoc);
  ASSERT_FALSE(style.isNull());
  const Document input = Document::fromBytes("<r><a>x &amp; y</a></r>");
  // The parameter holds both quote kinds, so it could not be written as one XPath string literal;
  // the output shows it arrives verbatim as a string.
  const QByteArray html = style.transformToBytes(input, {{QStringLiteral("who"), QStringLiteral("it's \"me\"")}});
  // The html output escapes the ampersand of the input's text again; trimmed ignores whitespace
  // around the paragraph.
  EXPECT_EQ(html.trimmed(), QByteArray("<p>it's \"me\":x &amp; y</p>"));
  const Document tree = style.transform(input);
  ASSERT_FALSE(tree.isNull());
  EXPECT_EQ(tree.documentElement().name(), QStringLiteral("p"));
}

// A page fills one document per section, item by item in the order of the folder: the
// names stay right while more documents are filled at once than the names are kept for.
TEST(Xml, ElementsNamedByTheProgramStayRightAcrossDocumentsFilledInTurn) {
  constexpr int kDocuments = 11;
  // Each round appends to every document in turn, so the names used for one document are
  // interleaved with those of the ten others.
  std::vector<Document> documents(kDocuments);
  std::vector<Document> references(kDocuments);
  for (int i = 0; i < kDocuments; ++i) {
    documents[i].createDocumentElement(QStringLiteral("section"));
    references[i].createDocumentElement(QStringLiteral("section"));
  }
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < kDocuments; ++i) {
      const QString text = QStringLiteral("%1 in %2").arg(round).arg(i);
      documents[i].documentElement().appendElement("item").appendTextElement("name", text);
      references[i]
          .documentElement()
          .appendElement(QStringLiteral("item"))
          .appendTextElement(QStringLiteral("name"), text);
    }
  }
  for (int i = 0; i < kDocuments; ++i) {
    EXPECT_EQ(documents[i].toBytes(), references[i].toBytes()) << i;
  }
}

// A grouped section moved into its page: the same page whether the result's names are kept
// with the page's or looked up again, and in both orders of making, using and dropping the
// stylesheet and the documents.
TEST(Xml, AResultMovedIntoADocumentThatSharesItsNamesGivesTheSamePage) {
  // The stylesheet copies the items into a group and takes the kind attribute from the input
  // through an attribute value template.
  const Document styleDoc = Document::fromBytes(
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:template match=\"/\"><section kind=\"{section/@kind}\"><group>"
      "<xsl:copy-of select=\"section/item\"/></group></section></xsl:template>"
      "</xsl:stylesheet>");
  Document input;
  Element section = input.createDocumentElement(QStringLiteral("section"));
  section.setAttribute(QStringLiteral("kind"), QStringLiteral("other"));
  for (int i = 0; i < 3; ++i) {
    Element item = section.appendElement("item");
    item.appendTextElement("name", QStringLiteral("a & b %1").arg(i));
    item.appendTextElement("img", QString());
  }
  // When sharing, the page comes from newSharingDocument and the result from transformSharing, so
  // both must use the same dictionary; otherwise the two dictionaries must differ.
  const auto pageWith = [&](const Stylesheet& style, bool sharing) {
    Document page = sharing ? style.newSharingDocument() : Document();
    Element place = page.createDocumentElement(QStringLiteral("page")).appendElement("section");
    Document result = sharing ? style.transformSharing(input) : style.transform(input);
    EXPECT_EQ(result.handle()->dict == page.handle()->dict, sharing);
    // The section placeholder is replaced by the result's document element, and appending after it
    // checks the page is still whole.
    place.replaceWithElementOf(result);
    page.documentElement().appendElement("after");
    return page;
  };
  QByteArray looked;
  Document shared;
  {
    const Stylesheet style = Stylesheet::fromDocument(styleDoc);
    ASSERT_FALSE(style.isNull());
    looked = pageWith(style, false).toBytes();
    // The shared page is kept past the end of this block, after which the stylesheet is gone.
    shared = pageWith(style, true);
  }
  // The page outlives the stylesheet whose names it keeps.
  EXPECT_EQ(shared.toBytes(), looked);
  EXPECT_TRUE(looked.contains("<page><section kind=\"other\"><group><item><name>a &amp; b 0</name><img></img>"))
      << looked.constData();
}

// The longest section of a page takes the page in rather than being moved into it, when
// the two keep their names together: the same bytes as the move, the page's own declaration
// whatever the stylesheet's output says, and every handle still good.
TEST(Xml, ASectionPlacedIntoAPageThatSharesItsNamesGivesTheSamePageAndKeepsTheHandles) {
  const Document styleDoc = Document::fromBytes(
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:output version=\"1.1\" standalone=\"yes\"/>"
      "<xsl:template match=\"/\"><section><group><xsl:copy-of select=\"section/item\"/></group></section>"
      "</xsl:template></xsl:stylesheet>");
  const Stylesheet style = Stylesheet::fromDocument(styleDoc);
  ASSERT_FALSE(style.isNull());
  Document input;
  Element items = input.createDocumentElement(QStringLiteral("section"));
  for (int i = 0; i < 3; ++i) {
    items.appendElement("item").appendTextElement("name", QStringLiteral("<%1>").arg(i));
  }
  struct Case {
    const char* what;
    bool sharing;
  };
  const Case cases[] = {{"a page that shares the result's names takes it over", true},
                        {"a page of its own names has the result moved in", false}};
  QByteArray pages[2];
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE(cases[c].what);
    Document page = cases[c].sharing ? style.newSharingDocument() : Document();
    page.appendProcessingInstruction(QStringLiteral("xml-stylesheet"), QStringLiteral("href=\"x.xsl\""));
    Element top = page.createDocumentElement(QStringLiteral("page"));
    Element before = top.appendElement("before");
    Element place = top.appendElement("section");
    top.appendElement("after");
    Document result = cases[c].sharing ? style.transformSharing(input) : style.transform(input);
    // The raw tree pointer is kept so the page's handle can be compared with it after placing.
    _xmlDoc* const resultTree = result.handle();
    Element placed = page.placeRootOf(place, result);
    ASSERT_FALSE(placed.isNull());
    // With sharing, the page becomes the result's own tree; without it, the page keeps its own
    // tree and the result's root is moved in.
    EXPECT_EQ(page.handle() == resultTree, cases[c].sharing);
    // Either way the result is left without a document element.
    EXPECT_TRUE(result.documentElement().isNull());
    // The before handle was made ahead of placing and must still work, and so must the placed
    // element.
    before.setAttribute(QStringLiteral("still"), QStringLiteral("here"));
    placed.appendElement("end");
    pages[c] = page.toBytes();
    const QByteArray indented = page.toBytes(true);
    // The indented form is checked too, since it is written by a separate path.
    EXPECT_TRUE(indented.startsWith("<?xml version=\"1.0\"") && !indented.contains("standalone"))
        << indented.constData();
  }
  // Both paths must give the same bytes: the page's processing instruction, the group in place of
  // the section with end appended, and after still last.
  EXPECT_EQ(pages[0], pages[1]);
  EXPECT_EQ(pages[0], QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?xml-stylesheet href=\"x.xsl\"?>\n"
                                 "<page><before still=\"here\"/><section><group><item><name>&lt;0&gt;</name>"
                                 "</item><item><name>&lt;1&gt;</name></item><item><name>&lt;2&gt;</name></item></group>"
                                 "<end/></section><after/></page>\n"));
}

TEST(Xml, ABrokenStylesheetIsNull) {
  QString error;
  EXPECT_TRUE(Stylesheet::fromDocument(Document::fromBytes("<notxsl/>"), &error).isNull());
  // A null document is refused as well, giving a null stylesheet rather than failing.
  EXPECT_TRUE(Stylesheet::fromDocument(Document::null(), &error).isNull());
}

}  // namespace
