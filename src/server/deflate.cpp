/*
 * Compresses a response body with zlib into a buffer of fixed size, then shrinks the buffer to the
 * stream's length. fnctCompressBytes sizes that buffer with compressBound, so only a zlib error
 * fails it.
 */
#include "server/deflate.h"

#include <zlib.h>

namespace orv::server {

namespace detail {

std::optional<QByteArray> compressIntoBuffer(QByteArrayView data, qsizetype capacity) {
  // The shortest zlib stream: its 2-byte header, the deflate data of nothing, its Adler-32.
  constexpr qsizetype kShortestStream = 2 + 2 + 4;
  if (capacity < kShortestStream) {
    return std::nullopt;
  }
  QByteArray buffer(capacity, Qt::Uninitialized);
  auto streamSize = static_cast<uLongf>(capacity);
  const int status = compress(reinterpret_cast<Bytef*>(buffer.data()), &streamSize,
                              reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
  // Z_BUF_ERROR, for a stream larger than capacity, fails here too, so a cut stream is never
  // returned.
  if (status != Z_OK || streamSize < static_cast<uLongf>(kShortestStream)) {
    return std::nullopt;
  }
  buffer.resize(static_cast<qsizetype>(streamSize));
  return buffer;
}

}  // namespace detail

std::optional<QByteArray> fnctCompressBytes(QByteArrayView data) {
  return detail::compressIntoBuffer(data, static_cast<qsizetype>(compressBound(static_cast<uLong>(data.size()))));
}

}  // namespace orv::server
