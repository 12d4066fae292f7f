#include "server/byte_ranges.h"

#include "server/http_dates.h"

#include <QDateTime>

#include <cmath>
#include <limits>
#include <optional>

namespace orv::server {
namespace {

constexpr qint64 kLargest = std::numeric_limits<qint64>::max();

QByteArrayView withoutBlanks(QByteArrayView text) {
  while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) {
    text = text.sliced(1);
  }
  while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) {
    text.chop(1);
  }
  return text;
}

// Decimal digits only; a number too large for 64 bits reads as the largest one, which lies
// past the end of any file. Nothing for an empty text or any other character.
std::optional<qint64> digitsValue(QByteArrayView text) {
  if (text.isEmpty()) {
    return std::nullopt;
  }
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

ByteRangeDecision part(qint64 first, qint64 last, qint64 fileSize) {
  if (first == 0 && last == fileSize - 1) {
    return {};
  }
  return {RangeAnswer::Part, first, last};
}

}  // namespace

ByteRangeDecision decideByteRange(QByteArrayView rangeSpec, qint64 fileSize) {
  if (rangeSpec.isNull() || fileSize <= 0) {
    return {};
  }
  const QByteArrayView spec = withoutBlanks(rangeSpec);
  if (spec.contains(',')) {
    return {};
  }
  const qsizetype dash = spec.indexOf('-');
  if (dash < 0) {
    return {};
  }
  const QByteArrayView firstText = withoutBlanks(spec.first(dash));
  const QByteArrayView lastText = withoutBlanks(spec.sliced(dash + 1));
  if (firstText.isEmpty()) {
    const std::optional<qint64> suffix = digitsValue(lastText);
    if (!suffix) {
      return {};
    }
    if (*suffix == 0) {
      return {RangeAnswer::NotSatisfiable};
    }
    return part(*suffix >= fileSize ? 0 : fileSize - *suffix, fileSize - 1, fileSize);
  }
  const std::optional<qint64> first = digitsValue(firstText);
  if (!first) {
    return {};
  }
  qint64 last = fileSize - 1;
  if (!lastText.isEmpty()) {
    const std::optional<qint64> asked = digitsValue(lastText);
    if (!asked || *asked < *first) {
      return {};
    }
    last = std::min(*asked, last);
  }
  if (*first >= fileSize) {
    return {RangeAnswer::NotSatisfiable};
  }
  return part(*first, last, fileSize);
}

ByteRangeDecision decideRangeFrom(double rangeStart, qint64 fileSize) {
  if (!(rangeStart > 0) || rangeStart != std::floor(rangeStart) || rangeStart >= static_cast<double>(fileSize)) {
    return {};
  }
  return part(static_cast<qint64>(rangeStart), fileSize - 1, fileSize);
}

bool isIfRangeCurrent(QByteArrayView ifRange, QByteArrayView quotedEtag, qint64 lastWriteSeconds) {
  const QByteArrayView validator = withoutBlanks(ifRange);
  if (validator.startsWith('"') || validator.startsWith("W/")) {
    return validator == quotedEtag;
  }
  const QDateTime date = getStandardDateFormat(validator);
  return date.isValid() && date.toSecsSinceEpoch() == lastWriteSeconds;
}

}  // namespace orv::server
