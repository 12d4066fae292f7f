/*
 * These tests drive the three checks behind a ranged answer. decideByteRange maps the text after
 * "bytes=" to the whole file, one part with inclusive first and last bytes, or not satisfiable.
 * decideRangeFrom does the same for a numeric start alone. isIfRangeCurrent decides whether an
 * If-Range value still names the file. Each table row runs under SCOPED_TRACE, so a failure shows
 * its input.
 */
#include "server/byte_ranges.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

using orv::server::ByteRangeDecision;
using orv::server::decideByteRange;
using orv::server::decideRangeFrom;
using orv::server::isIfRangeCurrent;
using orv::server::RangeAnswer;

// Short names keep each table row on one line.
constexpr auto kWhole = RangeAnswer::WholeFile;
constexpr auto kPart = RangeAnswer::Part;
constexpr auto k416 = RangeAnswer::NotSatisfiable;

TEST(ByteRanges, TheTextAfterBytesDecidesWhatIsSent) {
  struct Case {
    const char* spec;  // nullptr: no Range header
    qint64 size;
    RangeAnswer answer;
    // first and last are inclusive byte offsets, compared only for a Part answer. Rows with other
    // answers fill them with 0 and -1.
    qint64 first;
    qint64 last;
  };
  // Worked rows for a 1000-byte file: "-10" gives 990..999, and "500-5000" is cut to 500..999.
  // "0-999" and "-1000" cover every byte, so they give the whole file, not a part. "-0" and any
  // start at or past 1000 give 416. An overflowing end is cut to the last byte, an overflowing
  // start gives 416, and an overflowing suffix gives the whole file.
  const Case cases[] = {
      {nullptr, 1000, kWhole, 0, -1},
      {"0-0", 1000, kPart, 0, 0},
      {"0-499", 1000, kPart, 0, 499},
      {"100-199", 1000, kPart, 100, 199},
      {"100-", 1000, kPart, 100, 999},
      {"999-", 1000, kPart, 999, 999},
      {"500-5000", 1000, kPart, 500, 999},
      {"500-99999999999999999999999", 1000, kPart, 500, 999},
      {"-1", 1000, kPart, 999, 999},
      {"-10", 1000, kPart, 990, 999},
      {"-999", 1000, kPart, 1, 999},
      {" 100 - 199 ", 1000, kPart, 100, 199},
      {"0100-0199", 1000, kPart, 100, 199},
      // The whole file however it is asked.
      {"0-", 1000, kWhole, 0, -1},
      {"0-999", 1000, kWhole, 0, -1},
      {"-1000", 1000, kWhole, 0, -1},
      {"-99999999999999999999999", 1000, kWhole, 0, -1},
      // Nothing of the file.
      {"1000-", 1000, k416, 0, -1},
      {"1000-1000", 1000, k416, 0, -1},
      {"4000-5000", 1000, k416, 0, -1},
      {"99999999999999999999999-", 1000, k416, 0, -1},
      {"-0", 1000, k416, 0, -1},
      {"1-", 1, k416, 0, -1},
      // Ignored: several ranges, or no range of a known form.
      {"0-0,5-6", 1000, kWhole, 0, -1},
      {"5000-,0-0", 1000, kWhole, 0, -1},
      {"", 1000, kWhole, 0, -1},
      {"-", 1000, kWhole, 0, -1},
      {"5", 1000, kWhole, 0, -1},
      {"5-1", 1000, kWhole, 0, -1},
      {"2000-1500", 1000, kWhole, 0, -1},
      {"+5-", 1000, kWhole, 0, -1},
      {"-+5", 1000, kWhole, 0, -1},
      {"0x10-", 1000, kWhole, 0, -1},
      {"5-10-15", 1000, kWhole, 0, -1},
      {"1.5-", 1000, kWhole, 0, -1},
      {"\xef\xbc\x91-", 1000, kWhole, 0, -1},
      // An empty file has no byte to name.
      {"0-", 0, kWhole, 0, -1},
      {"0-0", 0, kWhole, 0, -1},
      {"-5", 0, kWhole, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec == nullptr ? "(none)" : c.spec);
    SCOPED_TRACE(c.size);
    // A null view stands for an absent header, distinct from the empty text "". Both lead to the
    // whole file.
    const ByteRangeDecision decision = decideByteRange(c.spec == nullptr ? QByteArrayView() : c.spec, c.size);
    EXPECT_EQ(decision.answer, c.answer);
    // For whole-file and 416 answers the offsets carry no meaning and are not compared.
    if (c.answer == kPart) {
      EXPECT_EQ(decision.first, c.first);
      EXPECT_EQ(decision.last, c.last);
    }
  }
}

