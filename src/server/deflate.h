#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Bodies sent with Content-Encoding "deflate".
namespace orv::server {

// The whole body compressed in one call by zlib's compress: the zlib stream that HTTP names
// "deflate" (RFC 9110 section 8.4.1.2), its 2-byte header, the deflate data and its Adler-32
// trailer, most significant byte first. Clients that inflate strictly (urllib3, aria2) read
// nothing else, and browsers read it too. An empty body gives the stream of nothing. When
// zlib fails the result is empty (no value) and the caller sends the body uncompressed,
// without Content-Encoding: a body that is cut or half made never goes out.
std::optional<QByteArray> fnctCompressBytes(QByteArrayView data);

namespace detail {
// The same into a buffer of the given size instead of zlib's own bound; a stream that does
// not fit is a failure.
std::optional<QByteArray> compressIntoBuffer(QByteArrayView data, qsizetype capacity);
}  // namespace detail

}  // namespace orv::server
