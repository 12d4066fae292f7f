#include "core/caseless_key.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using orv::core::CaselessKeyHash;
using orv::core::TextHash;

// Paths of one folder share a long start and differ in a few units anywhere: a hash that
// lost any part of its key, or let one round cancel another, would put many of them
// together. Keys that differ only in case are among them, for the hash that keeps case.
TEST(TextHash, PathsThatShareALongStartSpreadWithoutCollisions) {
  std::unordered_set<std::size_t> hashes;
  int keys = 0;
  for (int i = 0; i < 5000; ++i) {
    const QString number = QString::number(i).rightJustified(5, u'0');
    for (const QString& key : {QStringLiteral("/home/user/Music/Album/track ") + number + QStringLiteral(".mp3"),
                               QStringLiteral("/home/user/Music/Album/TRACK ") + number + QStringLiteral(".mp3"),
                               number + QStringLiteral("/home/user/Music/Album/track.mp3"), number}) {
      hashes.insert(TextHash{}(key));
      ++keys;
    }
  }
  EXPECT_EQ(static_cast<int>(hashes.size()), keys);
}

TEST(TextHash, TheLengthCountsSoTrailingZeroUnitsChangeTheHash) {
  const QString one(1, QChar(u'\0'));
  const QString two(2, QChar(u'\0'));
  EXPECT_NE(TextHash{}(QString()), TextHash{}(one));
  EXPECT_NE(TextHash{}(one), TextHash{}(two));
}

// The caseless hash is the hash of the folded text: keys that fold alike hash alike, ASCII
// or not, short or long.
TEST(CaselessKeyHash, KeysThatFoldAlikeHashAlike) {
  const QString longStart = QStringLiteral("Share/Music/").repeated(8);
  const struct {
    QString a;
    QString b;
  } cases[] = {
      {QStringLiteral("12S"), QStringLiteral("12s")},
      {longStart + QStringLiteral("Track.MP3"), longStart.toLower() + QStringLiteral("track.mp3")},
      {QString::fromUtf16(u"\u212Aelvin"), QStringLiteral("KELVIN")},
      {longStart + QString::fromUtf16(u"\u212A"), longStart.toUpper() + QStringLiteral("k")},
      {QString::fromUtf16(u"Caf\u00C9"), QString::fromUtf16(u"caf\u00E9")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CaselessKeyHash{}(c.a), CaselessKeyHash{}(c.b)) << c.a.toStdString() << " / " << c.b.toStdString();
    EXPECT_TRUE(orv::core::CaselessKeyEqual{}(c.a, c.b));
  }
  EXPECT_EQ(CaselessKeyHash{}(QStringLiteral("abc")), TextHash{}(QStringLiteral("abc")));
  EXPECT_NE(CaselessKeyHash{}(QStringLiteral("12S")), CaselessKeyHash{}(QStringLiteral("13S")));
}

// A byte of a name that is not UTF-8 is held as a lone surrogate: names that differ in such
// bytes, or where one has U+FFFD itself, are different files and different keys; the letters
// around them still fold.
TEST(CaselessKeyEqual, NamesThatDifferInBytesThatAreNotUtf8StayApart) {
  const QString e9 = QString::fromUtf16(u"Caf") + QChar(0xDCE9);
  const QString e8 = QString::fromUtf16(u"Caf") + QChar(0xDCE8);
  const QString replacement = QString::fromUtf16(u"Caf\uFFFD");
  const QString lower = QString::fromUtf16(u"caf") + QChar(0xDCE9);
  const orv::core::CaselessKeyEqual equal;
  EXPECT_FALSE(equal(e9, e8));
  EXPECT_FALSE(equal(e9, replacement));
  EXPECT_TRUE(equal(e9, lower));
  EXPECT_EQ(CaselessKeyHash{}(e9), CaselessKeyHash{}(lower));
  const QString mixed = QChar(0xDCC3) + QString::fromUtf16(u"\u00C9t\u00C9") + QChar(0xDCA9) + QStringLiteral("X");
  const QString mixedLower = QChar(0xDCC3) + QString::fromUtf16(u"\u00E9t\u00E9") + QChar(0xDCA9) + QStringLiteral("x");
  EXPECT_TRUE(equal(mixed, mixedLower));
  EXPECT_FALSE(equal(mixed, QString(mixedLower).replace(QChar(0xDCA9), QChar(0xDCAA))));
}

}  // namespace
