/*
 * Tests how the server answers requests for files. It first checks the helpers that pick a
 * response's extension and decide the not-modified case, then runs whole exchanges through the
 * engine fixture: a TCP peer sends raw HTTP, and each parsed answer is checked for its status,
 * headers and body, and for what it leaves in the global upload and history lists. Before each
 * test the fixture writes a 1000-byte patterned share file and a small resource. get and only
 * handle one request on a fresh connection, ask sends several in turn on one kept connection, and
 * expectKept checks that slot 1 stays open afterwards. Rows that each open a connection end with
 * waitForSlots(0), so that the next row starts with no slot in use.
 */
#include "server/file_responses.h"

#include "road_engine_fixture.h"

#include "core/file_utils.h"
#include "net/send_complete_pump.h"
#include "server/file_reader.h"
#include "server/http_dates.h"
#include "server/response_values.h"

#include <QFile>
#include <QTimer>

#include <zlib.h>

#include <vector>

namespace {

using namespace Qt::StringLiterals;
using enginetest::gConfiguration;
using enginetest::HttpAnswer;
using enginetest::parseAnswers;
using orv::core::gUploadedLists;
using orv::server::getResponseExtension;
using orv::server::isNotModifiedSince;

// Makes each byte depend on its position, so a body taken from the wrong offset fails the
// comparison. Byte i is (7i + i/251) mod 256: byte 1 is 7, and byte 251 is 1758 mod 256 = 222. The
// i/251 term shifts the 256-byte cycle of 7i, so offsets 256 apart still differ.
QByteArray patterned(qsizetype size) {
  QByteArray bytes(size, '\0');
  for (qsizetype i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
  }
  return bytes;
}

// Inflates a zlib-wrapped stream in one call, since a positive MAX_WBITS expects the zlib header.
// The output buffer holds 1024 bytes more than expected, so a longer result is returned and
// compared rather than cut to size. Output past even that margin keeps inflate from reaching
// Z_STREAM_END, which fails the expectation.
QByteArray inflateStream(const QByteArray& data, qsizetype expected) {
  z_stream stream{};
  inflateInit2(&stream, MAX_WBITS);
  QByteArray out(expected + 1024, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  // A zlib stream: the end is reached only when its Adler-32 trailer checks out.
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  // Trims the spare room, so the result holds only the bytes inflate produced.
  out.resize(static_cast<qsizetype>(stream.total_out));
  inflateEnd(&stream);
  return out;
}

// The file is opened first because QFileDevice::setFileTime works only on an open file. An ASSERT
// failure here leaves only this helper, and the calling test goes on.
void setModified(const QString& path, const QDateTime& utc) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(utc, QFileDevice::FileModificationTime));
}

// ---- The values of a file response ----

TEST(FileResponseValues, TheExtensionIsThatOfTheFileName) {
  // The extension is the text after the last dot of the last path segment. A dot inside a
  // directory name (v1.2) does not count, a trailing dot or slash gives empty, the letters keep
  // their case, and a leading-dot name gives the rest of the name.
  const struct {
    const char* path;
    const char* extension;
  } cases[] = {
      {"/pub/a.txt", "txt"},
      {"/pub/archive.tar.gz", "gz"},
      {"/pub/README", ""},
      {"/pub/v1.2/README", ""},
      {"/pub/name.", ""},
      {"/pub/.profile", "profile"},
      {"/pub/v1.2/Photo.JPG", "JPG"},
      {"/pub/v1.2/", ""},
      {"name.txt", "txt"},
      {".", ""},
  };
  for (const auto& c : cases) {
    // Streaming the path names the failing row in the message.
    EXPECT_EQ(getResponseExtension(QString::fromLatin1(c.path)), QString::fromLatin1(c.extension)) << c.path;
  }
}

TEST(FileResponseValues, NotModifiedComparesWholeSeconds) {
  const QDateTime since(QDate(2024, 3, 1), QTime(12, 0, 0), Qt::UTC);
  // The last write time counts by its whole second: 700 ms into the asked second is still not
  // modified, and an invalid asked date never is. The row before 1970 expects the second to be
  // taken toward its start: 00:00:00.300 in 1960 is a negative millisecond count, and cutting it
  // toward zero would give 00:00:01, which is modified.
  const struct {
    const char* name;
    QDateTime since;
    QDateTime lastWrite;
    bool notModified;
  } cases[] = {
      {"written in the same second", since, since, true},
      {"written later in the same second", since, since.addMSecs(700), true},
      {"written a second later", since, since.addSecs(1), false},
      {"written before", since, since.addSecs(-3600), true},
      {"no date asked", QDateTime(), since, false},
      {"a date before 1970, later in its second", QDateTime(QDate(1960, 1, 1), QTime(0, 0, 0), Qt::UTC),
       QDateTime(QDate(1960, 1, 1), QTime(0, 0, 0, 300), Qt::UTC), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isNotModifiedSince(c.since, c.lastWrite), c.notModified) << c.name;
  }
}

// ---- Files through the request road ----

class FileResponses : public enginetest::RoadEngineTest {
 protected:
  // The base SetUp runs first, so tmp and the server exist before files are written.
  // pub/docs/a.txt is served at /docs/a.txt, and app/resources/page.css at /?res=page.css, as the
  // requests below show.
  void SetUp() override {
    RoadEngineTest::SetUp();
    orv::net::modSubClsCustWinMsg::HookCustWinMsg();
    content = patterned(1000);
    filePath = tmp.write(u"pub/docs/a.txt"_s, content);
    resourcePath = tmp.write(u"app/resources/page.css"_s, "body { color: black }");
  }
  void TearDown() override {
    RoadEngineTest::TearDown();
    orv::net::modSubClsCustWinMsg::UnhookCustWinMsg();
  }

