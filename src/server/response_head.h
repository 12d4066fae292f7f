#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// The head of a response: status line, header lines in one fixed order, cookies.
namespace orv::server {

struct ResponseHead {
  QByteArray statusNb;     // "200", "404"
  QByteArray httpVersion;  // "1.1"
  // Whole seconds since 1970 (UTC), written in RFC 1123 form; left out when absent.
  std::optional<qint64> date;
  std::optional<qint64> lastModified;
  // Each written when not empty.
  QByteArray server;
  QByteArray etag;
  QByteArray keepAlive;
  QByteArray connection;
  QByteArray transferEncoding;
  QByteArray acceptRange;
  QByteArray contentEncoding;
  QByteArray contentLanguage;
  QByteArray contentLength;
  QByteArray contentType;
  QByteArray expires;
  QByteArray location;
  QByteArray allow;
  QByteArray retryAfter;  // seconds, for a 503 of a limit that passes
  QByteArray age;
  QByteArray wwwAuthenticate;
  QByteArray contentLocation;
  QByteArray contentMD5;
  QByteArray contentRange;
  QByteArray trailer;
  QByteArray upgrade;
  QByteArray via;
  QByteArray warning;
  QByteArray vary;
  QList<QByteArray> cookies;  // one Set-Cookie line each, in the order of adding
};

// name "=" value, then "; expires=", "; path=" and "; domain=" each with its text when that
// text is not empty. Nothing is encoded or checked.
QByteArray cookieText(const QByteArray& cookieName, const QByteArray& cookieValue, const QByteArray& cookieExpires,
                      const QByteArray& cookiePath, const QByteArray& cookieDomain);

// "HTTP/" version " " status " " reason phrase, then Date, Server, Last-Modified, Etag,
// Keep-Alive, Connection, Transfer-Encoding, Accept-Ranges, Content-Encoding,
// Content-Language, Content-Length, Content-Type, Expires, Location, Allow, Retry-After, Age,
// WWW-Authenticate, Content-Location, Content-MD5, Content-Range, Trailer, Upgrade, Via,
// Warning, Vary, the Set-Cookie lines and the empty line, each line ended by CR LF. CR, LF
// and NUL bytes are left out of every value, so no value can end its line early or add a
// line of its own.
QByteArray buildResponseHead(const ResponseHead& head);
// The same head written into text, in its room (reuseRoom).
void buildResponseHead(const ResponseHead& head, QByteArray& text);

// Makes text size bytes long for the caller to write over, in the room text already holds
// when it is the only owner of a room that large, else in a new buffer; its old bytes are
// not kept either way. Returns where to write. A text kept from one response to the next is
// so rewritten without an allocation, and a holder that shares it keeps its own bytes.
char* reuseRoom(QByteArray& text, qsizetype size);

}  // namespace orv::server
