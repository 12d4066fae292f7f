/*
 * Tests the HTTP side of the server in two directions. Requests go in through
 * initClientRequestValues or parseHttpRequest, and clsHttpRequest then answers with its header
 * accessors, typed dates and numbers, and the body. Responses go out through the same class: set*
 * and addServerCookie calls fill the fields, and buildServerRequest turns them into the head that
 * getServerFullRequest returns. The checks cover the fixed order of the head's lines, dropped
 * empty or invalid values, CR, LF and NUL removed from values, cookies used up by one build, and
 * building into a text the caller keeps. The last group fills a ResponseHead directly and passes
 * it to buildResponseHead.
 */
#include "server/http_request.h"

#include "server/http_dates.h"
#include "server/response_head.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using orv::server::clsHttpRequest;
using orv::server::getRFC1123DateFormat;
using orv::server::parseHttpRequest;
using orv::server::RequestParseStatus;

// Builds the moment in UTC, so expected values never depend on the local zone of the machine
// running the tests.
QDateTime utc(int year, int month, int day, int hour, int minute, int second) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

using TextAccessor = QByteArray (clsHttpRequest::*)() const;

// Every text header of a request, each with a value of its own.
TEST(HttpRequest, EachAccessorReadsItsOwnHeader) {
  // Pairs a header name with a pointer to the const accessor that should return its value, so one
  // loop can check every text header.
  struct Case {
    const char* name;
    TextAccessor accessor;
  };
  // Holds thirty-six rows, one per text header the class exposes; the date, number and range
  // headers are checked one by one further down.
  const Case cases[] = {
      {"Accept", &clsHttpRequest::getClientAccept},
      {"Accept-Charset", &clsHttpRequest::getClientAcceptCharset},
      {"Accept-Encoding", &clsHttpRequest::getClientAcceptEncoding},
      {"Accept-Language", &clsHttpRequest::getClientAcceptLanguage},
      {"Allow", &clsHttpRequest::getClientAllow},
      {"Authorization", &clsHttpRequest::getClientAuthorization},
      {"Connection", &clsHttpRequest::getClientConnection},
      {"Cache-Control", &clsHttpRequest::getClientCacheControl},
      {"Content-Encoding", &clsHttpRequest::getClientContentEncoding},
      {"Content-Language", &clsHttpRequest::getClientContentLanguage},
      {"Content-Type", &clsHttpRequest::getClientContentType},
      {"Cookie", &clsHttpRequest::getClientCookie},
      {"From", &clsHttpRequest::getClientFrom},
      {"If-None-Match", &clsHttpRequest::getClientIfNoneMatch},
      {"Keep-Alive", &clsHttpRequest::getClientKeepAlive},
      {"Host", &clsHttpRequest::getClientHost},
      {"Referer", &clsHttpRequest::getClientReferer},
      {"User-Agent", &clsHttpRequest::getClientUserAgent},
      {"Expect", &clsHttpRequest::getClientExpect},
      {"Expires", &clsHttpRequest::getClientExpires},
      {"If-Match", &clsHttpRequest::getClientIfMatch},
      {"If-Range", &clsHttpRequest::getClientIfRange},
      {"Max-Forwards", &clsHttpRequest::getClientMaxForwards},
      {"Pragma", &clsHttpRequest::getClientPragma},
      {"Proxy-Authorization", &clsHttpRequest::getClientProxyAuthorization},
      {"Retry-After", &clsHttpRequest::getClientRetryAfter},
      {"TE", &clsHttpRequest::getClientTE},
      {"Transfer-Encoding", &clsHttpRequest::getClientTransferEncoding},
      {"Vary", &clsHttpRequest::getClientVary},
      {"Content-Location", &clsHttpRequest::getClientContentLocation},
      {"Content-MD5", &clsHttpRequest::getClientContentMD5},
      {"Content-Range", &clsHttpRequest::getClientContentRange},
      {"Trailer", &clsHttpRequest::getClientTrailer},
      {"Upgrade", &clsHttpRequest::getClientUpgrade},
      {"Via", &clsHttpRequest::getClientVia},
      {"Warning", &clsHttpRequest::getClientWarning},
  };
  // A request that names a Transfer-Encoding is refused: that value stays empty. The others
  // carry their name.
  QByteArray text = "GET /all HTTP/1.1\r\n";
  // Each value embeds its own header's name, so an accessor that read the wrong header would show
  // another name in the failure.
  for (const Case& c : cases) {
    const QByteArray name(c.name);
    // Skipping this one header keeps the request parseable; the check below then expects its
    // accessor to return an empty value.
    if (name != "Transfer-Encoding") {
      text += name + ": value of " + name + "\r\n";
    }
  }
  // Content-Length 4 matches the four bytes "body" after the blank line. The Date value has a
  // one-digit day, "1 Jan", which the reader must also accept.
  text +=
      "Content-Length: 4\r\n"
      "Range: bytes=10-20\r\n"
      "Date: Mon, 1 Jan 2007 00:00:05 GMT\r\n"
      "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
      "If-Unmodified-Since: Sat, 16 Dec 2023 12:00:00 GMT\r\n"
      "Last-Modified: Thu, 29 Feb 2024 23:59:59 GMT\r\n"
      "\r\n"
      "body";

  clsHttpRequest request;
  // ASSERT rather than EXPECT: if the parse fails, every accessor check below would only add
  // noise.
  ASSERT_EQ(request.initClientRequestValues(text), RequestParseStatus::Ok);
  for (const Case& c : cases) {
    const QByteArray name(c.name);
    // The expected value is an empty QByteArray for the skipped header and "value of <name>" for
    // every other one.
    const QByteArray expected = name == "Transfer-Encoding" ? QByteArray() : "value of " + name;
    // Calls the accessor through the member pointer stored in the case.
    EXPECT_EQ((request.*c.accessor)(), expected) << c.name;
  }
  EXPECT_EQ(request.getClientMethod(), "GET");
  EXPECT_EQ(request.getClientUrl(), "/all");
  EXPECT_EQ(request.getClientHttpVersion(), "1.1");
  EXPECT_EQ(request.getClientContentLength(), 4);
  // Only the first number of "bytes=10-20" comes back: 10, not 20.
  EXPECT_EQ(request.getClientRange(), 10);
  EXPECT_EQ(request.getClientDate(), utc(2007, 1, 1, 0, 0, 5));
  EXPECT_EQ(request.getClientIfModifiedSince(), utc(1994, 11, 6, 8, 49, 37));
  EXPECT_EQ(request.getClientIfUnmodifiedSince(), utc(2023, 12, 16, 12, 0, 0));
  EXPECT_EQ(request.getClientLastModified(), utc(2024, 2, 29, 23, 59, 59));
  // The body is every byte after the blank line that ends the headers.
  EXPECT_EQ(request.getClientBodyData(), "body");
}

