#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv::platform {

// Small blocks of one size each, carved from runs of 64 KiB in one reserved range of
// addresses. A folder page makes and frees hundreds of thousands of nodes and texts of the
// XML library; here a block costs a few instructions to take and to give back, where the
// general allocator sorts and merges every freed block. Larger blocks, and every block
// once the range is used up, come from the general allocator; a block is known as ours by
// its address alone, so free() takes either kind.
//
// A run whose blocks are all free keeps its memory for the next page until release()
// gives it back, with the pages of the other runs where no block lives. Not for use from
// more than one thread.
class BlockPools {
 public:
  static constexpr std::size_t kRunBytes = 64 * 1024;
  static constexpr std::size_t kLargestPooled = 256;

  struct Figures {
    std::size_t runsInUse = 0;  // runs holding at least one block, or a class's current run
    std::size_t emptyRuns = 0;  // runs whose memory waits for reuse or release
    std::size_t releasedRuns = 0;
  };

  // reservedBytes of addresses are set aside (not memory: pages are only committed as runs
  // are first used). A reservation the system refuses leaves every block to malloc.
  explicit BlockPools(std::size_t reservedBytes);
  ~BlockPools();
  BlockPools(const BlockPools&) = delete;
  BlockPools& operator=(const BlockPools&) = delete;

  void* allocate(std::size_t size);
  void free(void* block);
  void* reallocate(void* block, std::size_t size);
  char* duplicate(const char* text);

  bool owns(const void* block) const {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    return address - base_ < committed_;
  }
  // Gives the memory of the empty runs back to the system.
  void release();
  Figures figures() const;

 private:
  static constexpr int kClassCount = static_cast<int>(kLargestPooled / 16);
  static constexpr std::int32_t kNone = -1;

  struct Run {
    void* freeBlocks = nullptr;  // given back, linked through their first bytes
    std::uint32_t bumped = 0;    // bytes of the run handed out at least once
    std::uint32_t live = 0;
    std::int32_t sizeClass = kNone;
    std::int32_t prev = kNone;  // links in the list the run is on (with room, or empty)
    std::int32_t next = kNone;
    bool listed = false;
    bool released = true;
  };
  struct List {
    std::int32_t head = kNone;
  };
  // Where a class's current run hands out its next untouched block: taking a block costs a
  // pointer compare and add. The run's bumped count is brought up to date when the run stops
  // being current and before release() reads it.
  struct Bump {
    Run* run = nullptr;
    char* cursor = nullptr;
    char* end = nullptr;  // after the last whole block of the run
    std::size_t size = 0;
  };

  static int classOf(std::size_t size) { return size == 0 ? 0 : static_cast<int>((size - 1) / 16); }
  static std::size_t bytesOf(int sizeClass) { return static_cast<std::size_t>(sizeClass + 1) * 16; }
  char* runStart(std::int32_t run) const { return reinterpret_cast<char*>(base_) + run * kRunBytes; }
  std::int32_t runOf(const void* block) const {
    return static_cast<std::int32_t>((reinterpret_cast<std::uintptr_t>(block) - base_) / kRunBytes);
  }

  void* allocateOther(std::size_t size);
  void* allocateSlow(int sizeClass);
  void settle(int sizeClass);
  void makeCurrent(int sizeClass, std::int32_t run);
  void pointBumps();
  std::int32_t takeRun(int sizeClass);
  std::int32_t newRun();
  void push(List& list, std::int32_t run);
  void unlink(List& list, std::int32_t run);
  void becameEmpty(std::int32_t run);
  void releaseFreePages(std::int32_t run);

  void* reservation_ = nullptr;
  std::size_t reservedBytes_ = 0;
  std::uintptr_t base_ = 0;  // the first run, aligned to kRunBytes
  std::size_t committed_ = 0;
  std::size_t limit_ = 0;
  std::vector<Run> runs_;
  std::int32_t current_[kClassCount];
  Run noRun_;  // the run of a class without one: no free blocks, no room
  Bump bump_[kClassCount];
  List withRoom_[kClassCount];
  List empty_;
};

// Makes the XML library take its blocks from one process-wide BlockPools. Called before the
// library allocates anything; blocks it allocated before still go back to malloc. Does
// nothing in builds that check memory, so the checkers see each block.
void useBlockPoolsForXml();
// Gives the memory of the XML library's empty runs back to the system.
void releaseXmlBlockPools();
bool xmlBlockPoolsInUse();
BlockPools::Figures xmlBlockPoolFigures();

}  // namespace orv::platform