  // headOnly goes to parseAnswers for answers that carry no body; the callers pass 1 for HEAD and
  // for an expected 304. When no answer is found, an empty HttpAnswer comes back, so the checks
  // that follow fail instead of reading a missing element. The first 400 bytes received are
  // printed to show what came.
  HttpAnswer only(const TcpPeer& peer, int headOnly = 0) {
    const QList<HttpAnswer> answers = parseAnswers(peer.received, headOnly);
    EXPECT_EQ(answers.size(), 1) << peer.received.left(400).constData();
    return answers.isEmpty() ? HttpAnswer{} : answers.first();
  }
  // Each call opens a new connection through exchange and sends the request on it.
  HttpAnswer get(const QByteArray& request, int headOnly = 0) { return only(exchange({request}), headOnly); }

  // Sends one request on a connection that stays open and waits for its whole answer.
  HttpAnswer ask(TcpPeer& peer, const QByteArray& request) {
    // Bytes received before this request are skipped, so only this request's answer is counted and
    // parsed. Waiting for exactly one complete answer makes the answer whole before it is read.
    const qsizetype before = peer.received.size();
    EXPECT_EQ(peer.send(request), request.size());
    EXPECT_TRUE(processEventsUntil([&] { return enginetest::completeAnswers(peer.received.mid(before)) == 1; }));
    const QList<HttpAnswer> answers = parseAnswers(peer.received.mid(before));
    return answers.isEmpty() ? HttpAnswer{} : answers.first();
  }

  // The connection of slot 1 is open, waiting for its next request.
  void expectKept() {
    // Runs the events still queued, so the slot is checked after the server has finished with the
    // answer.
    processPendingEvents();
    ASSERT_EQ(server->slots().count(), 1);
    EXPECT_TRUE(server->slots().usrSocket(1)->Tag().isEmpty());
    EXPECT_TRUE(server->slots().usrFileReader(1)->getIsKeepConnection());
    EXPECT_TRUE(server->slots().usrSocket(1)->isConnectionTimeoutTimerActive());
  }

  QByteArray content;
  QString filePath;
  QString resourcePath;
};