// First shows the state of a request that was never filled: an empty method, a length of zero and
// an invalid date.
TEST(HttpRequest, ARequestThatCannotBeReadLeavesTheFieldsAsTheyWere) {
  clsHttpRequest request;
  EXPECT_EQ(request.getClientMethod(), "");
  EXPECT_EQ(request.getClientContentLength(), 0);
  EXPECT_FALSE(request.getClientIfModifiedSince().isValid());

  EXPECT_EQ(request.initClientRequestValues("GET /first HTTP/1.1\r\nHost: pc\r\n\r\n"), RequestParseStatus::Ok);
  // Bare LF line endings are refused with Bad rather than read.
  EXPECT_EQ(request.initClientRequestValues("GET /second HTTP/1.1\nHost: other\n\n"), RequestParseStatus::Bad);
  // A head with no blank line after it gives Incomplete, and neither failed call changes the
  // values from the first request.
  EXPECT_EQ(request.initClientRequestValues("GET /third HTTP/1.1\r\n"), RequestParseStatus::Incomplete);
  EXPECT_EQ(request.getClientUrl(), "/first");
  EXPECT_EQ(request.getClientHost(), "pc");
}

// parseHttpRequest returns a status together with the parsed request, and clsHttpRequest is
// constructed from that request by move.
TEST(HttpRequest, TakesARequestParsedByTheConnection) {
  auto parsed = parseHttpRequest("HEAD /x HTTP/1.0\r\nUser-Agent: probe\r\n\r\n");
  ASSERT_EQ(parsed.status, RequestParseStatus::Ok);
  const clsHttpRequest request(std::move(parsed.request));
  EXPECT_EQ(request.getClientMethod(), "HEAD");
  EXPECT_EQ(request.getClientHttpVersion(), "1.0");
  EXPECT_EQ(request.getClientUserAgent(), "probe");
}

