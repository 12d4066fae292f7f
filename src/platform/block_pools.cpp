/*
 * allocate puts each size into a 16-byte class and serves it from the current run's free list,
 * else by moving that run's cursor, else through allocateSlow, which takes a run with room, an
 * empty run or a newly committed one, and falls back to malloc when none is left. free pushes the
 * block onto its run's list and moves the run between the with-room and empty lists by its live
 * count. release gives memory back with madvise. The functions at the end hook one process-wide
 * instance into libxml2 through xmlMemSetup.
 */
#include "platform/block_pools.h"

#include <libxml/xmlmemory.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace orv::platform {

namespace {

// Addresses are made usable this much at a time, as runs are first needed.
constexpr std::size_t kCommitStep = 16 * BlockPools::kRunBytes;

}  // namespace

BlockPools::BlockPools(std::size_t reservedBytes) {
  // pointBumps needs current_ filled in: with no current run, each class's bump points at noRun_
  // and has cursor equal to end, so the first allocate of a class goes through allocateSlow.
  std::fill(std::begin(current_), std::end(current_), kNone);
  pointBumps();
  // Rounded down to whole commit steps of 1 MiB (16 runs): 1.5 MiB keeps 1 MiB, and less than 1
  // MiB reserves nothing, so owns() is false for every block and all of them go to malloc.
  const std::size_t wanted = reservedBytes / kCommitStep * kCommitStep;
  if (wanted == 0) {
    return;
  }
  // Only addresses: no memory is promised until a step is made writable.
  void* reservation =
      ::mmap(nullptr, wanted + kRunBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reservation == MAP_FAILED) {
    return;
  }
  reservation_ = reservation;
  // One extra run of addresses lets base_ round up to a 64 KiB boundary and still have wanted
  // bytes after it, which lets runOf find a block's run by a single division.
  reservedBytes_ = wanted + kRunBytes;
  const auto start = reinterpret_cast<std::uintptr_t>(reservation);
  base_ = (start + kRunBytes - 1) / kRunBytes * kRunBytes;
  limit_ = wanted;
}

BlockPools::~BlockPools() {
  if (reservation_ != nullptr) {
    ::munmap(reservation_, reservedBytes_);
  }
}

void* BlockPools::allocate(std::size_t size) {
  // Sizes of none and above the largest class wrap to the same test.
  if (size - 1 >= kLargestPooled) {
    return allocateOther(size);
  }
  // Sizes 1 to 16 take class 0, 17 to 32 class 1, and so on up to 241 to 256 in class 15.
  const int sizeClass = static_cast<int>((size - 1) / 16);
  Bump& bump = bump_[sizeClass];
  Run& run = *bump.run;
  if (void* block = run.freeBlocks) {
    run.freeBlocks = *static_cast<void**>(block);
    ++run.live;
    return block;
  }
  if (bump.cursor != bump.end) {
    void* block = bump.cursor;
    bump.cursor += bump.size;
    ++run.live;
    return block;
  }
  return allocateSlow(sizeClass);
}

void* BlockPools::allocateOther(std::size_t size) {
  // Size 0 wraps past the class test in allocate and lands here; it gets a 16-byte pooled block
  // rather than malloc(0).
  return size == 0 ? allocate(1) : std::malloc(size);
}

void* BlockPools::allocateSlow(int sizeClass) {
  // The run that stops being current must record how far its cursor got, or its untouched tail
  // would be lost or handed out twice.
  settle(sizeClass);
  // A run listed with room may have none left once its free pages were given back.
  for (;;) {
    const std::int32_t index = takeRun(sizeClass);
    if (index == kNone) {
      // With no run and no commit left, blocks of this class come from malloc at the class's full
      // size; free tells them apart by address.
      return std::malloc(bytesOf(sizeClass));
    }
    makeCurrent(sizeClass, index);
    const Run& run = runs_[static_cast<std::size_t>(index)];
    // When the new current run can serve, allocate is entered again to take the block from it
    // through the fast path.
    if (run.freeBlocks != nullptr || run.bumped + bytesOf(sizeClass) <= kRunBytes) {
      return allocate(bytesOf(sizeClass));
    }
  }
}