TEST_F(FileResponses, AFileGoesWholeOrAsTheRangeAsks) {
  tmp.write(u"pub/one.txt"_s, "x");
  const struct {
    const char* name;
    QByteArray request;
    QByteArray status;
    QByteArray contentRange;
    qsizetype from;
    qsizetype length;
  } cases[] = {
      {"the whole file", "GET /docs/a.txt HTTP/1.1\r\n\r\n", "200", "", 0, 1000},
      {"from byte 100", "GET /docs/a.txt HTTP/1.1\r\nRange: bytes=100-\r\n\r\n", "206", "bytes 100-999/1000", 100, 900},
      {"the last byte", "GET /docs/a.txt HTTP/1.1\r\nRange: bytes=999-\r\n\r\n", "206", "bytes 999-999/1000", 999, 1},
      {"bytes 100 to 199", "GET /docs/a.txt HTTP/1.1\r\nRange: bytes=100-199\r\n\r\n", "206", "bytes 100-199/1000", 100,
       100},
      {"the first byte", "GET /docs/a.txt HTTP/1.1\r\nRange: bytes=0-0\r\n\r\n", "206", "bytes 0-0/1000", 0, 1},
      {"the last 10 bytes", "GET /docs/a.txt HTTP/1.1\r\nRange: bytes=-10\r\n\r\n", "206", "bytes 990-999/1000", 990,
       10},
      {"several ranges get the whole file", "GET /docs/a.txt HTTP/1.1\r\nRange: bytes=0-0,-1\r\n\r\n", "200", "", 0,
       1000},
      {"a range at the end is not satisfiable", "GET /docs/a.txt HTTP/1.1\r\nRange: bytes=1000-\r\n\r\n", "416",
       "bytes */1000", 0, 0},
      {"nor past the end of a 1-byte file", "GET /one.txt HTTP/1.1\r\nRange: bytes=1-\r\n\r\n", "416", "bytes */1", 0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpAnswer answer = get(c.request);
    EXPECT_EQ(answer.status(), c.status);
    EXPECT_EQ(answer.header("Content-Range"), c.contentRange);
    EXPECT_EQ(answer.header("Content-Length"), QByteArray::number(c.length));
    // The rows for one.txt compare against "x"; first(0) gives the empty body that a 416 carries.
    const QByteArray expected =
        c.request.contains("one.txt") ? QByteArray("x").first(c.length) : content.mid(c.from, c.length);
    EXPECT_EQ(answer.body, expected);
    ASSERT_TRUE(waitForSlots(0));
  }
}

// Bodies of one piece large enough to leave from the file itself: a share file whole and
// from a range, and a large resource on a kept connection between small answers, each
// arriving whole and the connection going on after it.
TEST_F(FileResponses, LargeBodiesOfOnePieceArriveWholeAndAKeptConnectionGoesOn) {
  // 40000 bytes of decimal counters, so a repeated or lost block shows. The resource is three
  // copies, 120000 bytes.
  QByteArray large;
  for (int i = 0; large.size() < 40000; ++i) {
    large += QByteArray::number(i) + ' ';
  }
  large.truncate(40000);
  tmp.write(u"pub/large.bin"_s, large);
  const QByteArray largeResource = large + large + large;
  tmp.write(u"app/resources/large.css"_s, largeResource);

  const HttpAnswer whole = get("GET /large.bin HTTP/1.1\r\n\r\n");
  EXPECT_EQ(whole.status(), "200");
  // The == test inside EXPECT_TRUE prints only the size on failure, not the two bodies.
  EXPECT_TRUE(whole.body == large) << "body of " << whole.body.size() << " bytes differs";
  ASSERT_TRUE(waitForSlots(0));
  const HttpAnswer part = get("GET /large.bin HTTP/1.1\r\nRange: bytes=5000-\r\n\r\n");
  EXPECT_EQ(part.status(), "206");
  EXPECT_TRUE(part.body == large.sliced(5000)) << "body of " << part.body.size() << " bytes differs";
  ASSERT_TRUE(waitForSlots(0));
  // Both share-file answers are recorded as uploads, and the first one as finished with all 40000
  // bytes sent.
  ASSERT_EQ(gUploadedLists.transfers.size(), 2U);
  EXPECT_TRUE(gUploadedLists.transfers[0].finished);
  EXPECT_EQ(gUploadedLists.transfers[0].transferred, 40000.0);

  // The peer added last to peers is the connection that ask reuses for the three resource
  // requests.
  ASSERT_TRUE(admitted("127.0.0.2"));
  TcpPeer& peer = *peers.back();
  // The large, small, large order checks that a small answer after a large one, and a large one
  // after a small one, each arrive whole on the same connection.
  for (const char* name : {"large.css", "page.css", "large.css"}) {
    SCOPED_TRACE(name);
    const HttpAnswer answer =
        ask(peer, "GET /?res=" + QByteArray(name) + " HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n");
    EXPECT_EQ(answer.status(), "200");
    const QByteArray expected = QByteArray(name) == "page.css" ? QByteArray("body { color: black }") : largeResource;
    EXPECT_TRUE(answer.body == expected) << "body of " << answer.body.size() << " bytes differs";
    expectKept();
  }
}

// A share file answer closes the connection even though Keep-Alive was asked. It carries no
// Keep-Alive, Expires or Content-Encoding header.
TEST_F(FileResponses, EveryFileAnswerCarriesItsValidatorsAndAShareFileCloses) {
  const HttpAnswer answer = get("GET /docs/a.txt HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n");
  EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(answer.header("Content-Type"), "text/plain");
  EXPECT_EQ(answer.header("Accept-Ranges"), "bytes");
  // The tag is the file's entity tag wrapped in double quotes.
  EXPECT_EQ(answer.header("ETag"), '"' + orv::core::getFileEtag(filePath).toLatin1() + '"');
  // Last-Modified is the file's last write date, converted to GMT and written in RFC 1123 form.
  EXPECT_EQ(answer.header("Last-Modified"),
            orv::server::getRFC1123DateFormat(orv::server::getGmtDate(orv::core::getFileLastWriteDate(filePath))));
  EXPECT_TRUE(answer.hasHeader("Date"));
  EXPECT_EQ(answer.header("Server"), orv::server::fnctServerHeaderValue());
  EXPECT_EQ(answer.header("Connection"), "Close");
  EXPECT_FALSE(answer.hasHeader("Keep-Alive"));
  EXPECT_FALSE(answer.hasHeader("Expires"));
  EXPECT_FALSE(answer.hasHeader("Content-Encoding"));

  // No extension, since the only dot is in a directory name, so the type falls back to
  // application/octet-stream, here over HTTP/1.0.
  tmp.write(u"pub/v1.2/README"_s, "read me");
  EXPECT_EQ(get("GET /v1.2/README HTTP/1.0\r\n\r\n").header("Content-Type"), "application/octet-stream");
}

TEST_F(FileResponses, IfModifiedSinceIsComparedInWholeSecondsAndOnlyInRfc1123Form) {
  // A file time with a fraction of a second, which the Last-Modified text cannot carry.
  setModified(filePath, QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0, 700), Qt::UTC));
  // Only the RFC 1123 form is read. The RFC 850 and asctime rows name the same moment as the first
  // row, yet they get the file. Worked case: the file is at 12:00:00.700; 12:00:00 gives 304 by
  // whole seconds, and 11:59:59 gives 200.
  const struct {
    const char* since;
    QByteArray status;
  } cases[] = {
      {"Fri, 01 Mar 2024 12:00:00 GMT", "304"},  // what Last-Modified said
      {"Fri, 01 Mar 2024 13:30:00 GMT", "304"},
      {"Fri, 01 Mar 2024 11:59:59 GMT", "200"},
      {"Friday, 01-Mar-24 12:00:00 GMT", "200"},  // RFC 850 form
      {"Fri Mar  1 12:00:00 2024", "200"},        // asctime form
      {"yesterday", "200"},
      {"", "200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.since);
    // The empty row sends no If-None-Match... no If-Modified-Since header at all.
    const QByteArray header = *c.since == '\0' ? QByteArray() : "If-Modified-Since: " + QByteArray(c.since) + "\r\n";
    const TcpPeer& peer = exchange({"GET /docs/a.txt HTTP/1.1\r\n" + header + "\r\n"});
    const HttpAnswer answer = only(peer);
    EXPECT_EQ(answer.status(), c.status);
    // The client keeps one validator for its copy: a 304 names the same entity tag as the file.
    EXPECT_EQ(answer.header("ETag"), '"' + orv::core::getFileEtag(filePath).toLatin1() + '"');
    if (c.status == "304") {
      EXPECT_EQ(answer.statusLine, "HTTP/1.1 304 Not Modified");
      EXPECT_TRUE(peer.received.endsWith("\r\n\r\n")) << "no body";
      EXPECT_EQ(answer.header("Server"), orv::server::fnctServerHeaderValue());
      EXPECT_TRUE(answer.hasHeader("Date"));
      EXPECT_EQ(answer.header("Connection"), "Close");
    } else {
      EXPECT_EQ(answer.body, content);
    }
    ASSERT_TRUE(waitForSlots(0));
  }
  // Two of the seven rows are 304s, and each logs the cached message for slot 1. The other five
  // sent the body, so there are five uploads.
  EXPECT_EQ(logCount(u"File already cached by client on usrSocket(1)"_s), 2);
  // Only the answers that sent the file are uploads.
  EXPECT_EQ(gUploadedLists.transfers.size(), 5U);
}

