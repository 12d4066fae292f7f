/*
 * Checks parseHttpRequest and getRequestValue by feeding raw request bytes and comparing what
 * comes back with expected values: method, URL, version, headers, range offset, dates, body and
 * bytes consumed. Most tests build a table of cases and loop over it under SCOPED_TRACE, so a
 * failure names its row. parseOk wraps the parser with an expectation of Ok status. Each result is
 * a RequestParseResult holding the status, the error, bytesUsed and the ParsedRequest, which is
 * then read through header(), url(), body() and headerEquals(). Several tests cross-check the
 * parser against getRequestValue or Qt's case-insensitive compare so the two paths keep agreeing.
 */
#include "server/request_parser.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using orv::server::ClientHeader;
using orv::server::getRequestValue;
using orv::server::ParsedRequest;
using orv::server::parseHttpRequest;
using orv::server::RequestParseResult;
using orv::server::RequestParseStatus;

// Builds an expected date in UTC; the parsed GMT date headers are compared against it with
// QDateTime equality.
QDateTime utc(int year, int month, int day, int hour, int minute, int second) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Uses a non-fatal EXPECT rather than ASSERT, so a failing row still returns its result and the
// caller's other checks still run; the parser's error text is printed with the failure.
RequestParseResult parseOk(const QByteArray& text) {
  RequestParseResult result = parseHttpRequest(text);
  EXPECT_EQ(result.status, RequestParseStatus::Ok) << result.error.toStdString();
  return result;
}

// Request texts as real clients send them.
struct RealRequest {
  // Label given to SCOPED_TRACE so a failure names the client whose request broke.
  const char* client;
  QByteArray text;
  QByteArray method;
  QByteArray url;
  QByteArray version;
  QByteArray host;
  QByteArray userAgent;
  QByteArray connection;
  QByteArray acceptEncoding;
  QByteArray cookie;
  QByteArray authorization;
  // Expected rangeStart; 0 is what the parser reports when a request has no usable Range header.
  qint64 range;
  // Left default-constructed, and so invalid, for requests without If-Modified-Since.
  QDateTime ifModifiedSince;
  // Expected body; its size also serves as the expected contentLength, so rows without a body
  // expect 0.
  QByteArray body;
};

// Each row is a whole request as a real client sends it, checked field by field; any header the
// request lacks must come back as an empty value.
TEST(RequestParser, ReadsTheRequestsOfRealClients) {
  const RealRequest cases[] = {
      {"curl",
       "GET /music/ HTTP/1.1\r\n"
       "Host: 127.0.0.1:8080\r\n"
       "User-Agent: curl/7.88.1\r\n"
       "Accept: */*\r\n"
       "\r\n",
       "GET",
       "/music/",
       "1.1",
       "127.0.0.1:8080",
       "curl/7.88.1",
       "",
       "",
       "",
       "",
       0,
       {},
       ""},
      {"curl with Basic credentials and a range",
       "GET /docs/report.pdf HTTP/1.1\r\n"
       "Host: pc:8080\r\n"
       "Range: bytes=1048576-\r\n"
       "Authorization: Basic YWxpY2U6c2VjcmV0\r\n"
       "User-Agent: curl/7.88.1\r\n"
       "Accept: */*\r\n"
       "\r\n",
       "GET",
       "/docs/report.pdf",
       "1.1",
       "pc:8080",
       "curl/7.88.1",
       "",
       "",
       "",
       "Basic YWxpY2U6c2VjcmV0",
       1048576,
       {},
       ""},
      {"a browser fetching a folder page",
       "GET /photos/2023/?sortby_image=date&showby_image=mini HTTP/1.1\r\n"
       "Host: pc.local:8080\r\n"
       "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0\r\n"
       "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8\r\n"
       "Accept-Language: en-US,en;q=0.5\r\n"
       "Accept-Encoding: gzip, deflate\r\n"
       "Connection: keep-alive\r\n"
       "Referer: http://pc.local:8080/photos/\r\n"
       "Cookie: user=alice; password=c2VjcmV0\r\n"
       "Upgrade-Insecure-Requests: 1\r\n"
       "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
       "Cache-Control: max-age=0\r\n"
       "\r\n",
       "GET", "/photos/2023/?sortby_image=date&showby_image=mini", "1.1", "pc.local:8080",
       "Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0", "keep-alive", "gzip, deflate",
       "user=alice; password=c2VjcmV0", "", 0, utc(1994, 11, 6, 8, 49, 37), ""},
      {"a browser sending the login form",
       "POST /private/ HTTP/1.1\r\n"
       "Host: 192.168.0.2\r\n"
       "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/120.0.0.0 Safari/537.36\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\n"
       "Content-Length: 37\r\n"
       "Origin: http://192.168.0.2\r\n"
       "Connection: keep-alive\r\n"
       "Accept-Encoding: gzip, deflate, br\r\n"
       "\r\n"
       "user=alice&password=secret&savepwd=on",
       "POST",
       "/private/",
       "1.1",
       "192.168.0.2",
       "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
       "Safari/537.36",
       "keep-alive",
       "gzip, deflate, br",
       "",
       "",
       0,
       {},
       "user=alice&password=secret&savepwd=on"},
      {"an audio player resuming a song",
       "GET /music/Some%20Artist/01%20-%20Intro.mp3 HTTP/1.1\r\n"
       "Host: 192.168.0.2:80\r\n"
       "Accept: */*\r\n"
       "Accept-Language: en_US\r\n"
       "User-Agent: VLC/3.0.18 LibVLC/3.0.18\r\n"
       "Range: bytes=500-\r\n"
       "Icy-MetaData: 1\r\n"
       "\r\n",
       "GET",
       "/music/Some%20Artist/01%20-%20Intro.mp3",
       "1.1",
       "192.168.0.2:80",
       "VLC/3.0.18 LibVLC/3.0.18",
       "",
       "",
       "",
       "",
       500,
       {},
       ""},
      {"an HTTP/1.0 audio player",
       "GET /music/ HTTP/1.0\r\n"
       "Host: 192.168.0.2\r\n"
       "User-Agent: WinampMPEG/5.66, Ultravox/2.1\r\n"
       "Ultravox-transport-type: TCP\r\n"
       "Accept: */*\r\n"
       "Icy-MetaData:1\r\n"
       "Connection: close\r\n"
       "\r\n",
       "GET",
       "/music/",
       "1.0",
       "192.168.0.2",
       "WinampMPEG/5.66, Ultravox/2.1",
       "close",
       "",
       "",
       "",
       0,
       {},
       ""},
  };
  for (const RealRequest& c : cases) {
    SCOPED_TRACE(c.client);
    const RequestParseResult result = parseOk(c.text);
    const ParsedRequest& request = result.request;
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.url(), c.url);
    EXPECT_EQ(request.httpVersion, c.version);
    EXPECT_EQ(request.header(ClientHeader::Host), c.host);
    EXPECT_EQ(request.header(ClientHeader::UserAgent), c.userAgent);
    EXPECT_EQ(request.header(ClientHeader::Connection), c.connection);
    EXPECT_EQ(request.header(ClientHeader::AcceptEncoding), c.acceptEncoding);
    EXPECT_EQ(request.header(ClientHeader::Cookie), c.cookie);
    EXPECT_EQ(request.header(ClientHeader::Authorization), c.authorization);
    EXPECT_EQ(request.rangeStart, c.range);
    EXPECT_EQ(request.ifModifiedSince, c.ifModifiedSince);
    EXPECT_EQ(request.body(), c.body);
    // Ties contentLength to the body, so a request with no Content-Length header must report 0.
    EXPECT_EQ(request.contentLength, c.body.size());
    // bytesUsed equal to the whole text means the parser took exactly head plus body and stopped
    // there.
    EXPECT_EQ(result.bytesUsed, c.text.size());
  }
}

