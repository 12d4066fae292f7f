/*
 * Tests the server's intake of HTTP requests in three layers. The first is fnctAssembleRequest,
 * which cuts one request out of the bytes received so far. The second is fnctCheckRequest, which
 * validates a parsed request and fills its RequestContext. The third is the whole road on a
 * running server, built by fnctRequestRoad around a replaceable dispatch step, together with the
 * held-bytes helpers subHoldArrivedBytes and isRequestRoomFull. Road tests drive a real TcpPeer
 * through the RoadEngineTest fixture and often wrap the default dispatch to observe the socket
 * mid-answer. Settings live in the shared gConfiguration: plain TEST cases save and restore the
 * tuning they change.
 */
#include "server/request_intake.h"

#include "road_engine_fixture.h"
#include "road_fixture.h"

#include "platform/deadline.h"
#include "platform/monotonic_clock.h"
#include "server/file_reader.h"
#include "server/ip_counters.h"
#include "server/page_senders.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <stdexcept>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using enginetest::gConfiguration;
using enginetest::HttpAnswer;
using enginetest::parseAnswers;
using orv::server::fnctAssembleRequest;
using orv::server::HttpMethodCode;
using orv::server::RequestAssemblyStatus;
using orv::server::RequestContext;
using orv::server::RoadAnswer;
using orv::server::ServerEngine;

// ---- Assembling a request from what has come ----

struct AssemblyCase {
  const char* name;
  QByteArray text;
  // The verdict expected from fnctAssembleRequest for this text under a 3000-byte limit.
  RequestAssemblyStatus status;
  qsizetype bytesUsed;  // Complete: the request's part of the text
};

// Each case runs fnctAssembleRequest on a whole buffer with a 3000-byte limit. Only a Complete
// result has a meaningful bytesUsed, so the other cases carry 0 there and it is not checked.
TEST(RequestAssembly, TakesOneRequestUpToItsBlankLineAndBody) {
  const QByteArray get = "GET / HTTP/1.1\r\nHost: a\r\n\r\n";
  const QByteArray post = "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\n";
  const QByteArray lengthAbc = "POST / HTTP/1.1\r\nContent-Length: abc\r\n\r\n";
  const QByteArray lengthNegative = "POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n";
  const QByteArray lengthZero = "POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n";
  const QByteArray withPadding = "GET / HTTP/1.1\r\nX: " + QByteArray(3000 - 23, 'x') + "\r\n\r\n";
  const std::vector<AssemblyCase> cases = {
      {"a head", get, RequestAssemblyStatus::Complete, get.size()},
      {"no blank line yet", "GET / HTTP/1.1\r\nHost: a\r\n", RequestAssemblyStatus::Incomplete, 0},
      {"a body not all there", post + "abc", RequestAssemblyStatus::Incomplete, 0},
      {"a body all there", post + "abcde", RequestAssemblyStatus::Complete, post.size() + 5},
      {"a length that is no number", lengthAbc + "xyz", RequestAssemblyStatus::Bad, 0},
      {"a negative length", lengthNegative + "xyz", RequestAssemblyStatus::Bad, 0},
      {"a length of 0", lengthZero + "xyz", RequestAssemblyStatus::Complete, lengthZero.size()},
      {"a length smaller than the body: the rest is the next request", post + "abcdeGET / HTTP/1.1\r\n\r\n",
       RequestAssemblyStatus::Complete, post.size() + 5},
      {"two requests in one piece", get + get, RequestAssemblyStatus::Complete, get.size()},
      {"a request of exactly the limit", withPadding, RequestAssemblyStatus::Complete, 3000},
      {"a request one byte over the limit", withPadding.chopped(4) + "x\r\n\r\n", RequestAssemblyStatus::TooLarge, 0},
      {"3001 bytes without a request", QByteArray(3001, 'a'), RequestAssemblyStatus::TooLarge, 0},
      {"a huge length, refused before its body comes", "POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n",
       RequestAssemblyStatus::TooLarge, 0},
      {"a length past 64 bits", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n",
       RequestAssemblyStatus::TooLarge, 0},
      {"a length that fits the limit waits", "POST / HTTP/1.1\r\nContent-Length: 2900\r\n\r\n",
       RequestAssemblyStatus::Incomplete, 0},
      {"a small request after 3001 bytes of another", get + QByteArray(3001, 'a'), RequestAssemblyStatus::Complete,
       get.size()},
      {"no request line", "hello\r\n\r\n", RequestAssemblyStatus::Bad, 0},
      {"a NUL byte", QByteArray("GET /\0 HTTP/1.1\r\n\r\n", 20), RequestAssemblyStatus::Bad, 0},
      {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", RequestAssemblyStatus::Bad,
       0},
      {"a chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", RequestAssemblyStatus::Bad, 0},
      {"too large comes before unreadable", QByteArray(3001, '\n'), RequestAssemblyStatus::TooLarge, 0},
  };
  for (const AssemblyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit is an argument here, independent of HTTP_MAX_REQUEST_SIZE in the configuration.
    const orv::server::RequestAssembly assembly = fnctAssembleRequest(c.text, 3000);
    EXPECT_EQ(assembly.status, c.status);
    // The cases show that a Content-Length past 64 bits or past the limit yields TooLarge rather
    // than Bad. They also show that size is judged before readability (3001 line feeds give
    // TooLarge) and that only the first request counts when more follow.
    if (c.status == RequestAssemblyStatus::Complete) {
      EXPECT_EQ(assembly.parse.bytesUsed, c.bytesUsed);
    }
  }
}

// ---- The checks of a parsed request ----

struct CheckCase {
  const char* name;
  QByteArray requestLine;  // without its CR LF
  QByteArray headerLines;  // each ended by CR LF
  // A nonzero status is the HTTP code of the error page the checks must answer with.
  int status;              // 0: the request goes on
  const char* message;     // of the error page; empty for the standard one
};

// count characters of three UTF-8 bytes each, percent-encoded: nine characters for one.
QByteArray cjk(int count) {
  return QByteArray("%E6%96%87").repeated(count);
}

// Runs fnctCheckRequest on a request built from a CheckCase, on top of RoadFixture's configuration
// handling.
class RequestChecks : public RoadFixture {
 protected:
  static orv::server::RoadDecision check(const CheckCase& c, RequestContext& context) {
    // Adds the CR LF ending the request line and the blank line ending the head, so each case
    // lists only request line and header lines.
    context.request.initClientRequestValues(c.requestLine + "\r\n" + c.headerLines + "\r\n");
    // The decision is returned; the context is filled by side effect, which the later tests
    // inspect.
    return orv::server::fnctCheckRequest(context);
  }
};

