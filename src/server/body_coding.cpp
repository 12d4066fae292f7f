/*
 * Decides and applies the coding of a generated page's body: codingOf joins the client's
 * acceptance with the compression setting, and applyBodyCoding deflates the body and sets the
 * head's fields.
 */
#include "server/body_coding.h"

#include "core/configuration.h"
#include "server/deflate.h"

#include <optional>
#include <utility>

namespace orv::server {

BodyCoding codingOf(bool deflate) {
  const bool compression = core::gConfiguration.Protocol.ENABLE_COMPRESSION;
  // Vary is set whenever compression is on, even for a client that did not accept deflate.
  return {deflate && compression, compression};
}

void applyBodyCoding(clsHttpRequest& response, QByteArray& body, BodyCoding coding) {
  if (coding.deflate) {
    if (std::optional<QByteArray> compressed = fnctCompressBytes(body)) {
      response.setServerContentEncoding(QByteArrayLiteral("deflate"));
      body = std::move(*compressed);
    }
  }
  if (coding.varies) {
    response.setServerVary(QByteArrayLiteral("Accept-Encoding"));
  }
}

}  // namespace orv::server
