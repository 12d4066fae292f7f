/*
 * Tests the senders that end a request: message pages, the login page and single items. Each
 * request goes through a road whose last step calls the fixture's replaceable send function, so a
 * test picks the sender by reassigning send before it exchanges requests. The tests check status
 * lines, Connection and Keep-Alive handling, deflate with Vary, HEAD answers and cookies. They
 * also read the log to see when page builders are loaded and unloaded in each connection's slot.
 */
#include "server/page_senders.h"

#include "road_engine_fixture.h"

#include "platform/xml.h"
#include "server/file_reader.h"

#include <zlib.h>

#include <functional>
#include <memory>

namespace {

using namespace Qt::StringLiterals;
using enginetest::ComponentArray;
using enginetest::gConfiguration;
using enginetest::HttpAnswer;
using enginetest::parseAnswers;
using orv::server::RequestContext;
using orv::server::ServerEngine;

// Decodes a whole zlib-wrapped body in a single inflate call into a 1 MiB buffer. That buffer is
// large enough for the small pages these tests get back.
QByteArray inflateStream(const QByteArray& data) {
  z_stream stream{};
  // A positive MAX_WBITS expects the zlib header and trailer, so a body sent as raw deflate would
  // not inflate here.
  inflateInit2(&stream, MAX_WBITS);
  QByteArray out(1 << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  // A zlib stream: the end is reached only when its Adler-32 trailer checks out.
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  // The buffer was sized in advance, so it is cut back to the number of bytes actually produced.
  out.resize(static_cast<qsizetype>(stream.total_out));
  inflateEnd(&stream);
  return out;
}

// Each request of the road ends with the page sender the test chooses.
class PageSenders : public enginetest::RoadEngineTest {
 protected:
  // Each request's road ends in a call to the member send through this, so reassigning send
  // changes what every later request gets. The write creates the a.txt file that the requests
  // name.
  void SetUp() override {
    RoadEngineTest::SetUp();
    server->setDataArrivalHandler(
        orv::server::fnctRequestRoad([this](ServerEngine& engine, RequestContext& context) { send(engine, context); }));
    tmp.write(u"pub/a.txt"_s, "hello");
  }

  // By default the road answers every request with a 404 message page. The final false leaves out
  // the headers the road set on the request.
  std::function<void(ServerEngine&, RequestContext&)> send = [](ServerEngine& engine, RequestContext& context) {
    orv::server::subSendMessageToClient(engine, context.connectionIndex, 404, context.deflate, u"Error"_s,
                                        u"Error 404 : Not Found"_s, context.request, false);
  };

  // headOnly is passed to the parser for HEAD answers, whose Content-Length describes a body that
  // never arrives. An empty HttpAnswer stands in when parsing fails, so the checks that follow
  // fail instead of reading past the list.
  HttpAnswer only(const TcpPeer& peer, int headOnly = 0) {
    const QList<HttpAnswer> answers = parseAnswers(peer.received, headOnly);
    EXPECT_EQ(answers.size(), 1) << peer.received.constData();
    return answers.isEmpty() ? HttpAnswer{} : answers.first();
  }
};

// The client asks for keep-alive, yet a message page always closes the connection. The log shows
// one builder loaded and unloaded for slot 1.
TEST_F(PageSenders, AMessagePageCarriesItsHeadAndClosesTheConnection) {
  const TcpPeer& peer = exchange({"GET /a.txt HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n"});
  const HttpAnswer answer = only(peer);
  EXPECT_EQ(answer.statusLine, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(answer.header("Server"), "Orvendale 1.02");
  EXPECT_EQ(answer.header("Connection"), "Close");
  EXPECT_EQ(answer.header("Accept-Ranges"), "bytes");
  EXPECT_EQ(answer.header("Content-Type"), "application/xml; charset=UTF-8");
  EXPECT_TRUE(answer.hasHeader("Date"));
  EXPECT_FALSE(answer.hasHeader("Keep-Alive"));
  EXPECT_FALSE(answer.hasHeader("Content-Encoding"));
  EXPECT_EQ(answer.header("Content-Length").toLongLong(), answer.body.size());
  EXPECT_TRUE(answer.body.contains("<label>Error 404 : Not Found</label>")) << answer.body.constData();
  // Once the server has closed the connection, it frees that connection's slot.
  EXPECT_TRUE(waitForSlots(0));
  EXPECT_EQ(logCount(u"Load usrBuildXmlPage(1) by subSendMessageToClient"_s), 1);
  EXPECT_EQ(logCount(u"Unload usrBuildXmlPage(1) by subSendMessageToClient"_s), 1);
}

TEST_F(PageSenders, TheServerTransformGivesAnHtmlPage) {
  // Build method 2 runs the stylesheet on the server. The stylesheet selects //label, so the body
  // is just the message text wrapped in a p element.
  gConfiguration.HtmlDisplay.PAGE_BUILD_METHOD = 2;
  gConfiguration.AppState.objXslTransformDocument =
      std::make_shared<const orv::xml::Document>(orv::xml::Document::fromBytes(
          "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
          "<xsl:output method=\"html\" encoding=\"UTF-8\"/><xsl:template match=\"/\">"
          "<p><xsl:value-of select=\"//label\"/></p></xsl:template></xsl:stylesheet>"));
  const HttpAnswer answer = only(exchange({"GET /a.txt HTTP/1.1\r\n\r\n"}));
  EXPECT_EQ(answer.header("Content-Type"), "text/html; charset=UTF-8");
  EXPECT_EQ(answer.body, "<p>Error 404 : Not Found</p>\n");
}

// varies: the page says that another Accept-Encoding would have changed it.
TEST_F(PageSenders, DeflateNeedsBothTheClientAndTheSetting) {
  struct Case {
    const char* name;
    bool compression;
    QByteArray acceptEncoding;
    bool deflated;
    bool varies;
  };
  // "DEFLATE" in capitals shows that the token matches in any case. With the setting off there is
  // no Vary, because no Accept-Encoding could change the page. A client without deflate still gets
  // Vary, since a client that accepted deflate would have been sent a compressed page.
  const Case cases[] = {
      {"both", true, "gzip, DEFLATE", true, true},
      {"setting off", false, "deflate", false, false},
      {"client without deflate", true, "gzip", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gConfiguration.Protocol.ENABLE_COMPRESSION = c.compression;
    const HttpAnswer answer =
        only(exchange({"GET /a.txt HTTP/1.1\r\nAccept-Encoding: " + c.acceptEncoding + "\r\n\r\n"}));
    EXPECT_EQ(answer.header("Content-Length").toLongLong(), answer.body.size());
    EXPECT_EQ(answer.hasHeader("Content-Encoding"), c.deflated);
    EXPECT_EQ(answer.header("Vary"), c.varies ? "Accept-Encoding" : "");
    // Compressed or not, the page underneath is the same XML message page.
    const QByteArray page = c.deflated ? inflateStream(answer.body) : answer.body;
    EXPECT_TRUE(page.startsWith("<?xml")) << page.constData();
    EXPECT_TRUE(page.contains("Error 404 : Not Found"));
    // Each case waits for its connection to be gone before the next case opens its own.
    ASSERT_TRUE(waitForSlots(0));
  }
}

// Each row: a request the road refuses, from a client that accepts deflate, with compression
// on: whether its page depends on Accept-Encoding. A request refused for its request line
// alone is refused before its headers are read: plain for every client.
TEST_F(PageSenders, ARefusalDependsOnAcceptEncodingOnlyOnceTheHeadersAreRead) {
  gConfiguration.Protocol.ENABLE_COMPRESSION = true;
  const struct {
    QByteArray requestLine;
    QByteArray status;
    bool varies;
  } cases[] = {
      {"GET a.txt HTTP/1.1", "400", false},
      {"PATCH /a.txt HTTP/1.1", "400", false},
      {"GET /missing.txt HTTP/1.1", "404", true},
  };
  // The first two rows fail on the request line and get 400 with neither Content-Encoding nor
  // Vary. Only the missing file is refused after the headers are read, so only its page is
  // deflated and carries Vary.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requestLine.toStdString());
    const HttpAnswer answer = only(exchange({c.requestLine + "\r\nAccept-Encoding: deflate\r\n\r\n"}));
    EXPECT_EQ(answer.status(), c.status);
    EXPECT_EQ(answer.header("Content-Encoding"), c.varies ? "deflate" : "");
    EXPECT_EQ(answer.header("Vary"), c.varies ? "Accept-Encoding" : "");
    ASSERT_TRUE(waitForSlots(0));
  }
}

// The head alone, with the length of the body a GET gets, and the connection still closes:
// it must not wait for a body that never comes.
TEST_F(PageSenders, AHeadRequestGetsTheWholeHeadAndNoBodyAndIsClosed) {
  // The GET comes first to learn the Content-Length that the HEAD answer must repeat.
  const HttpAnswer get = only(exchange({"GET /a.txt HTTP/1.1\r\n\r\n"}));
  ASSERT_TRUE(waitForSlots(0));
  const TcpPeer& peer = exchange({"HEAD /a.txt HTTP/1.1\r\n\r\n"});
  // Ending on the blank line after the headers shows that no body bytes followed the head.
  EXPECT_TRUE(peer.received.endsWith("\r\n\r\n"));
  const HttpAnswer head = only(peer, 1);
  EXPECT_EQ(head.statusLine, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(head.header("Content-Length"), get.header("Content-Length"));
  EXPECT_TRUE(head.body.isEmpty());
  EXPECT_TRUE(waitForSlots(0));
}

// The headers the road set go with the request object; the cookies of a form login go with
// every page, so that a login is remembered whatever the request finally gets.
TEST_F(PageSenders, TheHeadersTheRoadSetGoOnlyWithTheRequestObjectItsCookiesAlways) {
  // pass is the last argument of subSendMessageToClient. With true, the WWW-Authenticate header
  // the road set goes out; with false, only the cookie does.
  for (const bool pass : {true, false}) {
    SCOPED_TRACE(pass);
    send = [pass](ServerEngine& engine, RequestContext& context) {
      context.request.setServerWWWAuthenticate("Basic realm=\"Members\"");
      context.request.addServerCookie("user", "amy");
      orv::server::subSendMessageToClient(engine, context.connectionIndex, 401, false, u"Error"_s, u"401"_s,
                                          context.request, pass);
    };
    const HttpAnswer answer = only(exchange({"GET /a.txt HTTP/1.1\r\n\r\n"}));
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(answer.hasHeader("WWW-Authenticate"), pass);
    EXPECT_EQ(answer.header("Set-Cookie"), "user=amy");
    ASSERT_TRUE(waitForSlots(0));
  }
}

// A LoginPage decision goes through subSendIdentificationRQToClient, as the log shows. Like other
// message pages, it closes the connection even though keep-alive was asked for.
TEST_F(PageSenders, TheLoginPageIsA401PageThatCloses) {
  send = [](ServerEngine& engine, RequestContext& context) {
    orv::server::RoadDecision login;
    login.answer = orv::server::RoadAnswer::LoginPage;
    login.status = 401;
    login.title = u"Login"_s;
    orv::server::subSendRoadDecision(engine, context, login);
  };
  const HttpAnswer answer = only(exchange({"GET /a.txt HTTP/1.1\r\nConnection: keep-alive\r\n\r\n"}));
  EXPECT_EQ(answer.statusLine, "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(answer.header("Connection"), "Close");
  EXPECT_TRUE(answer.body.contains("<title>Login</title>")) << answer.body.constData();
  EXPECT_TRUE(answer.body.contains("identification"));
  EXPECT_EQ(logCount(u"Load usrBuildXmlPage(1) by subSendIdentificationRQToClient"_s), 1);
}

// A builder that an earlier request left in the slot goes before the page's own is made.
TEST_F(PageSenders, ABuilderLeftInTheSlotIsRemovedFirst) {
  // Loading a builder into the slot before the sender runs reproduces a builder left behind by an
  // earlier request.
  send = [](ServerEngine& engine, RequestContext& context) {
    engine.slots().loadPageBuilder(context.connectionIndex, u"test"_s);
    orv::server::subSendMessageToClient(engine, context.connectionIndex, 404, false, u"Error"_s, u"x"_s,
                                        context.request, false);
  };
  exchange({"GET /a.txt HTTP/1.1\r\n\r\n"});
  const QStringList log = logMessages();
  // indexOf finds the first entry of each kind. An Unload placed before the Load shows that the
  // leftover builder went first.
  const qsizetype left = log.indexOf(u"Unload usrBuildXmlPage(1) by subSendMessageToClient"_s);
  const qsizetype made = log.indexOf(u"Load usrBuildXmlPage(1) by subSendMessageToClient"_s);
  EXPECT_GE(left, 0);
  EXPECT_LT(left, made);
}

// ---- The single item ----

class SingleItems : public PageSenders {
 protected:
  // In these tests the road answers with the requested local path, sent as a single file item.
  void SetUp() override {
    PageSenders::SetUp();
    send = [](ServerEngine& engine, RequestContext& context) {
      orv::server::subSendSingleItemToClient(engine, context.connectionIndex, context.deflate, context.localPath,
                                             orv::content::SingleItemType::File, context.request);
    };
  }
};

TEST_F(SingleItems, AKeptItemStaysOpenAndEveryItemGetsAFreshBuilder) {
  ASSERT_TRUE(admitted("127.0.0.2"));
  TcpPeer& peer = *peers.back();
  const QByteArray request = "GET /a.txt HTTP/1.1\r\nConnection: kEEp-aLIVE\r\n\r\n";
  for (const QByteArray max : {"max=300", "max=299"}) {
    const qsizetype before = peer.received.size();
    peer.send(request);
    ASSERT_TRUE(processEventsUntil([&] { return enginetest::completeAnswers(peer.received.mid(before)) == 1; }));
    const HttpAnswer answer = parseAnswers(peer.received.mid(before)).first();
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.header("Connection"), "Keep-Alive");
    EXPECT_EQ(answer.header("Keep-Alive"), "timeout=15, " + max);
    EXPECT_EQ(answer.header("Content-Type"), "application/xml; charset=UTF-8");
    EXPECT_TRUE(answer.body.contains("<name>a.txt</name>")) << answer.body.constData();
    // Between requests the slot stays with its file reader marked as kept, the builder is already
    // unloaded, and the socket's timeout timer is running while it waits for the next request.
    processPendingEvents();
    EXPECT_EQ(server->slots().count(), 1);
    EXPECT_FALSE(server->isControlArrayItemLoaded(ComponentArray::usrBuildXmlPage, 1));
    EXPECT_TRUE(server->slots().usrFileReader(1)->getIsKeepConnection());
    EXPECT_TRUE(server->slots().usrSocket(1)->Tag().isEmpty());
    EXPECT_TRUE(server->slots().usrSocket(1)->isConnectionTimeoutTimerActive());
  }
  // Two loads and two unloads mean each item was built with a fresh builder.
  EXPECT_EQ(logCount(u"Load usrBuildXmlPage(1) by subSendSingleItemToClient"_s), 2);
  EXPECT_EQ(logCount(u"Unload usrBuildXmlPage(1) by subSendSingleItemToClient"_s), 2);
}

TEST_F(SingleItems, TheRequestAfterTheLastKeptOneAndAnUnaskedOneClose) {
  struct Case {
    const char* name;
    double keepAliveMax;
    QByteArray connection;
  };
  // With a keep-alive maximum of 0, even the first request asked to be kept is over the limit. An
  // HTTP/1.1 request without a Connection header is closed as well.
  const Case cases[] = {
      {"over HTTP_KEEP_ALIVE_MAX", 0, "Keep-Alive"},
      {"not asked, HTTP/1.1", 300, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gConfiguration.AdvancedParameters.HTTP_KEEP_ALIVE_MAX = c.keepAliveMax;
    // The second row sends no Connection header at all, rather than an empty one.
    const QByteArray connection = c.connection.isEmpty() ? QByteArray() : "Connection: " + c.connection + "\r\n";
    const HttpAnswer answer = only(exchange({"GET /a.txt HTTP/1.1\r\n" + connection + "\r\n"}));
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.header("Connection"), "Close");
    EXPECT_FALSE(answer.hasHeader("Keep-Alive"));
    ASSERT_TRUE(waitForSlots(0));
  }
}

TEST_F(SingleItems, AHeadRequestGetsTheHeadOnly) {
  // Although the request is HTTP/1.0, the status line is HTTP/1.1, and Content-Length gives the
  // size of the body that a GET would receive.
  const TcpPeer& peer = exchange({"HEAD /a.txt HTTP/1.0\r\n\r\n"});
  const HttpAnswer answer = only(peer, 1);
  EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
  EXPECT_GT(answer.header("Content-Length").toInt(), 0);
  EXPECT_TRUE(peer.received.endsWith("\r\n\r\n"));
}

}  // namespace
