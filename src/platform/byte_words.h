#pragma once

// Eight bytes of a text at a time: the word tricks its scanners share.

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

}  // namespace orv::platform