// The domain list and banned keywords each hold an empty entry. The "no Host" case still gets 403
// and the plain GET still passes, so an empty entry matches neither an empty host nor every agent.
TEST_F(RequestChecks, RunInTheirOrderAndAnswerTheFirstThatFails) {
  // Turns on the domain check, so every passing case must carry a listed Host.
  gConfiguration.Protocol.ALLOW_ONLY_DOMAINS = true;
  gConfiguration.Protocol.DOMAINS_LIST = {u"a.org"_s, u"b.org"_s, QString()};
  gConfiguration.AppsNameManagement.BANNED_CLIENTS_KEYWORDS = {u"wget"_s, QString()};
  const QByteArray host = "Host: a.org\r\n";
  // A URL of 2000 characters in all: the slash plus 1999 letters. The next case adds one to reach
  // 2001 and gets 414.
  const QByteArray longest = "/" + QByteArray(1999, 'u');
  // The rows also fix the order of the checks: the domain is judged before the method (TRACE on
  // c.org gets the domain's 403), and a banned agent before the 405 for PUT.
  const std::vector<CheckCase> cases = {
      {"GET", "GET / HTTP/1.1", host, 0, ""},
      {"a method in other letter case", "gEt /x HTTP/1.1", host, 0, ""},
      {"HEAD and POST", "HEAD / HTTP/1.0", host, 0, ""},
      {"a method outside the seven", "OPTIONS / HTTP/1.1", host, 400, ""},
      {"a URL without its leading slash", "GET x/y HTTP/1.1", host, 400, ""},
      {"an absolute URL", "GET http://a.org/ HTTP/1.1", host, 400, ""},
      {"a domain in other case, with a port", "GET / HTTP/1.1", "Host: B.ORG:8080\r\n", 0, ""},
      {"a domain not listed", "GET / HTTP/1.1", "Host: c.org\r\n", 403, "Domain disallowed : c.org"},
      {"no Host", "GET / HTTP/1.1", "", 403, "Domain disallowed : "},
      {"an empty Host", "GET / HTTP/1.1", "Host: :80\r\n", 403, "Domain disallowed : "},
      {"a URL of exactly the limit", "GET " + longest + " HTTP/1.1", host, 0, ""},
      {"a URL one character over", "GET " + longest + "u HTTP/1.1", host, 414, ""},
      // The limit is on what the URL names, however it is written.
      {"a URL at the limit decoded, nine times over as written", "GET /" + cjk(1998) + "u HTTP/1.1", host, 0, ""},
      {"a URL one over the limit decoded", "GET /" + cjk(1998) + "uu HTTP/1.1", host, 414, ""},
      {"a query at the limit decoded", "GET /?" + QByteArray("%41").repeated(1998) + " HTTP/1.1", host, 0, ""},
      {"a query over the limit decoded", "GET /?" + QByteArray("%41").repeated(1999) + " HTTP/1.1", host, 414, ""},
      {"an escape that is no escape is three characters", "GET /" + QByteArray("%zz").repeated(667) + " HTTP/1.1", host,
       414, ""},
      {"a banned agent", "GET / HTTP/1.1", host + "User-Agent: Wget/1.21\r\n", 403, "Banned client (Wget/1.21)"},
      {"PUT from a banned agent: the agent comes first", "PUT / HTTP/1.1", host + "User-Agent: wget\r\n", 403,
       "Banned client (wget)"},
      {"PUT", "PUT / HTTP/1.1", host, 405, ""},
      {"DELETE", "DELETE / HTTP/1.1", host, 405, ""},
      {"TRACE on a disallowed domain: the domain comes first", "TRACE / HTTP/1.1", "Host: c.org\r\n", 403,
       "Domain disallowed : c.org"},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh context per case, so nothing filled by one case leaks into the next.
    RequestContext context;
    const orv::server::RoadDecision decision = check(c, context);
    if (c.status == 0) {
      EXPECT_TRUE(decision.goesOn());
      continue;
    }
    // ASSERT, since the status and message below mean nothing unless an error page was chosen.
    ASSERT_EQ(decision.answer, RoadAnswer::MessagePage);
    EXPECT_EQ(decision.status, c.status);
    EXPECT_EQ(decision.title, u"Error"_s);
    // An empty message in the case means the standard page, which is checked only by its prefix
    // "Error <code> : ".
    if (*c.message != '\0') {
      EXPECT_EQ(decision.message, QString::fromLatin1(c.message));
    } else {
      EXPECT_TRUE(decision.message.startsWith(u"Error "_s + QString::number(c.status) + u" : "_s));
    }
    // Only a 405 hands the request object on, which lets its page carry the Allow header checked
    // further down.
    EXPECT_EQ(decision.passRequestObject, c.status == 405);
  }
}

// The host loses its port but keeps its letter case, the lowercase method still maps to GET, and
// the URL stays percent-encoded as sent. The deflate flag is set although the header writes
// DEFLATE in capitals.
TEST_F(RequestChecks, FillTheContextFromTheRequest) {
  RequestContext context;
  const CheckCase c{"", "get /a%20b?x=1 HTTP/1.1", "Host: Example.org:8080\r\nAccept-Encoding: gzip, DEFLATE\r\n", 0,
                    ""};
  ASSERT_TRUE(check(c, context).goesOn());
  EXPECT_EQ(context.host, u"Example.org"_s);
  EXPECT_EQ(context.methodCode, HttpMethodCode::GET);
  EXPECT_EQ(context.url, u"/a%20b?x=1"_s);
  EXPECT_TRUE(context.deflate);
}

