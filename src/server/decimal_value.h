#pragma once

#include <QByteArrayView>

#include <limits>
#include <optional>

namespace orv::server {

// A whole number of decimal digits; no sign, blank, fraction or exponent. A number too large
// for 64 bits reads as the largest one, which lies past the end of any file or limit. Nothing
// for an empty text or any other character.
inline std::optional<qint64> decimalValue(QByteArrayView text) {
  if (text.isEmpty()) {
    return std::nullopt;
  }
  constexpr qint64 kLargest = std::numeric_limits<qint64>::max();
  qint64 value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const int digit = c - '0';
    value = value > (kLargest - digit) / 10 ? kLargest : value * 10 + digit;
  }
  return value;
}

}  // namespace orv::server
