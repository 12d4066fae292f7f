#include "server/entity_tags.h"

#include <gtest/gtest.h>

namespace {

using orv::server::deflatedEntityTag;
using orv::server::isEntityTagListed;

TEST(EntityTags, TheDeflatedAnswersTagIsTheFilesWithASuffixInsideTheQuotes) {
  EXPECT_EQ(deflatedEntityTag("\"7EACDA24C5DC0\""), "\"7EACDA24C5DC0-deflate\"");
  EXPECT_NE(deflatedEntityTag("\"7EACDA24C5DC0\""), "\"7EACDA24C5DC0\"");
}

TEST(EntityTags, IfNoneMatchNamesTheTagByTheWeakComparison) {
  const QByteArray tag = "\"7E8-deflate\"";
  const struct {
    const char* ifNoneMatch;
    bool listed;
  } cases[] = {
      {"\"7E8-deflate\"", true},
      {" \"7E8-deflate\" ", true},
      {"W/\"7E8-deflate\"", true},
      {"\"1\", \"7E8-deflate\"", true},
      {"\"1\",\"7E8-deflate\",\"2\"", true},
      {"*", true},
      {"\"7E8\"", false},  // the file's own tag is not the deflated answer's
      {"\"7e8-DEFLATE\"", false},
      {"7E8-deflate", false},
      {"\"7E8-deflate", false},
      {"\"a,\"7E8-deflate\"", false},
      {"\"a,b\", \"7E8-deflate\"", true},
      {"\"\"", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ifNoneMatch);
    EXPECT_EQ(isEntityTagListed(c.ifNoneMatch, tag), c.listed);
  }
}

}  // namespace
