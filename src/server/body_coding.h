#pragma once

#include "server/http_request.h"

#include <QByteArray>

// How the body of a generated page goes out: deflated or as it is, and whether the head
// says that another Accept-Encoding would have had another body.
namespace orv::server {

// Whether a page's body goes deflated, and whether another Accept-Encoding could have
// changed that: a shared cache must then keep the two bodies apart (Vary).
struct BodyCoding {
  bool deflate = false;
  bool varies = false;
};

// The coding of a page for a request whose Accept-Encoding was read: deflate is the client's
// word, and with ENABLE_COMPRESSION on the body follows it and varies with it.
BodyCoding codingOf(bool deflate);

// Deflates the body when the coding says so, with Content-Encoding "deflate" on the
// response (should zlib fail, the body goes as it is, without it), and sets "Vary:
// Accept-Encoding" when the body varies.
void applyBodyCoding(clsHttpRequest& response, QByteArray& body, BodyCoding coding);

}  // namespace orv::server
