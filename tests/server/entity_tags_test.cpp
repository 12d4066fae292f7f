#include "server/entity_tags.h"

#include <gtest/gtest.h>

namespace {

using orv::server::deflatedEntityTag;
using orv::server::isIfNoneMatchMatching;

TEST(EntityTags, TheDeflatedAnswersTagIsTheFilesWithASuffixInsideTheQuotes) {
  EXPECT_EQ(deflatedEntityTag("\"07EA0C0D0A24050000000000005DC0\""), "\"07EA0C0D0A24050000000000005DC0-deflate\"");
}

// Each row: an If-None-Match value, and whether it names the answer tagged "A1" (or, where
// the row says so, the deflated answer "A1-deflate").
TEST(EntityTags, IfNoneMatchNamesTheAnswerByWeakComparisonOrByStar) {
  const struct {
    const char* value;
    bool names;
    const char* answer = "\"A1\"";
  } cases[] = {
      {"\"A1\"", true},
      {"W/\"A1\"", true},  // weak comparison: "W/" is not looked at
      {"\"A1\"", true, "W/\"A1\""},
      {"\"A2\"", false},
      {"\"a1\"", false},  // tags are compared octet by octet
      {"\"A1-deflate\"", false},
      {"\"A1-deflate\"", true, "\"A1-deflate\""},
      {"\"A1\"", false, "\"A1-deflate\""},
      {"\"B\", \"A1\"", true},
      {"\"B\",W/\"A1\",\"C\"", true},
      {" \t\"B\" ,\t\"A1\" \t", true},
      {", ,\"A1\",,", true},  // empty items are allowed
      {"\"B\", \"C\"", false},
      {"\"\"", false},
      {"\"A,1\", \"A1\"", true},  // a comma inside a tag is part of it
      {"*", true},
      {" * ", true},
      {"*", true, "\"A1-deflate\""},
      // Not a list of tags: names nothing, whatever tag it also holds.
      {"", false},
      {"A1", false},
      {"\"A1", false},
      {"A1\"", false},
      {"w/\"A1\"", false},
      {"W/ \"A1\"", false},
      {"W/A1", false},
      {"\"A1\"x", false},
      {"\"A1\" \"B\"", false},
      {"\"A1\", B", false},
      {"\"A1\", *", false},
      {"*, \"A1\"", false},
      {"**", false},
      {"\"A 1\", \"A1\"", false},  // a blank is no tag character
      {"\"A\x01\", \"A1\"", false},
      {"\"A1\";q=1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isIfNoneMatchMatching(c.value, c.answer), c.names) << c.value << " against " << c.answer;
  }
}

}  // namespace
