#include "server/accept_encoding.h"

namespace orv::server {
namespace {

// The part of text before separator, and text moved past it.
QByteArrayView takeUntil(QByteArrayView& text, char separator) {
  const qsizetype at = text.indexOf(separator);
  const QByteArrayView part = at < 0 ? text : text.first(at);
  text = at < 0 ? QByteArrayView() : text.sliced(at + 1);
  return part;
}

// A qvalue: "0" or "1", then "." and up to three digits (only zeros after a "1").
bool isNonZeroWeight(QByteArrayView weight) {
  if (weight.isEmpty() || (weight.front() != '0' && weight.front() != '1')) {
    return false;
  }
  const bool one = weight.front() == '1';
  QByteArrayView fraction = weight.sliced(1);
  if (!fraction.isEmpty()) {
    if (fraction.front() != '.' || fraction.size() > 4) {
      return false;
    }
    fraction = fraction.sliced(1);
  }
  bool nonZeroDigit = false;
  for (const char c : fraction) {
    if (c < '0' || c > '9' || (one && c != '0')) {
      return false;
    }
    nonZeroDigit = nonZeroDigit || c != '0';
  }
  return one || nonZeroDigit;
}

// The weight of an item's parameters (after its coding): 1 without a "q", else its value.
bool hasNonZeroWeight(QByteArrayView parameters) {
  while (!parameters.isNull()) {
    QByteArrayView value = takeUntil(parameters, ';').trimmed();
    const QByteArrayView name = takeUntil(value, '=').trimmed();
    if (name.compare(QByteArrayView("q"), Qt::CaseInsensitive) == 0) {
      return isNonZeroWeight(value.trimmed());
    }
  }
  return true;
}

}  // namespace

bool isDeflateAccepted(QByteArrayView acceptEncoding) {
  bool accepted = false;
  QByteArrayView items = acceptEncoding;
  while (!items.isNull()) {
    QByteArrayView item = takeUntil(items, ',');
    const QByteArrayView coding = takeUntil(item, ';').trimmed();
    if (coding.compare(QByteArrayView("deflate"), Qt::CaseInsensitive) != 0) {
      continue;
    }
    if (!hasNonZeroWeight(item)) {
      return false;
    }
    accepted = true;
  }
  return accepted;
}

}  // namespace orv::server
