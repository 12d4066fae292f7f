/*
 * Turns QString text into what XML 1.0 can hold, and reads libxml2's UTF-8 back into QString.
 * safeUtf8Into encodes straight into a reused buffer for libxml2. toXmlSafeText makes the same
 * replacements in UTF-16 and copies only when something must change. Both skip runs of printable
 * ASCII a word at a time before testing units one by one.
 */
#include "platform/xml_text.h"

#include "platform/xml.h"

#include <algorithm>

namespace orv::xml {
namespace internal {

Utf8Text safeUtf8Into(QByteArray& buffer, QStringView text) {
  // A buffer that grew for one very long text gives its memory back at the next short one.
  constexpr qsizetype kKeptBytes = 64 * 1024;
  // Each UTF-16 unit needs at most three bytes, since a surrogate pair is two units for four
  // bytes, plus one for the ending zero: 10 units need at most 31 bytes.
  const qsizetype most = text.size() * 3 + 1;
  if (buffer.size() > kKeptBytes && most <= kKeptBytes) {
    // Shrinks only when this text fits in the kept size; leaving the bytes uninitialized is
    // enough, since every byte answered is written below.
    buffer = QByteArray(kKeptBytes, Qt::Uninitialized);
  }
  if (buffer.size() < most) {
    // Doubling keeps the number of reallocations small while texts keep growing.
    buffer.resize(std::max<qsizetype>(most, 2 * buffer.size()));
  }
  char* const start = buffer.data();
  char* out = start;
  const auto* in = reinterpret_cast<const char16_t*>(text.data());
  const qsizetype size = text.size();
  const auto put3 = [&out](char32_t code) {
    *out++ = static_cast<char>(0xE0 | (code >> 12));
    *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  };
  for (qsizetype i = 0; i < size; ++i) {
    // Printable ASCII, nearly all of a page's text, goes four units at a time.
    while (i + 4 <= size) {
      std::uint64_t units;
      std::memcpy(&units, in + i, sizeof units);
      if (!platform::unitsPrintableAscii(units)) {
        break;
      }
      // Each 16-bit unit of the word is ASCII here, so its low byte is the whole character.
      for (int k = 0; k < 4; ++k) {
        *out++ = static_cast<char>(units >> (16 * k));
      }
      i += 4;
    }
    if (i == size) {
      break;
    }
    const char16_t unit = in[i];
    if (unit < 0x80) {
      // C0 controls other than tab, line feed and carriage return are not XML characters; each
      // becomes U+FFFD, three bytes.
      if (unit < 0x20 && unit != 0x9 && unit != 0xA && unit != 0xD) {
        put3(0xFFFD);
      } else {
        *out++ = static_cast<char>(unit);
      }
    } else if (unit < 0x800) {
      *out++ = static_cast<char>(0xC0 | (unit >> 6));
      *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    } else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(in[i + 1])) {
      // A valid pair is one code point above U+FFFF, written as four bytes; the low unit is
      // consumed with it.
      const char32_t code = QChar::surrogateToUcs4(unit, in[i + 1]);
      ++i;
      *out++ = static_cast<char>(0xF0 | (code >> 18));
      *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (QChar::isSurrogate(unit) || unit == 0xFFFE || unit == 0xFFFF) {
      put3(0xFFFD);
    } else {
      put3(unit);
    }
  }
  *out = '\0';
  // The size leaves out the ending zero, and the pointer lasts until the buffer's next use.
  return {start, static_cast<int>(out - start)};
}

QString textOfUtf8(QByteArrayView bytes) {
  QString marks;
  // Every leading mark is kept, not only the first: bytes starting with two marks give two U+FEFF.
  while (bytes.startsWith("\xEF\xBB\xBF")) {
    marks += QChar(0xFEFF);
    bytes = bytes.sliced(3);
  }
  return marks + QString::fromUtf8(bytes);
}

}  // namespace internal

namespace {

// The Char ranges of XML 1.0.
bool isXmlChar(char32_t code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

}  // namespace

using internal::printableAsciiStart;

QString toXmlSafeText(const QString& text) {
  // Nearly every text is fine as it is: find the first character to replace before
  // copying anything.
  const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype size = text.size();
  // Printable ASCII, read four units at a time, is most of every name.
  qsizetype first = printableAsciiStart(text);
  for (; first < size; ++first) {
    const char16_t unit = data[first];
    // Units from U+0020 up to U+D7FF are all XML characters, so only controls, surrogates and
    // units from U+E000 up need the full test.
    if (unit >= 0x20 && unit < 0xD800) {
      continue;
    }
    if (QChar::isHighSurrogate(unit) && first + 1 < size && QChar::isLowSurrogate(data[first + 1])) {
      ++first;
      continue;
    }
    if (QChar::isSurrogate(unit) || !isXmlChar(unit)) {
      break;
    }
  }
  if (first == size) {
    // Returning text shares its data, so nothing is copied when nothing changes.
    return text;
  }
  QString safe = text;
  char16_t* out = reinterpret_cast<char16_t*>(safe.data());
  // Starting at first is enough: earlier units were checked, and pairs were skipped whole, so
  // first never lands on a pair's low half.
  for (qsizetype i = first; i < size; ++i) {
    const char16_t unit = out[i];
    if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(out[i + 1])) {
      ++i;
    } else if (QChar::isSurrogate(unit) || !isXmlChar(unit)) {
      out[i] = 0xFFFD;
    }
  }
  return safe;
}

}  // namespace orv::xml
