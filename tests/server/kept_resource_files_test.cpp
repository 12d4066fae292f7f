#include "server/kept_resource_files.h"

#include "road_engine_fixture.h"

#include "net/send_complete_pump.h"
#include "platform/folder_watch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <array>
#include <functional>
#include <memory>

namespace {

using namespace Qt::StringLiterals;
using enginetest::gConfiguration;
using enginetest::HttpAnswer;
using enginetest::parseAnswers;

// Resources asked through the running server, whose files it keeps open between requests.
class KeptResources : public enginetest::RoadEngineTest {
 protected:
  void SetUp() override {
    RoadEngineTest::SetUp();
    orv::net::modSubClsCustWinMsg::HookCustWinMsg();
    resource = tmp.write(u"app/resources/page.css"_s, "first");
    tmp.write(u"secret.txt"_s, "SECRET");
  }
  void TearDown() override {
    RoadEngineTest::TearDown();
    orv::net::modSubClsCustWinMsg::UnhookCustWinMsg();
  }

  // One request on a connection of its own, which the server closes after its answer.
  HttpAnswer get(const QByteArray& name) {
    const int slotsBefore = server->slots().count();
    const TcpPeer& peer = exchange({"GET /?res=" + name + " HTTP/1.1\r\n\r\n"});
    const QList<HttpAnswer> answers = parseAnswers(peer.received);
    EXPECT_TRUE(waitForSlots(slotsBefore));
    EXPECT_EQ(answers.size(), 1);
    return answers.isEmpty() ? HttpAnswer{} : answers.first();
  }

  // How many of the process's descriptors have the file open.
  static int descriptorsOf(const QString& path) {
    int count = 0;
    const QByteArray canonical = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    const QDir descriptors(u"/proc/self/fd"_s);
    for (const QString& name : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
      std::array<char, 4096> target{};
      const QByteArray link = QFile::encodeName(descriptors.filePath(name));
      const ssize_t size = ::readlink(link.constData(), target.data(), target.size() - 1);
      count += size > 0 && QByteArrayView(target.data(), size) == canonical ? 1 : 0;
    }
    return count;
  }

  QString resource;
};

// Whatever happens to the resources between two requests, the second gets what a server
// that had kept nothing answers, and that is the file as it now is.
TEST_F(KeptResources, EachChangeIsAnsweredFromTheNextRequestOn) {
  const QString path = resource;
  const struct {
    const char* change;
    std::function<void()> make;
    QByteArray status;
    QByteArray body;  // for a 200
  } cases[] = {
      {"written anew, as long", [&] { tmp.write(u"app/resources/page.css"_s, "FIRST"); }, "200", "FIRST"},
      {"written anew, longer", [&] { tmp.write(u"app/resources/page.css"_s, "written anew"); }, "200", "written anew"},
      {"replaced by a rename",
       [&] {
         tmp.write(u"app/resources/next.tmp"_s, "renamed over");
         QFile::remove(path);
         QFile::rename(tmp.file(u"app/resources/next.tmp"_s), path);
       },
       "200", "renamed over"},
      {"removed", [&] { QFile::remove(path); }, "503", ""},
      {"made again", [&] { tmp.write(u"app/resources/page.css"_s, "again"); }, "200", "again"},
      {"a link to a file outside the resources",
       [&] {
         QFile::remove(path);
         QFile::link(tmp.file(u"secret.txt"_s), path);
       },
       "503", ""},
      {"a file again", [&] { QFile::remove(path), tmp.write(u"app/resources/page.css"_s, "last"); }, "200", "last"},
  };
  EXPECT_EQ(get("page.css").body, "first");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    c.make();
    const HttpAnswer answer = get("page.css");
    orv::server::forgetKeptResourceFiles();
    const HttpAnswer unkept = get("page.css");
    EXPECT_EQ(answer.status(), c.status);
    EXPECT_EQ(answer.status(), unkept.status());
    EXPECT_EQ(answer.header("Content-Length"), unkept.header("Content-Length"));
    EXPECT_EQ(answer.header("Etag"), unkept.header("Etag"));
    EXPECT_EQ(answer.body, unkept.body);
    if (c.status == "200") {
      EXPECT_EQ(answer.body, c.body);
    }
    EXPECT_FALSE(answer.body.contains("SECRET"));
  }
}