void BlockPools::settle(int sizeClass) {
  const std::int32_t index = current_[sizeClass];
  if (index != kNone) {
    runs_[static_cast<std::size_t>(index)].bumped =
        static_cast<std::uint32_t>(bump_[sizeClass].cursor - runStart(index));
  }
}

void BlockPools::makeCurrent(int sizeClass, std::int32_t index) {
  current_[sizeClass] = index;
  Bump& bump = bump_[sizeClass];
  if (index == kNone) {
    bump = Bump{&noRun_, nullptr, nullptr, bytesOf(sizeClass)};
    return;
  }
  Run& run = runs_[static_cast<std::size_t>(index)];
  const std::size_t size = bytesOf(sizeClass);
  bump.run = &run;
  bump.cursor = runStart(index) + run.bumped;
  // end stops after the last whole block: for class 2 (48 bytes) that is 1365 blocks, ending at
  // byte 65520 and leaving 16 bytes unused.
  bump.end = runStart(index) + kRunBytes / size * size;
  bump.size = size;
}

// The runs move when the table of runs grows.
void BlockPools::pointBumps() {
  for (int sizeClass = 0; sizeClass < kClassCount; ++sizeClass) {
    const std::int32_t index = current_[sizeClass];
    bump_[sizeClass].run = index == kNone ? &noRun_ : &runs_[static_cast<std::size_t>(index)];
  }
}

void BlockPools::free(void* block) {
  // Blocks from malloc, including those given out once the reservation ran out, go back to the
  // system allocator, told apart by address alone.
  if (!owns(block)) {
    std::free(block);
    return;
  }
  const std::int32_t index = runOf(block);
  Run& run = runs_[static_cast<std::size_t>(index)];
  *static_cast<void**>(block) = run.freeBlocks;
  run.freeBlocks = block;
  --run.live;
  // The current run is on no list and does not move to the empty list even when its live count
  // reaches 0; release() checks it instead.
  if (index == current_[run.sizeClass]) {
    return;
  }
  // A full run, which is on no list, joins withRoom_ again on its first free; a run already listed
  // stays where it is.
  if (run.live == 0) {
    becameEmpty(index);
  } else if (!run.listed) {
    push(withRoom_[run.sizeClass], index);
  }
}

void* BlockPools::reallocate(void* block, std::size_t size) {
  if (block == nullptr) {
    return allocate(size);
  }
  if (!owns(block)) {
    return std::realloc(block, size);
  }
  const int sizeClass = runs_[static_cast<std::size_t>(runOf(block))].sizeClass;
  // The same class means the block already has room: growing from 20 to 30 bytes keeps the 32-byte
  // block.
  if (size <= kLargestPooled && classOf(size) == sizeClass) {
    return block;
  }
  void* moved = allocate(size);
  if (moved != nullptr) {
    std::memcpy(moved, block, std::min(size, bytesOf(sizeClass)));
    free(block);
  }
  return moved;
}

char* BlockPools::duplicate(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(allocate(size));
  if (copy != nullptr) {
    std::memcpy(copy, text, size);
  }
  return copy;
}

std::int32_t BlockPools::takeRun(int sizeClass) {
  std::int32_t index = withRoom_[sizeClass].head;
  if (index != kNone) {
    unlink(withRoom_[sizeClass], index);
    return index;
  }
  index = empty_.head;
  if (index != kNone) {
    unlink(empty_, index);
  } else {
    index = newRun();
    if (index == kNone) {
      return kNone;
    }
  }
  Run& run = runs_[static_cast<std::size_t>(index)];
  // A reused or new run starts clean: its old free list and bumped count belonged to another class
  // or to pages given back.
  run.freeBlocks = nullptr;
  run.bumped = 0;
  run.live = 0;
  run.sizeClass = sizeClass;
  run.released = false;
  return index;
}

std::int32_t BlockPools::newRun() {
  if (committed_ + kRunBytes > limit_) {
    return kNone;
  }
  // Pages are made writable one whole step (16 runs) at a time, when committed_ reaches the start
  // of a new step.
  if (committed_ % kCommitStep == 0 &&
      ::mprotect(reinterpret_cast<void*>(base_ + committed_), kCommitStep, PROT_READ | PROT_WRITE) != 0) {
    limit_ = committed_;  // the system promises no more memory: the rest goes to malloc
    return kNone;
  }
  runs_.emplace_back();
  pointBumps();
  committed_ += kRunBytes;
  return static_cast<std::int32_t>(runs_.size() - 1);
}

