/*
 * Tests the XSLT stylesheets for a section of items: the sort stylesheet, which orders items by
 * the child that the section's sortby names; the group stylesheet, which wraps runs of items in
 * named groups by first letter, type, day, artist or size band; the marks stylesheet, used with
 * orderChildElements to sort items in place; and fnctStylesheetLowerCase, which must match the
 * stylesheets' own lower-casing. makeSection builds an input document from a SectionSpec of Items.
 * describeGroups and itemNames reduce outputs to text that can be compared directly.
 */
#include "content/xsl_stylesheets.h"

#include "platform/xml_child_order.h"

#include "support/qt_printers.h"
#include "support/unit_placements.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using orv::content::fnctStylesheetLowerCase;
using orv::content::fnctTransformSection;
using orv::content::getXslGroupStylesheet;
using orv::content::getXslGroupStylesheetText;
using orv::content::getXslSortMarksStylesheet;
using orv::content::getXslSortStylesheet;
using orv::content::getXslSortStylesheetText;
using orv::content::kSortMarkAttribute;
using orv::content::XslGroupTexts;
using orv::xml::Document;
using orv::xml::Element;
using orv::xml::Stylesheet;

// Decodes UTF-8, so byte escapes in the test literals give accented letters.
QString s(const char* text) {
  return QString::fromUtf8(text);
}

// Fields default so that a row can give only a name, or a name and a size.
struct Item {
  Item(QString name_, QString size_ = s("1"), QString type_ = s("mp3"), QString date_ = s("2006/01/01 00:00:00"),
       QString artist_ = {})
      : name(name_), size(size_), type(type_), date(date_), artist(artist_) {}
  QString name;
  QString size;
  QString type;
  QString date;
  QString artist;
};

// Defaults give a name sort, ascending, with groups shown.
struct SectionSpec {
  QString sortby = s("name");
  QString sortorder = s("ascending");
  QString showgroup = s("true");
  std::vector<Item> items;
};

// The seven section attributes are set in a fixed order, which the attribute-order tests compare
// against, and diskitems is the item count. Each item's children are always artist, name, date,
// size and type, in that order.
Document makeSection(const SectionSpec& spec) {
  Document doc;
  Element section = doc.createDocumentElement(s("section"));
  section.setAttribute(s("type"), s("sound"));
  section.setAttribute(s("showby"), s("list"));
  section.setAttribute(s("sortby"), spec.sortby);
  section.setAttribute(s("sortorder"), spec.sortorder);
  section.setAttribute(s("showgroup"), spec.showgroup);
  section.setAttribute(s("filter"), s("f"));
  section.setAttribute(s("diskitems"), QString::number(spec.items.size()));
  for (const Item& item : spec.items) {
    Element element = section.appendElement(s("item"));
    element.appendTextElement(s("artist"), item.artist);
    element.appendTextElement(s("name"), item.name);
    element.appendTextElement(s("date"), item.date);
    element.appendTextElement(s("size"), item.size);
    element.appendTextElement(s("type"), item.type);
  }
  return doc;
}

XslGroupTexts englishTexts() {
  // In order: the three size bands below the largest, the largest, and the word placed before the
  // upper-cased type in type groups, as the cases show with "Files MP3".
  return {s("Empty"), s("Small"), s("Average"), s("Big"), s("Files")};
}

Stylesheet groupStylesheet(const XslGroupTexts& texts = englishTexts()) {
  QString error;
  Stylesheet style = Stylesheet::fromDocument(getXslGroupStylesheet(texts), &error);
  // Reports the parser's error but still returns the null stylesheet, so the caller must check.
  EXPECT_FALSE(style.isNull()) << error.toStdString();
  return style;
}

Stylesheet sortStylesheet() {
  QString error;
  Stylesheet style = Stylesheet::fromDocument(getXslSortStylesheet(), &error);
  EXPECT_FALSE(style.isNull()) << error.toStdString();
  return style;
}

// "name:item,item|name:item" for the groups of a section, items by name.
QString describeGroups(const Document& doc) {
  // A group without a name attribute shows as "(none)", and a result with no groups gives an empty
  // text.
  QStringList groups;
  for (const Element& group : doc.documentElement().childElements(s("group"))) {
    QStringList names;
    for (const Element& item : group.childElements(s("item"))) {
      names << item.firstChildElement(s("name")).text();
    }
    // Distinguishes a missing name from an empty one.
    const QString label = group.hasAttribute(s("name")) ? group.attribute(s("name")) : s("(none)");
    groups << label + s(":") + names.join(s(","));
  }
  return groups.join(s("|"));
}

