/*
 * Tests how names are stored in XML attributes and element text so that any name, including ones
 * decoded from invalid UTF-8 bytes, reads back unchanged. A name that needs it gets a
 * percent-encoded exact form written beside the plain value, seen as a "pathBytes" attribute. An
 * ordinary name is written byte for byte as a plain setAttribute would write it. On reading, the
 * exact form wins only when it is well formed and the plain value is still the one derived from
 * it.
 */
#include "core/stored_names.h"

#include "platform/surrogate_escape.h"
#include "platform/xml.h"
#include "support/qt_printers.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using orv::core::fnctExactFormOf;
using orv::core::fnctNeedsExactForm;
using orv::core::fnctPlainFormOf;
using orv::core::fnctStoredNameOf;
using orv::core::fnctTextOfExactForm;
using orv::core::getNameAttribute;
using orv::core::setNameAttribute;
using orv::platform::decodeUtf8Escaped;

// A name written into a document, the document written out and read back, and the name
// read from it.
QString throughAFile(const QString& name, QByteArray* written = nullptr) {
  orv::xml::Document document;
  orv::xml::Element root = document.createDocumentElement(u"R"_s);
  // Written with setNameAttribute, serialised to bytes and parsed back, then read with
  // getNameAttribute, so the check covers the whole file round trip.
  setNameAttribute(root.appendElement(u"E"_s), u"path"_s, name);
  const QByteArray bytes = document.toBytes();
  if (written != nullptr) {
    *written = bytes;
  }
  const orv::xml::Document read = orv::xml::Document::fromBytes(bytes);
  return getNameAttribute(read.documentElement().firstChildElement(u"E"_s), u"path"_s);
}

// The same for a name held as an element's text.
QString throughAText(const QString& name) {
  orv::xml::Document document;
  orv::xml::Element root = document.createDocumentElement(u"R"_s);
  orv::core::setNameText(root.appendElement(u"E"_s), name);
  const orv::xml::Document read = orv::xml::Document::fromBytes(document.toBytes());
  return orv::core::getNameText(read.documentElement().firstChildElement(u"E"_s));
}

TEST(StoredNames, EveryNameReadsBackExactlyAndOrdinaryNamesAreWrittenAsBefore) {
  const struct {
    const char* label;
    QByteArray bytes;
    bool exact;  // written with its exact form beside it
  } rows[] = {
      {"ascii", "/srv/music", false},
      {"utf-8", "/srv/\xC3\xA9t\xC3\xA9 \xE6\x96\x87 \xF0\x9F\x8E\xB5", false},
      {"markup", "/srv/a & b <c> \"d\" 'e' %41", false},
      {"U+FFFD itself", "/srv/caf\xEF\xBF\xBD", false},
      {"latin-1", "/srv/caf\xE9", true},
      {"lone continuation", "/srv/\x80\xBF", true},
      {"overlong slash", "/srv/\xC0\xAF", true},
      {"encoded surrogate", "/srv/\xED\xA0\x80", true},
      {"control", "/srv/bell\x07", true},
      {"tab, line feed, return", "/srv/\t\n\r", true},
      {"both", "/srv/\xE9t\xE9\x01", true},
      {"nul byte in a login", QByteArray("bob\0x", 5), true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // A name that really contains U+FFFD is ordinary, while Latin-1 bytes, invalid sequences,
    // control characters (tab, line feed and return included) and a NUL all need the exact form.
    const QString name = decodeUtf8Escaped(row.bytes);
    EXPECT_EQ(fnctNeedsExactForm(name), row.exact);
    QByteArray written;
    EXPECT_EQ(throughAFile(name, &written), name);
    EXPECT_EQ(throughAText(name), name);
    // The extra attribute appears in the file exactly when fnctNeedsExactForm says so.
    EXPECT_EQ(written.contains("pathBytes="), row.exact);
    if (!row.exact) {
      // Byte for byte what the writer wrote before there was an exact form.
      orv::xml::Document plain;
      plain.createDocumentElement(u"R"_s).appendElement(u"E"_s).setAttribute(u"path"_s, name);
      EXPECT_EQ(written, plain.toBytes());
    }
  }
}

TEST(StoredNames, TwoNamesNeverShareAStoredForm) {
  // Several of these share the plain form "caf" plus U+FFFD, and "caf%E9" looks like an exact
  // form. Only the exact form keeps all seven files distinct.
  const QList<QByteArray> names = {"caf\xE9", "caf\xE8", "caf\xEF\xBF\xBD", "caf\x01", "caf\x02", "caf%E9", "caf"};
  QSet<QByteArray> files;
  for (const QByteArray& bytes : names) {
    QByteArray written;
    throughAFile(decodeUtf8Escaped(bytes), &written);
    files.insert(written);
  }
  EXPECT_EQ(files.size(), names.size());
}

TEST(StoredNames, ExactFormIsPlainAsciiAndOnlyWellMadeFormsRead) {
  // The exact form writes the blank, the invalid byte and the control character as upper-case %XX.
  // Reading also accepts lower-case hex, but rejects a truncated or non-hex escape, a raw blank, a
  // non-ASCII character or a control character. The plain form puts U+FFFD in place of the invalid
  // byte and of the tab.
  EXPECT_EQ(fnctExactFormOf(decodeUtf8Escaped("/a b/caf\xE9\x01")), u"/a%20b/caf%E9%01"_s);
  EXPECT_EQ(fnctTextOfExactForm(u"/a%20b/caf%e9%01"_s), decodeUtf8Escaped("/a b/caf\xE9\x01"));
  for (const QString& bad : {u"%"_s, u"%4"_s, u"%G0"_s, u"a b"_s, u"caf\u00e9"_s, u"tab\t"_s}) {
    EXPECT_FALSE(fnctTextOfExactForm(bad).has_value()) << bad.toStdString();
  }
  EXPECT_EQ(fnctPlainFormOf(decodeUtf8Escaped("caf\xE9\t")), u"caf\uFFFD\uFFFD"_s);
}

TEST(StoredNames, ExactFormCountsOnlyWhereItStandsForThePlainValue) {
  const QString latin = decodeUtf8Escaped("/srv/caf\xE9");
  const QString exact = fnctExactFormOf(latin);
  const QString plain = fnctPlainFormOf(latin);
  // The exact form is used while the plain value matches it. With no exact form, or a plain value
  // edited to something else, the plain value is returned, and a malformed exact form falls back
  // to plain too.
  EXPECT_EQ(fnctStoredNameOf(plain, QStringView(exact)), latin);
  EXPECT_EQ(fnctStoredNameOf(plain, std::nullopt), plain);
  EXPECT_EQ(fnctStoredNameOf(u"/srv/edited"_s, QStringView(exact)), u"/srv/edited"_s);
  const QString broken = exact + u"%"_s;
  EXPECT_EQ(fnctStoredNameOf(plain, QStringView(broken)), plain);
}

}  // namespace