void BlockPools::push(List& list, std::int32_t index) {
  Run& run = runs_[static_cast<std::size_t>(index)];
  run.prev = kNone;
  run.next = list.head;
  if (list.head != kNone) {
    runs_[static_cast<std::size_t>(list.head)].prev = index;
  }
  list.head = index;
  run.listed = true;
}

void BlockPools::unlink(List& list, std::int32_t index) {
  Run& run = runs_[static_cast<std::size_t>(index)];
  if (run.prev != kNone) {
    runs_[static_cast<std::size_t>(run.prev)].next = run.next;
  } else {
    list.head = run.next;
  }
  if (run.next != kNone) {
    runs_[static_cast<std::size_t>(run.next)].prev = run.prev;
  }
  run.prev = run.next = kNone;
  run.listed = false;
}

void BlockPools::becameEmpty(std::int32_t index) {
  Run& run = runs_[static_cast<std::size_t>(index)];
  if (run.listed) {
    unlink(withRoom_[run.sizeClass], index);
  }
  // kNone marks the run as free for any class; figures() counts it as empty or released by its
  // released flag.
  run.sizeClass = kNone;
  push(empty_, index);
}

void BlockPools::release() {
  for (int sizeClass = 0; sizeClass < kClassCount; ++sizeClass) {
    settle(sizeClass);
    const std::int32_t index = current_[sizeClass];
    // A current run with no live blocks leaves current so that its memory can go back too; the
    // class's next allocate then goes through allocateSlow.
    if (index != kNone && runs_[static_cast<std::size_t>(index)].live == 0) {
      makeCurrent(sizeClass, kNone);
      becameEmpty(index);
    }
  }
  std::vector<std::int32_t> held;
  for (std::int32_t index = empty_.head; index != kNone; index = runs_[static_cast<std::size_t>(index)].next) {
    // Runs released earlier and not reused since need no second madvise; takeRun clears released
    // when it reuses a run.
    if (!runs_[static_cast<std::size_t>(index)].released) {
      held.push_back(index);
    }
  }
  std::sort(held.begin(), held.end());
  // Neighbouring runs go back in one call.
  for (std::size_t first = 0; first < held.size();) {
    std::size_t last = first;
    // Consecutive indices are adjacent runs in memory: runs 3, 4, 5 and 8 take two calls, of 192
    // KiB and 64 KiB.
    while (last + 1 < held.size() && held[last + 1] == held[last] + 1) {
      ++last;
    }
    ::madvise(runStart(held[first]), (last - first + 1) * kRunBytes, MADV_DONTNEED);
    for (std::size_t i = first; i <= last; ++i) {
      runs_[static_cast<std::size_t>(held[i])].released = true;
    }
    first = last + 1;
  }
  // A run that a lasting block keeps in use (a stylesheet parsed during a page, say) still
  // gives back the pages where no block lives.
  for (std::size_t index = 0; index < runs_.size(); ++index) {
    const Run& run = runs_[index];
    if (run.sizeClass != kNone && run.live > 0 && run.freeBlocks != nullptr) {
      releaseFreePages(static_cast<std::int32_t>(index));
    }
  }
}

