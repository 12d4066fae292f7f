#include "platform/block_pools.h"

#include "platform/xml.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

using orv::platform::BlockPools;

constexpr std::size_t kReserve = 4 * 1024 * 1024;

void fill(void* block, std::size_t size, unsigned char seed) {
  std::memset(block, seed, size);
}

bool holds(const void* block, std::size_t size, unsigned char seed) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != seed) {
      return false;
    }
  }
  return true;
}

struct Block {
  void* at;
  std::size_t size;
};

TEST(BlockPools, BlocksOfEverySizeKeepTheirBytesApartAndOnlySmallOnesArePooled) {
  BlockPools pools(kReserve);
  std::vector<Block> blocks;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t size = 0; size <= BlockPools::kLargestPooled + 50; ++size) {
      void* block = pools.allocate(size);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(pools.owns(block), size <= BlockPools::kLargestPooled) << size;
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0U) << size;
      fill(block, size, static_cast<unsigned char>(blocks.size()));
      blocks.push_back({block, size});
    }
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_TRUE(holds(blocks[i].at, blocks[i].size, static_cast<unsigned char>(i))) << blocks[i].size;
  }
  for (const Block& block : blocks) {
    pools.free(block.at);
  }
  pools.free(nullptr);
}

TEST(BlockPools, ReallocationKeepsTheBytesWhereverTheBlockGoes) {
  struct Case {
    std::size_t from;
    std::size_t to;
    enum { kSamePlace, kMoved, kMallocDecides } place;
    bool pooledAfter;
  };
  const Case cases[] = {
      {20, 30, Case::kSamePlace, true},          // the same size class
      {20, 40, Case::kMoved, true},              // a larger class
      {200, 24, Case::kMoved, true},             // a smaller class
      {100, 4000, Case::kMoved, false},          // out to malloc
      {4000, 100, Case::kMallocDecides, false},  // a malloc block stays with malloc
  };
  BlockPools pools(kReserve);
  for (const Case& c : cases) {
    void* block = pools.allocate(c.from);
    fill(block, c.from, 0x5A);
    void* moved = pools.reallocate(block, c.to);
    ASSERT_NE(moved, nullptr);
    if (c.place != Case::kMallocDecides) {
      EXPECT_EQ(moved == block, c.place == Case::kSamePlace) << c.from << " to " << c.to;
    }
    EXPECT_EQ(pools.owns(moved), c.pooledAfter) << c.from << " to " << c.to;
    EXPECT_TRUE(holds(moved, std::min(c.from, c.to), 0x5A)) << c.from << " to " << c.to;
    pools.free(moved);
  }
  void* fresh = pools.reallocate(nullptr, 10);
  EXPECT_TRUE(pools.owns(fresh));
  pools.free(fresh);

  char* copy = pools.duplicate("a text");
  EXPECT_STREQ(copy, "a text");
  EXPECT_TRUE(pools.owns(copy));
  pools.free(copy);
}

TEST(BlockPools, AFreedBlockIsHandedOutAgainBeforeAnyNewMemory) {
  BlockPools pools(kReserve);
  constexpr std::size_t kPerRun = BlockPools::kRunBytes / 128;
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < 3 * kPerRun; ++i) {
    blocks.push_back(pools.allocate(128));
  }
  // One block of the first, full run comes free: the next block of its size is that one.
  void* freed = blocks[5];
  pools.free(freed);
  EXPECT_EQ(pools.allocate(120), freed);
  EXPECT_EQ(pools.figures().runsInUse, 3U);
  for (void* block : blocks) {
    pools.free(block);
  }
}

TEST(BlockPools, EmptyRunsWaitForTheNextBlocksUntilReleased) {
  BlockPools pools(kReserve);
  std::vector<void*> blocks;
  const auto allocateRuns = [&](std::size_t runs) {
    for (std::size_t i = 0; i < runs * BlockPools::kRunBytes / 64; ++i) {
      blocks.push_back(pools.allocate(64));
      fill(blocks.back(), 64, 1);
    }
  };
  const auto freeAll = [&] {
    for (void* block : blocks) {
      pools.free(block);
    }
    blocks.clear();
  };
  allocateRuns(10);
  freeAll();
  // Every run but the size's current one is empty, its memory kept.
  EXPECT_EQ(pools.figures().emptyRuns, 9U);
  EXPECT_EQ(pools.figures().releasedRuns, 0U);

  // Another burst of any size takes the same runs again.
  std::set<void*> seen;
  for (std::size_t i = 0; i < 9 * BlockPools::kRunBytes / 256; ++i) {
    void* block = pools.allocate(256);
    ASSERT_TRUE(pools.owns(block));
    blocks.push_back(block);
  }
  EXPECT_EQ(pools.figures().emptyRuns, 0U);
  EXPECT_EQ(pools.figures().runsInUse, 10U);
  freeAll();

  pools.release();
  EXPECT_EQ(pools.figures().runsInUse, 0U);
  EXPECT_EQ(pools.figures().emptyRuns, 0U);
  EXPECT_EQ(pools.figures().releasedRuns, 10U);

  // Released runs are taken again, their memory given anew.
  allocateRuns(2);
  EXPECT_EQ(pools.figures().runsInUse, 2U);
  EXPECT_EQ(pools.figures().releasedRuns, 8U);
  freeAll();
}