// Only items directly under the section, as the sort output leaves them.
QStringList itemNames(const Document& doc) {
  QStringList names;
  for (const Element& item : doc.documentElement().childElements(s("item"))) {
    names << item.firstChildElement(s("name")).text();
  }
  return names;
}

// Items with names only; every other field takes its default.
std::vector<Item> named(std::initializer_list<const char*> names) {
  std::vector<Item> items;
  for (const char* name : names) {
    items.emplace_back(s(name));
  }
  return items;
}

// Both texts begin with the same declaration and output element, and contain no line breaks.
TEST(XslStylesheets, TextsStartWithTheDeclarationAndJoinTheirLinesWithoutBreaks) {
  for (const QString& text : {getXslSortStylesheetText(), getXslGroupStylesheetText(englishTexts())}) {
    EXPECT_TRUE(
        text.startsWith(s("<?xml version=\"1.0\"?><xsl:stylesheet version=\"1.0\" "
                          "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                          "<xsl:output method=\"xml\" version=\"1.0\" encoding=\"UTF-8\" "
                          "omit-xml-declaration=\"no\" indent=\"no\"/>")));
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
  }
}

// Groups start wherever the key changes from the item before, so unsorted names repeat a group
// (b1, a1, b2 give B, A, B). Sizes fall into bands: 0 is Empty, 1 to 3500000 Small, up to
// 100000000 Average, and above that Big. A sortorder other than ascending or descending gives
// nothing for sizes, and a showgroup other than exactly true or false gives no output at all.
// Artist groups appear even with showgroup false.
TEST(XslStylesheets, GroupsAsTheSectionAsks) {
  struct Case {
    const char* what;
    SectionSpec section;
    const char* groups;
  };
  const Case cases[] = {
      {"first letters ignoring case",
       {s("name"), s("ascending"), s("true"), named({"apple", "Avocado", "banana"})},
       "A:apple,Avocado|B:banana"},
      {"accented letters fold together",
       {s("name"), s("ascending"), s("true"), named({"\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9", "1st", "2nd"})},
       "\xC3\x89:\xC3\xA9t\xC3\xA9,\xC3\x89t\xC3\xA9|1:1st|2:2nd"},
      {"unsorted names repeat their group",
       {s("name"), s("ascending"), s("true"), named({"b1", "a1", "b2"})},
       "B:b1|A:a1|B:b2"},
      {"types",
       {s("type"), s("ascending"), s("true"), {{s("x"), s("1"), s("mp3")}, {s("y"), s("1"), s("Mp3")}}},
       "Files MP3:x,y"},
      {"dates by day",
       {s("date"),
        s("ascending"),
        s("true"),
        {{s("x"), s("1"), s("a"), s("2006/03/07 10:00:00")},
         {s("y"), s("1"), s("a"), s("2006/03/07 23:59:59")},
         {s("z"), s("1"), s("a"), s("2006/03/06 10:00:00")}}},
       "2006/03/07:x,y|2006/03/06:z"},
      {"artist even when groups are off",
       {s("artist"),
        s("ascending"),
        s("false"),
        {{s("x"), s("1"), s("a"), s("d"), s("Abba")},
         {s("y"), s("1"), s("a"), s("d"), s("ABBA")},
         {s("z"), s("1"), s("a"), s("d"), s("Queen")}}},
       "Abba:x,y|Queen:z"},
      {"no groups gives one nameless group", {s("date"), s("ascending"), s("false"), named({"x", "y"})}, "(none):x,y"},
      {"sizes ascending",
       {s("size"),
        s("ascending"),
        s("true"),
        {{s("zero"), s("0")},
         {s("one"), s("1")},
         {s("limit"), s("3500000")},
         {s("above"), s("3500001")},
         {s("hundred"), s("100000000")},
         {s("huge"), s("100000001")}}},
       "Empty:zero|Small:one,limit|Average:above,hundred|Big:huge"},
      {"sizes descending",
       {s("size"), s("descending"), s("true"), {{s("one"), s("1")}, {s("huge"), s("200000000")}}},
       "Big:huge|Small:one"},
      {"sizes in another order give nothing", {s("size"), s("other"), s("true"), {{s("one"), s("1")}}}, ""},
      {"a switch that is neither true nor false", {s("name"), s("ascending"), s("TRUE"), named({"x"})}, ""},
  };
  // One compiled stylesheet serves every case, which also shows that a transform leaves it
  // reusable.
  const Stylesheet style = groupStylesheet();
  for (const Case& c : cases) {
    const Document result = fnctTransformSection(style, makeSection(c.section));
    ASSERT_FALSE(result.isNull()) << c.what;
    EXPECT_EQ(describeGroups(result), s(c.groups)) << c.what;
  }
}

