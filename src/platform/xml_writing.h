#pragma once

// What the XML and HTML writers of src/platform share; it names libxml2's types.

#include "platform/byte_words.h"

#include <libxml/tree.h>

#include <QByteArray>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orv::xml {

// The bytes a writer puts out. QByteArray's own appends cost more than the bytes they copy:
// the bytes are put in place through a cursor, the array growing by doubling.
class ByteSink {
 public:
  // The bytes put so far; the sink is empty after.
  QByteArray take() {
    out_.truncate(cursor_ - begin_);
    begin_ = cursor_ = end_ = nullptr;
    return std::move(out_);
  }

  [[gnu::always_inline]] void put(const char* bytes, std::size_t size) {
    if (static_cast<std::size_t>(end_ - cursor_) < size) {
      grow(size);
    }
    std::memcpy(cursor_, bytes, size);
    cursor_ += size;
  }
  // The pieces of a tree, names and values, are most of them a few bytes: those are copied in
  // place, as a call would cost more than the copy. From a text of at least size bytes.
  [[gnu::always_inline]] void putText(const char* bytes, std::size_t size) {
    if (static_cast<std::size_t>(end_ - cursor_) < size) {
      grow(size);
    }
    copy(cursor_, bytes, size);
    cursor_ += size;
  }
  template <std::size_t N>
  [[gnu::always_inline]] void put(const char (&text)[N]) {
    if (static_cast<std::size_t>(end_ - cursor_) < N - 1) {
      grow(N - 1);
    }
    std::memcpy(cursor_, text, N - 1);
    cursor_ += N - 1;
  }
  [[gnu::always_inline]] void put(char c) {
    if (cursor_ == end_) {
      grow(1);
    }
    *cursor_++ = c;
  }
  void append(const xmlChar* text) {
    put(reinterpret_cast<const char*>(text), std::strlen(reinterpret_cast<const char*>(text)));
  }
  // A processing instruction; XML ends it with "?>", HTML with ">".
  void instruction(const xmlNode* node, const char* end) {
    put("<?");
    append(node->name);
    if (node->content != nullptr) {
      put(' ');
      append(node->content);
    }
    put(end, std::strlen(end));
  }

 private:
  // Up to sixteen bytes as two words, or two halves, that overlap when fewer.
  [[gnu::always_inline]] static void copy(char* to, const char* from, std::size_t size) {
    if (size > 16) {
      std::memcpy(to, from, size);
    } else if (size >= 8) {
      copyEnds<std::uint64_t>(to, from, size);
    } else if (size >= 4) {
      copyEnds<std::uint32_t>(to, from, size);
    } else if (size != 0) {
      to[0] = from[0];
      to[size / 2] = from[size / 2];
      to[size - 1] = from[size - 1];
    }
  }
  template <typename Word>
  [[gnu::always_inline]] static void copyEnds(char* to, const char* from, std::size_t size) {
    Word first;
    Word last;
    std::memcpy(&first, from, sizeof first);
    std::memcpy(&last, from + size - sizeof last, sizeof last);
    std::memcpy(to, &first, sizeof first);
    std::memcpy(to + size - sizeof last, &last, sizeof last);
  }

  [[gnu::noinline]] void grow(std::size_t size) {
    const qsizetype used = cursor_ - begin_;
    out_.resize(std::max<qsizetype>(2 * out_.size(), used + static_cast<qsizetype>(size) + 4096));
    begin_ = out_.data();
    cursor_ = begin_ + used;
    end_ = begin_ + out_.size();
  }

  QByteArray out_;
  char* begin_ = nullptr;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
};

// Texts and values are read eight bytes at a time, the first of them lowest in the word.
static_assert(std::endian::native == std::endian::little, "the bytes of a word are read in order");

// Flags, as platform::bytesBelow does, the bytes of a word that a writer may write otherwise.
using Flags = std::uint64_t (*)(std::uint64_t);

