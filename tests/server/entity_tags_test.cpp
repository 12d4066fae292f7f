#include "server/entity_tags.h"

#include <gtest/gtest.h>

namespace {

using orv::server::deflatedEntityTag;

TEST(EntityTags, TheDeflatedAnswersTagIsTheFilesWithASuffixInsideTheQuotes) {
  EXPECT_EQ(deflatedEntityTag("\"7EACDA24C5DC0\""), "\"7EACDA24C5DC0-deflate\"");
  EXPECT_NE(deflatedEntityTag("\"7EACDA24C5DC0\""), "\"7EACDA24C5DC0\"");
}

}  // namespace
