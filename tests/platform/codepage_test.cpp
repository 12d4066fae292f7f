/*
 * Checks that the single-byte code page functions agree with each other: fromAnsi maps bytes to
 * characters, toAnsi maps them back, and ansiCodeOf gives a single character's byte. Each test
 * builds a QByteArray or QString and compares it with the expected conversion.
 */
#include "platform/codepage.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using orv::platform::ansiCodeOf;
using orv::platform::fromAnsi;
using orv::platform::toAnsi;

TEST(CodePage, EveryByteSurvivesARoundTrip) {
  QByteArray all;
  for (int byte = 0; byte < 256; ++byte) {
    all.append(static_cast<char>(byte));
  }
  // All 256 bytes must give 256 characters, so no byte is dropped or merged with its neighbour.
  const QString text = fromAnsi(all);
  ASSERT_EQ(text.size(), 256);
  EXPECT_EQ(toAnsi(text), all);
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(ansiCodeOf(text.at(byte)), byte);
  }
}

TEST(CodePage, MapsTheWindows1252Block) {
  struct Case {
    unsigned char byte;
    char16_t character;
  };
  // 0x81 is expected to come back as U+0081 rather than a substitute, which keeps the 256-byte
  // round trip lossless.
  const Case cases[] = {{0x80, 0x20AC}, {0x92, 0x2019}, {0x9F, 0x0178}, {0x81, 0x0081},
                        {0xE9, 0x00E9}, {0x41, 0x0041}, {0xA0, 0x00A0}};
  for (const Case& c : cases) {
    EXPECT_EQ(fromAnsi(QByteArray(1, static_cast<char>(c.byte))).at(0).unicode(), c.character) << int(c.byte);
  }
}

// Each byte is its own character wherever it stands, in a text long enough to be read
// several bytes at a time.
TEST(CodePage, EveryByteMapsAloneAtEveryPlaceOfALongText) {
  const QByteArray ascii = "abcdefghijklmnopqrs";
  for (int byte = 0; byte < 256; ++byte) {
    const QChar character = fromAnsi(QByteArray(1, static_cast<char>(byte))).at(0);
    for (qsizetype at = 0; at <= ascii.size(); ++at) {
      // With at running from 0 to 19, the byte lands first, last and at every place in between.
      const QByteArray bytes = ascii.first(at) + static_cast<char>(byte) + ascii.sliced(at);
      EXPECT_EQ(fromAnsi(bytes),
                QString::fromLatin1(ascii.first(at)) + character + QString::fromLatin1(ascii.sliced(at)))
          << byte << " at " << at;
    }
  }
}

TEST(CodePage, NoBytesMakeAnEmptyTextThatIsNotNull) {
  EXPECT_FALSE(fromAnsi(QByteArray()).isNull());
  EXPECT_TRUE(fromAnsi(QByteArray()).isEmpty());
}

TEST(CodePage, CharactersOutsideThePageBecomeQuestionMarks) {
  EXPECT_EQ(toAnsi(QString::fromUtf8("a\xE2\x88\x9E"
                                     "b")),
            QByteArray("a?b"));
  // The character toAnsi wrote as '?' has no code here, so ansiCodeOf gives -1 instead of '?'.
  EXPECT_EQ(ansiCodeOf(QChar(0x221E)), -1);
}

}  // namespace