// A file written through another of its names, outside the resources, or the resources
// folder moved aside with another put in its place: the answers are still those of a
// server that had kept nothing.
TEST_F(KeptResources, ChangesOutsideTheFolderAreAnsweredAsUnkept) {
  const QString elsewhere = tmp.file(u"elsewhere.css"_s);
  const QString resources = tmp.file(u"app/resources"_s);
  const struct {
    const char* change;
    std::function<void()> make;
  } cases[] = {
      {"written through a name outside the folder",
       [&] {
         ASSERT_EQ(::link(QFile::encodeName(resource).constData(), QFile::encodeName(elsewhere).constData()), 0);
         (void)get("page.css");
         tmp.write(u"elsewhere.css"_s, "written through another name");
       }},
      {"the folder moved aside, another put in its place, the moved one's file written",
       [&] {
         ASSERT_TRUE(QFile::rename(resources, resources + u"-old"_s));
         tmp.write(u"app/resources/page.css"_s, "new folder");
         (void)get("page.css");
         (void)get("page.css");
         tmp.write(u"app/resources-old/page.css"_s, "old folder written, longer");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    ASSERT_EQ(get("page.css").status(), "200");
    c.make();
    const HttpAnswer answer = get("page.css");
    orv::server::forgetKeptResourceFiles();
    const HttpAnswer unkept = get("page.css");
    EXPECT_EQ(answer.header("Content-Length"), unkept.header("Content-Length"));
    EXPECT_EQ(answer.header("Etag"), unkept.header("Etag"));
    EXPECT_EQ(answer.body, unkept.body);
  }
}

// A file asked again and again is open once (the fixture checks that it is closed once the
// server is gone).
TEST_F(KeptResources, AKeptFileIsOpenOnceHoweverOftenItIsAsked) {
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(get("page.css").body, "first");
    EXPECT_EQ(descriptorsOf(resource), 1);
  }
}

// The second opening of a resource is the first one's file, until the folder changes.
TEST_F(KeptResources, ASecondOpeningSharesTheFirstOnesFile) {
  const QString folder = tmp.file(u"app/resources"_s);
  if (!orv::platform::FolderWatch(QFile::encodeName(folder)).isWatching()) {
    GTEST_SKIP() << "the file system of " << folder.toStdString() << " gives no watch";
  }
  const auto first = orv::server::openKeptResourceFile(u"page.css");
  const auto second = orv::server::openKeptResourceFile(u"page.css");
  ASSERT_TRUE(first && second);
  ASSERT_NE(first->file->shared(), nullptr);
  EXPECT_EQ(second->file->shared(), first->file->shared());
  EXPECT_EQ(second->file->shared()->bytes(), "first");
  tmp.write(u"app/resources/other.css"_s, "other");
  const auto third = orv::server::openKeptResourceFile(u"page.css");
  ASSERT_TRUE(third);
  EXPECT_NE(third->file->shared(), first->file->shared());
}

// The resources folder is what its path names now. Reached through a link that is pointed
// at another folder, nothing of the first is served any more, though nothing in it moved
// and its watch heard nothing; written into later, it is not heard of either.
TEST_F(KeptResources, AFolderReachedThroughALinkFollowsTheLink) {
  const QString resources = tmp.file(u"app/resources"_s);
  ASSERT_TRUE(QFile::rename(resources, tmp.file(u"first"_s)));
  ASSERT_TRUE(QFile::link(tmp.file(u"first"_s), resources));
  EXPECT_EQ(get("page.css").body, "first");
  EXPECT_EQ(get("page.css").body, "first");
  tmp.write(u"second/page.css"_s, "second");
  ASSERT_TRUE(QFile::remove(resources));
  ASSERT_TRUE(QFile::link(tmp.file(u"second"_s), resources));
  EXPECT_EQ(get("page.css").body, "second");
  tmp.write(u"first/page.css"_s, "first, written later");
  tmp.write(u"first/later.css"_s, "later");
  EXPECT_EQ(get("page.css").body, "second");
  EXPECT_NE(get("later.css").status(), "200");
}

// A change drops the kept file while a slow client still receives it: the client gets the
// file whole as it was, and the next request the file as it now is.
TEST_F(KeptResources, AFileReplacedWhileItIsSentArrivesWholeAsItWas) {
  QByteArray large;
  for (int i = 0; large.size() < 300000; ++i) {
    large += QByteArray::number(i) + ' ';
  }
  tmp.write(u"app/resources/large.css"_s, large);
  // Small buffers at both ends hold a few kilobytes of the answer, not all of it.
  gConfiguration.AdvancedParameters.SKT_SNDBUF = 8192;
  peers.push_back(std::make_unique<TcpPeer>(port, 4096, "127.0.0.2"));
  TcpPeer& slow = *peers.back();
  ASSERT_TRUE(processEventsUntil([&] { return server->slots().count() == 1; }));
  slow.pauseReading();
  const QByteArray request = "GET /?res=large.css HTTP/1.1\r\n\r\n";
  ASSERT_EQ(slow.send(request), request.size());
  processPendingEvents();

  tmp.write(u"app/resources/next.tmp"_s, "replaced");
  ASSERT_TRUE(QFile::rename(tmp.file(u"app/resources/next.tmp"_s), tmp.file(u"app/resources/large.css.new"_s)));
  QFile::remove(tmp.file(u"app/resources/large.css"_s));
  ASSERT_TRUE(QFile::rename(tmp.file(u"app/resources/large.css.new"_s), tmp.file(u"app/resources/large.css"_s)));
  EXPECT_EQ(get("large.css").body, "replaced");
  ASSERT_EQ(server->slots().count(), 1) << "the slow answer is still being sent";

  slow.resumeReading();
  ASSERT_TRUE(processEventsUntil([&] { return slow.endOfStream; }));
  const QList<HttpAnswer> answers = parseAnswers(slow.received);
  ASSERT_EQ(answers.size(), 1);
  EXPECT_EQ(answers.first().status(), "200");
  EXPECT_TRUE(answers.first().body == large) << "body of " << answers.first().body.size() << " bytes differs";
}

}  // namespace
