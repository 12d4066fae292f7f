/*
 * Gives GoogleTest printers for the Qt values compared in tests, placed in Qt's namespace so
 * argument-dependent lookup finds them.
 */
#pragma once

// Lets a failing EXPECT_EQ on Qt values print them.

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
  *out << "bytes \"";
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    // Printable ASCII other than the backslash is printed as it stands; any other byte is printed
    // as \x and two hex digits, so 0x0A shows as \x0A and a backslash as \x5C.
    if (code >= 0x20 && code < 0x7F && code != '\\') {
      *out << byte;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      *out << "\\x" << kHex[code >> 4] << kHex[code & 15];
    }
  }
  *out << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '[';
  for (qsizetype i = 0; i < list.size(); ++i) {
    *out << (i == 0 ? "" : ", ") << '"' << list.at(i).toStdString() << '"';
  }
  *out << ']';
}

inline void PrintTo(const QSize& size, std::ostream* out) {
  *out << size.width() << 'x' << size.height();
}

inline void PrintTo(const QRect& rect, std::ostream* out) {
  *out << rect.width() << 'x' << rect.height() << '+' << rect.x() << '+' << rect.y();
}
QT_END_NAMESPACE