// decideRangeFrom takes its start as a double. A start of 0 gives the whole file and 100 gives
// 100..999. A negative, fractional or huge start, or one at or past the size, also gives the whole
// file and never 416, whereas "1000-" through decideByteRange gives 416.
TEST(ByteRanges, ARangeStartAloneRunsToTheEndOrGivesTheWholeFile) {
  EXPECT_EQ(decideRangeFrom(0, 1000).answer, kWhole);
  const ByteRangeDecision from100 = decideRangeFrom(100, 1000);
  EXPECT_EQ(from100.answer, kPart);
  EXPECT_EQ(from100.first, 100);
  EXPECT_EQ(from100.last, 999);
  for (const double start : {-5.0, 1.5, 1000.0, 5000.0, 1e300}) {
    SCOPED_TRACE(start);
    EXPECT_EQ(decideRangeFrom(start, 1000).answer, kWhole);
  }
}

// The tag must match byte for byte with its quotes, with only surrounding spaces ignored. A weak,
// unquoted or suffixed tag fails. A date holds only in the HTTP date form: GMT, a four-digit year,
// the right weekday and exactly the last write to the second. Letter case does not matter, and the
// day may have a leading zero.
TEST(ByteRanges, IfRangeHoldsForTheFilesOwnEntityTagOrLastWriteOnly) {
  const QByteArray etag = "\"07E803040A000000000000000001F4\"";
  // Mon, 4 Mar 2024 10:00:00 GMT
  const qint64 lastWrite = 1709546400;
  struct Case {
    const char* ifRange;
    bool current;
  };
  const Case cases[] = {
      {"\"07E803040A000000000000000001F4\"", true},
      {" \"07E803040A000000000000000001F4\" ", true},
      {"\"07E803040A000000000000000001F5\"", false},
      {"W/\"07E803040A000000000000000001F4\"", false},  // a weak tag never matches for a range
      {"07E803040A000000000000000001F4", false},
      {"\"\"", false},
      {"Mon, 4 Mar 2024 10:00:00 GMT", true},
      {"Mon, 04 Mar 2024 10:00:00 GMT", true},
      {"Mon, 4 Mar 2024 10:00:01 GMT", false},
      {"Mon, 4 Mar 2024 09:59:59 GMT", false},
      {"mon, 4 MAR 2024 10:00:00 gmt", true},
      {"Mon, 4 Mar 2024 10:00:00 +0100", false},  // another zone names another moment
      {"Mon, 4 Mar 2024 11:00:00 +0100", false},  // the same moment, but no HTTP date
      {"Mon, 4 Mar 2024 10:00:00 +0000", false},
      {"Mon, 4 Mar 2024 10:00:00 UTC", false},
      {"Mon, 4 Mar 2024 10:00:00 EST", false},
      {"Tue, 4 Mar 2024 10:00:00 GMT", false},  // 4 March 2024 was a Monday
      {"Sun, 4 Mar 2024 10:00:00 GMT", false},
      {"Mon 4 Mar 2024 10:00:00 GMT", false},
      {"Monday, 4 Mar 2024 10:00:00 GMT", false},
      {"Monday, 04-Mar-24 10:00:00 GMT", false},              // a form the server does not read
      {"Mon, 04 Mar 24 10:00:00 GMT", false},                 // a year of two digits
      {"\"07E803040A000000000000000001F4-deflate\"", false},  // the deflated answer's tag
      {"yesterday", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ifRange);
    // The same etag and lastWrite serve every row, so each row differs only in its If-Range text.
    EXPECT_EQ(isIfRangeCurrent(c.ifRange, etag, lastWrite), c.current);
  }
}

}  // namespace
