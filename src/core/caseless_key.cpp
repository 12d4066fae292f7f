#include "core/caseless_key.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <cstdint>

namespace orv::core {
namespace {

bool isAscii(QStringView text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

char16_t asIs(char16_t unit) {
  return unit;
}

char16_t asciiLower(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
}

// Beyond ASCII a folding may change the length, and ASCII may be the folding of other
// letters (the Kelvin sign folds to "k"): such keys are folded in full. A lone surrogate, the
// escape of a byte of a name that is not UTF-8, stays as it is: Qt's folding would turn every
// one into U+FFFD, and "caf" with E9 and "caf" with E8 would be one key for two files.
QString folded(QStringView text) {
  QString result;
  qsizetype start = 0;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
      ++i;
    } else if (QChar::isSurrogate(unit)) {
      result += text.sliced(start, i - start).toString().toCaseFolded();
      result += QChar(unit);
      start = i + 1;
    }
  }
  if (start == 0) {
    return text.toString().toCaseFolded();
  }
  result += text.sliced(start).toString().toCaseFolded();
  return result;
}

// A keyed hash over UTF-16 units, four units a round through a 64-by-64-bit multiply.
// Qt's own string hash runs AES rounds in vector registers, which under load cost the
// server more time than all the other work of its lookups (a request looks up several
// keys). The process's random seed enters every round, so a client cannot choose texts
// (paths, addresses) that collide.
__extension__ using Wide = unsigned __int128;

std::uint64_t multiplyFold(std::uint64_t a, std::uint64_t b) {
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

template <typename Lower>
std::size_t seededTextHash(QStringView text, Lower lower) {
  constexpr std::uint64_t kRound = 0xe7037ed1a0b428dbull;
  constexpr std::uint64_t kFinal = 0x8ebc6af09c88c6e3ull;
  const std::uint64_t seed = QHashSeed::globalSeed();
  const std::uint64_t key = (seed * 0x9e3779b97f4a7c15ull) | 1u;
  std::uint64_t state = seed ^ 0xa0761d6478bd642full;
  const char16_t* unit = text.utf16();
  qsizetype left = text.size();
  while (left > 0) {
    std::uint64_t chunk = 0;
    const qsizetype take = std::min<qsizetype>(left, 4);
    for (qsizetype i = 0; i < take; ++i) {
      chunk |= static_cast<std::uint64_t>(lower(unit[i])) << (16 * i);
    }
    state = multiplyFold(state ^ chunk ^ kRound, key ^ state);
    unit += take;
    left -= take;
  }
  return static_cast<std::size_t>(multiplyFold(state ^ static_cast<std::uint64_t>(text.size()), kFinal ^ key));
}

}  // namespace

std::size_t CaselessKeyHash::operator()(QStringView key) const {
  // The hash of the folded text, so that a key beyond ASCII that folds to the same text
  // lands in the same place. ASCII keys are lowered as they are read.
  if (isAscii(key)) {
    return seededTextHash(key, asciiLower);
  }
  const QString foldedKey = folded(key);
  return seededTextHash(foldedKey, asIs);
}

std::size_t TextHash::operator()(QStringView key) const {
  return seededTextHash(key, asIs);
}

bool CaselessKeyEqual::operator()(QStringView a, QStringView b) const {
  const bool asciiA = isAscii(a);
  const bool asciiB = isAscii(b);
  if (asciiA && asciiB) {
    return a.size() == b.size() && std::equal(a.utf16(), a.utf16() + a.size(), b.utf16(),
                                              [](char16_t x, char16_t y) { return asciiLower(x) == asciiLower(y); });
  }
  return folded(a) == folded(b);
}

}  // namespace orv::core