// Each row: the conditional headers of a request for a file whose copy the client may hold,
// and the answer. If-None-Match decides whenever it is there, and If-Modified-Since is then
// not read; both come before a Range.
TEST_F(FileResponses, IfNoneMatchDecidesBeforeTheDateAndTheRange) {
  // Two modification times give two different tags, so old is a real tag of an earlier state of
  // the same file.
  setModified(filePath, QDateTime(QDate(2024, 3, 1), QTime(11, 0, 0), Qt::UTC));
  const QByteArray old = '"' + orv::core::getFileEtag(filePath).toLatin1() + '"';
  setModified(filePath, QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0), Qt::UTC));
  const QByteArray current = '"' + orv::core::getFileEtag(filePath).toLatin1() + '"';
  ASSERT_NE(old, current);
  const QByteArray since = "If-Modified-Since: Fri, 01 Mar 2024 12:00:00 GMT\r\n";
  const QByteArray earlier = "If-Modified-Since: Fri, 01 Mar 2024 11:00:00 GMT\r\n";
  // Builds an If-None-Match header line from the given value.
  const auto tags = [](const QByteArray& value) { return "If-None-Match: " + value + "\r\n"; };
  const struct {
    const char* name;
    QByteArray request;
    QByteArray status;
  } cases[] = {
      {"the current tag", tags(current), "304"},
      {"the current tag, weak", tags("W/" + current), "304"},
      {"an old tag", tags(old), "200"},
      {"an old tag beside a date the file has not changed since", tags(old) + since, "200"},
      {"a bogus tag beside that date", tags("\"bogus\"") + since, "200"},
      {"the current tag beside a date the file has changed since", tags(current) + earlier, "304"},
      {"a list that holds the current tag", tags("\"x\", " + old + ",W/" + current), "304"},
      {"a list of other tags", tags("\"x\", " + old), "200"},
      {"any tag", tags("*"), "304"},
      {"a list that goes wrong after the current tag", tags(current + ", bogus"), "200"},
      {"the current tag without its quotes", tags(current.sliced(1).chopped(1)), "200"},
      {"an empty list beside the date", tags("") + since, "200"},
      {"the date alone", since, "304"},
      {"a date the file has changed since", earlier, "200"},
      {"a range and the current tag", tags(current) + "Range: bytes=100-199\r\n", "304"},
      {"a range and an old tag", tags(old) + "Range: bytes=100-199\r\n", "206"},
  };
  // Every row runs as GET and as HEAD, and expects the same status and headers from both.
  for (const bool head : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (head ? ", HEAD" : ", GET"));
      const TcpPeer& peer =
          exchange({(head ? "HEAD" : "GET") + QByteArray(" /docs/a.txt HTTP/1.1\r\n") + c.request + "\r\n"});
      // HEAD answers and 304s carry no body, so they are parsed head only.
      const HttpAnswer answer = only(peer, head || c.status == "304" ? 1 : 0);
      EXPECT_EQ(answer.status(), c.status);
      // Every answer names the current tag, whether it sends the file or not.
      EXPECT_EQ(answer.header("ETag"), current);
      if (c.status == "304") {
        EXPECT_TRUE(peer.received.endsWith("\r\n\r\n")) << "no body";
        EXPECT_FALSE(answer.hasHeader("Content-Length"));
        EXPECT_EQ(answer.header("Connection"), "Close");
      } else if (!head) {
        EXPECT_EQ(answer.body, c.status == "206" ? content.mid(100, 100) : content);
      }
      ASSERT_TRUE(waitForSlots(0));
    }
  }
}

