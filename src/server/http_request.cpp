/*
 * Parses requests into the request side and turns the response side into a head; cookies added
 * since the last build go into that head and are then dropped, so addServerCookie must come before
 * the build that should carry them.
 */
#include "server/http_request.h"

namespace orv::server {

RequestParseStatus clsHttpRequest::initClientRequestValues(QByteArrayView request) {
  RequestParseResult result = parseHttpRequest(request.toByteArray());
  if (result.status == RequestParseStatus::Ok) {
    // A failed or partial parse leaves the earlier request in place.
    m_request = std::move(result.request);
  }
  return result.status;
}

void clsHttpRequest::buildServerRequest() {
  m_fullResponseHead = buildResponseHead(m_response);
  m_response.cookies.clear();
}

void clsHttpRequest::buildServerRequest(QByteArray& head) {
  buildResponseHead(m_response, head);
  m_response.cookies.clear();
  // Stored only after buildResponseHead has filled head, so the two hold the same text.
  m_fullResponseHead = head;
}

void clsHttpRequest::addServerCookie(const QByteArray& cookieName, const QByteArray& cookieValue,
                                     const QByteArray& cookieExpires, const QByteArray& cookiePath,
                                     const QByteArray& cookieDomain) {
  m_response.cookies.append(cookieText(cookieName, cookieValue, cookieExpires, cookiePath, cookieDomain));
}

}  // namespace orv::server