// With no items there is nothing to group, and the output is the section element alone, with its
// seven attributes in input order.
TEST(XslStylesheets, AnEmptySectionKeepsItsSevenAttributesInOrder) {
  SectionSpec spec;
  for (const char* sortby : {"name", "size", "artist"}) {
    spec.sortby = s(sortby);
    const Document result = fnctTransformSection(groupStylesheet(), makeSection(spec));
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(result.documentElement().toBytes(),
              QByteArray("<section type=\"sound\" showby=\"list\" sortby=\"") + sortby +
                  "\" sortorder=\"ascending\" showgroup=\"true\" filter=\"f\" diskitems=\"0\"/>");
  }
}

TEST(XslStylesheets, GroupNamesReadBackUnchangedWhateverTheyHold) {
  // Markup characters, whitespace controls, braces, a CDATA end, mixed quotes and entity text;
  // each must come back verbatim as a group name.
  const char* hostile[] = {"Tom & \"Jerry\" <live>", "a\tb\nc\rd", "{x}", "]]>", "'\"'\"'\"", "&amp;"};
  SectionSpec spec;
  spec.sortby = s("artist");
  for (const char* artist : hostile) {
    spec.items.push_back({s("n"), s("1"), s("mp3"), s("d"), s(artist)});
  }
  QString many;
  // 20000 quotes, a name far longer than the others, made only of a character that attribute
  // values must escape.
  for (int i = 0; i < 20000; ++i) {
    many += QLatin1Char('"');
  }
  spec.items.push_back({s("n"), s("1"), s("mp3"), s("d"), many});
  const Document result = fnctTransformSection(groupStylesheet(), makeSection(spec));
  ASSERT_FALSE(result.isNull());
  const auto groups = result.documentElement().childElements(s("group"));
  // Each artist differs from the one before, so each starts its own group, one more for the long
  // name.
  ASSERT_EQ(groups.size(), std::size(hostile) + 1);
  for (std::size_t i = 0; i < std::size(hostile); ++i) {
    EXPECT_EQ(groups[i].attribute(s("name")), s(hostile[i]));
  }
  EXPECT_EQ(groups.back().attribute(s("name")), many);
}

TEST(XslStylesheets, AnyLanguageTextGivesAStylesheetThatLoads) {
  // Language texts with markup characters, braces, whitespace alone and quotes must still give a
  // stylesheet that parses, and must come back verbatim.
  const XslGroupTexts texts = {s("Vide & \"rien\""), s("<petit>"), s("{moyen}"), s("  "), s("Fichiers ' & \"")};
  const Stylesheet style = groupStylesheet(texts);
  ASSERT_FALSE(style.isNull());
  SectionSpec spec;
  spec.sortby = s("size");
  // 0, 5, 4000000 and 200000000 fall one in each size band.
  spec.items = {{s("a"), s("0")}, {s("b"), s("5")}, {s("c"), s("4000000")}, {s("d"), s("200000000")}};
  const Document sizes = fnctTransformSection(style, makeSection(spec));
  EXPECT_EQ(describeGroups(sizes), s("Vide & \"rien\":a|<petit>:b|{moyen}:c|  :d"));
  spec.sortby = s("type");
  const Document types = fnctTransformSection(style, makeSection(spec));
  EXPECT_EQ(describeGroups(types), s("Fichiers ' & \" MP3:a,b,c,d"));
}