// The host, method, URL and deflate flag are read from the bytes in place; each must come
// out as the request object's own copies, one character per byte, would give it.
TEST_F(RequestChecks, ReadTheContextAsTheBytesOfTheRequestSayWhateverTheyHold) {
  // Expected context values for one request, every row of which must pass the checks.
  struct Case {
    const char* name;
    QByteArray requestLine;
    QByteArray headerLines;
    QString host;
    HttpMethodCode method;
    QString url;
    bool deflate;
  };
  // Both banned keywords are empty, so no User-Agent is refused and the last row's agent still
  // passes.
  gConfiguration.AppsNameManagement.BANNED_CLIENTS_KEYWORDS = {QString(), QString()};
  const std::vector<Case> cases = {
      // Rows in a row that name the same host, or nearly: each gives its own host.
      {"a host", "GET / HTTP/1.1", "Host: a.org\r\n", u"a.org"_s, HttpMethodCode::GET, u"/"_s, false},
      {"the same host again", "GET / HTTP/1.1", "Host: a.org\r\n", u"a.org"_s, HttpMethodCode::GET, u"/"_s, false},
      {"the same host with a port", "GET / HTTP/1.1", "Host: a.org:81\r\n", u"a.org"_s, HttpMethodCode::GET, u"/"_s,
       false},
      {"the same host in capitals", "GET / HTTP/1.1", "Host: A.ORG\r\n", u"A.ORG"_s, HttpMethodCode::GET, u"/"_s,
       false},
      {"a host one letter longer", "GET / HTTP/1.1", "Host: A.ORGx\r\n", u"A.ORGx"_s, HttpMethodCode::GET, u"/"_s,
       false},
      {"no Host after a host", "GET / HTTP/1.1", "", u""_s, HttpMethodCode::GET, u"/"_s, false},
      {"the host before again", "GET / HTTP/1.1", "Host: A.ORGx\r\n", u"A.ORGx"_s, HttpMethodCode::GET, u"/"_s, false},
      {"only a port", "GET / HTTP/1.1", "Host: :80\r\n", u""_s, HttpMethodCode::GET, u"/"_s, false},
      {"a host with blanks around it and a port", "GET / HTTP/1.1", "Host:   a.org  :80\r\n", u"a.org"_s,
       HttpMethodCode::GET, u"/"_s, false},
      {"a host cut at its first colon", "GET / HTTP/1.1", "Host: [::1]:80\r\n", u"["_s, HttpMethodCode::GET, u"/"_s,
       false},
      {"a host with no-break spaces around it, which are blanks of the text", "GET / HTTP/1.1", "Host: \xA0pc\xA0\r\n",
       u"pc"_s, HttpMethodCode::GET, u"/"_s, false},
      {"a host with bytes of the code page's upper half", "GET / HTTP/1.1", "Host: \x85\x80pc\xE9\r\n",
       u"\u2026\u20ACpc\u00E9"_s, HttpMethodCode::GET, u"/"_s, false},
      {"an empty Host", "GET / HTTP/1.1", "Host:\r\n", u""_s, HttpMethodCode::GET, u"/"_s, false},
      {"a host with tabs around it, before the port", "GET / HTTP/1.1", "Host: \tpc\t:80\r\n", u"pc"_s,
       HttpMethodCode::GET, u"/"_s, false},
      {"a host of blanks only", "GET / HTTP/1.1", "Host:  \t \r\n", u""_s, HttpMethodCode::GET, u"/"_s, false},
      {"a URL with bytes of the upper half, undecoded", "GET /caf\xE9/\x80%zz%4 HTTP/1.1", "", u""_s,
       HttpMethodCode::GET, u"/caf\u00E9/\u20AC%zz%4"_s, false},
      {"a URL with escapes, kept as sent", "GET /a%20b+c?x=%C3%A9 HTTP/1.1", "", u""_s, HttpMethodCode::GET,
       u"/a%20b+c?x=%C3%A9"_s, false},
      {"a method in lower case", "post / HTTP/1.1", "", u""_s, HttpMethodCode::POST, u"/"_s, false},
      {"a method in mixed case", "gEt / HTTP/1.1", "", u""_s, HttpMethodCode::GET, u"/"_s, false},
      {"deflate in other letter case", "GET / HTTP/1.1", "Accept-Encoding: gzip, DeFlAtE\r\n", u""_s,
       HttpMethodCode::GET, u"/"_s, true},
      {"deflate inside another word", "GET / HTTP/1.1", "Accept-Encoding: x-deflate\r\n", u""_s, HttpMethodCode::GET,
       u"/"_s, false},
      {"deflate refused by its weight", "GET / HTTP/1.1", "Accept-Encoding: gzip, deflate;q=0\r\n", u""_s,
       HttpMethodCode::GET, u"/"_s, false},
      {"a word short of deflate", "GET / HTTP/1.1", "Accept-Encoding: deflat, gzip\r\n", u""_s, HttpMethodCode::GET,
       u"/"_s, false},
      {"a Latin-1 letter in place of an ASCII one", "GET / HTTP/1.1",
       "Accept-Encoding: d\xC9"
       "flate\r\n",
       u""_s, HttpMethodCode::GET, u"/"_s, false},
      {"an empty Accept-Encoding", "GET / HTTP/1.1", "Accept-Encoding:\r\n", u""_s, HttpMethodCode::GET, u"/"_s, false},
      {"deflate in a second Accept-Encoding line only", "GET / HTTP/1.1",
       "Accept-Encoding: gzip\r\nAccept-Encoding: deflate\r\n", u""_s, HttpMethodCode::GET, u"/"_s, true},
      {"deflate refused in a second Accept-Encoding line", "GET / HTTP/1.1",
       "Accept-Encoding: deflate\r\nAccept-Encoding: deflate;q=0\r\n", u""_s, HttpMethodCode::GET, u"/"_s, false},
      {"any agent when the banned keywords are all empty", "GET / HTTP/1.1", "User-Agent: \xE9 wget\r\n", u""_s,
       HttpMethodCode::GET, u"/"_s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestContext context;
    // The check status and message are unused here, since every row is expected to go on.
    const orv::server::RoadDecision decision = check({c.name, c.requestLine, c.headerLines, 0, ""}, context);
    EXPECT_TRUE(decision.goesOn());
    EXPECT_EQ(context.host, c.host);
    EXPECT_EQ(context.methodCode, c.method);
    EXPECT_EQ(context.url, c.url);
    EXPECT_EQ(context.deflate, c.deflate);
  }
}

// A banned keyword in the upper half of Latin-1 is matched against the agent decoded byte by byte,
// ignoring case: \xE9T\xC9 matches the keyword.
TEST_F(RequestChecks, ABannedKeywordOfTheUpperHalfMatchesTheAgentAsText) {
  gConfiguration.AppsNameManagement.BANNED_CLIENTS_KEYWORDS = {QString(), u"\u00C9t\u00E9"_s};
  RequestContext context;
  const orv::server::RoadDecision decision =
      check({"", "GET / HTTP/1.1", "User-Agent: \x80 \xE9T\xC9\r\n", 403, ""}, context);
  // The message quotes the whole agent as decoded text, including the \x80 byte that shows as
  // U+20AC.
  EXPECT_EQ(decision.status, 403);
  EXPECT_EQ(decision.message, u"Banned client (\u20AC \u00E9T\u00C9)"_s);
}

// Builds the server response for a PUT and checks that it advertises the allowed methods. Because
// the request asked for deflate, the context flag stays set for this 405 page. A 400 request
// leaves the flag off even when deflate was asked for.
TEST_F(RequestChecks, The405PageCarriesTheAllowHeaderAndTheDeflateFlag) {
  RequestContext context;
  const CheckCase c{"", "PUT / HTTP/1.1", "Accept-Encoding: deflate\r\n", 405, ""};
  check(c, context);
  // Status and version are set by hand so buildServerRequest has a full status line to build the
  // headers under.
  context.request.setServerStatusNb("405");
  context.request.setServerHttpVersion("1.1");
  context.request.buildServerRequest();
  EXPECT_TRUE(context.request.getServerFullRequest().contains("\r\nAllow: GET, HEAD, POST\r\n"));
  EXPECT_TRUE(context.deflate);
  RequestContext bad;
  check({"", "OPTIONS / HTTP/1.1", "Accept-Encoding: deflate\r\n", 400, ""}, bad);
  EXPECT_FALSE(bad.deflate) << "the 400 page goes without deflate";
}

// ---- The road on a running server ----

// Every request that reaches dispatch is answered as the test says; by default with the
// single item of its local path, which keeps the connection when asked.
class RoadIntake : public enginetest::RoadEngineTest {
 protected:
  // Installs the road as the server's data-arrival handler, with dispatch reached through the
  // member so each test can swap it before traffic starts.
  void SetUp() override {
    RoadEngineTest::SetUp();
    server->setDataArrivalHandler(orv::server::fnctRequestRoad(
        [this](ServerEngine& engine, RequestContext& context) { dispatch(engine, context); }));
    // The files the requests name; other paths, such as /none.txt, answer 404.
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      tmp.write(u"pub/"_s + QLatin1String(name), "text");
    }
  }

  // The default last step sends the single item at the request's local path as a file. Tests wrap
  // it by capturing a copy as single and calling it after their own work.
  std::function<void(ServerEngine&, RequestContext&)> dispatch = [](ServerEngine& engine, RequestContext& context) {
    orv::server::subSendSingleItemToClient(engine, context.connectionIndex, false, context.localPath,
                                           orv::content::SingleItemType::File, context.request);
  };

  // Adds a Keep-Alive header and the blank line, so the answer keeps the connection open for
  // pipelined requests.
  static QByteArray kept(const QByteArray& requestLine) { return requestLine + "\r\nConnection: Keep-Alive\r\n\r\n"; }
};