// A file put back to an older copy is older than the one the client holds, but it is not
// that copy: a client that sends the tag of its copy with its date gets the file.
TEST_F(FileResponses, AFilePutBackToAnOlderCopyIsSentToAClientThatHoldsTheNewer) {
  // Without the tag, the date alone would give 304, because the older copy's 1 March date is
  // before the asked 2 March one. The differing tag decides, so the file is sent.
  const QString path = tmp.write(u"pub/notes.txt"_s, "newer version");
  setModified(path, QDateTime(QDate(2024, 3, 2), QTime(12, 0, 0), Qt::UTC));
  const HttpAnswer newer = get("GET /notes.txt HTTP/1.1\r\n\r\n");
  ASSERT_EQ(newer.body, "newer version");
  ASSERT_TRUE(waitForSlots(0));
  tmp.write(u"pub/notes.txt"_s, "older version");
  setModified(path, QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0), Qt::UTC));

  const HttpAnswer answer = get("GET /notes.txt HTTP/1.1\r\nIf-None-Match: " + newer.header("ETag") +
                                "\r\nIf-Modified-Since: " + newer.header("Last-Modified") + "\r\n\r\n");
  EXPECT_EQ(answer.status(), "200");
  EXPECT_EQ(answer.body, "older version");
  EXPECT_NE(answer.header("ETag"), newer.header("ETag"));
  ASSERT_TRUE(waitForSlots(0));
  // The copy it now holds is current.
  const HttpAnswer again = get("GET /notes.txt HTTP/1.1\r\nIf-None-Match: " + answer.header("ETag") + "\r\n\r\n", 1);
  EXPECT_EQ(again.status(), "304");
}

TEST_F(FileResponses, A304KeepsItsConnectionOnlyForAResource) {
  setModified(filePath, QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0), Qt::UTC));
  setModified(resourcePath, QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0), Qt::UTC));
  const QByteArray since = "If-Modified-Since: Fri, 01 Mar 2024 12:00:00 GMT\r\n";

  // A share file's 304 still closes the connection, even when Keep-Alive is asked over HTTP/1.1.
  HttpAnswer answer = get("GET /docs/a.txt HTTP/1.1\r\nConnection: Keep-Alive\r\n" + since + "\r\n");
  EXPECT_EQ(answer.status(), "304");
  EXPECT_EQ(answer.header("Connection"), "Close");
  ASSERT_TRUE(waitForSlots(0));

  // Over HTTP/1.0 the 304 carries no Connection header at all.
  answer = get("GET /docs/a.txt HTTP/1.0\r\nConnection: Keep-Alive\r\n" + since + "\r\n");
  EXPECT_EQ(answer.status(), "304");
  EXPECT_FALSE(answer.hasHeader("Connection"));
  ASSERT_TRUE(waitForSlots(0));

  ASSERT_TRUE(admitted("127.0.0.2"));
  TcpPeer& peer = *peers.back();
  // Over HTTP/1.1 a resource's 304 keeps the connection open. The max count in Keep-Alive drops by
  // one with each answer on the connection, from 300 to 299.
  answer = ask(peer, "GET /?res=page.css HTTP/1.1\r\nConnection: keep-alive\r\n" + since + "\r\n");
  EXPECT_EQ(answer.status(), "304");
  EXPECT_EQ(answer.header("Connection"), "Keep-Alive");
  EXPECT_EQ(answer.header("Keep-Alive"), "timeout=15, max=300");
  expectKept();
  // The same for a tag.
  answer =
      ask(peer, "GET /?res=page.css HTTP/1.1\r\nConnection: keep-alive\r\nIf-None-Match: " + answer.header("ETag") +
                    "\r\n\r\n");
  EXPECT_EQ(answer.status(), "304");
  EXPECT_EQ(answer.header("Keep-Alive"), "timeout=15, max=299");
  expectKept();
  // 304s add no history event and no upload.
  EXPECT_TRUE(orv::core::gHistoryLists.events.empty());
  EXPECT_TRUE(gUploadedLists.transfers.empty());
}

TEST_F(FileResponses, AResourceKeepsItsConnectionUntilTheLastAllowedRequestAndIsNoUpload) {
  // With a maximum of 2, the answers count down max=2 and then max=1, and the third request is
  // answered with Close and no Keep-Alive header.
  gConfiguration.AdvancedParameters.HTTP_KEEP_ALIVE_MAX = 2;
  ASSERT_TRUE(admitted("127.0.0.2"));
  TcpPeer& peer = *peers.back();
  const QByteArray request = "GET /?res=page.css HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n";
  // Resource answers carry Expires, which the share file answer does not.
  for (const QByteArray max : {"max=2", "max=1"}) {
    const HttpAnswer answer = ask(peer, request);
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.header("Content-Type"), "text/css");
    EXPECT_EQ(answer.body, "body { color: black }");
    EXPECT_EQ(answer.header("Connection"), "Keep-Alive");
    EXPECT_EQ(answer.header("Keep-Alive"), "timeout=15, " + max);
    EXPECT_TRUE(answer.hasHeader("Expires"));
    expectKept();
  }
  const HttpAnswer last = ask(peer, request);
  EXPECT_EQ(last.header("Connection"), "Close");
  EXPECT_FALSE(last.hasHeader("Keep-Alive"));
  ASSERT_TRUE(waitForSlots(0));
  // Resource answers are neither history events nor uploads.
  EXPECT_TRUE(orv::core::gHistoryLists.events.empty());
  EXPECT_TRUE(gUploadedLists.transfers.empty());
}

