/*
 * Checks that fnctCompressBytes turns a body into a whole zlib stream for Content-Encoding
 * deflate. Its output is inflated with zlib itself twice: once as a zlib stream, and once as raw
 * deflate data starting after the two header bytes. It is also compared byte for byte with zlib's
 * compress. The helpers inflate strictly, build the expected big-endian Adler-32 trailer and give
 * repeatable random bytes. The last test shows that detail::compressIntoBuffer, given too small a
 * room, returns no value rather than a cut stream.
 */
#include "server/deflate.h"

#include "support/qt_printers.h"

#include <QRandomGenerator>

#include <zlib.h>

#include <gtest/gtest.h>

namespace {

using orv::server::fnctCompressBytes;

// What inflateBody got: the inflated bytes, how many input bytes zlib consumed, and whether the
// stream's end was reached; complete stays false when the input stops early or is corrupt.
struct Inflated {
  QByteArray data;
  qsizetype bytesRead = 0;  // of the input, up to the end of the deflate data
  bool complete = false;
};

// Inflates a zlib stream strictly, header and Adler-32 checked, as urllib3 and aria2 read the
// body of Content-Encoding "deflate"; with raw, the deflate data alone.
Inflated inflateBody(const QByteArray& input, bool raw = false) {
  z_stream stream{};
  Inflated result;
  // A negative window size makes zlib read raw deflate data with no header or trailer; if the init
  // fails, the result is empty and incomplete.
  if (inflateInit2(&stream, raw ? -MAX_WBITS : MAX_WBITS) != Z_OK) {
    return result;
  }
  // zlib's next_in is not const, though inflate only reads through it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
  stream.avail_in = static_cast<uInt>(input.size());
  char chunk[4096];
  int status = Z_OK;
  // Each pass fills at most 4096 bytes of output; the loop ends at Z_STREAM_END or at any error,
  // such as Z_BUF_ERROR when the input runs out before the end.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    result.data.append(chunk, static_cast<qsizetype>(sizeof chunk - stream.avail_out));
  }
  result.complete = status == Z_STREAM_END;
  // total_in stops at the stream's last byte, so anything after it is not counted; the tests
  // compare this with the input size.
  result.bytesRead = static_cast<qsizetype>(stream.total_in);
  inflateEnd(&stream);
  return result;
}

// Gives the Adler-32 of data as four bytes, most significant first, the order the zlib trailer
// keeps; adler32(0, nullptr, 0) supplies the checksum's starting value.
QByteArray bigEndianAdler32(const QByteArray& data) {
  const uLong sum =
      adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size()));
  QByteArray bytes;
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes += static_cast<char>((sum >> shift) & 0xFF);
  }
  return bytes;
}

QByteArray randomBytes(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  // The fixed seed makes every call give the same bytes, so a failure repeats.
  QRandomGenerator generator(42);
  for (char& byte : bytes) {
    byte = static_cast<char>(generator.bounded(256));
  }
  return bytes;
}

TEST(Deflate, TheBodyIsAZlibStreamThatInflatesToTheSameBytes) {
  struct Case {
    const char* name;
    QByteArray body;
  };
  const Case cases[] = {
      {"one byte", "x"},
      {"page", QByteArray("<?xml version=\"1.0\"?><folder><item name=\"a\"/></folder>\r\n").repeated(200)},
      {"random bytes that do not compress", randomBytes(70000)},
      {"every byte value",
       [] {
         QByteArray all;
         for (int i = 0; i < 256; ++i) {
           all += static_cast<char>(i);
         }
         return all;
       }()},
  };
  for (const Case& c : cases) {
    const std::optional<QByteArray> compressed = fnctCompressBytes(c.body);
    ASSERT_TRUE(compressed.has_value()) << c.name;
    // More than the 2-byte header and the 4-byte trailer together, so some deflate data lies
    // between them.
    ASSERT_GT(compressed->size(), 6) << c.name;
    const Inflated inflated = inflateBody(*compressed);
    EXPECT_TRUE(inflated.complete) << c.name;
    EXPECT_EQ(inflated.data, c.body) << c.name;
    // The whole body is the stream: nothing follows its Adler-32 trailer.
    EXPECT_EQ(inflated.bytesRead, compressed->size()) << c.name;
    EXPECT_EQ(compressed->right(4), bigEndianAdler32(c.body)) << c.name;
    // Between the 2-byte header and the trailer lies the deflate data alone.
    const Inflated raw = inflateBody(compressed->sliced(2), true);
    EXPECT_TRUE(raw.complete) << c.name;
    // Raw inflation stops at the end of the deflate data and leaves the trailer unread: a 20-byte
    // stream gives 14.
    EXPECT_EQ(raw.bytesRead, compressed->size() - 2 - 4) << c.name;
  }
}

TEST(Deflate, TheBodyIsWhatZlibsCompressGivesHeaderIncluded) {
  const QByteArray body = QByteArray("hello hello hello hello").repeated(10);
  const std::optional<QByteArray> compressed = fnctCompressBytes(body);
  ASSERT_TRUE(compressed.has_value());
  // compressBound is the worst-case size; compress writes the real size back into size, and the
  // resize drops the unused room.
  QByteArray zlibStream(static_cast<qsizetype>(compressBound(static_cast<uLong>(body.size()))), Qt::Uninitialized);
  auto size = static_cast<uLongf>(zlibStream.size());
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(zlibStream.data()), &size, reinterpret_cast<const Bytef*>(body.data()),
                     static_cast<uLong>(body.size())),
            Z_OK);
  zlibStream.resize(static_cast<qsizetype>(size));
  EXPECT_EQ(static_cast<unsigned char>(zlibStream[0]), 0x78);
  EXPECT_EQ(*compressed, zlibStream);
  // The header's check bits make its two bytes a multiple of 31 (RFC 1950).
  EXPECT_EQ(((static_cast<unsigned char>((*compressed)[0]) << 8) | static_cast<unsigned char>((*compressed)[1])) % 31,
            0);
}

TEST(Deflate, AnEmptyBodyGivesTheStreamOfNothing) {
  // An empty body still yields a complete 8-byte stream; it inflates cleanly to nothing, and its
  // trailer is the Adler-32 of no bytes.
  const std::optional<QByteArray> compressed = fnctCompressBytes(QByteArray());
  ASSERT_TRUE(compressed.has_value());
  EXPECT_EQ(*compressed, QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
  const Inflated inflated = inflateBody(*compressed);
  EXPECT_TRUE(inflated.complete);
  EXPECT_TRUE(inflated.data.isEmpty());
  EXPECT_EQ(compressed->right(4), QByteArray("\x00\x00\x00\x01", 4));
}

TEST(Deflate, AStreamThatDoesNotFitIsAFailureNotACutBody) {
  const QByteArray body = randomBytes(1000);
  // The second argument is the room for the stream: 1000 random bytes need more than 500 or 0, and
  // the 8-byte empty stream fits in 8 but not in 7.
  EXPECT_FALSE(orv::server::detail::compressIntoBuffer(body, 500).has_value());
  EXPECT_FALSE(orv::server::detail::compressIntoBuffer(body, 0).has_value());
  EXPECT_FALSE(orv::server::detail::compressIntoBuffer(QByteArray(), 7).has_value());
  EXPECT_TRUE(orv::server::detail::compressIntoBuffer(QByteArray(), 8).has_value());
  EXPECT_TRUE(orv::server::detail::compressIntoBuffer(body, 2000).has_value());
}

}  // namespace