// Each complete request travels the road and is answered once, and the connection closes
// after the answer that does not keep it.
TEST_F(RoadIntake, EveryCompleteRequestIsAnsweredAndTheConnectionClosed) {
  struct Case {
    const char* name;
    std::vector<QByteArray> pieces;
    QByteArray status;
  };
  const std::vector<Case> cases = {
      {"HTTP/1.1 GET", {"GET /a.txt HTTP/1.1\r\nHost: a\r\n\r\n"}, "200"},
      {"in three pieces", {"GET /a.t", "xt HTTP/1.1\r\nHost: a\r\n", "\r\n"}, "200"},
      {"HTTP/1.0", {"GET /a.txt HTTP/1.0\r\n\r\n"}, "200"},
      {"nothing there", {"GET /none.txt HTTP/1.1\r\n\r\n"}, "404"},
      {"not HTTP at all", {"hello\r\n\r\n"}, "400"},
      {"too long without an end", {QByteArray(16385, 'a')}, "413"},
  };
  // Every case must end with exactly one answer marked Connection: Close and all slots freed, so
  // one case's connection cannot touch the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // exchange sends the pieces in order; the three-piece case shows a request split mid-URL and
    // before its blank line is joined before it is answered.
    const TcpPeer& peer = exchange(c.pieces);
    const QList<HttpAnswer> answers = parseAnswers(peer.received);
    ASSERT_EQ(answers.size(), 1) << peer.received.constData();
    EXPECT_EQ(answers[0].status(), c.status);
    EXPECT_EQ(answers[0].header("Connection"), "Close");
    // Waiting for no occupied slots confirms the server has unloaded the connection, not only that
    // the peer saw the close.
    ASSERT_TRUE(waitForSlots(0));
  }
}

