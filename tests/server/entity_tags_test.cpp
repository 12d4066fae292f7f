#include "server/entity_tags.h"

#include <gtest/gtest.h>

namespace {

using orv::server::deflatedEntityTag;

TEST(EntityTags, TheDeflatedAnswersTagIsTheFilesWithASuffixInsideTheQuotes) {
  EXPECT_EQ(deflatedEntityTag("\"07EA0C0D0A24050000000000005DC0\""), "\"07EA0C0D0A24050000000000005DC0-deflate\"");
}

}  // namespace