void BlockPools::releaseFreePages(std::int32_t index) {
  constexpr std::size_t kPageBytes = 4096;
  constexpr std::size_t kPages = kRunBytes / kPageBytes;
  // The pages are told apart at the usual size; a system of larger pages keeps them all.
  static const bool usualPages = ::sysconf(_SC_PAGESIZE) == static_cast<long>(kPageBytes);
  if (!usualPages) {
    return;
  }
  Run& run = runs_[static_cast<std::size_t>(index)];
  char* const start = runStart(index);
  const std::size_t size = bytesOf(run.sizeClass);
  const std::size_t blocks = run.bumped / size;
  // One bit for each possible block: the smallest class, 16 bytes, gives 4096 blocks per run.
  std::bitset<kRunBytes / 16> free;
  for (void* block = run.freeBlocks; block != nullptr; block = *static_cast<void**>(block)) {
    free.set(static_cast<std::size_t>(static_cast<char*>(block) - start) / size);
  }
  const auto pagesOf = [size](std::size_t block) {
    // A block may lie across two pages: block 85 of class 2 (48 bytes) spans bytes 4080 to 4127,
    // so it touches pages 0 and 1.
    return std::pair{block * size / kPageBytes, (block * size + size - 1) / kPageBytes};
  };
  std::bitset<kPages> lived;
  for (std::size_t block = 0; block < blocks; ++block) {
    if (!free.test(block)) {
      const auto [first, last] = pagesOf(block);
      lived.set(first);
      lived.set(last);
    }
  }
  // Pages past the blocks ever handed out were never touched.
  const std::size_t touched = (run.bumped + kPageBytes - 1) / kPageBytes;
  std::bitset<kPages> given;
  for (std::size_t page = 0; page < touched; ++page) {
    // A page is given back only when no live block touches it, even in part.
    if (!lived.test(page)) {
      given.set(page);
    }
  }
  if (given.none()) {
    return;
  }
  for (std::size_t page = 0; page < touched;) {
    if (!given.test(page)) {
      ++page;
      continue;
    }
    std::size_t end = page;
    while (end < touched && given.test(end)) {
      ++end;
    }
    ::madvise(start + page * kPageBytes, (end - page) * kPageBytes, MADV_DONTNEED);
    page = end;
  }
  // The free blocks on pages given back leave the list: their memory comes back only when
  // the run empties and starts again.
  void* list = nullptr;
  // Going from the last block down rebuilds the list in address order, lowest block first.
  for (std::size_t block = blocks; block-- > 0;) {
    const auto [first, last] = pagesOf(block);
    // A free block on a page given back would read zeros after madvise and lose its link, so it is
    // left off the list.
    if (free.test(block) && !given.test(first) && !given.test(last)) {
      void* at = start + block * size;
      *static_cast<void**>(at) = list;
      list = at;
    }
  }
  run.freeBlocks = list;
}

BlockPools::Figures BlockPools::figures() const {
  Figures figures;
  for (const Run& run : runs_) {
    if (run.sizeClass == kNone) {
      ++(run.released ? figures.releasedRuns : figures.emptyRuns);
    } else {
      ++figures.runsInUse;
    }
  }
  return figures;
}

namespace {

// A folder page of 50,000 entries holds about 200 MiB of small blocks at its peak. Only a
// 64-bit program has the addresses to spare; elsewhere the library keeps to malloc.
constexpr std::size_t kXmlReservedBytes = sizeof(void*) >= 8 ? std::size_t{4} * 1024 * 1024 * 1024 : 0;

// Made once by useBlockPoolsForXml and never destroyed: the library may free blocks while
// the program exits.
BlockPools* xmlPools = nullptr;

void freeXmlBlock(void* block) {
  xmlPools->free(block);
}
void* allocateXmlBlock(std::size_t size) {
  return xmlPools->allocate(size);
}
void* reallocateXmlBlock(void* block, std::size_t size) {
  return xmlPools->reallocate(block, size);
}
char* duplicateXmlText(const char* text) {
  return xmlPools->duplicate(text);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kMemoryChecked = true;
#else
constexpr bool kMemoryChecked = false;
#endif
#else
constexpr bool kMemoryChecked = false;
#endif

}  // namespace

void useBlockPoolsForXml() {
  // A second call finds xmlPools already set and changes nothing.
  if (!kMemoryChecked && xmlPools == nullptr) {
    xmlPools = new BlockPools(kXmlReservedBytes);
    xmlMemSetup(freeXmlBlock, allocateXmlBlock, reallocateXmlBlock, duplicateXmlText);
  }
}

void releaseXmlBlockPools() {
  if (xmlPools != nullptr) {
    xmlPools->release();
  }
}

bool xmlBlockPoolsInUse() {
  return xmlPools != nullptr;
}

BlockPools::Figures xmlBlockPoolFigures() {
  return xmlPools != nullptr ? xmlPools->figures() : BlockPools::Figures{};
}

}  // namespace orv::platform