// Sizes compare as numbers, so 9, 10, 100 rather than text order. An ascending date sort lists the
// newest first, and a descending one the oldest first. Names compare without regard to case.
TEST(XslStylesheets, SortsByTheChildTheSectionNames) {
  struct Case {
    const char* what;
    SectionSpec section;
    QStringList order;
  };
  const Case cases[] = {
      {"sizes as numbers",
       {s("size"), s("ascending"), s("true"), {{s("ten"), s("10")}, {s("nine"), s("9")}, {s("big"), s("100")}}},
       {s("nine"), s("ten"), s("big")}},
      {"sizes descending",
       {s("size"), s("descending"), s("true"), {{s("nine"), s("9")}, {s("big"), s("100")}, {s("ten"), s("10")}}},
       {s("big"), s("ten"), s("nine")}},
      {"dates ascending list the newest first",
       {s("date"),
        s("ascending"),
        s("true"),
        {{s("old"), s("1"), s("a"), s("2001/01/01 00:00:00")},
         {s("new"), s("1"), s("a"), s("2006/05/01 00:00:00")},
         {s("mid"), s("1"), s("a"), s("2004/01/01 00:00:00")}}},
       {s("new"), s("mid"), s("old")}},
      {"dates descending list the oldest first",
       {s("date"),
        s("descending"),
        s("true"),
        {{s("new"), s("1"), s("a"), s("2006/05/01 00:00:00")}, {s("old"), s("1"), s("a"), s("2001/01/01 00:00:00")}}},
       {s("old"), s("new")}},
      {"names ignore case",
       {s("name"), s("ascending"), s("true"), named({"b", "A2", "a1", "C"})},
       {s("a1"), s("A2"), s("b"), s("C")}},
      {"names descending",
       {s("name"), s("descending"), s("true"), named({"b", "A2", "a1", "C"})},
       {s("C"), s("b"), s("A2"), s("a1")}},
  };
  const Stylesheet style = sortStylesheet();
  for (const Case& c : cases) {
    const Document result = style.transform(makeSection(c.section));
    ASSERT_FALSE(result.isNull()) << c.what;
    EXPECT_EQ(itemNames(result), c.order) << c.what;
  }
}

// The items as they stand, each serialized.
QByteArray itemBytes(const Document& doc) {
  QByteArray bytes;
  for (const Element& item : doc.documentElement().childElements(s("item"))) {
    bytes += item.toBytes() + '\n';
  }
  return bytes;
}

// The in-place sort and the sort stylesheet must give the same item order for every key and
// direction, including album, which no item has, and the size x, which is not a number. The sort
// mark must not be left in the document.
TEST(XslStylesheets, ItemsSortedInPlaceStandAsTheSortsResultHasThem) {
  // Few distinct keys, so that most items tie with others (in any case, or exactly): the
  // order of equal keys is the sort's, whatever it is.
  const char* const names[] = {"b", "B", "a", "A", "c", "b"};
  const char* const sizes[] = {"0", "10", "9", "0", "100", "x"};
  const char* const types[] = {"txt", "TXT", "mp3", "", "jpg"};
  const char* const dates[] = {"2006/01/01 00:00:00", "2001/01/01 00:00:00", "2006/01/01 00:00:00"};
  const char* const artists[] = {"", "Zed", "zed", "Abba"};
  std::vector<Item> items;
  for (int i = 0; i < 240; ++i) {
    items.emplace_back(QString::fromLatin1(names[i % 6]) + QString::number(i % 7 == 0 ? 0 : i % 3),
                       s(sizes[(i * 7) % 6]), s(types[(i * 5) % 5]), s(dates[(i * 11) % 3]), s(artists[(i * 3) % 4]));
  }
  const Stylesheet sort = sortStylesheet();
  QString error;
  const Stylesheet marks = Stylesheet::fromDocument(getXslSortMarksStylesheet(), &error);
  ASSERT_FALSE(marks.isNull()) << error.toStdString();
  // Each pass builds fresh inputs, because ordering in place changes the document.
  for (const char* sortby : {"name", "size", "type", "date", "artist", "album"}) {
    for (const char* order : {"ascending", "descending"}) {
      const SectionSpec spec{s(sortby), s(order), s("false"), items};
      Document inPlace = makeSection(spec);
      ASSERT_TRUE(orv::xml::orderChildElements(marks, inPlace, "item", kSortMarkAttribute)) << sortby << order;
      EXPECT_EQ(itemBytes(inPlace), itemBytes(sort.transform(makeSection(spec)))) << sortby << " " << order;
      EXPECT_FALSE(inPlace.toBytes().contains(kSortMarkAttribute)) << sortby << " " << order;
    }
  }
}