// The rows pin the request-line rules. A known method is kept exactly as sent, in any case, and an
// unknown one is left empty. The URL runs from after the method's blanks up to the last " HTTP/",
// matched in any case. Any version text other than exactly 1.0, 0.9 or 1.1 becomes 1.1, even with
// a trailing blank or letter.
TEST(RequestParser, ReadsTheRequestLine) {
  struct Case {
    QByteArray requestLine;
    QByteArray method;
    QByteArray url;
    QByteArray version;
  };
  const Case cases[] = {
      {"GET /a%20b/ HTTP/1.1", "GET", "/a%20b/", "1.1"},
      {"get / HTTP/1.0", "get", "/", "1.0"},  // a known method keeps its case
      {"HeAd /x HTTP/0.9", "HeAd", "/x", "0.9"},
      {"POST /login HTTP/1.1", "POST", "/login", "1.1"},
      {"PUT /f HTTP/1.1", "PUT", "/f", "1.1"},
      {"DELETE /f HTTP/1.1", "DELETE", "/f", "1.1"},
      {"TRACE / HTTP/1.1", "TRACE", "/", "1.1"},
      {"CONNECT host:443 HTTP/1.1", "CONNECT", "host:443", "1.1"},
      {"PATCH / HTTP/1.1", "", "/", "1.1"},  // unknown methods are left empty
      {"OPTIONS * HTTP/1.1", "", "*", "1.1"},
      {"GET / HTTP/2.0", "GET", "/", "1.1"},  // no known version: 1.1
      {"GET / HTTP/1.1 ", "GET", "/", "1.1"},
      {"GET / HTTP/1.0x", "GET", "/", "1.1"},
      {"GET /a b HTTP/1.1", "GET", "/a b", "1.1"},
      {"GET    /spaced    HTTP/1.1", "GET", "/spaced", "1.1"},
      {"GET /a HTTP/b HTTP/1.1", "GET", "/a HTTP/b", "1.1"},  // up to the last " HTTP/"
      {"GET /x http/1.0", "GET", "/x", "1.0"},
      {"GET /noversion HTTP", "GET", "", "1.1"},  // no " HTTP/": no URL
      {"GET HTTP/1.1", "GET", "", "1.1"},
      {"GET  HTTP/1.1", "GET", "", "1.1"},
      {"GET relative HTTP/1.1", "GET", "relative", "1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requestLine.toStdString());
    // A Host line and the closing blank line are appended so that every row forms a complete head
    // and only the request line varies.
    const ParsedRequest request = parseOk(c.requestLine + "\r\nHost: pc\r\n\r\n").request;
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.url(), c.url);
    EXPECT_EQ(request.httpVersion, c.version);
  }
}