// Heads no client should send, each on a connection of its own: one error answer, or for a
// head that is merely odd the usual one, then the close; a long head is sent for as long as
// the server reads it.
TEST_F(RoadIntake, HostileHeadsGetOneAnswerAndTheirConnectionCloses) {
  // Ten thousand lines of "X: n" plus CR LF, six bytes each: about 60000 bytes of head, which the
  // server must refuse with 413.
  QByteArray manyHeaders = "GET /a.txt HTTP/1.1\r\n";
  for (int i = 0; i < 10000; ++i) {
    manyHeaders += "X: " + QByteArray::number(i % 10) + "\r\n";
  }
  manyHeaders += "\r\n";
  struct Case {
    const char* name;
    QByteArray text;
    QByteArray status;
  };
  const Case cases[] = {
      {"a NUL in the request line", QByteArrayLiteral("GET /a\0.txt HTTP/1.1\r\nHost: a\r\n\r\n"), "400"},
      {"a NUL in a header", QByteArrayLiteral("GET /a.txt HTTP/1.1\r\nHost: a\0b\r\n\r\n"), "400"},
      {"an encoded NUL", "GET /a.txt%00.b HTTP/1.1\r\nHost: a\r\n\r\n", "400"},
      {"lines ended by line feeds only", "GET /a.txt HTTP/1.1\nHost: a\n\n", "400"},
      {"a bare line feed inside a header", "GET /a.txt HTTP/1.1\r\nHost: a\nX: b\r\n\r\n", "400"},
      {"no version", "GET /a.txt\r\nHost: a\r\n\r\n", "400"},
      {"no blank", "GET\r\nHost: a\r\n\r\n", "400"},
      {"ten thousand headers", manyHeaders, "413"},
      {"an overlong value", "GET /a.txt HTTP/1.1\r\nUser-Agent: " + QByteArray(17000, 'u') + "\r\n\r\n", "413"},
      {"repeated headers: the first counts", "GET /a.txt HTTP/1.1\r\nHost: a\r\nUser-Agent: b\r\nUser-Agent: c\r\n\r\n",
       "200"},
      // Which site is asked for is in doubt.
      {"two Host headers", "GET /a.txt HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", "400"},
      {"two Host headers of the same value", "GET /a.txt HTTP/1.1\r\nhost: a\r\nHOST: a\r\n\r\n", "400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(admitted("127.0.0.2"));
    TcpPeer& peer = *peers.back();
    qsizetype sent = 0;
    // Sends whatever the socket takes on each pass, and stops sending once the server has closed.
    // The long heads are therefore sent only as far as the server reads them before refusing.
    processEventsUntil([&] {
      if (sent < c.text.size() && !peer.endOfStream) {
        const qint64 now = peer.send(c.text.sliced(sent));
        // A failed send returns a negative count, which must not move the offset backwards.
        sent += now > 0 ? now : 0;
      }
      return peer.endOfStream || peer.readError != 0;
    });
    const QList<HttpAnswer> answers = parseAnswers(peer.received);
    ASSERT_EQ(answers.size(), 1) << peer.received.left(300).constData();
    EXPECT_EQ(answers[0].status(), c.status);
    EXPECT_EQ(answers[0].header("Connection"), "Close");
    ASSERT_TRUE(waitForSlots(0));
    peers.clear();
  }
}

// The request is fed one byte at a time except its last line feed, so the server sees an
// incomplete head on every arrival.
TEST_F(RoadIntake, APartOfARequestWaitsInTheBufferWithTheIdleTimerRunning) {
  QList<QByteArray> buffersAtDispatch;
  QList<bool> timerAtDispatch;
  // Records, at dispatch time, what the socket still holds and whether its idle timer runs, then
  // answers as usual.
  dispatch = [&, single = dispatch](ServerEngine& engine, RequestContext& context) {
    buffersAtDispatch << engine.slots().usrSocket(context.connectionIndex)->HttpReceiverBuffer();
    timerAtDispatch << engine.slots().usrSocket(context.connectionIndex)->isConnectionTimeoutTimerActive();
    single(engine, context);
  };
  ASSERT_TRUE(admitted("127.0.0.2"));
  TcpPeer& peer = *peers.back();
  const QByteArray request = "GET /a.txt HTTP/1.1\r\nHost: a\r\n\r\n";
  QByteArray sent;
  for (const char c : request.chopped(1)) {
    peer.send(QByteArray(1, c));
    sent += c;
    processPendingEvents(1);
  }
  // Until the last byte comes, everything sent sits in the socket's receive buffer, no answer goes
  // out, and the idle timer keeps running.
  ASSERT_TRUE(processEventsUntil([&] { return server->slots().usrSocket(1)->HttpReceiverBuffer() == sent; }));
  EXPECT_TRUE(server->slots().usrSocket(1)->isConnectionTimeoutTimerActive());
  EXPECT_TRUE(peer.received.isEmpty());
  peer.send("\n");
  ASSERT_TRUE(processEventsUntil([&] { return peer.endOfStream; }));
  EXPECT_EQ(parseAnswers(peer.received).first().status(), "200");
  // At dispatch the request has been taken out of the buffer and the idle timer stopped, so a slow
  // answer cannot be cut off by it.
  EXPECT_EQ(buffersAtDispatch, QList<QByteArray>{QByteArray()});
  EXPECT_EQ(timerAtDispatch, QList<bool>{false});
}

TEST_F(RoadIntake, ABodyShorterThanItsLengthWaitsUntilTheIdleTimerCloses) {
  // An idle interval of 0.2 s keeps the wait short.
  gConfiguration.AdvancedParameters.HTTP_KEEP_ALIVE_TIMEOUT = 0.2;
  // The body has 8 of the 100 bytes it announces, so the request stays incomplete until the idle
  // timer closes the connection without an answer.
  const TcpPeer& peer = exchange({"POST /a.txt HTTP/1.1\r\nContent-Length: 100\r\n\r\nuser=amy"});
  EXPECT_TRUE(peer.received.isEmpty());
  EXPECT_EQ(logCount(u"Unload usrSocket(1) by usrSocket_CloseSck"_s), 1);
}

// A client that waits for leave to send its body is told "100 Continue" once its head is in
// (and only then: not a client of HTTP/1.0, not one that sent its body along, not twice);
// its answer follows the body. A body over the limit is refused at once instead. Each row:
// the head, the bytes that come with it, the interim answer the server then sends, the
// final status.
TEST_F(RoadIntake, AHeadThatExpectsToContinueIsToldBeforeItsBodyComes) {
  // One row of the Expect test; rest plus the length of withHead that belongs to the body makes up
  // the announced length.
  struct Case {
    const char* name;
    QByteArray head;
    QByteArray withHead;
    QByteArray interim;
    qsizetype rest;  // the bytes of the body still to come
  };
  // The exact interim answer expected when a client asks to continue.
  const QByteArray kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  const Case cases[] = {
      {"curl's POST", "POST /a.txt HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n", "",
       kContinue, 5},
      {"in other case", "POST /a.txt HTTP/1.1\r\nexpect: 100-Continue\r\nContent-Length: 5\r\n\r\n", "", kContinue, 5},
      {"a head in two pieces", "POST /a.txt HTTP/1.1\r\nContent-Length: 5\r\nExpect: 100-continue\r\n", "\r\n",
       kContinue, 5},
      {"a part of the body along", "POST /a.txt HTTP/1.1\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n", "he",
       kContinue, 3},
      {"HTTP/1.0", "POST /a.txt HTTP/1.0\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n", "", "", 5},
      {"no Expect", "POST /a.txt HTTP/1.1\r\nContent-Length: 5\r\n\r\n", "", "", 5},
      {"the word in the body only", "POST /a.txt HTTP/1.1\r\nContent-Length: 30\r\n\r\n", "Expect: 100-continue\r\n",
       "", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(admitted("127.0.0.2"));
    TcpPeer& peer = *peers.back();
    peer.send(c.head);
    // Waits until the server holds exactly the head, so the interim answer is judged after the
    // head alone.
    ASSERT_TRUE(processEventsUntil([&] { return server->slots().usrSocket(1)->HttpReceiverBuffer() == c.head; }));
    peer.send(c.withHead);
    ASSERT_TRUE(
        processEventsUntil([&] { return server->slots().usrSocket(1)->HttpReceiverBuffer() == c.head + c.withHead; }));
    // Lets any interim answer go out before peer.received is compared.
    processPendingEvents();
    // What came before the body, and so what the client waits for.
    EXPECT_EQ(peer.received, c.interim);
    peer.send(QByteArray(c.rest, 'x'));
    ASSERT_TRUE(processEventsUntil([&] { return peer.endOfStream; }));
    EXPECT_TRUE(peer.received.startsWith(c.interim));
    // The final answer is parsed from after the interim bytes, so the interim answer is never
    // counted as one of the answers.
    const QList<HttpAnswer> answers = parseAnswers(peer.received.sliced(c.interim.size()));
    ASSERT_EQ(answers.size(), 1) << peer.received.constData();
    EXPECT_EQ(answers[0].status(), "200");
    ASSERT_TRUE(waitForSlots(0));
    peers.clear();
  }
  // Announced over the limit: 413 at once, and no leave to send what would be refused.
  const TcpPeer& refused =
      exchange({"POST /a.txt HTTP/1.1\r\nContent-Length: 99999999\r\nExpect: 100-continue\r\n\r\n"});
  EXPECT_TRUE(refused.received.startsWith("HTTP/1.1 413 ")) << refused.received.constData();
}

// However often its bytes come, each well within the idle interval, a request that is not
// complete two idle intervals after its first bytes loses its connection, unanswered.
TEST_F(RoadIntake, ARequestTrickledWithinTheIdleIntervalLosesItsConnectionAtItsDeadline) {
  // With 0.2 s idle intervals the deadline is two intervals, 0.4 s after the first bytes.
  gConfiguration.AdvancedParameters.HTTP_KEEP_ALIVE_TIMEOUT = 0.2;
  ASSERT_TRUE(admitted("127.0.0.2"));
  TcpPeer& peer = *peers.back();
  // A byte every 40 ms keeps the idle timer from ever firing, so only the overall deadline can
  // close the connection.
  QTimer trickle;
  trickle.setInterval(40);
  QObject::connect(&trickle, &QTimer::timeout, [&peer] { peer.send("a"); });
  const std::int64_t started = orv::platform::monotonicNanoseconds();
  peer.send("GET /a.txt HTTP/1.1\r\nX-Padding: ");
  trickle.start();
  ASSERT_TRUE(processEventsUntil([&] { return peer.endOfStream || peer.readError != 0; }));
  trickle.stop();
  // At least 400,000,000 ns, two idle intervals of 0.2 s, must pass before the close.
  EXPECT_GE(orv::platform::monotonicNanoseconds() - started, std::int64_t{400'000'000});
  EXPECT_TRUE(peer.received.isEmpty()) << peer.received.constData();
  EXPECT_EQ(logCount(u"Request not complete in time : usrSocket(1) closed"_s), 1);
  ASSERT_TRUE(waitForSlots(0));
}

// Connections that come, are answered and go leave no deadline and no timer of the loop
// behind once their peers have gone too.
TEST_F(RoadIntake, ClosedConnectionsLeaveNoTimerBehind) {
  // Baselines taken before any traffic: the count of armed Deadline objects and the count of
  // children of the event dispatcher.
  const std::size_t armedBefore = orv::platform::Deadline::armedCount();
  const qsizetype timersBefore = QAbstractEventDispatcher::instance()->children().size();
  for (int round = 0; round < 20; ++round) {
    const TcpPeer& peer = exchange({"GET /a.txt HTTP/1.1\r\nHost: a\r\n\r\n"});
    EXPECT_EQ(parseAnswers(peer.received).value(0).status(), "200");
    ASSERT_TRUE(waitForSlots(0));
    peers.clear();
  }
  // Armed deadlines may outlive a close for a moment, so the count is polled until it falls back
  // to the baseline.
  EXPECT_TRUE(processEventsUntil([&] { return orv::platform::Deadline::armedCount() == armedBefore; }));
  processPendingEvents();
  // At most as many dispatcher children as before the twenty rounds, so no timer object piles up
  // per connection.
  EXPECT_LE(QAbstractEventDispatcher::instance()->children().size(), timersBefore);
}

TEST_F(RoadIntake, PipelinedRequestsAreEachAnsweredInTheirOrder) {
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"three in one piece", kept("GET /a.txt HTTP/1.1") + kept("GET /b.txt HTTP/1.1") + kept("GET /c.txt HTTP/1.1")},
      {"a length smaller than the body: the rest is the next request",
       "POST /a.txt HTTP/1.1\r\nConnection: Keep-Alive\r\nContent-Length: 2\r\n\r\nab" + kept("GET /b.txt HTTP/1.1") +
           kept("GET /c.txt HTTP/1.1")},
      {"a length of 0: complete at the blank line",
       "POST /a.txt HTTP/1.1\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n" + kept("GET /b.txt HTTP/1.1") +
           kept("GET /c.txt HTTP/1.1")},
  };
  // Each row connects from its own loopback address, counting up from 127.0.0.2.
  int client = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = "127.0.0." + std::to_string(client++);
    ASSERT_TRUE(admitted(source.c_str()));
    TcpPeer& peer = *peers.back();
    peer.send(c.bytes);
    // Waits for three complete answers rather than the close, since every request keeps the
    // connection.
    ASSERT_TRUE(processEventsUntil([&] { return enginetest::completeAnswers(peer.received) == 3; }))
        << peer.received.constData();
    const QList<HttpAnswer> answers = parseAnswers(peer.received);
    EXPECT_TRUE(answers[0].body.contains("<name>a.txt</name>"));
    EXPECT_TRUE(answers[1].body.contains("<name>b.txt</name>"));
    EXPECT_TRUE(answers[2].body.contains("<name>c.txt</name>"));
    // The Keep-Alive header of the third answer carries the value the current configuration gives
    // it.
    EXPECT_EQ(answers[2].header("Keep-Alive"), "timeout=15, max=298");
    processPendingEvents();
    // The connection is still open after the third answer because each request asked to keep it.
    EXPECT_FALSE(peer.endOfStream);
    // The file reader of the newest slot counts three requests on this one connection.
    EXPECT_EQ(server->slots().usrFileReader(server->slots().indexes().back())->getNbConnectionRequest(), 3);
  }
}