// The sort output keeps the section's attributes but puts diskitems before filter, the reverse of
// makeSection's order.
TEST(XslStylesheets, SortOutputCopiesTheSectionAttributesInItsOrder) {
  SectionSpec spec;
  spec.items = named({"x"});
  const Document result = sortStylesheet().transform(makeSection(spec));
  ASSERT_FALSE(result.isNull());
  EXPECT_TRUE(result.documentElement().toBytes().startsWith(
      "<section type=\"sound\" showby=\"list\" sortby=\"name\" sortorder=\"ascending\" showgroup=\"true\" "
      "diskitems=\"1\" filter=\"f\"><item>"));
}

// The descending sort puts b2 before B and a2 before A1, and grouping then folds case so that each
// letter gives one group.
TEST(XslStylesheets, SortThenGroupMakesOneGroupPerLetter) {
  SectionSpec spec;
  spec.sortorder = s("descending");
  spec.items = named({"A1", "B", "a2", "b2"});
  const Document sorted = fnctTransformSection(sortStylesheet(), makeSection(spec));
  ASSERT_FALSE(sorted.isNull());
  EXPECT_EQ(describeGroups(fnctTransformSection(groupStylesheet(), sorted)), s("B:b2,B|A:a2,A1"));
}

// The previous item found through the parent by position, the form that libxslt
// answers in quadratic time.
Stylesheet positionalGroupStylesheet() {
  // Replaces every lookup of the previous sibling with one through the parent by position. The
  // count check guards that the text still has all six lookups, so the replacement really yields
  // the alternative stylesheet.
  QString text = getXslGroupStylesheetText(englishTexts());
  const QString sibling = s("<xsl:variable name=\"previous\" select=\"preceding-sibling::item[1]\"/>");
  const QString positional =
      s("<xsl:variable name=\"previousposition\" select=\"position()-1\"/>"
        "<xsl:variable name=\"previous\" select=\"../item[$previousposition]\"/>");
  EXPECT_EQ(text.count(sibling), 6);
  text.replace(sibling, positional);
  return Stylesheet::fromDocument(Document::fromBytes(text.toUtf8()));
}

// 120 items whose fields cycle through case variants, accents, digits, empty values and markup
// characters. The group stylesheet and its positional form must give identical bytes for every
// key, and the sizes (multiples of 1000000 up to 10000000) span three bands.
TEST(XslStylesheets, SiblingLookupGroupsLikeThePositionalOne) {
  const char* firsts[] = {"a", "A", "b", "\xC3\xA9", "\xC3\x89", "1", "z"};
  const char* types[] = {"mp3", "MP3", "ogg", "", "wav"};
  const char* dates[] = {"2006/01/01 10:00:00", "2006/01/01 11:00:00", "2005/12/31 00:00:00"};
  const char* artists[] = {"Abba", "abba", "Queen", "", "Tom & \"Jerry\""};
  SectionSpec spec;
  for (int i = 0; i < 120; ++i) {
    const int k = (i * 7 + i / 5) % 11;
    spec.items.push_back({s(firsts[k % std::size(firsts)]) + QString::number(i), QString::number(k * 1000000),
                          s(types[k % std::size(types)]), s(dates[k % std::size(dates)]),
                          s(artists[k % std::size(artists)])});
  }
  const Stylesheet mine = groupStylesheet();
  const Stylesheet positional = positionalGroupStylesheet();
  ASSERT_FALSE(positional.isNull());
  for (const char* sortby : {"name", "type", "date", "artist", "album", "size"}) {
    spec.sortby = s(sortby);
    const Document input = makeSection(spec);
    const QByteArray expected = positional.transformToBytes(input);
    ASSERT_FALSE(expected.isEmpty()) << sortby;
    EXPECT_EQ(mine.transformToBytes(input), expected) << sortby;
  }
}

// The first letter changes every 1000 items, a to p, giving 16 groups of 1000 each; the first
// group's name is upper-cased.
TEST(XslStylesheets, GroupsSixteenThousandItems) {
  SectionSpec spec;
  for (int i = 0; i < 16000; ++i) {
    spec.items.push_back({QChar(u'a' + i / 1000 % 26) + QString::number(i)});
  }
  const Document result = fnctTransformSection(groupStylesheet(), makeSection(spec));
  ASSERT_FALSE(result.isNull());
  const auto groups = result.documentElement().childElements(s("group"));
  ASSERT_EQ(groups.size(), 16u);
  EXPECT_EQ(groups.front().attribute(s("name")), s("A"));
  EXPECT_EQ(groups.back().childElements(s("item")).size(), 1000u);
}

