#pragma once

// The texts of the XML layer as libxml2 holds them: UTF-8 that XML 1.0 can hold, written
// into buffers kept from one text to the next, and read back into QString.

#include "platform/byte_words.h"

#include <libxml/xmlstring.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <cstring>

namespace orv::xml::internal {

inline const xmlChar* utf8(const QByteArray& bytes) {
  return reinterpret_cast<const xmlChar*>(bytes.constData());
}

// The UTF-8 of what XML can hold of the text, as toXmlSafeText(text).toUtf8() gives it,
// written into a buffer kept for the next text: a page writes several texts per item, and
// libxml2 copies each one anyway. Answers the buffer's bytes, ended by a zero.
struct Utf8Text {
  const char* data;
  int size;
};

Utf8Text safeUtf8Into(QByteArray& buffer, QStringView text);

// One buffer for values and one for names: a call may need both at once.
inline QByteArray& valueBuffer() {
  static QByteArray buffer;
  return buffer;
}

inline QByteArray& nameBuffer() {
  static QByteArray buffer;
  return buffer;
}

inline const xmlChar* safeValue(QStringView text) {
  return reinterpret_cast<const xmlChar*>(safeUtf8Into(valueBuffer(), text).data);
}

inline const xmlChar* safeName(QStringView text) {
  return reinterpret_cast<const xmlChar*>(safeUtf8Into(nameBuffer(), text).data);
}

// The length of the start of text that is printable ASCII, which XML holds as it is.
inline qsizetype printableAsciiStart(QStringView text) {
  const auto* in = reinterpret_cast<const char16_t*>(text.data());
  const qsizetype size = text.size();
  qsizetype i = 0;
  for (; i + 4 <= size; i += 4) {
    std::uint64_t units;
    std::memcpy(&units, in + i, sizeof units);
    if (!platform::unitsPrintableAscii(units)) {
      break;
    }
  }
  while (i < size && in[i] >= 0x20 && in[i] < 0x80) {
    ++i;
  }
  return i;
}

inline qsizetype printableAsciiStart(QLatin1StringView text) {
  const char* in = text.data();
  const qsizetype size = text.size();
  qsizetype i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t bytes;
    std::memcpy(&bytes, in + i, sizeof bytes);
    if ((bytes & platform::kByteHighBits) != 0 || platform::bytesBelow(bytes, 0x20) != 0) {
      break;
    }
  }
  while (i < size && static_cast<unsigned char>(in[i]) >= 0x20 && static_cast<unsigned char>(in[i]) < 0x80) {
    ++i;
  }
  return i;
}

// QString::fromUtf8 drops a byte-order mark at the start, but in a text node U+FEFF is a
// character of the text (a file name may begin with it).
QString textOfUtf8(QByteArrayView bytes);

inline QString fromXmlChars(const xmlChar* chars) {
  return chars == nullptr ? QString() : textOfUtf8(reinterpret_cast<const char*>(chars));
}

}  // namespace orv::xml::internal
