// A client that leaves while its folder page is made stops what remains of the page's work:
// the sorting and grouping of its sections and the server's transform of the page, which on a
// large folder hold the loop longest, are not done for a connection that is gone.

#include "folder_road_fixture.h"

#include "content/server_transform.h"

#include <QFile>

namespace {

using namespace Qt::StringLiterals;
using enginetest::gConfiguration;

class GoneClients : public enginetest::FolderRoadTest {
 protected:
  // The server transforms pages with the page stylesheet of the resources folder.
  void transformOnTheServer() {
    QFile source(QStringLiteral(ORV_SOURCE_DIR "/resources/classic-full.xsl"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    tmp.write(u"app/resources/classic-full.xsl"_s, source.readAll());
    gConfiguration.HtmlDisplay.PAGE_BUILD_METHOD = 2;
    gConfiguration.HtmlDisplay.XSL_FILE = u"classic-full.xsl"_s;
    orv::content::subReloadXslStylesheetDocument();
  }
};

// An empty folder's listing never yields: the connection closes in the yield before the
// first section's grouping, and the page is neither grouped, transformed nor sent: no part
// of the page is made for a client that is gone.
TEST_F(GoneClients, AClientGoneBeforeTheGroupingGetsNoGroupingOrTransform) {
  tmp.makeFolder(u"pub/empty"_s);
  for (const bool html : {false, true}) {
    SCOPED_TRACE(html ? "html" : "xml");
    if (html) {
      transformOnTheServer();
    }
    orv::core::debugEventLog().clear();
    duringTheNextAnswer([this](int index) { server->usrSocket_CloseSck(index); });
    ASSERT_TRUE(admitted("127.0.0.2"));
    TcpPeer& peer = *peers.back();
    peer.send("GET /empty/ HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(processEventsUntil([&] { return peer.endOfStream; }));
    ASSERT_TRUE(waitForSlots(0));
    EXPECT_TRUE(peer.received.isEmpty()) << peer.received.left(300).constData();
    EXPECT_EQ(logCount(u"Start XML creation"_s), 1);
    EXPECT_EQ(logCount(u"XML creation finished"_s), 0);
    EXPECT_EQ(logCount(u"Unload usrBuildXmlPage(1) by usrSocket_CloseSck"_s), 1);
    EXPECT_EQ(pagesInCreation(), 0);
    peers.clear();
  }
  // A client that stays gets its page.
  const enginetest::HttpAnswer answer = answerTo("GET /empty/ HTTP/1.1\r\n\r\n");
  EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
  EXPECT_TRUE(answer.body.contains("<html")) << answer.body.left(300).constData();
}

}  // namespace
