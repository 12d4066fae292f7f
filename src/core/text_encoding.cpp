#include "core/text_encoding.h"

#include "platform/codepage.h"
#include "platform/surrogate_escape.h"

#include <array>
#include <cstring>

namespace orv::core {
namespace {

// The bytes that a URL carries as they are; every other byte is percent-encoded.
constexpr std::array<bool, 256> kKeptBytes = [] {
  std::array<bool, 256> kept{};
  for (int code = 0; code < 256; ++code) {
    kept[static_cast<std::size_t>(code)] = code == 38 || code == 42 || (code >= 45 && code <= 57) || code == 61 ||
                                           (code >= 63 && code <= 90) || code == 95 || (code >= 97 && code <= 122);
  }
  return kept;
}();

constexpr char kHexDigits[] = "0123456789ABCDEF";

// True when a 16-bit lane of the word is zero.
bool holdsZeroLane(quint64 word) {
  constexpr quint64 kLaneOnes = 0x0001000100010001ULL;
  constexpr quint64 kLaneHighBits = 0x8000800080008000ULL;
  return ((word - kLaneOnes) & ~word & kLaneHighBits) != 0;
}

bool isPlainUrlCharacter(char16_t code) {
  return code < 0x80 && code != u'%' && code != u'+';
}

// True when the text is plain ASCII without "%" or "+": its decoding is the text itself.
// Read four characters at a time, as every request passes its path and query here.
bool isPlainUrlText(QStringView text) {
  constexpr quint64 kPastAscii = 0xFF80FF80FF80FF80ULL;
  constexpr quint64 kPercents = 0x0025002500250025ULL;
  constexpr quint64 kPluses = 0x002B002B002B002BULL;
  const char16_t* const data = text.utf16();
  const qsizetype size = text.size();
  qsizetype i = 0;
  for (; i + 4 <= size; i += 4) {
    quint64 word;
    std::memcpy(&word, data + i, sizeof word);
    if ((word & kPastAscii) != 0 || holdsZeroLane(word ^ kPercents) || holdsZeroLane(word ^ kPluses)) {
      return false;
    }
  }
  for (; i < size; ++i) {
    if (!isPlainUrlCharacter(data[i])) {
      return false;
    }
  }
  return true;
}

// The character that the system code page gives each byte value.
const QString& ansiCharacters() {
  static const QString characters = [] {
    QByteArray bytes(256, Qt::Uninitialized);
    for (int code = 0; code < 256; ++code) {
      bytes[code] = static_cast<char>(code);
    }
    return platform::fromAnsi(bytes);
  }();
  return characters;
}

// Writes the percent-encoding of the bytes from out on; answers where it ends.
template <typename Unit>
Unit* percentEncode(QByteArrayView bytes, Unit* out) {
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (kKeptBytes[code]) {
      *out++ = static_cast<Unit>(code);
    } else {
      *out++ = static_cast<Unit>('%');
      *out++ = static_cast<Unit>(kHexDigits[code >> 4]);
      *out++ = static_cast<Unit>(kHexDigits[code & 15]);
    }
  }
  return out;
}

}  // namespace

int hexValue(QChar character) {
  const char16_t code = character.unicode();
  if (code >= u'0' && code <= u'9') {
    return code - u'0';
  }
  if (code >= u'A' && code <= u'F') {
    return code - u'A' + 10;
  }
  if (code >= u'a' && code <= u'f') {
    return code - u'a' + 10;
  }
  return -1;
}

QString fnctUrlEncode(const QString& text) {
  return fnctUrlEncode(fnctUnicodeToUtf8(text));
}

QString fnctUrlEncode(const QByteArray& bytes) {
  QString encoded(bytes.size() * 3, Qt::Uninitialized);
  char16_t* const start = reinterpret_cast<char16_t*>(encoded.data());
  encoded.truncate(percentEncode(bytes, start) - start);
  return encoded;
}

QLatin1StringView fnctUrlEncodeInto(QByteArray& buffer, QByteArrayView bytes) {
  if (buffer.size() < bytes.size() * 3) {
    buffer.resize(bytes.size() * 3);
  }
  char* const start = buffer.data();
  return QLatin1StringView(start, percentEncode(bytes, start) - start);
}

namespace {

QString urlDecode(const QString& text, bool blnNoUtf8, bool plusIsBlank) {
  // Every request decodes its path and its query, and most hold nothing to decode: they
  // come back shared, without a new string. (An empty text still goes the long way, which
  // gives an empty text that is not null.)
  if (!text.isEmpty() && isPlainUrlText(text)) {
    return text;
  }
  // Written into place, never longer.
  const qsizetype length = text.size();
  QString decoded(length, Qt::Uninitialized);
  QChar* out = decoded.data();
  for (qsizetype p = 0; p < length; ++p) {
    const QChar character = text.at(p);
    if (plusIsBlank && character == QLatin1Char('+')) {
      *out++ = QLatin1Char(' ');
      continue;
    }
    if (character == QLatin1Char('%') && p + 2 < length) {
      const int high = hexValue(text.at(p + 1));
      const int low = hexValue(text.at(p + 2));
      if (high >= 0 && low >= 0) {
        *out++ = ansiCharacters().at(high * 16 + low);
        p += 2;
        continue;
      }
    }
    *out++ = character;
  }
  decoded.truncate(out - decoded.constData());
  if (!blnNoUtf8 && isUtf8String(decoded)) {
    return fnctUtf8ToUnicode(platform::toAnsi(decoded));
  }
  return decoded;
}

}  // namespace

QString fnctUrlDecode(const QString& text, bool blnNoUtf8) {
  return urlDecode(text, blnNoUtf8, true);
}

QString fnctUrlDecodePath(const QString& text) {
  return urlDecode(text, false, false);
}

// The same mapping as file names: a URL that carries the bytes of a name which is not
// valid UTF-8 decodes to the very text the folder listing gave that name.
QByteArray fnctUnicodeToUtf8(const QString& text) {
  return platform::encodeUtf8Escaped(text);
}

QString fnctUtf8ToUnicode(const QByteArray& utf8) {
  return platform::decodeUtf8Escaped(utf8);
}

bool isUtf8String(const QString& text) {
  for (const QChar character : text) {
    // ASCII characters are their own code.
    if (character.unicode() >= 0x80 && platform::ansiCodeOf(character) >= 128) {
      return true;
    }
  }
  return false;
}

bool isUtf8String(const QByteArray& bytes) {
  for (const char byte : bytes) {
    if (static_cast<unsigned char>(byte) >= 128) {
      return true;
    }
  }
  return false;
}

QString fnctReplaceControlChars(const QString& text) {
  QString replaced = text;
  for (QChar& character : replaced) {
    if (character.unicode() < 32) {
      character = QLatin1Char(' ');
    }
  }
  return replaced;
}

}  // namespace orv::core