// The same test a byte at a time, for values shorter than four bytes.
template <Flags flags>
constexpr std::array<bool, 256> flaggedBytes() {
  std::array<bool, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    table[byte] = flags(platform::kByteOnes * byte) != 0;
  }
  return table;
}

template <typename Word>
Word wordAt(const char* at) {
  Word word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The first byte from at up to end that flags finds, or end. Bytes read twice change
// nothing: a byte flagged by a borrow lies above a byte truly flagged, and bytes read before
// hold none.
template <Flags flags>
const char* firstFlagged(const char* at, const char* end) {
  if (end - at >= 8) {
    // The words from at, the last one ending at end.
    const char* const last = end - 8;
    for (; at < last; at += 8) {
      if (const std::uint64_t found = flags(wordAt<std::uint64_t>(at)); found != 0) {
        return at + std::countr_zero(found) / 8;
      }
    }
    const std::uint64_t found = flags(wordAt<std::uint64_t>(last));
    return found != 0 ? last + std::countr_zero(found) / 8 : end;
  }
  if (end - at >= 4) {
    // The first four bytes and the last four in one word.
    const std::uint64_t word = wordAt<std::uint32_t>(at) | (std::uint64_t{wordAt<std::uint32_t>(end - 4)} << 32);
    const std::uint64_t found = flags(word);
    if (found == 0) {
      return end;
    }
    const int index = std::countr_zero(found) / 8;
    return index < 4 ? at + index : end - 8 + index;
  }
  static constexpr std::array<bool, 256> kFlagged = flaggedBytes<flags>();
  while (at != end && !kFlagged[static_cast<unsigned char>(*at)]) {
    ++at;
  }
  return at;
}

// What a writer looks up of a name, found once per name: the names of a tree are kept in a
// dictionary, so a pointer stands for a name. Facts holds the name it is of in `name`.
template <typename Facts>
class FactsByName {
 public:
  template <typename Compute>
  Facts find(const xmlChar* name, Compute compute) {
    std::size_t slot = slotOf(name);
    for (; table_[slot].name != nullptr; slot = (slot + 1) % kSlots) {
      if (table_[slot].name == name) {
        return table_[slot];
      }
    }
    Facts found = compute(name);
    if (filled_ < kMaxFilled) {
      table_[slot] = found;
      ++filled_;
    }
    return found;
  }

 private:
  static constexpr std::size_t kSlots = 256;  // as many as the top byte of a product tells
  static constexpr std::size_t kMaxFilled = 192;

  // The names of a dictionary lie next to one another, a few bytes apart: every bit of the
  // address is mixed into the slot, so that they do not crowd into one run of slots.
  static std::size_t slotOf(const xmlChar* name) {
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(name));
    return static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ULL) >> 56);
  }

  std::array<Facts, kSlots> table_{};
  std::size_t filled_ = 0;
};

// What a visit of a node asks of the walk next.
enum class Visit { Children, Past, Refuse };

// Walks the subtree of top in document order without recursion (a document may nest as deep
// as the parser allows): enter(node) for every node, leave(element) after the children of an
// element entered with Visit::Children. False when a visit refused or a node's parent link
// does not lead back, which no tree the writers take has.
template <typename Enter, typename Leave>
bool walkTree(const xmlNode* top, Enter enter, Leave leave) {
  const xmlNode* node = top;
  for (;;) {
    const Visit visit = enter(node);
    if (visit == Visit::Refuse) {
      return false;
    }
    if (visit == Visit::Children && node->children != nullptr) {
      if (node->children->parent != node) {
        return false;
      }
      node = node->children;
      continue;
    }
    while (node != top && node->next == nullptr) {
      node = node->parent;
      leave(node);
    }
    if (node == top) {
      return true;
    }
    if (node->next->parent != node->parent) {
      return false;
    }
    node = node->next;
  }
}

}  // namespace orv::xml