// A request that comes while the answer of the one before is still being made (a page build
// yields to the event loop) waits for it, and is answered after it.
TEST_F(RoadIntake, ARequestArrivingWhileAnAnswerIsMadeWaitsItsTurn) {
  ASSERT_TRUE(admitted("127.0.0.2"));
  TcpPeer& peer = *peers.back();
  // While a.txt is being answered, the next request is sent and the wrapper waits until it lands
  // in the socket's buffer, so it arrives mid-answer.
  dispatch = [&, single = dispatch](ServerEngine& engine, RequestContext& context) {
    if (context.localPath.endsWith(u"a.txt"_s)) {
      peer.send(kept("GET /b.txt HTTP/1.1"));
      EXPECT_TRUE(processEventsUntil(
          [&] { return !engine.slots().usrSocket(context.connectionIndex)->HttpReceiverBuffer().isEmpty(); }));
    }
    single(engine, context);
  };
  peer.send(kept("GET /a.txt HTTP/1.1"));
  // Two complete answers, a.txt first: the request that came early waited for the answer in
  // progress.
  ASSERT_TRUE(processEventsUntil([&] { return enginetest::completeAnswers(peer.received) == 2; }));
  const QList<HttpAnswer> answers = parseAnswers(peer.received);
  EXPECT_TRUE(answers[0].body.contains("<name>a.txt</name>"));
  EXPECT_TRUE(answers[1].body.contains("<name>b.txt</name>"));
}

// What comes while an answer is made is held only as far as requests the connection would
// still answer can reach: the requests in it are answered, the flood after them is dropped.
TEST_F(RoadIntake, BytesThatComeWhileAnAnswerIsMadeAreHeldOnlyAsFarAsTheyCanBeAnswered) {
  // A connection may answer 1 + 2 requests of at most 100 bytes, so at most 300 bytes are held
  // while an answer is made.
  gConfiguration.AdvancedParameters.HTTP_MAX_REQUEST_SIZE = 100;
  gConfiguration.AdvancedParameters.HTTP_KEEP_ALIVE_MAX = 2;
  ASSERT_TRUE(admitted("127.0.0.2"));
  TcpPeer& peer = *peers.back();
  qsizetype held = 0;
  dispatch = [&, single = dispatch](ServerEngine& engine, RequestContext& context) {
    if (context.localPath.endsWith(u"a.txt"_s)) {
      const QByteArray flood(20000, 'x');
      // Two kept requests and 20000 bytes of junk arrive while a.txt is being answered.
      peer.send(kept("GET /b.txt HTTP/1.1") + kept("GET /c.txt HTTP/1.1") + flood);
      const orv::net::usrSocket& socket = *engine.slots().usrSocket(context.connectionIndex);
      // Waits until 300 bytes are held, then lets further events run so any extra holding would
      // show.
      EXPECT_TRUE(processEventsUntil([&] { return socket.HttpReceiverBuffer().size() >= 300; }));
      processPendingEvents();
      held = socket.HttpReceiverBuffer().size();
    }
    single(engine, context);
  };
  peer.send(kept("GET /a.txt HTTP/1.1"));
  ASSERT_TRUE(processEventsUntil([&] { return peer.endOfStream; }));
  // Exactly the 300-byte cap is held; the rest of the flood is dropped.
  EXPECT_EQ(held, 300);
  const QList<HttpAnswer> answers = parseAnswers(peer.received);
  ASSERT_EQ(answers.size(), 3) << peer.received.constData();
  EXPECT_TRUE(answers[0].body.contains("<name>a.txt</name>"));
  EXPECT_TRUE(answers[1].body.contains("<name>b.txt</name>"));
  EXPECT_TRUE(answers[2].body.contains("<name>c.txt</name>"));
  // Three answers, the last marked Close, since the keep-alive maximum of 2 is used up after the
  // two requests that followed a.txt.
  EXPECT_EQ(answers[2].header("Connection"), "Close");
}