// Each row: a resource asked for on one kept connection, one after the other, and the type
// its answer carries. The rows change the extension, its letters' case and its presence,
// and come back to an extension asked for before.
TEST_F(FileResponses, EachAnswerOfAKeptConnectionHasTheTypeOfItsOwnFile) {
  // Rows come back to a.css after other types, so a type left over from an earlier answer on the
  // same connection would show. b.CSS shows that the extension is matched regardless of case, and
  // the rows for d, e. and g.tar.gz expect application/octet-stream.
  for (const char* name : {"a.css", "b.CSS", "c.js", "d", "e.", "f.css", "g.tar.gz"}) {
    tmp.write(u"app/resources/"_s + QString::fromLatin1(name), "x");
  }
  ASSERT_TRUE(admitted("127.0.0.2"));
  TcpPeer& peer = *peers.back();
  const struct {
    const char* name;
    const char* type;
  } rows[] = {
      {"a.css", "text/css"},
      {"f.css", "text/css"},
      {"b.CSS", "text/css"},
      {"c.js", "text/javascript"},
      {"d", "application/octet-stream"},
      {"e.", "application/octet-stream"},
      {"a.css", "text/css"},
      {"g.tar.gz", "application/octet-stream"},
      {"a.css", "text/css"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const HttpAnswer answer =
        ask(peer, "GET /?res=" + QByteArray(row.name) + " HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n");
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.header("Content-Type"), row.type);
    expectKept();
  }
}

TEST_F(FileResponses, DeflateNeedsTheClientAndTheSettingAndLeavesRangesAlone) {
  // 4200 bytes (21 bytes × 200) that deflate well. The default block size is saved so each row can
  // put it back.
  const QByteArray text = QByteArray("all work and no play ").repeated(200);
  tmp.write(u"pub/dull.txt"_s, text);
  const double blockSize = gConfiguration.AdvancedParameters.APP_FILE_READER_BLOCK_SIZE;
  // varies: another Accept-Encoding would change the answer, which says so (Vary).
  const struct {
    const char* name;
    bool enabled;
    QByteArray headers;
    bool deflated;
    bool varies;
    // Deflate needs compression on and a client that accepts it. A later Accept-Encoding line can
    // refuse it with q=0 or add it. A range, or a file sent in blocks (1000 bytes against 4200),
    // goes plain, and the blocks row has no Vary either. With compression off there is no Vary.
    double blockSize = 0;  // 0: the default, which sends this file in one piece
  } cases[] = {
      {"asked in capitals and on", true, "Accept-Encoding: gzip, DEFLATE\r\n", true, true},
      {"asked but off", false, "Accept-Encoding: deflate\r\n", false, false},
      {"not asked", true, "", false, true},
      {"refused on a second line", true, "Accept-Encoding: deflate\r\nAccept-Encoding: deflate;q=0\r\n", false, true},
      {"asked on a second line", true, "Accept-Encoding: gzip\r\nAccept-Encoding: deflate\r\n", true, true},
      // A part says Vary as the whole answer does: to another client the whole goes deflated.
      {"a range goes as it is", true, "Accept-Encoding: deflate\r\nRange: bytes=10-\r\n", false, true},
      {"a range for a client without deflate", true, "Range: bytes=10-\r\n", false, true},
      {"a range with compression off", false, "Accept-Encoding: deflate\r\nRange: bytes=10-\r\n", false, false},
      {"a file sent block by block goes as it is", true, "Accept-Encoding: deflate\r\n", false, false, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gConfiguration.Protocol.ENABLE_COMPRESSION = c.enabled;
    gConfiguration.AdvancedParameters.APP_FILE_READER_BLOCK_SIZE = c.blockSize == 0 ? blockSize : c.blockSize;
    const HttpAnswer answer = get("GET /dull.txt HTTP/1.1\r\n" + c.headers + "\r\n");
    // Content-Length counts the bytes sent, so a deflated answer gives the deflated size.
    EXPECT_EQ(answer.header("Content-Length").toLongLong(), answer.body.size());
    EXPECT_EQ(answer.header("Vary"), c.varies ? "Accept-Encoding" : "");
    if (c.deflated) {
      EXPECT_EQ(answer.header("Content-Encoding"), "deflate");
      EXPECT_LT(answer.body.size(), text.size());
      EXPECT_EQ(inflateStream(answer.body, text.size()), text);
    } else {
      EXPECT_FALSE(answer.hasHeader("Content-Encoding"));
      // Covers both the whole file and the range 10-, which is the last 4190 bytes.
      EXPECT_TRUE(text.endsWith(answer.body));
    }
    ASSERT_TRUE(waitForSlots(0));
  }
}

// The deflated answer is other bytes than the file: it has a tag of its own, which a 304 for
// it repeats and which never brings a part of the file.
TEST_F(FileResponses, TheDeflatedAnswerHasATagOfItsOwnForEveryValidator) {
  const QByteArray text = QByteArray("all work and no play ").repeated(200);
  const QString path = tmp.write(u"pub/dull.txt"_s, text);
  setModified(path, QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0), Qt::UTC));
  gConfiguration.Protocol.ENABLE_COMPRESSION = true;
  const QByteArray plainTag = '"' + orv::core::getFileEtag(path).toLatin1() + '"';
  // Worked case: the plain tag "abc" becomes "abc-deflate", with the suffix placed inside the
  // closing quote.
  const QByteArray deflatedTag = plainTag.chopped(1) + "-deflate\"";
  const QByteArray deflate = "Accept-Encoding: deflate\r\n";
  const QByteArray since = "If-Modified-Since: Fri, 01 Mar 2024 12:00:00 GMT\r\n";
  const struct {
    const char* name;
    QByteArray headers;
    QByteArray status;
    QByteArray etag;
    bool deflated;  // the body, or for a 304 the answer it stands for
  } cases[] = {
      {"plain", "", "200", plainTag, false},
      {"deflated", deflate, "200", deflatedTag, true},
      {"a plain 304", since, "304", plainTag, false},
      {"a deflated 304", deflate + since, "304", deflatedTag, true},
      // A tag the client sends decides, and the date beside it is not read.
      {"another tag beside the date", deflate + since + "If-None-Match: \"1\"\r\n", "200", deflatedTag, true},
      {"the deflated copy's tag", deflate + "If-None-Match: " + deflatedTag + "\r\n", "304", deflatedTag, true},
      {"the plain copy's tag to a client that now takes deflate", deflate + "If-None-Match: " + plainTag + "\r\n",
       "200", deflatedTag, true},
      {"the deflated copy's tag to a client that no longer takes it", "If-None-Match: " + deflatedTag + "\r\n", "200",
       plainTag, false},
      {"the plain copy's tag without deflate", "If-None-Match: " + plainTag + "\r\n", "304", plainTag, false},
      // A part of the file goes plain: it is the plain copy the client must hold.
      {"a range, and the plain copy's tag", deflate + "Range: bytes=40-84\r\nIf-None-Match: " + plainTag + "\r\n",
       "304", plainTag, false},
      {"a range, and a date", deflate + "Range: bytes=40-84\r\n" + since, "304", plainTag, false},
      {"a range, and the deflated copy's tag", deflate + "Range: bytes=40-84\r\nIf-None-Match: " + deflatedTag + "\r\n",
       "206", plainTag, false},
      {"a range of the plain copy", deflate + "Range: bytes=40-84\r\nIf-Range: " + plainTag + "\r\n", "206", plainTag,
       false},
      {"a range of the deflated copy", deflate + "Range: bytes=40-84\r\nIf-Range: " + deflatedTag + "\r\n", "200",
       deflatedTag, true},
      {"a range of the deflated copy, without deflate", "Range: bytes=40-84\r\nIf-Range: " + deflatedTag + "\r\n",
       "200", plainTag, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TcpPeer& peer = exchange({"GET /dull.txt HTTP/1.1\r\n" + c.headers + "\r\n"});
    const HttpAnswer answer = only(peer);
    EXPECT_EQ(answer.status(), c.status);
    EXPECT_EQ(answer.header("ETag"), c.etag);
    // Every answer depends on Accept-Encoding, and says so: whole, in part or as a 304.
    EXPECT_EQ(answer.header("Vary"), "Accept-Encoding");
    if (c.status == "304") {
      EXPECT_TRUE(peer.received.endsWith("\r\n\r\n")) << "no body";
      EXPECT_FALSE(answer.hasHeader("Content-Encoding"));
    } else if (c.status == "206") {
      // bytes=40-84 is inclusive, so 45 bytes from offset 40.
      EXPECT_EQ(answer.body, text.mid(40, 45));
    } else if (c.deflated) {
      EXPECT_EQ(answer.header("Content-Encoding"), "deflate");
      EXPECT_EQ(inflateStream(answer.body, text.size()), text);
    } else {
      EXPECT_EQ(answer.body, text);
    }
    ASSERT_TRUE(waitForSlots(0));
  }
}