// Only the fields that were set get a line, after the status line.
TEST(ResponseHead, AMinimalHeadHasTheStatusLineAndItsOneHeader) {
  clsHttpRequest response;
  response.setServerStatusNb("404");
  response.setServerHttpVersion("1.1");
  response.setServerContentLength("0");
  // The head exists only after buildServerRequest; setters alone leave it empty.
  EXPECT_EQ(response.getServerFullRequest(), "");
  response.buildServerRequest();
  // Code 404 gets the reason phrase "Not Found" from the status table.
  EXPECT_EQ(response.getServerFullRequest(), "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
}

// Checks the status line alone: any code missing from the table, 299 or an empty one, gets the
// same fallback reason text, and an empty version still writes "HTTP/".
TEST(ResponseHead, StatusLines) {
  struct Case {
    const char* version;
    const char* status;
    const char* line;
  };
  const Case cases[] = {
      {"1.1", "200", "HTTP/1.1 200 OK\r\n\r\n"},
      {"1.1", "299", "HTTP/1.1 299 Unknow method\r\n\r\n"},
      {"", "200", "HTTP/ 200 OK\r\n\r\n"},
      {"1.1", "", "HTTP/1.1  Unknow method\r\n\r\n"},
      // Never set: values with no bytes at all behind them.
      {nullptr, "200", "HTTP/ 200 OK\r\n\r\n"},
      {"1.1", nullptr, "HTTP/1.1  Unknow method\r\n\r\n"},
  };
  for (const Case& c : cases) {
    clsHttpRequest response;
    // A null pointer means the setter is never called, and the expected line is the same as for an
    // empty value.
    if (c.version != nullptr) {
      response.setServerHttpVersion(c.version);
    }
    if (c.status != nullptr) {
      response.setServerStatusNb(c.status);
    }
    response.buildServerRequest();
    EXPECT_EQ(response.getServerFullRequest(), QByteArray(c.line)) << c.line;
  }
}

// Every setter called, in the reverse of the order of the lines: the head still comes in its
// fixed order.
TEST(ResponseHead, WritesEveryLineInItsFixedOrder) {
  // The setters are called from the last line of the head to the first, so a head written in call
  // order would fail this check.
  clsHttpRequest response;
  response.addServerCookie("user", "alice");
  response.setServerVary("Accept-Encoding");
  response.setServerContentWarning("199 warning");
  response.setServerContentVia("1.1 proxy");
  response.setServerContentUpgrade("websocket");
  response.setServerContentTrailer("Expires");
  response.setServerContentRange("bytes 100-999/1000");
  response.setServerContentMD5("Q2hlY2sgSW50ZWdyaXR5IQ==");
  response.setServerContentLocation("/a.txt");
  response.setServerWWWAuthenticate("Basic realm=\"Private\"");
  response.setServerAge("5");
  response.setServerAllow("GET, HEAD, POST");
  response.setServerLocation("http://pc:8080/music/");
  response.setServerExpires("Sun, 7 Jan 2007 00:00:05 GMT");
  response.setServerContentType("audio/mpeg");
  response.setServerContentLength("900");
  response.setServerContentLanguage("en");
  response.setServerContentEncoding("deflate");
  response.setServerAcceptRange("bytes");
  response.setServerTransferEncoding("identity");
  response.setServerConnection("Keep-Alive");
  response.setServerKeepAlive("timeout=15, max=99");
  response.setServerEtag("\"3E8-1C9\"");
  // Dates given as QDateTime are written in the fixed form with a two-digit day, while Expires is
  // plain text and keeps its one-digit "7" as given.
  response.setServerLastModified(utc(1994, 11, 6, 8, 49, 37));
  response.setServerServer("Orvendale 1.02");
  response.setServerDate(utc(2007, 1, 1, 0, 0, 5));
  response.setServerHttpVersion("1.1");
  response.setServerStatusNb("206");
  response.buildServerRequest();
  EXPECT_EQ(response.getServerFullRequest(),
            "HTTP/1.1 206 Partial Content\r\n"
            "Date: Mon, 01 Jan 2007 00:00:05 GMT\r\n"
            "Server: Orvendale 1.02\r\n"
            "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
            "Etag: \"3E8-1C9\"\r\n"
            "Keep-Alive: timeout=15, max=99\r\n"
            "Connection: Keep-Alive\r\n"
            "Transfer-Encoding: identity\r\n"
            "Accept-Ranges: bytes\r\n"
            "Content-Encoding: deflate\r\n"
            "Content-Language: en\r\n"
            "Content-Length: 900\r\n"
            "Content-Type: audio/mpeg\r\n"
            "Expires: Sun, 7 Jan 2007 00:00:05 GMT\r\n"
            "Location: http://pc:8080/music/\r\n"
            "Allow: GET, HEAD, POST\r\n"
            "Age: 5\r\n"
            "WWW-Authenticate: Basic realm=\"Private\"\r\n"
            "Content-Location: /a.txt\r\n"
            "Content-MD5: Q2hlY2sgSW50ZWdyaXR5IQ==\r\n"
            "Content-Range: bytes 100-999/1000\r\n"
            "Trailer: Expires\r\n"
            "Upgrade: websocket\r\n"
            "Via: 1.1 proxy\r\n"
            "Warning: 199 warning\r\n"
            "Vary: Accept-Encoding\r\n"
            "Set-Cookie: user=alice\r\n"
            "\r\n");
}

// Only the last value of each setter counts, and an empty value removes the line entirely:
// Content-Type does not appear.
TEST(ResponseHead, ALaterSetterCallReplacesTheValue) {
  clsHttpRequest response;
  response.setServerStatusNb("200");
  response.setServerHttpVersion("1.1");
  response.setServerConnection("Keep-Alive");
  response.setServerConnection("Close");
  response.setServerContentType("text/html");
  response.setServerContentType("");
  response.buildServerRequest();
  EXPECT_EQ(response.getServerFullRequest(), "HTTP/1.1 200 OK\r\nConnection: Close\r\n\r\n");
}

// Neither the null QDateTime nor 31 November, which QDate rejects as invalid, produces a line.
TEST(ResponseHead, DatesAreWrittenOnlyWhenValid) {
  clsHttpRequest response;
  response.setServerStatusNb("200");
  response.setServerHttpVersion("1.1");
  response.setServerContentType("text/plain");
  response.setServerDate(QDateTime());
  response.setServerLastModified(QDateTime(QDate(1994, 11, 31), QTime(0, 0), Qt::UTC));
  response.buildServerRequest();
  EXPECT_EQ(response.getServerFullRequest(), "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n");

  // A second build after another setter call reflects the new Date and still leaves out the
  // invalid Last-Modified.
  response.setServerDate(utc(1994, 11, 6, 0, 0, 0));
  response.buildServerRequest();
  EXPECT_EQ(response.getServerFullRequest(),
            "HTTP/1.1 200 OK\r\nDate: Sun, 06 Nov 1994 00:00:00 GMT\r\nContent-Type: text/plain\r\n\r\n");
}

// Each addServerCookie call adds its own Set-Cookie line in call order, even for a name used
// twice. Empty expires, path or domain parts are left out, and an empty value still writes "d=".
TEST(ResponseHead, CookiesFollowEveryHeaderAndLeaveWithOneBuildOnly) {
  clsHttpRequest response;
  response.setServerStatusNb("200");
  response.setServerHttpVersion("1.1");
  response.addServerCookie("a", "1", "", "", "");
  response.addServerCookie("b", "2", "Mon, 6 Nov 1995 08:49:37 GMT", "", "");
  response.addServerCookie("c", "3", "Mon, 6 Nov 1995 08:49:37 GMT", "/music/", "pc.local");
  response.addServerCookie("d", "", "", "/", "");
  response.addServerCookie("a", "again", "", "", "example.org");
  response.setServerContentLength("12");
  response.buildServerRequest();
  EXPECT_EQ(response.getServerFullRequest(),
            "HTTP/1.1 200 OK\r\n"
            "Content-Length: 12\r\n"
            "Set-Cookie: a=1\r\n"
            "Set-Cookie: b=2; expires=Mon, 6 Nov 1995 08:49:37 GMT\r\n"
            "Set-Cookie: c=3; expires=Mon, 6 Nov 1995 08:49:37 GMT; path=/music/; domain=pc.local\r\n"
            "Set-Cookie: d=; path=/\r\n"
            "Set-Cookie: a=again; domain=example.org\r\n"
            "\r\n");
  // A second build with no new cookies writes the other fields again but no Set-Cookie lines: the
  // cookies were used up by the first build.
  response.buildServerRequest();
  EXPECT_EQ(response.getServerFullRequest(), "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n");
}

// A value holding CR or LF would end its line early and start one of its own: the head
// of a redirect must not grow a header from a Host, and a long Base64 cookie must not be
// cut in two.
TEST(ResponseHead, LineBreaksInsideValuesNeverSplitTheHead) {
  // Each cut byte is removed in place, with nothing put in its stead, so the bytes on both sides
  // join into one line.
  clsHttpRequest response;
  // With CR and LF dropped, the code becomes "301X-Status: 1", which the status table does not
  // hold, so it gets the fallback reason.
  response.setServerStatusNb("301\r\nX-Status: 1");
  response.setServerHttpVersion("1.1");
  response.setServerLocation("http://evil/\r\nSet-Cookie: session=stolen\r\n\r\n<html>");
  // QByteArrayLiteral keeps the embedded NUL, which a plain const char* value would have ended at.
  response.setServerServer(QByteArrayLiteral("Orvendale\0 1.02"));
  response.addServerCookie("password",
                           "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0NTY3\r\n"
                           "ODk=");
  response.buildServerRequest();
  EXPECT_EQ(
      response.getServerFullRequest(),
      "HTTP/1.1 301X-Status: 1 Unknow method\r\n"
      "Server: Orvendale 1.02\r\n"
      "Location: http://evil/Set-Cookie: session=stolen<html>\r\n"
      "Set-Cookie: password=QUJDDNUXJ6cNMkgRZS0EDKXRA8VRYwqJWJkbLkIjDOSuwZjtq1uqou9zmSEywBT8n7m0omQsBcT4DFC0LEo=\r\n"
      "\r\n");
}

// A head built into a text the caller keeps from one response to the next: whatever that
// text held before, and whoever else holds it, the head is the one a fresh build makes, and
// another holder of the old text still reads the old bytes.
TEST(ResponseHead, AHeadBuiltIntoAKeptTextIsTheFreshHead) {
  // fromRawData wraps these bytes without copying them, and the check below shows a build into
  // that text leaves them unchanged.
  static const char kStatic[] = "static bytes that must stay as they are";
  // Each case is a starting state for the caller's text: empty, too small for the head, larger
  // than it, emptied after being large, shared with another holder, or raw data it does not own.
  struct Case {
    const char* name;
    QByteArray before;
    bool shared;  // another holder keeps a copy of before
  };
  const Case cases[] = {
      {"Empty", {}, false},
      {"RoomTooSmall", QByteArray("HTTP/1.1 200 OK\r\n\r\n"), false},
      {"RoomLargerThanTheHead", QByteArray(4096, 'x'), false},
      {"RoomEmptiedButKept",
       [] {
         // A text that once held 4096 bytes and was then resized to zero.
         QByteArray room(4096, 'x');
         room.resize(0);
         return room;
       }(),
       false},
      {"SharedWithAnotherHolder", QByteArray(4096, 'y'), true},
      {"RawDataItDoesNotOwn", QByteArray::fromRawData(kStatic, sizeof kStatic - 1), false},
  };
  // Gives two heads of different lengths from the same base fields: the long one adds a Location
  // value with a line break and a cookie.
  const auto setUp = [](clsHttpRequest& response, bool longHead) {
    response.setServerStatusNb("200");
    response.setServerHttpVersion("1.1");
    response.setServerDate(utc(1994, 11, 6, 8, 49, 37));
    response.setServerKeepAlive("timeout=15, max=299");
    response.setServerContentLength("12345");
    if (longHead) {
      // A value with line breaks makes the head shorter than its parts measure.
      response.setServerLocation("http://here/\r\nX: y");
      response.addServerCookie("user", "alice", "", "/", "");
    }
  };
  // Builds the reference head the plain way, with the no-argument buildServerRequest, for
  // comparison with building into a kept text.
  const auto freshHead = [&](bool longHead) {
    clsHttpRequest response;
    setUp(response, longHead);
    response.buildServerRequest();
    return response.getServerFullRequest();
  };
  // Both reference heads are built once, before the loop, and compared against every case.
  const QByteArray longHead = freshHead(true);
  const QByteArray shortHead = freshHead(false);
  for (const Case& c : cases) {
    QByteArray text = c.before;
    // When shared, other holds the same data as text, so a build that wrote in place instead of
    // detaching would change other too.
    const QByteArray other = c.shared ? text : QByteArray();
    clsHttpRequest first;
    setUp(first, true);
    // The overload taking a text writes the head into it, and getServerFullRequest then returns
    // that same head.
    first.buildServerRequest(text);
    EXPECT_EQ(text, longHead) << c.name;
    EXPECT_EQ(first.getServerFullRequest(), longHead) << c.name;
    if (c.shared) {
      EXPECT_EQ(other, c.before) << c.name;
    }
    // The static bytes wrapped by fromRawData must read exactly as before after the build.
    EXPECT_STREQ(kStatic, "static bytes that must stay as they are") << c.name;
    // The next response of the connection, into the same text: a shorter head, then a
    // longer one again, each without a byte of the one before.
    for (const bool isLong : {false, true}) {
      clsHttpRequest next;
      setUp(next, isLong);
      // Reuses the text left by the previous build: a short head must not keep the tail of the
      // long one before it.
      next.buildServerRequest(text);
      EXPECT_EQ(text, isLong ? longHead : shortHead) << c.name;
    }
    // Later builds into the shared text must not change the head the first response returns.
    EXPECT_EQ(first.getServerFullRequest(), longHead) << c.name << ": the first response's head is its own";
  }
}

// Values are looked at a word at a time, short ones gathered into a word and the tail of a
// long one read as a last word overlapping the one before: a CR, LF or NUL is left out
// wherever it stands, and every other byte, low or high, is kept.
TEST(ResponseHead, CutBytesAreLeftOutAtEveryPlaceOfAValue) {
  // The lengths 1, 2, 3, 4, 5, 7, 8, 9 and 17 put the cut byte at the start, in the middle, at the
  // end and in the overlapping last word of values shorter and longer than a word.
  struct Case {
    const char* name;
    QByteArray value;
    QByteArray written;
  };
  // Explicit lengths keep the NUL bytes, which a plain C string would end at.
  const Case cases[] = {
      {"OneByteCR", QByteArray("\r", 1), ""},
      {"TwoBytesNulFirst", QByteArray("\0a", 2), "a"},
      {"ThreeBytesLFInTheMiddle", QByteArray("a\nb", 3), "ab"},
      {"ThreeBytesCRLast", QByteArray("ab\r", 3), "ab"},
      {"FourBytesNulLast", QByteArray("abc\0", 4), "abc"},
      {"FiveBytesCRFirst", QByteArray("\rabcd", 5), "abcd"},
      {"SevenBytesLFWhereTheHalvesOverlap", QByteArray("abc\ndef", 7), "abcdef"},
      {"EightBytesNulLast", QByteArray("abcdefg\0", 8), "abcdefg"},
      {"NineBytesCROnlyInTheOverlappingLastWord", QByteArray("abcdefgh\r", 9), "abcdefgh"},
      {"SeventeenBytesLFAtNine", QByteArray("abcdefghi\njklmnop", 17), "abcdefghijklmnop"},
      {"LowBytesThatCutNothingAreKept", QByteArray("\t\x0b\x0c\x01", 4), QByteArray("\t\x0b\x0c\x01", 4)},
      {"HighBytesAroundACut", QByteArray("\xc3\xa9\xff\r\x80\xfe", 6), QByteArray("\xc3\xa9\xff\x80\xfe", 5)},
      {"HighBytesAloneAreKept", QByteArray("\xc3\xa9\xff\x80\xfe\xf1\x8e\x8d\x8a", 9),
       QByteArray("\xc3\xa9\xff\x80\xfe\xf1\x8e\x8d\x8a", 9)},
  };
  // Location is the only header set, so the expected head is the status line plus that one line.
  for (const Case& c : cases) {
    clsHttpRequest response;
    response.setServerStatusNb("200");
    response.setServerHttpVersion("1.1");
    response.setServerLocation(c.value);
    response.buildServerRequest();
    EXPECT_EQ(response.getServerFullRequest(), "HTTP/1.1 200 OK\r\nLocation: " + c.written + "\r\n\r\n") << c.name;
  }
}

// One object reads a request and then writes the response, so a date parsed from the request can
// be passed back as Last-Modified.
TEST(ResponseHead, ADateFromTheRequestSideIsWrittenBackUnchanged) {
  clsHttpRequest exchange;
  ASSERT_EQ(
      exchange.initClientRequestValues("GET / HTTP/1.1\r\nIf-Modified-Since: Tue, 29 Feb 2000 23:59:59 GMT\r\n\r\n"),
      RequestParseStatus::Ok);
  // Code 304 gets the reason "Not Modified".
  exchange.setServerStatusNb("304");
  exchange.setServerHttpVersion("1.1");
  exchange.setServerLastModified(exchange.getClientIfModifiedSince());
  exchange.buildServerRequest();
  EXPECT_EQ(exchange.getServerFullRequest(),
            "HTTP/1.1 304 Not Modified\r\nLast-Modified: Tue, 29 Feb 2000 23:59:59 GMT\r\n\r\n");
  // Formatting the parsed date again gives back the same text, 29 February 2000 included.
  EXPECT_EQ(getRFC1123DateFormat(exchange.getClientIfModifiedSince()), "Tue, 29 Feb 2000 23:59:59 GMT");
}

}  // namespace