// The held cap is HTTP_MAX_REQUEST_SIZE times HTTP_KEEP_ALIVE_MAX plus one: 3000 × 301 = 903000
// bytes. Bytes already held are always kept, and an arrival is cut to what fits.
TEST(HeldBytes, KeepEverythingUpToTheLargestRequestsALimitedConnectionAnswers) {
  orv::core::tAdvancedParameters& tuning = gConfiguration.AdvancedParameters;
  // This is not a fixture test, so it saves the tuning and restores it at the end.
  const orv::core::tAdvancedParameters saved = tuning;
  tuning.HTTP_MAX_REQUEST_SIZE = 3000;
  tuning.HTTP_KEEP_ALIVE_MAX = 300;
  struct Case {
    const char* name;
    qsizetype held;
    qsizetype arrived;
    qsizetype kept;
  };
  const Case cases[] = {
      {"all of it, up to the limit", 0, 903000, 903000},
      {"one byte over the limit", 0, 903001, 903000},
      {"the arrival that reaches the limit, in part", 902000, 5000, 903000},
      {"nothing once the limit is held", 903000, 1, 903000},
      {"a few bytes behind a few", 3, 4, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray held(c.held, 'h');
    orv::server::subHoldArrivedBytes(held, QByteArray(c.arrived, 'a'));
    EXPECT_EQ(held.size(), c.kept);
    // Counting the 'h' bytes proves the held bytes stay untouched at the front.
    EXPECT_EQ(held.count('h'), c.held);
  }
  // With no keep-alive, the cap falls to one request: 3000 × 1 = 3000 bytes out of 4000.
  tuning.HTTP_KEEP_ALIVE_MAX = 0;
  QByteArray held;
  orv::server::subHoldArrivedBytes(held, QByteArray(4000, 'a'));
  EXPECT_EQ(held.size(), 3000);
  tuning = saved;
}

// Each arrival goes behind what is held, in the order the arrivals came: the requests held
// are read again as the client sent them.
TEST(HeldBytes, ArrivalsGoBehindWhatIsHeldInTheirOrder) {
  // A million held bytes followed by a thousand small arrivals. The whole result must equal plain
  // concatenation in arrival order.
  QByteArray held(1'000'000, 'h');
  QByteArray expected = held;
  for (int i = 0; i < 1000; ++i) {
    const QByteArray arrival = QByteArray::number(i) + ' ';
    orv::server::subHoldArrivedBytes(held, arrival);
    expected += arrival;
  }
  EXPECT_TRUE(held == expected) << held.right(40).constData();
}

// The room of one request is full once the held bytes reach HTTP_MAX_REQUEST_SIZE: 2999 bytes
// leave room, 3000 do not.
TEST(HeldBytes, OneRequestsRoomIsFullAtTheLargestRequest) {
  orv::core::tAdvancedParameters& tuning = gConfiguration.AdvancedParameters;
  const orv::core::tAdvancedParameters saved = tuning;
  tuning.HTTP_MAX_REQUEST_SIZE = 3000;
  EXPECT_FALSE(orv::server::isRequestRoomFull({}));
  EXPECT_FALSE(orv::server::isRequestRoomFull(QByteArray(2999, 'a')));
  EXPECT_TRUE(orv::server::isRequestRoomFull(QByteArray(3000, 'a')));
  tuning = saved;
}

// A client that pipelines while its answers are held is read only until what is held fills
// one request's room: what it sends after waits with the system, and is read, whole and in
// order, once the road has taken the held requests up, although the client sends nothing more.
TEST_F(RoadIntake, APipelinerIsReadOnlyUntilItsHeldRequestsFillOneRequestsRoom) {
  // A room of 200 bytes. Each kept request here is 47 bytes: the 19-byte request line plus a
  // 28-byte Connection header and line ends. The ten in first make 470 bytes, enough to fill the
  // room.
  gConfiguration.AdvancedParameters.HTTP_MAX_REQUEST_SIZE = 200;
  ASSERT_TRUE(admitted("127.0.0.2"));
  TcpPeer& peer = *peers.back();
  QByteArray first;
  QByteArray later;
  // The first ten requests and the later thirty alternate between b.txt and c.txt.
  for (int i = 0; i < 40; ++i) {
    (i < 10 ? first : later) += kept(i % 2 == 0 ? "GET /b.txt HTTP/1.1" : "GET /c.txt HTTP/1.1");
  }
  // -1 marks that the wrapper never ran, so a missed a.txt dispatch cannot pass as a real size.
  qsizetype heldWhilePaused = -1;
  qsizetype heldAfterMore = -1;
  bool paused = false;
  dispatch = [&, single = dispatch](ServerEngine& engine, RequestContext& context) {
    if (context.localPath.endsWith(u"a.txt"_s)) {
      const orv::net::usrSocket& socket = *engine.slots().usrSocket(context.connectionIndex);
      peer.send(first);
      EXPECT_TRUE(processEventsUntil([&] { return socket.HttpReceiverBuffer().size() == first.size(); }));
      // Reading from the socket must be paused once the held bytes fill the room.
      paused = socket.isReceivePaused();
      heldWhilePaused = socket.HttpReceiverBuffer().size();
      // The system accepts all of later, but the server must not read it while paused, so the held
      // size stays at first.size().
      EXPECT_EQ(peer.send(later), later.size());
      // Twenty passes of the event loop give a paused reader the chance to read.
      processPendingEvents(20);
      heldAfterMore = socket.HttpReceiverBuffer().size();
    }
    single(engine, context);
  };
  peer.send(kept("GET /a.txt HTTP/1.1"));
  // 41 answers: a.txt, then the 40 pipelined requests read back in order with no further sends
  // from the client.
  ASSERT_TRUE(processEventsUntil([&] { return enginetest::completeAnswers(peer.received) == 41; }))
      << enginetest::completeAnswers(peer.received);
  EXPECT_TRUE(paused);
  EXPECT_EQ(heldWhilePaused, first.size());
  EXPECT_EQ(heldAfterMore, first.size()) << "read while its room was full";
  const QList<HttpAnswer> answers = parseAnswers(peer.received);
  ASSERT_EQ(answers.size(), 41);
  EXPECT_TRUE(answers[0].body.contains("<name>a.txt</name>"));
  for (int i = 1; i < 41; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(answers[i].status(), "200");
    EXPECT_TRUE(answers[i].body.contains(i % 2 == 1 ? "<name>b.txt</name>" : "<name>c.txt</name>"));
  }
  const orv::net::usrSocket& socket = *server->slots().usrSocket(server->slots().indexes().back());
  // Once the held requests are taken up, reading resumes and the buffer ends empty.
  EXPECT_FALSE(socket.isReceivePaused());
  EXPECT_TRUE(socket.HttpReceiverBuffer().isEmpty());
  // Read again: the next request is answered as any.
  peer.send("GET /a.txt HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(processEventsUntil([&] { return peer.endOfStream; }));
  EXPECT_EQ(parseAnswers(peer.received).size(), 42);
}

// Once an answer has marked its connection to close, what comes after is not read, and
// cannot keep the connection open.
TEST_F(RoadIntake, NothingIsReadAfterAnAnswerThatCloses) {
  // The 404 answer closes the connection, so the a.txt request behind it is never read or
  // answered.
  const TcpPeer& peer = exchange({kept("GET /none.txt HTTP/1.1") + kept("GET /a.txt HTTP/1.1")});
  const QList<HttpAnswer> answers = parseAnswers(peer.received);
  ASSERT_EQ(answers.size(), 1);
  EXPECT_EQ(answers[0].status(), "404");
}

// Only the GET reaches dispatch; the PUT stops at the checks with a 405.
TEST_F(RoadIntake, TheServedCountIsReadAtIntakeAndTheRequestCountedAfterTheChecks) {
  QList<int> served;
  QList<int> counted;
  dispatch = [&, single = dispatch](ServerEngine& engine, RequestContext& context) {
    served << context.servedRequestCount;
    counted << engine.slots().usrFileReader(context.connectionIndex)->getNbConnectionRequest();
    single(engine, context);
  };
  ASSERT_TRUE(admitted("127.0.0.2"));
  TcpPeer& peer = *peers.back();
  peer.send(kept("GET /a.txt HTTP/1.1"));
  ASSERT_TRUE(processEventsUntil([&] { return enginetest::completeAnswers(peer.received) == 1; }));
  peer.send(kept("PUT /a.txt HTTP/1.1"));
  ASSERT_TRUE(processEventsUntil([&] { return peer.endOfStream; }));
  // The served count is taken at intake, before this request is counted, so it reads 0.
  EXPECT_EQ(served, (QList<int>{0}));
  // By dispatch the file reader already counts this request, so it reads 1.
  EXPECT_EQ(counted, (QList<int>{1}));
  EXPECT_EQ(parseAnswers(peer.received).last().header("Allow"), "GET, HEAD, POST");
}

// The log line puts the method in capitals whatever case the client used and quotes the URL with
// its query. A Range header adds its start byte.
TEST_F(RoadIntake, AnAcceptedRequestIsLoggedWithItsRange) {
  exchange({"get /a.txt?x=1 HTTP/1.1\r\n\r\n"});
  exchange({"GET /b.txt HTTP/1.1\r\nRange: bytes=100-\r\n\r\n"});
  EXPECT_EQ(logCount(u"GET \"/a.txt?x=1\" on usrSocket(1)"_s), 1);
  EXPECT_EQ(logCount(u"GET \"/b.txt\" (byte range : 100) on usrSocket(1)"_s), 1);
}

TEST_F(RoadIntake, AHugeLengthIsRefusedAtOnce) {
  const TcpPeer& peer = exchange({"POST /a.txt HTTP/1.1\r\nContent-Length: 1000000000\r\n\r\nuser=amy"});
  const QList<HttpAnswer> answers = parseAnswers(peer.received);
  ASSERT_EQ(answers.size(), 1);
  EXPECT_EQ(answers[0].statusLine, "HTTP/1.1 413 Request Entity Too Large");
  // The logged size is the announced body plus the 52-byte head: 1000000000 + 52 = 1000000052.
  EXPECT_EQ(logCount(u"Request Entity Too Large (1000000052 bytes)"_s), 1);
}

// The road names the identified client in the connection's file reader, for the transfer
// lists and the history.
TEST_F(RoadIntake, TheIdentifiedClientIsNamedInTheFileReader) {
  // Restricts the root share to amy with identification method 1, under which the later requests
  // are judged.
  gConfiguration.Shared.RootShare.users = u"amy"_s;
  gConfiguration.Shared.RootShare.restricted = true;
  gConfiguration.Protocol.IDENTIFICATION_METHOD = 1;
  gConfiguration.Users.add({u"id1"_s, u"amy"_s, u"secret"_s, {}, {}});
  QString named;
  dispatch = [&, single = dispatch](ServerEngine& engine, RequestContext& context) {
    named = engine.slots().usrFileReader(context.connectionIndex)->getClientInfos();
    single(engine, context);
  };
  // Without an Authorization header the answer is a challenge for Basic credentials.
  const TcpPeer& refused = exchange({"GET /a.txt HTTP/1.1\r\n\r\n"});
  EXPECT_EQ(parseAnswers(refused.received).first().header("WWW-Authenticate"), "Basic realm=\"Members\"");
  ASSERT_TRUE(waitForSlots(0));
  exchange({"GET /a.txt HTTP/1.1\r\nAuthorization: Basic YW15OnNlY3JldA==\r\n\r\n"});
  // The file reader names the client by address with the identified user in parentheses.
  EXPECT_EQ(named, u"127.0.0.2 (amy)"_s);
}

// The ban and its end over the wire, on the server's clock: the failure that reaches
// MAX_IDENTIFICATION_ERROR bans the address, which is refused even with the right password
// until BAN_DURATION seconds after that failure; then the right password is served and the
// failures count from nothing again.
TEST_F(RoadIntake, TheBanHoldsForItsDurationAndThenEnds) {
  // Restores the real clock when the test ends, even if an ASSERT leaves it early.
  struct ClockBack {
    ~ClockBack() { orv::platform::clearFixedDateTime(); }
  } clockBack;
  gConfiguration.Shared.RootShare.users = u"amy"_s;
  gConfiguration.Shared.RootShare.restricted = true;
  gConfiguration.Protocol.IDENTIFICATION_METHOD = 1;
  gConfiguration.Protocol.MAX_IDENTIFICATION_ERROR = 3;
  gConfiguration.Protocol.BAN_DURATION = 240;
  gConfiguration.Users.add({u"id1"_s, u"amy"_s, u"secret"_s, {}, {}});
  // Every row sets the fixed clock to this start plus its offset in seconds.
  const QDateTime start(QDate(2026, 3, 1), QTime(12, 0));
  struct Row {
    qint64 second;  // after the first failure
    QByteArray credentials;
    QByteArray status;
    QByteArray label;  // the message of an error page
  };
  const QByteArray tooMany = "Too many identification errors : IP banned for 240 seconds";
  // Three failures at 0, 10 and 20 seconds reach the maximum of 3, so the third is refused with a
  // 403 and starts a 240-second ban, which lasts until 20 + 240 = 260. At 259 the right password
  // is still refused, and at 260 it is served. After that the failures at 261 and 262 and the one
  // at 264 add up to three again, despite the success at 263, and bring a second ban.
  const Row rows[] = {
      {0, "amy:wrong", "401", "Error 401 : Unauthorized"},
      {10, "amy:wrong", "401", "Error 401 : Unauthorized"},
      {20, "amy:wrong", "403", tooMany},
      {21, "amy:secret", "403", "IP banned"},
      {259, "amy:secret", "403", "IP banned"},
      {260, "amy:secret", "200", {}},
      {261, "amy:wrong", "401", "Error 401 : Unauthorized"},
      {262, "amy:wrong", "401", "Error 401 : Unauthorized"},
      {263, "amy:secret", "200", {}},
      {264, "amy:wrong", "403", tooMany},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.second);
    // Fixes the server's clock for this row before its request is sent.
    orv::platform::setFixedDateTime(start.addSecs(row.second));
    const TcpPeer& peer =
        exchange({"GET /a.txt HTTP/1.1\r\nAuthorization: Basic " + row.credentials.toBase64() + "\r\n\r\n"});
    const QList<HttpAnswer> answers = parseAnswers(peer.received);
    ASSERT_EQ(answers.size(), 1) << peer.received.constData();
    EXPECT_EQ(answers[0].status(), row.status);
    if (!row.label.isEmpty()) {
      // An error page shows its message inside a label element of its body.
      EXPECT_TRUE(answers[0].body.contains("<label>" + row.label + "</label>")) << answers[0].body.constData();
    }
    ASSERT_TRUE(waitForSlots(0));
  }
  int bans = 0;
  for (const orv::core::tHistoryEvent& event : orv::core::gHistoryLists.events) {
    bans += event.type == orv::core::HistoryEventType::BANNED ? 1 : 0;
  }
  // The history records one BANNED event for each ban in the rows.
  EXPECT_EQ(bans, 2);
}

// The common exit lowers the folder page counter that a step raised, also when the step
// fails half way; the connection of a request that failed is closed.
TEST_F(RoadIntake, TheCommonExitLowersTheFolderCounterEvenAfterAFailure) {
  // The counter of folder pages in creation, keyed by client IP.
  auto& counter = gConfiguration.AppState.colIpFoldersInCreation;
  int duringStep = 0;
  // Raises the counter and marks the context as the real step would, then throws before any answer
  // is sent.
  dispatch = [&](ServerEngine&, RequestContext& context) {
    orv::server::subUpdateCounter(counter, context.clientIp, 1);
    context.folderCounterRaised = true;
    duringStep = orv::server::getCounterValue(counter, context.clientIp);
    throw std::runtime_error("the page could not be made");
  };
  const TcpPeer& peer = exchange({"GET /a.txt HTTP/1.1\r\n\r\n"});
  EXPECT_TRUE(peer.received.isEmpty());
  EXPECT_EQ(duringStep, 1);
  // The test expects -1 here, against 1 inside the step, so the exit still lowered the counter
  // although the step threw.
  EXPECT_EQ(orv::server::getCounterValue(counter, u"127.0.0.2"_s), -1);
  // The failed request's connection is unloaded once, logged as done from the data-arrival path.
  EXPECT_EQ(logCount(u"Unload usrSocket(1) by usrSocket_DataArrival"_s), 1);
}

}  // namespace
