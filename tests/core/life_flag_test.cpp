/*
 * Checks that a LifeWatch taken from a LifeFlag reads alive until the flag is ended or destroyed,
 * whether it is read directly or through a copy made before the change. The parameterized test
 * runs every case through one switch over Between. The second test repeats take-watch-then-end
 * rounds with fresh flags. When the flag is destroyed and new flags follow, each new flag's own
 * watch must read alive while the old watch reads dead.
 */
#include "core/life_flag.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using orv::core::LifeFlag;
using orv::core::LifeWatch;

// What happens to the object between taking the watch and reading it.
enum class Between { Nothing, Ended, Destroyed, DestroyedThenNewFlags };

struct LifeCase {
  const char* name;
  Between between;
  bool copyWatch;  // read through a copy of the watch made before the change
  bool expectedAlive;
};

// Lets gtest print a failing row by its name instead of by its raw bytes.
void PrintTo(const LifeCase& row, std::ostream* out) {
  *out << row.name;
}

class LifeFlagTest : public testing::TestWithParam<LifeCase> {};

TEST_P(LifeFlagTest, AWatchTellsWhetherItsObjectLives) {
  const LifeCase& row = GetParam();
  auto flag = std::make_unique<LifeFlag>();
  const LifeWatch watch = flag->watch();
  // The copy is taken before the switch, so it comes from the watch while the object was still
  // alive.
  std::optional<LifeWatch> copy;
  if (row.copyWatch) {
    copy.emplace(watch);
  }
  // Flags made after the object's end must not take over the node its watches still read.
  std::vector<std::unique_ptr<LifeFlag>> later;
  switch (row.between) {
    case Between::Nothing:
      break;
    case Between::Ended:
      flag->end();
      break;
    case Between::Destroyed:
      flag.reset();
      break;
    case Between::DestroyedThenNewFlags:
      flag.reset();
      // Four flags made right after the destruction, so they could reuse whatever the dead flag
      // left behind.
      for (int i = 0; i < 4; ++i) {
        later.push_back(std::make_unique<LifeFlag>());
      }
      break;
  }
  // Reads through the copy when the row asks for one, otherwise through the original watch.
  const LifeWatch& read = copy ? *copy : watch;
  EXPECT_EQ(read.isAlive(), row.expectedAlive);
  // The old watch reading false must not spill over: each later flag's fresh watch reads true.
  for (const auto& other : later) {
    EXPECT_TRUE(other->watch().isAlive());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LifeFlagTest,
    testing::Values(LifeCase{"LivingObject", Between::Nothing, false, true},
                    LifeCase{"LivingObjectThroughCopy", Between::Nothing, true, true},
                    LifeCase{"EndedObject", Between::Ended, false, false},
                    LifeCase{"EndedObjectThroughCopy", Between::Ended, true, false},
                    LifeCase{"DestroyedObject", Between::Destroyed, false, false},
                    LifeCase{"DestroyedObjectThroughCopy", Between::Destroyed, true, false},
                    LifeCase{"DestroyedObjectAndNewFlags", Between::DestroyedThenNewFlags, false, false},
                    LifeCase{"DestroyedObjectAndNewFlagsThroughCopy", Between::DestroyedThenNewFlags, true, false}),
    [](const testing::TestParamInfo<LifeCase>& row) { return std::string(row.param.name); });

TEST(LifeFlag, AFlagMadeAfterAllWatchesLeftStartsAlive) {
  // Each round's watch leaves scope at the end of its round, so every new flag is made after all
  // earlier watches are gone and must still start alive.
  for (int round = 0; round < 3; ++round) {
    LifeFlag flag;
    const LifeWatch watch = flag.watch();
    EXPECT_TRUE(watch.isAlive());
    flag.end();
    EXPECT_FALSE(watch.isAlive());
  }
}

}  // namespace