namespace {

using orv::server::ResponseHead;

// One header set alone, with a value that holds a cut byte: the head has that one line under
// its own name, without the cut byte, and no other.
TEST(ResponseHead, EachFieldAloneGivesItsOwnLine) {
  // Exactly one of the two member pointers is set in each case: either a text field or a date
  // stored as an optional count of seconds since 1970.
  struct Case {
    QByteArray ResponseHead::*text;
    std::optional<qint64> ResponseHead::*date;
    const char* line;
  };
  const Case cases[] = {
      {nullptr, &ResponseHead::date, "Date: Sun, 06 Nov 1994 08:49:37 GMT"},
      {&ResponseHead::server, nullptr, "Server: a b"},
      {nullptr, &ResponseHead::lastModified, "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT"},
      {&ResponseHead::etag, nullptr, "Etag: a b"},
      {&ResponseHead::keepAlive, nullptr, "Keep-Alive: a b"},
      {&ResponseHead::connection, nullptr, "Connection: a b"},
      {&ResponseHead::transferEncoding, nullptr, "Transfer-Encoding: a b"},
      {&ResponseHead::acceptRange, nullptr, "Accept-Ranges: a b"},
      {&ResponseHead::contentEncoding, nullptr, "Content-Encoding: a b"},
      {&ResponseHead::contentLanguage, nullptr, "Content-Language: a b"},
      {&ResponseHead::contentLength, nullptr, "Content-Length: a b"},
      {&ResponseHead::contentType, nullptr, "Content-Type: a b"},
      {&ResponseHead::expires, nullptr, "Expires: a b"},
      {&ResponseHead::location, nullptr, "Location: a b"},
      {&ResponseHead::allow, nullptr, "Allow: a b"},
      {&ResponseHead::age, nullptr, "Age: a b"},
      {&ResponseHead::wwwAuthenticate, nullptr, "WWW-Authenticate: a b"},
      {&ResponseHead::contentLocation, nullptr, "Content-Location: a b"},
      {&ResponseHead::contentMD5, nullptr, "Content-MD5: a b"},
      {&ResponseHead::contentRange, nullptr, "Content-Range: a b"},
      {&ResponseHead::trailer, nullptr, "Trailer: a b"},
      {&ResponseHead::upgrade, nullptr, "Upgrade: a b"},
      {&ResponseHead::via, nullptr, "Via: a b"},
      {&ResponseHead::warning, nullptr, "Warning: a b"},
      {&ResponseHead::vary, nullptr, "Vary: a b"},
  };
  for (const Case& c : cases) {
    ResponseHead head;
    head.httpVersion = "1.1";
    head.statusNb = "200";
    if (c.text != nullptr) {
      // The CR and LF are dropped and the space is kept, so every text field writes "a b".
      head.*c.text = "a\r\n b";
    } else {
      // Date fields take seconds since 1970, not a QDateTime, so the moment is converted first.
      head.*c.date = utc(1994, 11, 6, 8, 49, 37).toSecsSinceEpoch();
    }
    // buildResponseHead works on the ResponseHead fields directly, with no clsHttpRequest around
    // them.
    EXPECT_EQ(orv::server::buildResponseHead(head), "HTTP/1.1 200 OK\r\n" + QByteArray(c.line) + "\r\n\r\n") << c.line;
  }
}

}  // namespace
