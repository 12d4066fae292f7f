/*
 * Decides how one byte range of a Range header applies to a file of known size: as a part, as not
 * satisfiable, or as the default decision. Lists, malformed specs and a range over the whole file
 * all give the default. decideRangeFrom does the same for a numeric start, and isIfRangeCurrent
 * tests an If-Range validator.
 */
#include "server/byte_ranges.h"

#include "server/decimal_value.h"
#include "server/http_dates.h"

#include <QDateTime>

#include <cmath>
#include <optional>

namespace orv::server {
namespace {

QByteArrayView withoutBlanks(QByteArrayView text) {
  while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) {
    text = text.sliced(1);
  }
  while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) {
    text.chop(1);
  }
  return text;
}

ByteRangeDecision part(qint64 first, qint64 last, qint64 fileSize) {
  // A range over every byte, such as 0-99 of a 100-byte file, gets the same default answer as no
  // range.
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
  // Several ranges are never split into parts; the answer is the default one.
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
    const std::optional<qint64> suffix = decimalValue(lastText);
    if (!suffix) {
      return {};
    }
    // "-0" asks for no bytes, which no file can satisfy.
    if (*suffix == 0) {
      return {RangeAnswer::NotSatisfiable};
    }
    // The last n bytes: "-500" of a 1000-byte file gives 500-999, and a suffix longer than the
    // file gives all of it.
    return part(*suffix >= fileSize ? 0 : fileSize - *suffix, fileSize - 1, fileSize);
  }
  const std::optional<qint64> first = decimalValue(firstText);
  if (!first) {
    return {};
  }
  qint64 last = fileSize - 1;
  if (!lastText.isEmpty()) {
    const std::optional<qint64> asked = decimalValue(lastText);
    // A last before first makes the spec invalid, so it is ignored rather than refused.
    if (!asked || *asked < *first) {
      return {};
    }
    // A last past the end is clamped: "500-5000" of a 1000-byte file gives 500-999.
    last = std::min(*asked, last);
  }
  if (*first >= fileSize) {
    return {RangeAnswer::NotSatisfiable};
  }
  return part(*first, last, fileSize);
}

ByteRangeDecision decideRangeFrom(double rangeStart, qint64 fileSize) {
  // Takes only a whole number from 1 to fileSize - 1; NaN fails the first test, and 0 would be the
  // whole file.
  if (!(rangeStart > 0) || rangeStart != std::floor(rangeStart) || rangeStart >= static_cast<double>(fileSize)) {
    return {};
  }
  return part(static_cast<qint64>(rangeStart), fileSize - 1, fileSize);
}

bool isIfRangeCurrent(QByteArrayView ifRange, QByteArrayView quotedEtag, qint64 lastWriteSeconds) {
  const QByteArrayView validator = withoutBlanks(ifRange);
  // An entity tag must match quotedEtag byte for byte.
  if (validator.startsWith('"') || validator.startsWith("W/")) {
    return validator == quotedEtag;
  }
  // Any other validator is read as an HTTP date and must equal the last write to the second.
  const QDateTime date = getHttpGmtDate(validator);
  return date.isValid() && date.toSecsSinceEpoch() == lastWriteSeconds;
}

}  // namespace orv::server
