/*
 * Tests the main window's server control against real sockets. StartStopServer flips the server on
 * or off and, only when its argument is true, shows a box for a failed start; subShutDown stops
 * the server and closes its connections. Each test starts from a cleared gConfiguration with port
 * 0 and the English texts, and every message box is recorded in boxes and answered Ok, never
 * shown.
 */
#include "desktop/frm_main.h"

#include "core/app_info.h"
#include "core/configuration.h"
#include "core/language.h"
#include "desktop/message_box.h"
#include "desktop/startup.h"
#include "server/server_engine.h"

#include "support/event_loop.h"
#include "support/qt_printers.h"
#include "support/tcp_peer.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <QDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using orv::core::gConfiguration;
using orv::desktop::frmMain;
using orv::desktop::MessageAnswer;
using orv::desktop::MessageBoxRequest;
using orv::desktop::MessageIcon;

// The main window's server with the English texts; every message box is recorded.
class MainWindowServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared first, so settings left by an earlier test cannot leak into this one.
    gConfiguration = {};
    gConfiguration.Protocol.LOCAL_PORT = u"0"_s;
    orv::core::gLanguage = orv::core::fnctLoadLanguage(QStringLiteral(ORV_SOURCE_DIR "/lang/english.xml"));
    ASSERT_TRUE(orv::core::gLanguage.blnLoaded);
    // The answerer captures this fixture, which is why TearDown clears it.
    orv::desktop::setMessageBoxAnswerer([this](const MessageBoxRequest& request) {
      boxes.push_back(request);
      return MessageAnswer::Ok;
    });
    window = std::make_unique<frmMain>(folder.path(), QString());
  }

  void TearDown() override {
    window.reset();
    orv::desktop::setMessageBoxAnswerer({});
    gConfiguration = {};
    orv::core::gLanguage = {};
  }

  TempFolder folder;
  std::unique_ptr<frmMain> window;
  std::vector<MessageBoxRequest> boxes;
};

// Another program's listening socket on a free port.
int holdPort(int& fd) {
  fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::listen(fd, 1);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

TEST_F(MainWindowServer, APortInUseIsShownOnlyWhenAsked) {
  int holder = -1;
  gConfiguration.Protocol.LOCAL_PORT = QString::number(holdPort(holder));
  // With false a failed start stays silent: no box, and no server.
  window->StartStopServer(false);
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(window->server().isServerRunning());

  // The same failure with true shows exactly one box; the port is only released after the attempt.
  window->StartStopServer(true);
  ::close(holder);
  ASSERT_EQ(boxes.size(), 1U);
  // The port, then what to do.
  EXPECT_TRUE(boxes[0].text.startsWith(u"The server could not listen on port "_s + gConfiguration.Protocol.LOCAL_PORT +
                                       u": "_s))
      << boxes[0].text.toStdString();
  EXPECT_TRUE(boxes[0].text.endsWith(u"\n"_s + orv::core::gLanguage.text(u"MSGBOX/ERRORS/PORT_ALREADY_OPEN")));
  EXPECT_EQ(boxes[0].title, orv::core::applicationTitle());
  EXPECT_EQ(boxes[0].icon, MessageIcon::Critical);
  EXPECT_FALSE(window->server().isServerRunning());
  EXPECT_FALSE(gConfiguration.AppState.blnServerStarted);
}

TEST_F(MainWindowServer, ToggleStartsAndStopsAndShutDownClosesEveryConnection) {
  // Each call flips the server's state whatever its argument: true starts it and then stops it,
  // and false starts it again.
  window->StartStopServer(true);
  ASSERT_TRUE(window->server().isServerRunning());
  EXPECT_TRUE(gConfiguration.AppState.blnServerStarted);
  window->StartStopServer(true);
  EXPECT_FALSE(window->server().isServerRunning());
  window->StartStopServer(false);
  ASSERT_TRUE(window->server().isServerRunning());
  EXPECT_TRUE(boxes.empty());

  // Two clients from different loopback addresses; the wait ends once the server holds a slot for
  // each.
  TcpPeer first(window->server().listeningPort(), 0, "127.0.0.2");
  TcpPeer second(window->server().listeningPort(), 0, "127.0.0.3");
  ASSERT_TRUE(processEventsUntil([&] { return window->server().slots().count() == 2; }));

  // Shutting down stops listening and drops both slots at once, so each client sees its stream
  // end.
  orv::desktop::subShutDown(*window);
  EXPECT_FALSE(window->server().isServerRunning());
  EXPECT_EQ(window->server().slots().count(), 0);
  EXPECT_TRUE(processEventsUntil([&] { return first.endOfStream && second.endOfStream; }));
  // The application folder stays empty: neither the server run nor the shutdown writes any file.
  EXPECT_TRUE(QDir(folder.path()).isEmpty()) << "nothing was modified, nothing written";
}

}  // namespace