// A lasting block made during a page keeps its run in use: the run's other pages, where no
// block lives any more, still go back to the system, and their blocks are not handed out
// again until the run empties.
TEST(BlockPools, ARunKeptByOneBlockGivesBackThePagesWhereNoBlockLives) {
  BlockPools pools(kReserve);
  constexpr std::size_t kSize = 48;
  constexpr std::size_t kPerRun = BlockPools::kRunBytes / kSize;
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < 3 * kPerRun; ++i) {
    blocks.push_back(pools.allocate(kSize));
    fill(blocks.back(), kSize, 3);
  }
  // The first block of each run lasts; the others are freed.
  std::vector<void*> lasting;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i % kPerRun == 0) {
      lasting.push_back(blocks[i]);
    } else {
      pools.free(blocks[i]);
    }
  }
  pools.release();
  const long page = sysconf(_SC_PAGESIZE);
  for (void* block : lasting) {
    auto* run = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(block) / BlockPools::kRunBytes *
                                        BlockPools::kRunBytes);
    std::vector<unsigned char> resident(BlockPools::kRunBytes / static_cast<std::size_t>(page));
    ASSERT_EQ(::mincore(run, BlockPools::kRunBytes, resident.data()), 0);
    EXPECT_EQ(resident.front() & 1, 1);
    for (std::size_t i = 1; i < resident.size(); ++i) {
      EXPECT_EQ(resident[i] & 1, 0) << "page " << i << " of a run kept by one block";
    }
    EXPECT_TRUE(holds(block, kSize, 3));
  }
  // New blocks come from the pages still held, then from a new run, and are whole.
  std::vector<void*> more;
  for (std::size_t i = 0; i < kPerRun; ++i) {
    more.push_back(pools.allocate(kSize));
    fill(more.back(), kSize, 4);
  }
  for (void* block : more) {
    EXPECT_TRUE(holds(block, kSize, 4));
    pools.free(block);
  }
  for (void* block : lasting) {
    EXPECT_TRUE(holds(block, kSize, 3));
    pools.free(block);
  }
  pools.release();
  EXPECT_EQ(pools.figures().runsInUse, 0U);
}

// A run still handing out blocks when release() comes: the pages of its live blocks stay,
// its free blocks and its untouched end are handed out after, and no new block lands on a
// live one.
TEST(BlockPools, ARunReleasedWhileInUseHandsOutOnlyFreeBlocksAfter) {
  struct Case {
    std::size_t size;
    std::size_t taken;  // blocks handed out before release(), fewer than a run holds
  };
  const Case cases[] = {
      {16, 1000},  // a few pages of a run of the smallest class
      {48, 700},   // blocks that straddle pages
      {256, 200},  // most of a run of the largest class
      {100, 1},    // one block at the start of a run
  };
  for (const Case& c : cases) {
    BlockPools pools(kReserve);
    std::vector<void*> live;
    for (std::size_t i = 0; i < c.taken; ++i) {
      void* block = pools.allocate(c.size);
      if (i % 3 == 0) {
        fill(block, c.size, 7);
        live.push_back(block);
      } else {
        pools.free(block);
      }
    }
    pools.release();
    std::set<void*> lasting(live.begin(), live.end());
    const std::size_t perRun = BlockPools::kRunBytes / ((c.size + 15) / 16 * 16);
    const auto runOf = [](const void* block) {
      return reinterpret_cast<std::uintptr_t>(block) / BlockPools::kRunBytes;
    };
    std::vector<void*> more;
    std::size_t inTheSameRun = 0;
    for (std::size_t i = 0; i < perRun; ++i) {
      void* block = pools.allocate(c.size);
      ASSERT_EQ(lasting.count(block), 0U) << c.size << " block " << i;
      inTheSameRun += runOf(block) == runOf(live.front()) ? 1 : 0;
      fill(block, c.size, 9);
      more.push_back(block);
    }
    // Every page keeps a live block: each free block and the run's untouched end serve.
    EXPECT_EQ(inTheSameRun, perRun - live.size()) << c.size;
    for (void* block : live) {
      EXPECT_TRUE(holds(block, c.size, 7)) << c.size;
      pools.free(block);
    }
    for (void* block : more) {
      EXPECT_TRUE(holds(block, c.size, 9)) << c.size;
      pools.free(block);
    }
    pools.release();
    EXPECT_EQ(pools.figures().runsInUse, 0U) << c.size;
  }
}