// Names match in any case, and a value starts after the first colon with leading blanks and tabs
// dropped. Blanks at the end of the value and tabs inside it are kept. When a name repeats, the
// first line wins.
TEST(RequestParser, ReadsHeaderValuesAsTheyStand) {
  const ParsedRequest request = parseOk(
                                    "GET / HTTP/1.1\r\n"
                                    "content-length: 0\r\n"
                                    "HOST:pc\r\n"
                                    "Connection: close  \r\n"
                                    "User-Agent:    spaced\tagent\r\n"
                                    "Accept:\r\n"
                                    "Accept: second\r\n"
                                    "Cookie: a=1\r\n"
                                    "Cookie: b=2\r\n"
                                    "Referer: http://x/?a:b\r\n"
                                    "\r\n")
                                    .request;
  EXPECT_EQ(request.header(ClientHeader::Host), "pc");
  EXPECT_EQ(request.header(ClientHeader::Connection), "close  ");  // blanks at the end stay
  EXPECT_EQ(request.header(ClientHeader::UserAgent), "spaced\tagent");
  EXPECT_EQ(request.header(ClientHeader::Accept), "");  // the first line of a name counts
  // Cookie also keeps only its first line; repeated lines of this header are not joined.
  EXPECT_EQ(request.header(ClientHeader::Cookie), "a=1");
  // Only the first colon splits name from value, so the colon inside the URL survives.
  EXPECT_EQ(request.header(ClientHeader::Referer), "http://x/?a:b");
  // Absent headers read as empty.
  EXPECT_EQ(request.header(ClientHeader::AcceptEncoding), "");
}

// Each row: the Accept-Encoding lines of a head, and the one list the request holds.
TEST(RequestParser, JoinsTheLinesOfAcceptEncodingIntoOneList) {
  // Every Accept-Encoding line is joined with ", " in order, whatever the case of its name and
  // whatever headers lie between. Empty values are included, so an empty first line yields a
  // leading comma. Each value loses its leading blanks but keeps trailing ones.
  const struct {
    QByteArray lines;
    QByteArray list;
  } cases[] = {
      {"", ""},
      {"Accept-Encoding: deflate\r\n", "deflate"},
      {"Accept-Encoding: deflate\r\nAccept-Encoding: deflate;q=0\r\n", "deflate, deflate;q=0"},
      {"accept-encoding: gzip\r\nHost: pc\r\nACCEPT-ENCODING:  deflate \r\n", "gzip, deflate "},
      {"Accept-Encoding: gzip\r\nAccept-Encoding:\r\nAccept-Encoding: deflate\r\n", "gzip, , deflate"},
      {"Accept-Encoding:\r\nAccept-Encoding: deflate;q=0\r\n", ", deflate;q=0"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.lines.toStdString());
    // Each row's lines sit between a fixed request line and the closing blank line, with no Host
    // header.
    const ParsedRequest request = parseOk("GET / HTTP/1.1\r\n" + row.lines + "\r\n").request;
    EXPECT_EQ(request.header(ClientHeader::AcceptEncoding), row.list);
  }
}

// A header counts only at the start of a header line: not inside another header's name, not
// in the request line, not in the body.
TEST(RequestParser, FindsHeadersOnlyAtTheStartOfHeaderLines) {
  // The request line and the body both hold header-like text, and several header names contain or
  // extend known names (Proxy-Authorization, Content-Range, X-Range, X-Forwarded-Host); none of
  // them may be read as the shorter header.
  const ParsedRequest request = parseOk(
                                    "POST /Host:evil/Cookie:x HTTP/1.1\r\n"
                                    "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                                    "Proxy-Authorization: Basic cHJveHk6cHJveHk=\r\n"
                                    "Content-Range: bytes 0-99/100\r\n"
                                    "X-Forwarded-Host: other\r\n"
                                    "X-Range: bytes=700-\r\n"
                                    "Content-Length: 60\r\n"
                                    "\r\n"
                                    "a=1\r\nAuthorization: Basic Ym9keTpib2R5\r\nUser-Agent: body\r\n\r\n")
                                    .request;
  // TE is absent, so its value must be empty even though other names contain those letters.
  EXPECT_EQ(request.header(ClientHeader::TE), "");
  EXPECT_EQ(request.header(ClientHeader::Authorization), "");
  EXPECT_EQ(request.header(ClientHeader::ProxyAuthorization), "Basic cHJveHk6cHJveHk=");
  EXPECT_EQ(request.header(ClientHeader::Host), "");
  EXPECT_EQ(request.header(ClientHeader::Cookie), "");
  EXPECT_EQ(request.header(ClientHeader::UserAgent), "");
  EXPECT_EQ(request.header(ClientHeader::ContentRange), "bytes 0-99/100");
  // X-Range must not set the offset, so it stays at its default of 0.
  EXPECT_EQ(request.rangeStart, 0);
  EXPECT_EQ(request.date, utc(1994, 11, 6, 8, 49, 37));
  // Content-Length 60 covers exactly the bytes after the blank line: 5 for "a=1\r\n", 35 for the
  // Authorization line, 18 for the User-Agent line and 2 for the final CRLF. The header-like lines
  // inside it count only as body.
  EXPECT_EQ(request.body().size(), 60);
}