TEST_F(FileResponses, AFileLargerThanABlockArrivesIntactAndIsOneFinishedUpload) {
  // With 4096-byte blocks, the 150000-byte file goes out in 37 blocks, the last one shorter.
  gConfiguration.AdvancedParameters.APP_FILE_READER_BLOCK_SIZE = 4096;
  const QByteArray large = patterned(150000);
  const QString path = tmp.write(u"pub/large.bin"_s, large);
  const struct {
    const char* name;
    QByteArray range;
    qsizetype from;
    qsizetype length;
    bool completeFile;
  } cases[] = {
      {"the whole file", "", 0, 150000, true},
      {"from byte 5000", "Range: bytes=5000-\r\n", 5000, 145000, false},
      {"bytes 5000 to 14999, blocks of a part", "Range: bytes=5000-14999\r\n", 5000, 10000, false},
      {"the first byte", "Range: bytes=0-0\r\n", 0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The global lists are reset on every row, so each row expects its own two history events and
    // one upload.
    orv::core::gHistoryLists = {};
    gUploadedLists = {};
    const HttpAnswer answer = get("GET /large.bin HTTP/1.1\r\n" + c.range + "\r\n");
    EXPECT_EQ(answer.body.size(), c.length);
    EXPECT_TRUE(answer.body == large.mid(c.from, c.length));
    ASSERT_TRUE(waitForSlots(0));
    EXPECT_EQ(historyEvents(), (QStringList{u"1 127.0.0.2 "_s + path, u"3 127.0.0.2 "_s + path}));
    ASSERT_EQ(gUploadedLists.transfers.size(), 1U);
    EXPECT_TRUE(gUploadedLists.transfers[0].finished);
    // Only the whole file counts as a complete file; even bytes=0-0, which starts at the first
    // byte, does not.
    EXPECT_EQ(gUploadedLists.transfers[0].completeFile, c.completeFile);
    EXPECT_EQ(gUploadedLists.transfers[0].transferred, static_cast<double>(c.length));
    EXPECT_EQ(gUploadedLists.file(path).nbFinishedTotal, 1);
  }
}

TEST_F(FileResponses, AHeadRequestGetsTheHeadAloneAndIsNoUpload) {
  gConfiguration.AdvancedParameters.APP_FILE_READER_BLOCK_SIZE = 4096;
  tmp.write(u"pub/large.bin"_s, patterned(150000));
  // One file goes in a single piece and one in blocks. Both give the full size in Content-Length
  // and no body.
  for (const auto& [url, length] : {std::pair{"/docs/a.txt", "1000"}, std::pair{"/large.bin", "150000"}}) {
    SCOPED_TRACE(url);
    const TcpPeer& peer = exchange({"HEAD " + QByteArray(url) + " HTTP/1.1\r\n\r\n"});
    const HttpAnswer answer = only(peer, 1);
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.header("Content-Length"), length);
    EXPECT_TRUE(peer.received.endsWith("\r\n\r\n"));
    ASSERT_TRUE(waitForSlots(0));
  }
  EXPECT_TRUE(orv::core::gHistoryLists.events.empty());
  EXPECT_TRUE(gUploadedLists.transfers.empty());
}

