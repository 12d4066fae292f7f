#include "server/accept_encoding.h"

#include <gtest/gtest.h>

namespace {

using orv::server::isDeflateAccepted;

TEST(AcceptEncoding, DeflateNeedsAnItemOfItsOwnWithAWeightAboveZero) {
  const struct {
    const char* value;  // nullptr: no Accept-Encoding header
    bool accepted;
  } cases[] = {
      {nullptr, false},
      {"", false},
      {"deflate", true},
      {"DeFlAtE", true},
      {"gzip, deflate, br, zstd", true},
      {"gzip,deflate", true},
      {" deflate ", true},
      {"deflate;q=1", true},
      {"deflate;q=1.0", true},
      {"deflate;q=1.000", true},
      {"deflate;q=0.5", true},
      {"deflate;q=0.001", true},
      {"deflate ; q=0.5", true},
      {"deflate;Q=0.5", true},
      {"deflate;level=9", true},  // a parameter that is no weight
      {"deflate;q=0", false},
      {"deflate;q=0.0", false},
      {"deflate;q=0.000", false},
      {"deflate; q=0", false},
      {"gzip;q=1, deflate;q=0", false},
      {"deflate;q=0, gzip", false},
      {"deflate;q=0, deflate", false},  // refused once, refused
      {"deflate, deflate;q=0", false},
      {"*;q=0", false},
      {"gzip, *;q=0", false},
      {"deflate, *;q=0", true},  // its own item counts, not the rest's
      {"deflate;q=0.5, *;q=0", true},
      {"deflate;q=0, *", false},
      {"*", false},  // never brought deflate without its own item
      {"x-deflate", false},
      {"deflate-raw", false},
      {"deflat, gzip", false},
      {"gzip", false},
      {"identity", false},
      // A weight that is no qvalue: nothing the client surely reads.
      {"deflate;q=", false},
      {"deflate;q=high", false},
      {"deflate;q=2", false},
      {"deflate;q=1.5", false},
      {"deflate;q=0.0001", false},
      {"deflate;q=.5", false},
      {"deflate;q=-1", false},
      {"deflate;q", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(none)" : c.value);
    EXPECT_EQ(isDeflateAccepted(c.value == nullptr ? QByteArrayView() : QByteArrayView(c.value)), c.accepted);
  }
}

}  // namespace
