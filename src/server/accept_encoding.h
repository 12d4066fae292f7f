#pragma once

#include <QByteArrayView>

// The content codings a client accepts (Accept-Encoding, RFC 9110 section 12.5.3).
namespace orv::server {

// True when the Accept-Encoding value lists the coding "deflate" (any case) with a weight
// above 0 and never with the weight 0: "gzip, deflate" and "deflate;q=0.5" accept it,
// "deflate;q=0", "*;q=0", "*" and "x-deflate" do not. Only the coding named "deflate"
// brings a deflated body: "*" alone, which any client may send without reading deflate,
// does not. A weight that is no qvalue ("q=high", "q=2") counts as 0, since a body the
// client may not read is worse than a larger one. A request's several Accept-Encoding lines
// come here as one list (ParsedRequest joins them), so a refusal on any line holds.
bool isDeflateAccepted(QByteArrayView acceptEncoding);

}  // namespace orv::server