TEST_F(FileResponses, AClientGoneInTheMiddleOfAFileIsOneInterruptedUploadOfWhatWasSent) {
  // A 4 MiB file, and a peer that does not read, so the server cannot finish sending before the
  // client closes.
  const QByteArray large = patterned(4 * 1024 * 1024);
  const QString path = tmp.write(u"pub/large.bin"_s, large);
  ASSERT_TRUE(admitted("127.0.0.2"));
  TcpPeer& peer = *peers.back();
  peer.pauseReading();
  peer.send("GET /large.bin HTTP/1.1\r\n\r\n");
  // Waits for the first history event, then runs what is queued, so the count read from the reader
  // is what had been sent before the close.
  ASSERT_TRUE(processEventsUntil([&] { return historyEvents().size() == 1; }));
  processPendingEvents();
  const double sent = server->slots().usrFileReader(1)->getBodyBytesSent();
  peer.close();
  ASSERT_TRUE(waitForSlots(0));
  EXPECT_EQ(historyEvents(), (QStringList{u"1 127.0.0.2 "_s + path, u"2 127.0.0.2 "_s + path}));
  ASSERT_EQ(gUploadedLists.transfers.size(), 1U);
  // The transfer is not finished but is still a complete file, since the whole file was asked. The
  // bytes recorded are at least those counted before the close and fewer than the file.
  EXPECT_FALSE(gUploadedLists.transfers[0].finished);
  EXPECT_TRUE(gUploadedLists.transfers[0].completeFile);
  EXPECT_GE(gUploadedLists.transfers[0].transferred, sent);
  EXPECT_LT(gUploadedLists.transfers[0].transferred, static_cast<double>(large.size()));
}

// A client that stops reading in the middle of a file does not keep its slot and the file
// for ever: once a whole interval of the idle timer moves nothing, the connection is closed
// and the upload recorded as cut off. A client that reads slowly gets the whole file.
TEST_F(FileResponses, AReaderThatStopsIsClosedByTheIdleTimerAndASlowOneIsServed) {
  // A half-second idle interval, 4096-byte blocks and an 8192-byte send buffer let the stopped
  // peer fill the buffers quickly. waitForSlots(0) then returns once the idle timer has closed it.
  gConfiguration.AdvancedParameters.HTTP_KEEP_ALIVE_TIMEOUT = 0.5;
  gConfiguration.AdvancedParameters.APP_FILE_READER_BLOCK_SIZE = 4096;
  gConfiguration.AdvancedParameters.SKT_SNDBUF = 8192;
  const QByteArray large = patterned(1024 * 1024);
  const QString path = tmp.write(u"pub/large.bin"_s, large);

  ASSERT_TRUE(admitted("127.0.0.2"));
  TcpPeer& stopped = *peers.back();
  stopped.pauseReading();
  stopped.send("GET /large.bin HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(waitForSlots(0));
  EXPECT_EQ(historyEvents(), (QStringList{u"1 127.0.0.2 "_s + path, u"2 127.0.0.2 "_s + path}));
  ASSERT_EQ(gUploadedLists.transfers.size(), 1U);
  EXPECT_FALSE(gUploadedLists.transfers[0].finished);
  EXPECT_LT(gUploadedLists.transfers[0].transferred, static_cast<double>(large.size()));

  // Clears the records of the stopped client, so the slow client's events are checked alone.
  orv::core::gHistoryLists = {};
  gUploadedLists = {};
  // The slow reader moves every few milliseconds; a longer interval only keeps a loaded
  // machine's pauses from passing for a stop.
  gConfiguration.AdvancedParameters.HTTP_KEEP_ALIVE_TIMEOUT = 5;
  TcpPeer& slow = connectFrom("127.0.0.3");
  // 2048 bytes every 2 ms: 1 MiB takes 512 reads, about a second at best, which is why the wait
  // allows 120 seconds.
  slow.setReadChunk(2048);
  slow.pauseReading();
  QTimer reader;
  QObject::connect(&reader, &QTimer::timeout, [&] { slow.readNow(); });
  reader.start(2);
  slow.send("GET /large.bin HTTP/1.1\r\n\r\n");
  // The server closes the connection after the file, as it does for any share file answer, so end
  // of stream marks the whole answer.
  ASSERT_TRUE(processEventsUntil([&] { return slow.endOfStream; }, 120000));
  const QList<HttpAnswer> answers = parseAnswers(slow.received);
  ASSERT_EQ(answers.size(), 1);
  EXPECT_TRUE(answers.first().body == large);
  ASSERT_TRUE(waitForSlots(0));
  EXPECT_EQ(historyEvents(), (QStringList{u"1 127.0.0.3 "_s + path, u"3 127.0.0.3 "_s + path}));
}

}  // namespace
