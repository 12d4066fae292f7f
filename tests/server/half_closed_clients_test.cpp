// A client that ends its sending once its requests are written (a half-close) still reads:
// every complete request gets the answer a client that keeps sending gets, in order, then
// the connection ends. Only a send that fails tells a client that is gone.

#include "folder_road_fixture.h"

#include "content/thumbnail_cache.h"
#include "net/send_complete_pump.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

namespace {

using namespace Qt::StringLiterals;
using enginetest::completeAnswers;
using enginetest::gConfiguration;

QByteArray pngPicture() {
  QImage image(200, 150, QImage::Format_RGB32);
  image.fill(qRgb(40, 120, 200));
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "PNG"));
  return buffer.data();
}

// The answers without their Date lines: the only part that may differ from one to the next.
QByteArray withoutDates(const QByteArray& answers) {
  return QString::fromLatin1(answers).remove(QRegularExpression(u"\r\nDate: [^\r]*"_s)).toLatin1();
}

class HalfClosedClients : public enginetest::FolderRoadTest {
 protected:
  void SetUp() override {
    FolderRoadTest::SetUp();
    orv::net::modSubClsCustWinMsg::HookCustWinMsg();
    orv::content::gMiniaturesCache = {};
    gConfiguration.HtmlDisplay.MINATURE_DIMENSION = 96;
    tmp.write(u"pub/a.txt"_s, "hello");
    tmp.write(u"pub/b.mp3"_s, "not really a song");
    tmp.write(u"pub/photo.png"_s, pngPicture());
    tmp.makeFolder(u"pub/sub"_s);
    tmp.write(u"app/resources/page.css"_s, "body { color: black; }");
  }
  void TearDown() override {
    FolderRoadTest::TearDown();
    orv::net::modSubClsCustWinMsg::UnhookCustWinMsg();
    orv::content::gMiniaturesCache = {};
  }

  // What a client that keeps its sending open reads: the given number of answers.
  QByteArray answersOfAnOpenClient(const QByteArray& requests, int answers) {
    EXPECT_TRUE(admitted("127.0.0.2"));
    TcpPeer& peer = *peers.back();
    EXPECT_EQ(peer.send(requests), requests.size());
    EXPECT_TRUE(processEventsUntil([&] { return completeAnswers(peer.received) == answers; }));
    return peer.received;
  }

  // What a client that ends its sending right after its requests reads until the server
  // ends the connection.
  QByteArray answersOfAHalfClosedClient(const QByteArray& requests) {
    EXPECT_TRUE(admitted("127.0.0.2"));
    TcpPeer& peer = *peers.back();
    EXPECT_EQ(peer.send(requests), requests.size());
    peer.shutdownWrite();
    EXPECT_TRUE(processEventsUntil([&] { return peer.endOfStream; }));
    EXPECT_TRUE(waitForSlots(0));
    return peer.received;
  }
};

constexpr char kKept[] = "Connection: Keep-Alive\r\n";

QByteArray get(const QByteArray& url, const char* version = "HTTP/1.1", const QByteArray& headers = {}) {
  return "GET " + url + ' ' + version + "\r\n" + headers + "\r\n";
}

TEST_F(HalfClosedClients, GetEveryAnswerAnOpenClientGetsThenTheEnd) {
  const struct Row {
    const char* name;
    QByteArray requests;
    int answers;
  } rows[] = {
      {"a folder page asked alone", get("/"), 1},
      {"a folder page of HTTP/1.0", get("/sub/", "HTTP/1.0"), 1},
      {"a folder page on a kept connection", get("/", "HTTP/1.1", kKept), 1},
      {"a resource then a folder page", get("/?res=page.css", "HTTP/1.1", kKept) + get("/"), 2},
      {"a thumbnail asked alone", get("/?miniature=photo.png"), 1},
      {"a section of a folder page", get("/?section.xml=other"), 1},
      {"three folder pages pipelined", get("/", "HTTP/1.1", kKept).repeated(2) + get("/sub/"), 3},
      {"a playlist", get("/?folder.pls", "HTTP/1.1", "Host: pc\r\n"), 1},
      {"a page that is not there", get("/none/"), 1},
      {"a single item", get("/?item.xml=a.txt"), 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QByteArray open = answersOfAnOpenClient(row.requests, row.answers);
    peers.clear();
    ASSERT_TRUE(waitForSlots(0));
    const QByteArray halfClosed = answersOfAHalfClosedClient(row.requests);
    peers.clear();
    EXPECT_EQ(completeAnswers(halfClosed), row.answers) << halfClosed.left(300).constData();
    EXPECT_TRUE(withoutDates(halfClosed) == withoutDates(open)) << "other bytes than an open client's";
    EXPECT_EQ(pagesInCreation(), 0);
    EXPECT_EQ(orv::server::getCounterValue(gConfiguration.AppState.colIpMiniaturesInCreation, {}), 0);
  }
}

// A client that ends its sending and then resets the connection while its page is made is
// gone: the page's send fails, the connection closes, and the pages it asked for after that
// one are not made.
TEST_F(HalfClosedClients, AResetWhileThePageIsMadeEndsTheConnectionAndNothingMoreIsMade) {
  orv::core::debugEventLog().clear();
  duringTheNextAnswer([this](int) { peers.back()->reset(); });
  ASSERT_TRUE(admitted("127.0.0.2"));
  TcpPeer& peer = *peers.back();
  const QByteArray requests = get("/", "HTTP/1.1", kKept).repeated(3);
  ASSERT_EQ(peer.send(requests), requests.size());
  peer.shutdownWrite();
  ASSERT_TRUE(waitForSlots(0));
  EXPECT_EQ(logCount(u"Start XML creation"_s), 1);
  EXPECT_EQ(pagesInCreation(), 0);
  // The server goes on serving.
  peers.clear();
  EXPECT_EQ(answerTo(get("/")).statusLine, "HTTP/1.1 200 OK");
}

}  // namespace