// Blocks taken, given back, moved and released in a fixed random order: every live block
// keeps its own bytes through it all, releases among them.
TEST(BlockPools, AMixOfAllTheCallsKeepsEveryLiveBlocksBytes) {
  BlockPools pools(kReserve);
  std::mt19937 random(31);
  struct Live {
    void* at;
    std::size_t size;
    unsigned char seed;
  };
  std::vector<Live> live;
  for (int step = 0; step < 40000; ++step) {
    const unsigned roll = random() % 100;
    if (roll < 55 || live.empty()) {
      const std::size_t size = random() % 300;
      const auto seed = static_cast<unsigned char>(random());
      void* block = pools.allocate(size);
      ASSERT_NE(block, nullptr);
      fill(block, size, seed);
      live.push_back({block, size, seed});
    } else {
      const std::size_t which = random() % live.size();
      Live& chosen = live[which];
      ASSERT_TRUE(holds(chosen.at, chosen.size, chosen.seed)) << step;
      if (roll < 90) {
        pools.free(chosen.at);
        chosen = live.back();
        live.pop_back();
      } else if (roll < 99) {
        const std::size_t size = 1 + random() % 300;  // the library never asks for none
        chosen.at = pools.reallocate(chosen.at, size);
        ASSERT_NE(chosen.at, nullptr);
        ASSERT_TRUE(holds(chosen.at, std::min(size, chosen.size), chosen.seed)) << step;
        chosen.size = size;
        fill(chosen.at, size, chosen.seed);
      } else {
        pools.release();
      }
    }
  }
  for (const Live& block : live) {
    EXPECT_TRUE(holds(block.at, block.size, block.seed));
    pools.free(block.at);
  }
  pools.release();
  EXPECT_EQ(pools.figures().runsInUse, 0U);
}

TEST(BlockPools, OnceTheReservedAddressesAreUsedUpBlocksComeFromMalloc) {
  BlockPools pools(1024 * 1024);  // sixteen runs
  std::vector<void*> blocks;
  std::size_t pooled = 0;
  for (std::size_t i = 0; i < 20 * BlockPools::kRunBytes / 32; ++i) {
    void* block = pools.allocate(32);
    ASSERT_NE(block, nullptr);
    fill(block, 32, 7);
    pooled += pools.owns(block) ? 1 : 0;
    blocks.push_back(block);
  }
  EXPECT_EQ(pooled, 16 * BlockPools::kRunBytes / 32);
  for (void* block : blocks) {
    EXPECT_TRUE(holds(block, 32, 7));
    pools.free(block);
  }
}

TEST(BlockPools, ARefusedReservationLeavesEveryBlockToMalloc) {
  BlockPools pools(0);
  void* block = pools.allocate(16);
  EXPECT_FALSE(pools.owns(block));
  pools.free(block);
}

TEST(BlockPools, TheXmlLibrarysBlocksGoBackOnceADocumentIsFreedAndTheRunsReleased) {
  const orv::xml::Document first;  // the library is set up with its first document
  if (!orv::platform::xmlBlockPoolsInUse()) {
    GTEST_SKIP() << "the memory checkers see the library's own blocks";
  }
  orv::platform::releaseXmlBlockPools();
  const BlockPools::Figures before = orv::platform::xmlBlockPoolFigures();
  {
    orv::xml::Document document;
    orv::xml::Element root = document.createDocumentElement(QStringLiteral("page"));
    for (int i = 0; i < 20000; ++i) {
      root.appendElement("item").appendTextElement("name", QStringLiteral("entry %1").arg(i));
    }
    EXPECT_GT(orv::platform::xmlBlockPoolFigures().runsInUse, before.runsInUse + 20);
  }
  orv::platform::releaseXmlBlockPools();
  const BlockPools::Figures after = orv::platform::xmlBlockPoolFigures();
  EXPECT_LE(after.runsInUse, before.runsInUse + 2);
  EXPECT_EQ(after.emptyRuns, 0U);
}

}  // namespace