// The case lists as the sort stylesheet holds them, in its variable of that name.
QString caseListOf(const Document& stylesheet, const char* variable) {
  // Looks through the stylesheet's top-level variable elements for the one with the given name.
  // Its select holds a quoted literal, whose first and last characters are dropped; a missing
  // variable gives an empty text.
  for (const Element& element : stylesheet.documentElement().childElements(s("variable"))) {
    if (element.attribute(s("name")) == s(variable)) {
      const QString select = element.attribute(s("select"));
      return select.mid(1, select.size() - 2);  // within its quotes
    }
  }
  return {};
}

// Code that orders items as the sort stylesheet does lower-cases as its translate() does:
// every code unit, alone, after a capital and among others, and a text with nothing to
// change comes back as it was.
TEST(XslStylesheets, LowerCasingGivesWhatTheStylesheetsTranslateGives) {
  const Document sort = getXslSortStylesheet();
  const QString upper = caseListOf(sort, "upperCase");
  const QString lower = caseListOf(sort, "lowerCase");
  // The lists must pair unit by unit, and must reach beyond the 26 ASCII letters.
  ASSERT_EQ(upper.size(), lower.size());
  ASSERT_GT(upper.size(), 26);
  // Works as XPath translate(): a unit found in the upper list becomes the unit at the same place
  // in the lower list, and any other unit is kept.
  const auto translated = [&](char16_t unit) {
    const qsizetype at = upper.indexOf(QChar(unit));
    return at < 0 ? QChar(unit) : lower.at(at);
  };
  QString every;
  QString expected;
  // All 65536 UTF-16 units, first alone, then after a capital, and finally all joined in one text.
  for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
    const auto code = static_cast<char16_t>(unit);
    EXPECT_EQ(fnctStylesheetLowerCase(QString(QChar(code))), QString(translated(code))) << static_cast<unsigned>(unit);
    EXPECT_EQ(fnctStylesheetLowerCase(s("A") + QChar(code)), s("a") + translated(code)) << static_cast<unsigned>(unit);
    every += QChar(code);
    expected += translated(code);
  }
  EXPECT_EQ(fnctStylesheetLowerCase(every), expected);
  const struct {
    const char* what;
    QString text;
  } unchanged[] = {{"an empty text", QString()},
                   {"a name without capitals", s("entry 000001.txt")},
                   {"small accented letters", s("\u00e9t\u00e9 \u0131\u015f")}};
  for (const auto& row : unchanged) {
    const QString lowered = fnctStylesheetLowerCase(row.text);
    EXPECT_EQ(lowered, row.text) << row.what;
    // Equal data pointers show that a text with nothing to change is handed back sharing its
    // buffer rather than rebuilt.
    EXPECT_EQ(lowered.constData(), row.text.constData()) << row.what;
  }
}

// Names are read four units at a time: a unit that the case lists change, or one beyond
// ASCII, is found at every place of the word it falls in and of the units after the last
// whole word, and the letters just outside A to Z stay as they are.
TEST(XslStylesheets, LowerCasingFindsACapitalAtEveryPlaceOfAName) {
  // Boundary units on both sides of A to Z, the last ASCII unit, a control unit, and units from
  // the case lists beyond ASCII, each checked by expectAtEveryPlace wherever it falls in a name.
  const struct {
    const char* what;
    char16_t unit;
    char16_t lowered;
  } rows[] = {
      {"the first capital", u'A', u'a'},      {"the last capital", u'Z', u'z'},
      {"the unit before A", u'@', u'@'},      {"the unit after Z", u'[', u'['},
      {"a small letter", u'q', u'q'},         {"the last ASCII unit", 0x7F, 0x7F},
      {"a control unit", 0x1F, 0x1F},         {"an accented capital", 0xC9, 0xE9},
      {"the dotted capital I", 0x130, 0x131}, {"a unit beyond the lists", 0x3A3, 0x3A3},
  };
  for (const auto& row : rows) {
    expectAtEveryPlace(row.what, row.unit, row.lowered,
                       [](const QString& text) { return fnctStylesheetLowerCase(text); });
  }
}

}  // namespace
