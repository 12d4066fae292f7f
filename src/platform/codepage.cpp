#include "platform/codepage.h"

#include "platform/byte_words.h"

#include <array>
#include <cstring>

namespace orv::platform {
namespace {

// Characters of the bytes 0x80 to 0x9F; the rest of the page equals Latin-1.
constexpr std::array<char16_t, 32> kHighControlBlock = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t charOfByte(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) {
    return kHighControlBlock[byte - 0x80];
  }
  return byte;
}

}  // namespace

QString fromAnsi(QByteArrayView bytes) {
  if (bytes.isEmpty()) {
    return QString(0, Qt::Uninitialized);  // empty and not null, as a text of no bytes always was
  }
  // The page is Latin-1 but for 0x80..0x9F: Qt widens Latin-1 many bytes at a time, and the
  // ASCII start of the text, eight bytes at a time, needs no second look.
  QString text = QString::fromLatin1(bytes);
  const char* const data = bytes.data();
  const qsizetype size = bytes.size();
  qsizetype i = 0;
  for (; i + 8 <= size; i += 8) {
    quint64 word;
    std::memcpy(&word, data + i, sizeof word);
    if ((word & kByteHighBits) != 0) {
      break;
    }
  }
  QChar* out = nullptr;
  for (; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (byte >= 0x80 && byte <= 0x9F) {
      if (out == nullptr) {
        out = text.data();
      }
      out[i] = QChar(charOfByte(byte));
    }
  }
  return text;
}

int ansiCodeOf(QChar character) {
  const char16_t code = character.unicode();
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
    return code;
  }
  for (std::size_t i = 0; i < kHighControlBlock.size(); ++i) {
    if (kHighControlBlock[i] == code) {
      return static_cast<int>(0x80 + i);
    }
  }
  return -1;
}

QByteArray toAnsi(const QString& text) {
  QByteArray bytes(text.size(), Qt::Uninitialized);
  char* out = bytes.data();
  for (const QChar character : text) {
    const int code = ansiCodeOf(character);
    *out++ = code < 0 ? '?' : static_cast<char>(code);
  }
  return bytes;
}

}  // namespace orv::platform
