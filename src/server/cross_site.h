#pragma once

#include "server/http_request.h"

// Requests that a page of another site made the browser send.
namespace orv::server {

// True when the request's Origin header or, when it has none, its Referer names another
// host than the one the request was sent to (its Host header). An Origin of "null" (a
// sandboxed frame, a page of no site) or that names no host names another one. A request
// with neither header comes from no page (a program, an address typed, a bookmark) and is
// not. Host names are compared ignoring case; ports and schemes are not compared, so that
// the same host reached through a proxy of its own (TLS, another port) stays this site.
bool isRequestFromAnotherSite(const clsHttpRequest& request);

}  // namespace orv::server