// The parse finds names and words with an ASCII comparison of its own; getRequestValue, which
// searches the head with Qt's comparison, must find the same value in every head.
TEST(RequestParser, FindsHeadersAsACaseInsensitiveSearchOfTheHeadDoes) {
  struct Case {
    const char* name;
    QByteArray headerLine;
    ClientHeader header;
    QByteArray start;  // what getRequestValue looks for
  };
  // Rows put in bytes that flipping the case bit alone would confuse with letters or digits; for
  // example 0x15 differs from '5' (0x35) only in bit 0x20. Both routines must treat such bytes the
  // same way.
  const Case cases[] = {
      {"a name in mixed case", "hOsT: pc", ClientHeader::Host, "Host:"},
      {"a name in upper case", "USER-AGENT: probe", ClientHeader::UserAgent, "User-Agent:"},
      {"a Latin-1 letter in place of an ASCII one", "H\xD3st: pc", ClientHeader::Host, "Host:"},
      {"a Latin-1 letter that lowers to an ASCII one's byte plus 0x80", "Hos\xD4: pc", ClientHeader::Host, "Host:"},
      {"a control byte that differs from a digit by the case bit", "Content-MD\x15: sum", ClientHeader::ContentMD5,
       "Content-MD5:"},
      {"a name with a digit in other case", "content-md5: sum", ClientHeader::ContentMD5, "Content-MD5:"},
      {"an empty value", "Referer:", ClientHeader::Referer, "Referer:"},
      {"a value of blanks", "Referer:   ", ClientHeader::Referer, "Referer:"},
      {"the range unit in upper case", "Range: BYTES=5-9", ClientHeader::Range, "Range: bytes="},
      {"the range unit without its blank", "Range:bytes=5-9", ClientHeader::Range, "Range: bytes="},
      {"a value of the upper half", "Cookie: \xE9t\xE9", ClientHeader::Cookie, "Cookie:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray head = "GET / HTTP/1.1\r\n" + c.headerLine + "\r\n\r\n";
    // getRequestValue gets the same head and an empty end marker. Any difference in how the two
    // routines match case, non-ASCII bytes or the range unit shows up as unequal values.
    EXPECT_EQ(parseOk(head).request.header(c.header), getRequestValue(head, c.start, {}));
  }
}

// The version word is found with case ignored, and only as ASCII letters.
TEST(RequestParser, FindsTheVersionWordInAnyCaseButNoOtherLetters) {
  struct Case {
    const char* name;
    QByteArray requestLine;
    RequestParseStatus status;
    QByteArray url;
  };
  // A Latin-1 letter in the only version word leaves no " HTTP/" to match, and the head is
  // refused. When that word follows a valid one, the earlier ASCII match still ends the URL.
  const Case cases[] = {
      {"the word in mixed case", "GET /x hTtP/1.1", RequestParseStatus::Ok, "/x"},
      {"the word inside the URL only", "GET /http", RequestParseStatus::Ok, ""},
      {"a Latin-1 letter in the word", "GET /x \xC8TTP/1.1", RequestParseStatus::Bad, ""},
      {"a Latin-1 letter in the last word, an ASCII one before", "GET /x HTTP/1.1 \xC8TTP/1.0", RequestParseStatus::Ok,
       "/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RequestParseResult result = parseHttpRequest(c.requestLine + "\r\nHost: pc\r\n\r\n");
    EXPECT_EQ(result.status, c.status);
    // A refused row expects an empty URL, so no part of a Bad parse may leak into the request.
    EXPECT_EQ(result.request.url(), c.url);
  }
}

// A header compared with a word in place must agree with a copy compared by Qt, case ignored.
TEST(RequestParser, ComparesAHeaderWithAWordAsQtComparesItsCopy) {
  struct Case {
    const char* name;
    QByteArray headerLines;
    bool equal;
  };
  // Only a value equal to the whole word, ignoring ASCII case, counts. A trailing blank, a list, a
  // shorter word and a substituted byte all differ, and only the first Connection line is
  // compared.
  const Case cases[] = {
      {"the word as written", "Connection: Keep-Alive\r\n", true},
      {"the word in lower case", "Connection: keep-alive\r\n", true},
      {"the word in upper case", "Connection: KEEP-ALIVE\r\n", true},
      {"a blank after the word", "Connection: Keep-Alive \r\n", false},
      {"a list that begins with the word", "Connection: Keep-Alive, Upgrade\r\n", false},
      {"a word one letter short", "Connection: Keep-Aliv\r\n", false},
      {"a Latin-1 letter in place of an ASCII one", "Connection: Keep-Al\xCDve\r\n", false},
      {"another mark in place of the hyphen", "Connection: Keep_Alive\r\n", false},
      {"an empty value", "Connection:\r\n", false},
      {"no such header", "", false},
      {"the word in a second line only", "Connection: close\r\nConnection: Keep-Alive\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedRequest request = parseOk("GET / HTTP/1.1\r\n" + c.headerLines + "\r\n").request;
    EXPECT_EQ(request.headerEquals(ClientHeader::Connection, "Keep-Alive"), c.equal);
    // headerEquals works on the header in place; it must give the same answer as a
    // case-insensitive Qt compare of header()'s copy for every row.
    EXPECT_EQ(request.headerEquals(ClientHeader::Connection, "Keep-Alive"),
              request.header(ClientHeader::Connection).compare("Keep-Alive", Qt::CaseInsensitive) == 0);
  }
}

TEST(RequestParser, ReadsTheFirstOffsetOfARange) {
  // The offset saturates at the qint64 maximum instead of wrapping, as the 26-digit row shows.
  constexpr qint64 kLargest = std::numeric_limits<qint64>::max();
  struct Case {
    QByteArray line;  // empty: no Range header
    qint64 first;
  };
  // Only the text between "bytes=" and the last hyphen is read, with blanks trimmed, as plain
  // decimal digits. A sign, a fraction, an exponent, a missing start, another unit or no blank
  // after the colon all leave 0. For "bytes=0-99,200-299" that text is "0-99,200", which is
  // refused.
  const Case cases[] = {
      {"Range: bytes=500-999", 500},
      {"Range: bytes=500-", 500},
      {"range: BYTES=42-43", 42},
      {"Range: bytes= 7 -9", 7},
      {"Range: bytes=-500", 0},
      {"Range: bytes=0-99,200-299", 0},  // the text before the last "-" is no number
      {"Range: bytes=500", 0},
      {"Range: bytes=abc-", 0},
      {"Range: bytes=+5-", 0},
      {"Range: bytes=5.5-", 0},
      {"Range: bytes=1e3-", 0},
      {"Range: bytes=--5", 0},
      {"Range: bytes=-", 0},
      {"Range: items=5-", 0},
      {"Range:bytes=5-", 0},  // not the server's search text
      {"Range: bytes=99999999999999999999999999-", kLargest},
      {"Range: bytes=9223372036854775807-", kLargest},
      {"Range: bytes=9223372036854775806-", kLargest - 1},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    // An empty line field leaves the head with no Range header at all, not an empty one.
    const QByteArray text = "GET /f HTTP/1.1\r\n" + (c.line.isEmpty() ? QByteArray() : c.line + "\r\n") + "\r\n";
    EXPECT_EQ(parseOk(text).request.rangeStart, c.first);
  }
}

TEST(RequestParser, ReadsContentLengthAndWaitsForTheBody) {
  struct Case {
    QByteArray value;
    QByteArray received;  // after the blank line
    RequestParseStatus status;
    QByteArray body;
  };
  // Blanks and tabs around the digits are accepted. A length larger than the bytes received keeps
  // the status Incomplete rather than Bad, even for a value beyond any integer. The body is taken
  // by count alone, so blank lines and NUL bytes inside it are not read as structure.
  const Case cases[] = {
      {"5", "hello", RequestParseStatus::Ok, "hello"},
      {"5", "hell", RequestParseStatus::Incomplete, ""},
      {"0", "", RequestParseStatus::Ok, ""},
      {"5 ", "hello", RequestParseStatus::Ok, "hello"},
      {" 5\t ", "hello", RequestParseStatus::Ok, "hello"},
      {"99999999999999999999999", "x", RequestParseStatus::Incomplete, ""},
      {"12", "a\r\n\r\nb\r\n\r\n\r\n", RequestParseStatus::Ok, "a\r\n\r\nb\r\n\r\n\r\n"},
      {"3", QByteArray("a\0b", 3), RequestParseStatus::Ok, QByteArray("a\0b", 3)},  // a body may hold any byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    const QByteArray head = "POST /login HTTP/1.1\r\nContent-Length: " + c.value + "\r\n\r\n";
    const RequestParseResult result = parseHttpRequest(head + c.received);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.request.body(), c.body);
    // bytesUsed is checked only on Ok; an Incomplete row expects an empty body and nothing else.
    if (c.status == RequestParseStatus::Ok) {
      // For the "5" row the head is 22 + 19 + 2 = 43 bytes, so the parser must report 48.
      EXPECT_EQ(result.bytesUsed, head.size() + c.body.size());
    }
  }
}

// Only the form "Sun, 06 Nov 1994 08:49:37 GMT" is read, including a one-digit day. The other two
// forms shown leave their fields invalid rather than guessed.
TEST(RequestParser, ReadsTheFourDateHeaders) {
  const ParsedRequest request = parseOk(
                                    "GET / HTTP/1.1\r\n"
                                    "Date: Mon, 1 Jan 2007 00:00:05 GMT\r\n"
                                    "If-Modified-Since: Sunday, 06-Nov-94 08:49:37 GMT\r\n"
                                    "If-Unmodified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                                    "Last-Modified: Sun Nov  6 08:49:37 1994\r\n"
                                    "\r\n")
                                    .request;
  EXPECT_EQ(request.date, utc(2007, 1, 1, 0, 0, 5));
  EXPECT_FALSE(request.ifModifiedSince.isValid());
  EXPECT_EQ(request.ifUnmodifiedSince, utc(1994, 11, 6, 8, 49, 37));
  EXPECT_FALSE(request.lastModified.isValid());
  // With no If-Modified-Since header the field stays invalid.
  EXPECT_FALSE(parseOk("GET / HTTP/1.1\r\n\r\n").request.ifModifiedSince.isValid());
}

TEST(RequestParser, TakesPercentSignsThatEncodeNoNul) {
  // Percent signs are refused only when they encode a NUL. A lone "%", a truncated "%0" and "%01"
  // all pass, and no Host header is needed.
  for (const char* url : {"/%0", "/%", "/%0%", "/%010", "/a%20b%30%30", "/%4100", "/0%0a0"}) {
    const RequestParseResult result = parseHttpRequest(QByteArray("GET ") + url + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(result.status, RequestParseStatus::Ok) << url;
    // The URL comes back exactly as sent; escapes are not decoded.
    EXPECT_EQ(result.request.url(), QByteArrayView(url)) << url;
  }
}

// A head is complete only at CRLF CRLF after a request line. Empty input, a partial line and lone
// blank lines all stay Incomplete, since blank lines before a request line are skipped rather than
// ending a head.
TEST(RequestParser, WaitsForTheBlankLineThatEndsTheHead) {
  const QByteArray pieces[] = {
      "",
      "GET / HTTP/1.1",
      "GET / HTTP/1.1\r",
      "GET / HTTP/1.1\r\n",
      "GET / HTTP/1.1\r\nHost: pc\r\n",
      "GET / HTTP/1.1\r\nHost: pc\r\n\r",
      "\r\n",
      "\r\n\r\n",
  };
  for (const QByteArray& piece : pieces) {
    EXPECT_EQ(parseHttpRequest(piece).status, RequestParseStatus::Incomplete) << piece.toStdString();
  }
}

// Every refusal must carry an error text and report zero bytes used, so the caller consumes
// nothing from the buffer.
TEST(RequestParser, RefusesHeadsItCannotReadSafely) {
  struct Case {
    const char* name;
    QByteArray text;
  };
  // Rows refuse: raw or encoded NUL anywhere, even before the head is complete; bare LF or CR;
  // bytes that are not a request line; conflicting lengths; any Transfer-Encoding; a malformed
  // Content-Length; a blank before a colon; and folded lines under any header. The row "no blank
  // in the request line" hides " HTTP" in a header to check that the version search stays in the
  // first line.
  const Case cases[] = {
      {"NUL in the request line", QByteArrayLiteral("GET /a\0b HTTP/1.1\r\n\r\n")},
      {"NUL in a header", QByteArrayLiteral("GET / HTTP/1.1\r\nHost: p\0c\r\n\r\n")},
      {"NUL before the head is complete", QByteArrayLiteral("GET /\0")},
      {"encoded NUL in the path", "GET /a%00.txt HTTP/1.1\r\n\r\n"},
      {"encoded NUL in the query", "GET /?res=x%00y HTTP/1.1\r\n\r\n"},
      {"encoded NUL in the other case", "GET /?miniature=%00 HTTP/1.1\r\n\r\n"},
      {"encoded NUL after other escapes", "GET /%41%2F%%00 HTTP/1.1\r\n\r\n"},
      {"encoded NUL after a lone percent sign", "GET /%%00 HTTP/1.1\r\n\r\n"},
      {"head ended by line feeds only", "GET / HTTP/1.1\nHost: pc\n\n"},
      {"bare line feed inside a header", "GET / HTTP/1.1\r\nHost: pc\nLocation: x\r\n\r\n"},
      {"bare carriage return inside a header", "GET / HTTP/1.1\r\nHost: pc\rX: y\r\n\r\n"},
      {"bare line feed at the start", "\nGET / HTTP/1.1\r\n\r\n"},
      {"no blank in the request line", "GET\r\nHost: a b HTTP\r\n\r\n"},
      {"no version in the request line", "GET /\r\nReferer: http://x/\r\n\r\n"},
      {"the start of a TLS handshake", QByteArrayLiteral("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03")},
      {"two different lengths", "POST / HTTP/1.1\r\nContent-Length: 3\r\ncontent-length: 30\r\n\r\nabc"},
      {"chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
      {"other transfer coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n"},
      {"chunked after identity",
       "POST / HTTP/1.1\r\nTransfer-Encoding: identity\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"identity transfer coding", "POST / HTTP/1.1\r\nTransfer-Encoding: identity\r\nContent-Length: 1\r\n\r\nz"},
      {"transfer coding in other case", "POST / HTTP/1.1\r\ntransfer-encoding: CHUNKED\r\n\r\n0\r\n\r\n"},
      {"blank before the colon of Transfer-Encoding",
       "POST / HTTP/1.1\r\nTransfer-Encoding : chunked\r\n\r\n0\r\n\r\n"},
      {"chunked folded onto identity", "POST / HTTP/1.1\r\nTransfer-Encoding: identity\r\n , chunked\r\n\r\n0\r\n\r\n"},
      {"blank before the colon of Content-Length", "POST / HTTP/1.1\r\nContent-Length : 3\r\n\r\nabc"},
      {"tab before the colon of Content-Length", "POST / HTTP/1.1\r\nContent-Length\t: 3\r\n\r\nabc"},
      {"length with a plus sign", "POST / HTTP/1.1\r\nContent-Length: +3\r\n\r\nabc"},
      {"length in hexadecimal", "POST / HTTP/1.1\r\nContent-Length: 0x3\r\n\r\nabc"},
      {"length given twice in one line", "POST / HTTP/1.1\r\nContent-Length: 3, 3\r\n\r\nabc"},
      {"negative length", "POST / HTTP/1.1\r\nContent-Length: -3\r\n\r\nabc"},
      {"length followed by letters", "POST / HTTP/1.1\r\nContent-Length: 3abc\r\n\r\nabc"},
      {"length that is no number", "POST / HTTP/1.1\r\nContent-Length: abc\r\n\r\nabc"},
      {"two numbers with a blank", "POST / HTTP/1.1\r\nContent-Length: 3 3\r\n\r\nabc"},
      {"empty length", "POST / HTTP/1.1\r\nContent-Length:   \r\n\r\n"},
      {"length folded onto the next line", "POST / HTTP/1.1\r\nContent-Length:\r\n 3\r\n\r\nabc"},
      {"length folded with a tab", "POST / HTTP/1.1\r\nContent-Length:\r\n\t3\r\n\r\nabc"},
      {"blank before the colon of Host", "GET / HTTP/1.1\r\nHOST : b\r\n\r\n"},
      {"a second Host folded under another header", "GET / HTTP/1.1\r\nHost: a\r\nX-Long: a\r\n Host: evil\r\n\r\n"},
      {"a folded line of an unknown header", "GET / HTTP/1.1\r\nX-Long: a\r\n b\r\n\r\n"},
      {"a blank before the colon of an unknown header", "GET / HTTP/1.1\r\nX-Name : a\r\n\r\n"},
      {"a blank before the first header line", "GET / HTTP/1.1\r\n Host: a\r\n\r\n"},
  };
  for (const Case& c : cases) {
    const RequestParseResult result = parseHttpRequest(c.text);
    EXPECT_EQ(result.status, RequestParseStatus::Bad) << c.name;
    EXPECT_FALSE(result.error.isEmpty()) << c.name;
    EXPECT_EQ(result.bytesUsed, 0) << c.name;
  }
}

// The head is scanned eight bytes at a time: a byte that ends a line, or must never be in a
// head, is found wherever it falls in a word, as are the control bytes a value may hold.
TEST(RequestParser, FindsEveryByteOfTheHeadThatMattersWhereverItFalls) {
  // Each row's byte is inserted at every position of a Host value; refused bytes must be found at
  // any offset, and kept ones must come back unchanged.
  struct Case {
    const char* name;
    char byte;
    RequestParseStatus status;
  };
  const Case cases[] = {
      {"a NUL byte is refused", '\0', RequestParseStatus::Bad},
      {"a lone line feed is refused", '\n', RequestParseStatus::Bad},
      {"a lone carriage return is refused", '\r', RequestParseStatus::Bad},
      {"a tab stays in the value", '\t', RequestParseStatus::Ok},
      {"a vertical tab stays in the value", '\x0B', RequestParseStatus::Ok},
      {"a form feed stays in the value", '\x0C', RequestParseStatus::Ok},
      {"a byte just above the carriage return stays in the value", '\x0E', RequestParseStatus::Ok},
      {"a byte of the upper half stays in the value", '\x8D', RequestParseStatus::Ok},
  };
  // 23 letters give 24 insertion points, so the byte lands at every offset modulo eight three
  // times, whatever the alignment of the value within the head.
  const QByteArray value = "abcdefghijklmnopqrstuvw";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (qsizetype at = 0; at <= value.size(); ++at) {
      SCOPED_TRACE(at);
      // Inserts the byte at index at; when at equals the size it lands just before the CRLF.
      const QByteArray host = value.first(at) + c.byte + value.sliced(at);
      const RequestParseResult result = parseHttpRequest("GET / HTTP/1.1\r\nHost: x" + host + "\r\n\r\n");
      EXPECT_EQ(result.status, c.status);
      if (c.status == RequestParseStatus::Ok) {
        // The "x" prefix keeps the inserted byte off the first place of the value, where leading
        // blanks and tabs are dropped.
        EXPECT_EQ(result.request.header(ClientHeader::Host), "x" + host);
      }
    }
  }
}

// Accepts three leniencies: leading blank lines, which still count in bytesUsed; a repeated
// identical Content-Length whose blanks differ; and a header line with no colon, which is skipped.
TEST(RequestParser, AcceptsWhatRealClientsMaySendAroundAHead) {
  // An empty line before the request line, as some clients send after a body.
  const QByteArray afterABody = "\r\n\r\nGET /x HTTP/1.1\r\nHost: pc\r\n\r\n";
  const RequestParseResult result = parseOk(afterABody);
  EXPECT_EQ(result.request.url(), "/x");
  EXPECT_EQ(result.bytesUsed, afterABody.size());
  // The same Content-Length twice.
  EXPECT_EQ(parseOk("POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length:  3\r\n\r\nabc").request.body(), "abc");
  // Blanks and tabs inside a value, and a line without a colon, are no fault.
  EXPECT_EQ(parseOk("GET / HTTP/1.1\r\nHost: a\tb c\r\nno colon here\r\n\r\n").request.header(ClientHeader::Host),
            "a\tb c");
}

// Two requests that arrive together are two requests: the second one stays in the buffer.
TEST(RequestParser, LeavesPipelinedRequestsForTheNextParse) {
  // Content-Length 9 matches "user=anna" exactly, so the first parse stops at the end of the body
  // and leaves the next head untouched.
  const QByteArray first = "POST /login HTTP/1.1\r\nHost: pc\r\nContent-Length: 9\r\n\r\nuser=anna";
  const QByteArray second = "GET /next HTTP/1.1\r\nHost: pc\r\n\r\n";
  const QByteArray third = "GET /partial HTTP/1.1\r\nHo";
  const QByteArray buffer = first + second + third;

  const RequestParseResult one = parseOk(buffer);
  EXPECT_EQ(one.request.url(), "/login");
  EXPECT_EQ(one.request.body(), "user=anna");
  // ASSERT rather than EXPECT, since slicing with a wrong bytesUsed would make every later check
  // meaningless.
  ASSERT_EQ(one.bytesUsed, first.size());

  // Each later parse starts at the offset the previous ones consumed, as a server would resume its
  // buffer.
  const RequestParseResult two = parseOk(buffer.mid(one.bytesUsed));
  EXPECT_EQ(two.request.url(), "/next");
  EXPECT_EQ(two.request.body(), "");
  ASSERT_EQ(two.bytesUsed, second.size());

  // The third request breaks off inside a header name, so the rest must be Incomplete rather than
  // Bad.
  EXPECT_EQ(parseHttpRequest(buffer.mid(one.bytesUsed + two.bytesUsed)).status, RequestParseStatus::Incomplete);
}

// Host appears once and first. 10000 User-Agent lines repeat with other headers between them, and
// the first still wins. A Referer value of 1 << 20 = 1048576 bytes must come back whole, and
// bytesUsed must cover the entire text.
TEST(RequestParser, HandlesHugeHeadsInOnePass) {
  QByteArray text = "GET /many HTTP/1.1\r\nHost: first\r\n";
  for (int i = 0; i < 10000; ++i) {
    text += "X-Header-" + QByteArray::number(i) + ": " + QByteArray::number(i) + "\r\n";
    text += "User-Agent: repeated\r\n";
  }
  const QByteArray longAgent(1 << 20, 'a');
  text += "Referer: " + longAgent + "\r\n\r\n";
  const RequestParseResult result = parseOk(text);
  EXPECT_EQ(result.request.header(ClientHeader::Host), "first");
  EXPECT_EQ(result.request.header(ClientHeader::UserAgent), "repeated");
  EXPECT_EQ(result.request.header(ClientHeader::Referer), longAgent);
  EXPECT_EQ(result.bytesUsed, text.size());
}

TEST(RequestParser, GetRequestValueSearchesHeaderLinesOnly) {
  // The request line and the body both hold header-like text, so only real header lines may match.
  const QByteArray request =
      "GET /Content-Length:9 HTTP/1.1\r\n"
      "Range: bytes=100-200\r\n"
      "Content-Length: 12\r\n"
      "\r\n"
      "Host: body\r\n";
  struct Case {
    const char* start;
    const char* end;
    const char* value;
  };
  // The start marker matches in any case, and only at the beginning of a header line. The value
  // runs to the end marker, or to the end of the line when the marker is empty. An end marker that
  // is not found, a start in the request line and an empty start all yield an empty value.
  const Case cases[] = {
      {"Content-Length:", "", "12"},
      {"content-LENGTH:", "", "12"},
      {"Range: bytes=", "-", "100"},
      {"Range: bytes=", "x", ""},
      {"Host:", "", ""},
      {"GET", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // Each row's start and end markers are searched in the same request, and the result is
    // compared as bytes.
    EXPECT_EQ(getRequestValue(request, c.start, c.end), QByteArray(c.value)) << c.start;
  }
  // A head not yet complete is searched up to the end of what has arrived.
  EXPECT_EQ(getRequestValue("POST / HTTP/1.1\r\nContent-Length: 40", "Content-Length:", ""), "40");
}

}  // namespace
