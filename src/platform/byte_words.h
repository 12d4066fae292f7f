#pragma once

// Eight bytes, or four UTF-16 units, of a text at a time: the word tricks its scanners share.

#include <bit>
#include <cstdint>

namespace orv::platform {

inline constexpr std::uint64_t kByteOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kByteHighBits = 0x8080808080808080ULL;

// Flags (high bit set) the bytes of word below limit (at most 0x80). Zero exactly when none
// is; a byte above a flagged one may be flagged too (a borrow), but the lowest flag is right.
constexpr std::uint64_t bytesBelow(std::uint64_t word, unsigned limit) {
  return (word - kByteOnes * limit) & ~word & kByteHighBits;
}

// Flags the bytes of word equal to byte, as bytesBelow does.
constexpr std::uint64_t bytesEqual(std::uint64_t word, unsigned char byte) {
  return bytesBelow(word ^ (kByteOnes * byte), 1);
}

// Four UTF-16 units of a text in one word, the first in the low bits.
inline constexpr std::uint64_t kUnitOnes = 0x0001000100010001ULL;
inline constexpr std::uint64_t kUnitBit7 = kUnitOnes * 0x80;

// True when each of the four units lies in 0x20..0x7F: below 0x80, and raised past 0x7F by
// adding 0x60.
constexpr bool unitsPrintableAscii(std::uint64_t units) {
  static_assert(std::endian::native == std::endian::little, "the units are read from memory in order");
  return (units & (kUnitOnes * 0xFF80)) == 0 && ((units + kUnitOnes * 0x60) & kUnitBit7) == kUnitBit7;
}

// Flags (bit 7) the units of four printable ASCII ones that are capitals A to Z: a unit is
// at least 'A' when adding 0x80 - 'A' raises it past 0x7F, and past 'Z' when adding
// 0x7F - 'Z' does. No sum carries into the next unit.
constexpr std::uint64_t asciiCapitalUnits(std::uint64_t units) {
  const std::uint64_t fromA = units + kUnitOnes * (0x80 - 'A');
  const std::uint64_t pastZ = units + kUnitOnes * (0x7F - 'Z');
  return fromA & ~pastZ & kUnitBit7;
}

}  // namespace orv::platform
