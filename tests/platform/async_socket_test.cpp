/*
 * Checks the platform layer's message-driven socket notifications against real loopback TCP peers,
 * along with its error codes, buffering and descriptor handling. The fixture owns a message window
 * whose procedure decodes each socket message into a Notification and appends it to
 * `notifications`, then calls the optional `onNotification` hook. Tests create sockets through the
 * platform functions and register them with asyncSelect on that window. They pump the Qt event
 * loop until enough notices have been counted, then call `settle()` to show no further notice is
 * due. Every socket a test opens goes through `track()`. TearDown closes the tracked sockets and
 * waits until the open descriptor count falls back to its value from SetUp.
 */
#include "platform/async_socket.h"

#include "platform/deadline.h"
#include "platform/file_system.h"
#include "platform/message_window.h"
#include "support/event_loop.h"
#include "support/qt_printers.h"
#include "support/tcp_peer.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <csignal>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

namespace platform = orv::platform;

// Message number the window procedure filters on; every asyncSelect call in this file passes it,
// so any other message reaching the window is not recorded.
constexpr unsigned kSocketMessage = 0x8001;
// All five event bits at once, so a registered socket can raise any kind of notice and count()
// tells them apart by the event value.
constexpr int kAllEvents =
    platform::kFdRead | platform::kFdWrite | platform::kFdAccept | platform::kFdConnect | platform::kFdClose;

// One decoded socket message. The defaulted equality lets a test compare a whole notice in one
// expectation, as the refused-connect test does with notifications.back().
struct Notification {
  int socket;
  int event;
  int error;
  bool operator==(const Notification&) const = default;
};

// Lets every notification that is already due reach its window: readiness becomes a
// posted message in one turn of the loop and is delivered in the next.
void settle() {
  // Tests call this after a wait to show that no further notice is due: a count checked after
  // settle would already include any notice that readiness had queued.
  processPendingEvents(3);
}

// How many connections wait in a listener's queue, as the system counts them.
int queuedConnections(int listener) {
  // Zero-initialised so no stale field is read. For a listening socket, Linux reports the length
  // of the accept queue in tcpi_unacked; a failed call returns -1, which never matches the
  // positive count a caller waits for.
  tcp_info info{};
  socklen_t length = sizeof info;
  return ::getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 ? static_cast<int>(info.tcpi_unacked) : -1;
}

class AsyncSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the test creates any socket. TcpPeer objects live in the test body and are gone
    // before TearDown, so the later comparison counts only descriptors this layer still holds.
    descriptorsBefore_ = platform::openDescriptorCount();
    // wParam carries the socket; lParam has the event in its low 16 bits and the error in its high
    // 16 bits. For example, lParam (10061 << 16) | kFdConnect is recorded as {client, kFdConnect,
    // 10061}.
    window_.setProcedure([this](unsigned message, quintptr wParam, qintptr lParam) {
      if (message == kSocketMessage) {
        const Notification notice{static_cast<int>(wParam), static_cast<int>(lParam & 0xFFFF),
                                  static_cast<int>((lParam >> 16) & 0xFFFF)};
        // Recorded before the hook runs, so a count() made inside the hook already includes this
        // notice; the read-notice cases depend on seeing 1 there.
        notifications.push_back(notice);
        if (onNotification) {
          onNotification(notice);
        }
      }
      // Every message, socket or not, is answered with zero.
      return qintptr{0};
    });
  }

  void TearDown() override {
    // Sockets a test closed itself were removed with forget(), so only those still open are closed
    // here.
    for (int socket : sockets_) {
      platform::closeSocket(socket);
    }
    // A closed connection can keep its descriptor until its close completes, so this waits in the
    // loop rather than checking once; the message reports how many descriptors are still above the
    // baseline.
    EXPECT_TRUE(processEventsUntil([this] { return platform::openDescriptorCount() <= descriptorsBefore_; }))
        << "descriptors leaked: " << platform::openDescriptorCount() - descriptorsBefore_;
  }

  // Returns its argument so a create or accept call can be wrapped in one expression. A negative
  // result is stored too.
  int track(int socket) {
    sockets_.push_back(socket);
    return socket;
  }
  // Removes every entry with that number. A test that closes a socket itself must call this,
  // because the number can be handed to a later socket and TearDown would then close that one.
  void forget(int socket) { sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), socket), sockets_.end()); }

  // A registered socket listening on 127.0.0.1 with a port the system chose.
  int listen(int* port) {
    // Registered before bind and listen, so accept notices begin with the first incoming
    // connection.
    const int socket = track(platform::createSocket(platform::kAfInet, platform::kSockStream, platform::kIpProtoTcp));
    EXPECT_GE(socket, 0);
    EXPECT_EQ(platform::asyncSelect(socket, window_.handle(), kSocketMessage, kAllEvents), 0);
    EXPECT_EQ(platform::bindSocket(socket, platform::inetAddress(QStringLiteral("127.0.0.1")), 0), 0);
    EXPECT_EQ(platform::listenSocket(socket, 5), 0);
    // Binding to port 0 lets the system choose; the chosen port is read back into the caller's
    // variable, and the address is not asked for.
    platform::socketLocalEndpoint(socket, nullptr, port);
    return socket;
  }

  // A listener on 127.0.0.1 with the peers' connections all waiting in its queue, not yet
  // watched: the first pass of the loop after asyncSelect meets them all.
  int listenWithConnectionsWaiting(std::vector<std::unique_ptr<TcpPeer>>& peers, int count) {
    // Unlike listen(), this socket is not registered yet, so connections pile up with no notice.
    // The backlog of 64 leaves room for the 40 peers of the burst test.
    const int listener = track(platform::createSocket(platform::kAfInet, platform::kSockStream, platform::kIpProtoTcp));
    EXPECT_EQ(platform::bindSocket(listener, platform::inetAddress(QStringLiteral("127.0.0.1")), 0), 0);
    EXPECT_EQ(platform::listenSocket(listener, 64), 0);
    int port = 0;
    platform::socketLocalEndpoint(listener, nullptr, &port);
    for (int i = 0; i < count; ++i) {
      peers.push_back(std::make_unique<TcpPeer>(port));
    }
    // Waits until the kernel has completed every handshake, so the first pass after asyncSelect
    // sees all of them. With count 6 it returns once queuedConnections reports 6.
    EXPECT_TRUE(processEventsUntil([&] { return queuedConnections(listener) == count; }));
    return listener;
  }

  // Counts over the whole history of notices; the history is cleared only where a test does so
  // explicitly.
  int count(int socket, int event) const {
    return static_cast<int>(std::count_if(notifications.begin(), notifications.end(), [&](const Notification& n) {
      return n.socket == socket && n.event == event;
    }));
  }
  // The error the first close notice carried, once the test has waited for one.
  int firstCloseError() const {
    // Searches the notices of all sockets and takes the earliest close received.
    const auto close = std::find_if(notifications.begin(), notifications.end(),
                                    [](const Notification& n) { return n.event == platform::kFdClose; });
    EXPECT_NE(close, notifications.end()) << "no close was noted";
    // Returns -1 when there is no close notice; by then the expectation above has already failed.
    return close == notifications.end() ? -1 : close->error;
  }
  bool waitFor(int socket, int event, int times = 1) {
    // Waits for the running total to reach `times`, not for a fresh notice: with times 2 it
    // returns at once if two notices were already recorded.
    return processEventsUntil([&] { return count(socket, event) >= times; });
  }

  // Accepts the connection of a peer, after the listener said one is waiting (once more
  // than for the connections accepted before).
  int acceptOne(int listener) {
    // The map starts each listener at zero, so the first call waits for the first accept notice
    // and the third call waits for three. Each accept therefore follows the notice it answers.
    EXPECT_TRUE(waitFor(listener, platform::kFdAccept, ++acceptsAsked_[listener]));
    quint32 address = 0;
    int port = 0;
    const int accepted = platform::acceptSocket(listener, &address, &port);
    EXPECT_GE(accepted, 0) << platform::lastSocketError();
    EXPECT_EQ(platform::inetDottedText(address), QStringLiteral("127.0.0.1"));
    return track(accepted);
  }

  std::vector<Notification> notifications;
  // Tests replace it per scenario or reset it to empty; an empty hook is skipped.
  std::function<void(const Notification&)> onNotification;  // what the window does after recording
  // Built with the fixture, before SetUp installs the procedure; its handle is the target of every
  // asyncSelect in the file.
  platform::MessageWindow window_{QStringLiteral("STATIC"), QStringLiteral("TEST_SOCKET_WINDOW")};

 private:
  std::vector<int> sockets_;
  // Per listener, how many accept notices acceptOne has already answered.
  std::map<int, int> acceptsAsked_;
  int descriptorsBefore_ = 0;
};

TEST_F(AsyncSocketTest, TheListenerNotifiesAgainOnlyAfterEachAccept) {
  int port = 0;
  const int listener = listen(&port);
  TcpPeer first(port);
  TcpPeer second(port);
  // Both peers' connections are pending at this point, but the listener has raised one notice
  // only.
  ASSERT_TRUE(waitFor(listener, platform::kFdAccept));
  settle();
  EXPECT_EQ(count(listener, platform::kFdAccept), 1) << "two connections wait, but nothing was accepted yet";

  const int accepted = acceptOne(listener);
  // After one accept, a second notice follows because a connection still waits; the count of 2 is
  // cumulative.
  ASSERT_TRUE(waitFor(listener, platform::kFdAccept, 2)) << "the second connection still waits";
  acceptOne(listener);
  settle();
  EXPECT_EQ(count(listener, platform::kFdAccept), 2);
  // The accepted socket is reported writable exactly once, with no blocked send to trigger it.
  EXPECT_EQ(count(accepted, platform::kFdWrite), 1) << "an accepted connection can be written to at once";
}

// The server's own way: the connection is accepted inside the listener's notice. Its write
// notice comes before that turn of the loop ends, once; a send that would block later still
// gets its one notice when the peer reads again.
TEST_F(AsyncSocketTest, AConnectionAcceptedInsideTheNoticeHearsItsWriteOnceAndOfARefusedSendLater) {
  int port = 0;
  const int listener = listen(&port);
  int accepted = platform::kInvalidSocket;
  // Accepts inside the notice itself, the way a server's handler would.
  onNotification = [&](const Notification& notice) {
    if (notice.socket == listener && notice.event == platform::kFdAccept) {
      accepted = track(platform::acceptSocket(listener, nullptr, nullptr));
    }
  };
  TcpPeer peer(port, 4096);
  // The peer stops reading, so later sends fill the connection's buffers.
  peer.pauseReading();
  ASSERT_TRUE(processEventsUntil([&] { return accepted != platform::kInvalidSocket; }));
  ASSERT_GE(accepted, 0) << platform::lastSocketError();
  // Checked right after the wait returns, before any settle, so the write notice must come in the
  // same turn that accepted the socket.
  EXPECT_EQ(count(accepted, platform::kFdWrite), 1) << "heard of in the turn that accepted it";
  ASSERT_TRUE(waitFor(accepted, platform::kFdWrite));
  settle();
  EXPECT_EQ(count(accepted, platform::kFdWrite), 1);

  const QByteArray block(65536, 'z');
  qint64 taken = 0;
  qint64 result = 0;
  // Sends until a call takes nothing; `taken` sums what was accepted. 10035 is the error the test
  // requires for that refused send.
  while ((result = platform::sendSocket(accepted, block.constData(), block.size())) > 0) {
    taken += result;
  }
  ASSERT_EQ(platform::lastSocketError(), 10035);
  settle();
  EXPECT_EQ(count(accepted, platform::kFdWrite), 1) << "nothing while the peer does not read";
  peer.resumeReading();
  ASSERT_TRUE(waitFor(accepted, platform::kFdWrite, 2));
  // Waits until the peer has everything sent, so the final count is checked after the whole flow
  // has drained.
  ASSERT_TRUE(processEventsUntil([&] { return peer.received.size() == taken; }));
  settle();
  EXPECT_EQ(count(accepted, platform::kFdWrite), 2);
}

TEST_F(AsyncSocketTest, ABurstOfConnectionsIsTakenInFewPassesWithOneNoticePerConnection) {
  constexpr int kPeers = 40;
  std::vector<std::unique_ptr<TcpPeer>> peers;
  const int listener = listenWithConnectionsWaiting(peers, kPeers);
  std::vector<int> accepted;
  onNotification = [&](const Notification& notice) {
    if (notice.socket == listener && notice.event == platform::kFdAccept) {
      const int socket = platform::acceptSocket(listener, nullptr, nullptr);
      EXPECT_GE(socket, 0) << "a notice without a connection to take";
      if (socket >= 0) {
        accepted.push_back(track(socket));
      }
    }
  };
  // Registration happens only after all 40 connections are queued, so the first pass meets all of
  // them at once.
  ASSERT_EQ(platform::asyncSelect(listener, window_.handle(), kSocketMessage, kAllEvents), 0);
  // Exactly one turn of the loop; `firstPass` then records how many accepts that turn made.
  QCoreApplication::processEvents();
  const auto firstPass = static_cast<int>(accepted.size());
  ASSERT_TRUE(processEventsUntil([&] { return static_cast<int>(accepted.size()) == kPeers; }));
  settle();
  EXPECT_EQ(count(listener, platform::kFdAccept), kPeers);
  // A set of the accepted numbers is the same size as the list, so no descriptor was handed out
  // twice while all were open.
  EXPECT_EQ(std::set<int>(accepted.begin(), accepted.end()).size(), static_cast<std::size_t>(kPeers));
  // Several in the pass that saw them, but not so many that the loop's other sockets wait.
  EXPECT_GT(firstPass, 1);
  EXPECT_LT(firstPass, kPeers);
}

// A caller that turns connections away (a limit, a ban) closes them inside the notice: the
// pass then takes no more of them, so a flood of refused clients gets one per pass.
TEST_F(AsyncSocketTest, AConnectionClosedInsideItsAcceptNoticeEndsThePassesBurst) {
  constexpr int kPeers = 6;
  std::vector<std::unique_ptr<TcpPeer>> peers;
  const int listener = listenWithConnectionsWaiting(peers, kPeers);
  int refused = 0;
  onNotification = [&](const Notification& notice) {
    if (notice.socket == listener && notice.event == platform::kFdAccept) {
      const int socket = platform::acceptSocket(listener, nullptr, nullptr);
      EXPECT_GE(socket, 0) << "a notice without a connection to take";
      if (socket >= 0) {
        // Closing the connection right after accepting it makes the layer stop the current pass,
        // so each pass refuses one client.
        platform::closeSocket(socket);
        ++refused;
      }
    }
  };
  ASSERT_EQ(platform::asyncSelect(listener, window_.handle(), kSocketMessage, kAllEvents), 0);
  QCoreApplication::processEvents();
  // Only one connection is taken in the first pass, even though six are queued.
  EXPECT_EQ(refused, 1);
  ASSERT_TRUE(processEventsUntil([&] { return refused == kPeers; }));
  settle();
  EXPECT_EQ(count(listener, platform::kFdAccept), kPeers);
}

TEST_F(AsyncSocketTest, AConnectionTakenAheadOfAnAcceptThatNeverComesClosesWithItsListener) {
  std::vector<std::unique_ptr<TcpPeer>> peers;
  const int listener = listenWithConnectionsWaiting(peers, 3);
  int notices = 0;
  onNotification = [&](const Notification& notice) {
    // The first two notices are answered; the third is left without an accept.
    if (notice.socket == listener && notice.event == platform::kFdAccept && ++notices <= 2) {
      track(platform::acceptSocket(listener, nullptr, nullptr));
    }
  };
  ASSERT_EQ(platform::asyncSelect(listener, window_.handle(), kSocketMessage, kAllEvents), 0);
  ASSERT_TRUE(processEventsUntil([&] { return notices >= 3; }));
  // The third connection's descriptor, whether the listener took it ahead or the system still
  // queues it, goes with the listener (the tear-down counts the descriptors).
  platform::closeSocket(listener);
  forget(listener);
  // The last peer constructed is the one whose connection was never accepted.
  TcpPeer& third = *peers.back();
  // The unaccepted peer must see its connection end, either as end of stream or as a read error.
  EXPECT_TRUE(processEventsUntil([&] { return third.endOfStream || third.readError != 0; }));
}

TEST_F(AsyncSocketTest, ReadNotificationsFollowTheReceiveCallsAndCloseComesOnceAfterTheData) {
  int port = 0;
  const int listener = listen(&port);
  TcpPeer peer(port);
  const int accepted = acceptOne(listener);

  ASSERT_EQ(peer.send("hello"), 5);
  // Only the first read notice arrives; the " world" sent after it must not raise a second one.
  ASSERT_TRUE(waitFor(accepted, platform::kFdRead));
  ASSERT_EQ(peer.send(" world"), 6);
  settle();
  EXPECT_EQ(count(accepted, platform::kFdRead), 1) << "no second notice before the data is read";

  char buffer[64] = {};
  // Takes 3 of "hello", leaving "lo" plus " world", which is 8 bytes.
  ASSERT_EQ(platform::receiveSocket(accepted, buffer, 3), 3);
  ASSERT_TRUE(waitFor(accepted, platform::kFdRead, 2)) << "data remains after the receive";
  peer.close();
  // The peer closes first, but all 8 remaining bytes still come before the end.
  ASSERT_EQ(platform::receiveSocket(accepted, buffer, sizeof buffer), 8);
  EXPECT_EQ(QByteArray(buffer, 8), QByteArray("lo world"));
  ASSERT_TRUE(waitFor(accepted, platform::kFdClose));
  settle();
  EXPECT_EQ(count(accepted, platform::kFdClose), 1);
  EXPECT_EQ(count(accepted, platform::kFdRead), 2);
  // An orderly close carries error 0, unlike the reset tests.
  EXPECT_EQ(firstCloseError(), 0) << "an orderly close";
}

// A read notice arms the next one only through a receive, whatever the notice's handler does
// meanwhile: more data arriving, or a turn of the loop run from inside the handler before or
// without its receive, brings no notice of its own.
TEST_F(AsyncSocketTest, AReadNoticeComesAgainOnlyAfterAReceive) {
  // Each case varies what the handler does during the first read notice; readNotices is the total
  // expected afterwards.
  struct Case {
    const char* name;
    bool moreDataInTheNotice;  // else it comes after the notice
    bool loopInTheNotice;      // a turn of the loop before the receive, if any
    bool receiveInTheNotice;
    int readNotices;
  };
  // Only the cases that receive expect a second notice. For example, NotReceivedThenMoreData sends
  // more data but never receives, so it stays at 1.
  const Case cases[] = {
      {"ReceivedThenMoreData", false, false, true, 2},
      {"NotReceivedThenMoreData", false, false, false, 1},
      {"MoreDataBeforeTheReceive", true, false, true, 2},
      {"LoopAndMoreDataBeforeTheReceive", true, true, true, 2},
      {"LoopAndMoreDataWithoutAReceive", true, true, false, 1},
      {"LoopWithoutMoreDataThenReceived", false, true, true, 2},
  };
  int port = 0;
  const int listener = listen(&port);
  // Every connection stays open to the end, so that no socket number comes back.
  std::vector<std::unique_ptr<TcpPeer>> peers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TcpPeer& peer = *peers.emplace_back(std::make_unique<TcpPeer>(port));
    const int accepted = acceptOne(listener);
    // The first write notice is out of the way: nothing but the reads moves the socket.
    ASSERT_TRUE(waitFor(accepted, platform::kFdWrite));
    settle();
    // -1 marks that the nested loop never ran; it is compared only in cases that run it.
    int noticesInTheLoop = -1;
    onNotification = [&](const Notification& notice) {
      // Acts only on the first read notice of this case's socket, because the notice is already
      // recorded when the hook runs.
      if (notice.socket != accepted || notice.event != platform::kFdRead || count(accepted, platform::kFdRead) != 1) {
        return;
      }
      if (c.moreDataInTheNotice) {
        EXPECT_EQ(peer.send(" world"), 6);
      }
      if (c.loopInTheNotice) {
        settle();
        // Counted inside the handler's own nested turn of the loop; the expectation below requires
        // it to stay at 1.
        noticesInTheLoop = count(accepted, platform::kFdRead);
      }
      if (c.receiveInTheNotice) {
        char buffer[64];
        // Receives exactly the 5 bytes of "hello".
        EXPECT_EQ(platform::receiveSocket(accepted, buffer, 5), 5);
      }
    };
    ASSERT_EQ(peer.send("hello"), 5);
    ASSERT_TRUE(waitFor(accepted, platform::kFdRead));
    // Cases that do not send inside the notice send the extra data after the first notice instead.
    if (!c.moreDataInTheNotice) {
      ASSERT_EQ(peer.send(" world"), 6);
    }
    // Waits only when a second notice is expected; otherwise settle alone shows that none came.
    if (c.readNotices > 1) {
      EXPECT_TRUE(waitFor(accepted, platform::kFdRead, c.readNotices));
    }
    settle();
    EXPECT_EQ(count(accepted, platform::kFdRead), c.readNotices);
    if (c.loopInTheNotice) {
      EXPECT_EQ(noticesInTheLoop, 1) << "no notice inside the handler's own turn of the loop";
    }
    // The hook captures this iteration's locals by reference, so it is cleared before they go out
    // of scope.
    onNotification = {};
  }
}

TEST_F(AsyncSocketTest, ASendThatWouldBlockGetsOneWriteNoticeWhenTheSocketTakesDataAgain) {
  int port = 0;
  const int listener = listen(&port);
  TcpPeer peer(port, 4096);
  peer.pauseReading();
  const int accepted = acceptOne(listener);
  // A small send buffer makes the connection fill after fewer sends.
  ASSERT_EQ(platform::setSocketOption(accepted, platform::kSolSocket, platform::kSoSndBuf, 4096), 0);
  ASSERT_TRUE(waitFor(accepted, platform::kFdWrite));

  const QByteArray block(65536, 'x');
  qint64 taken = 0;
  qint64 result = 0;
  // Sent until a refused send gets no notice while the peer does not read.
  int refused = 0;
  // Each round sends until refused, then settles. The loop continues only if that refusal brought
  // a write notice: after round 1, writes is 2 and the loop goes on only when the count has
  // reached 2.
  for (int writes = 1; count(accepted, platform::kFdWrite) == writes; ++writes) {
    while ((result = platform::sendSocket(accepted, block.constData(), block.size())) > 0) {
      taken += result;
    }
    ASSERT_EQ(platform::lastSocketError(), 10035);
    ++refused;
    settle();
    ASSERT_LE(count(accepted, platform::kFdWrite), writes + 1) << "one notice per send that would block";
    // Bounds the loop at 100 rounds in case notices keep coming.
    ASSERT_LT(refused, 100);
  }
  const int writesWhileFull = count(accepted, platform::kFdWrite);
  // The initial notice plus one for every refused round except the last; three rounds give three
  // notices.
  EXPECT_EQ(writesWhileFull, refused) << "nothing can be sent while the peer does not read";

  peer.resumeReading();
  ASSERT_TRUE(waitFor(accepted, platform::kFdWrite, writesWhileFull + 1));
  ASSERT_TRUE(processEventsUntil([&] { return peer.received.size() == taken; }));
  settle();
  // Resuming reading adds exactly one notice for the last refused send.
  EXPECT_EQ(count(accepted, platform::kFdWrite), refused + 1) << "one notice per send that would block";
}

// After a reset, sends fail plainly, without SIGPIPE. The system's send from a file takes
// no flag against the signal, and it is not simply ignored either, since the programs the
// process starts would inherit that.
TEST_F(AsyncSocketTest, APeerResetClosesWithTheResetErrorAndSendingFailsWithoutASignal) {
  // A file of 100000 bytes gives sendFileSocket something to send after the reset.
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("sent.bin"));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QByteArray(100000, 'f'));
  out.close();
  const platform::SharedFile file(platform::openFileForRead(path));
  ASSERT_NE(file.handle(), platform::kInvalidFileHandle);
  int port = 0;
  const int listener = listen(&port);
  TcpPeer peer(port);
  const int accepted = acceptOne(listener);
  // The peer resets the connection instead of closing it in order.
  peer.reset();
  ASSERT_TRUE(waitFor(accepted, platform::kFdClose));
  // 10054 is the close error the test requires after a reset.
  EXPECT_EQ(firstCloseError(), 10054);

  const QByteArray data(1000, 'y');
  // Both send paths, plain and from a file, are tried on the broken connection.
  const std::function<qint64()> sends[] = {
      [&] { return platform::sendSocket(accepted, data.constData(), data.size()); },
      [&] { return platform::sendFileSocket(accepted, file.handle(), 0, 100000); },
  };
  for (const auto& send : sends) {
    // Each path is tried twice; either of the two codes is accepted on each try.
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(send(), -1);
      EXPECT_TRUE(platform::lastSocketError() == 10054 || platform::lastSocketError() == 10058)
          << platform::lastSocketError();
    }
  }
  // A null new action only reads the current SIGPIPE disposition; it must not be ignored, so the
  // sends above did not avoid the signal that way.
  struct sigaction pipeSignal {};
  ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &pipeSignal), 0);
  EXPECT_NE(pipeSignal.sa_handler, SIG_IGN);
}

// The kernel gives a connection's failure to one call only. A send that met the reset
// first leaves the input to end plainly: a second error would be a second failure for the
// owner to report.
TEST_F(AsyncSocketTest, AResetMetByASendFirstLeavesTheInputToEndPlainly) {
  int port = 0;
  const int listener = listen(&port);
  TcpPeer peer(port);
  const int accepted = acceptOne(listener);
  ASSERT_EQ(peer.send("hello"), 5);
  ASSERT_TRUE(waitFor(accepted, platform::kFdRead));
  peer.reset();

  const char byte = 'y';
  // The reset arrives asynchronously, so this keeps sending one byte per turn until a send fails.
  ASSERT_TRUE(processEventsUntil([&] { return platform::sendSocket(accepted, &byte, 1) == -1; }));
  EXPECT_TRUE(platform::lastSocketError() == 10054 || platform::lastSocketError() == 10058)
      << platform::lastSocketError();

  char buffer[64] = {};
  // The 5 bytes of "hello" that came before the reset can still be read.
  ASSERT_EQ(platform::receiveSocket(accepted, buffer, sizeof buffer), 5) << "what came before the reset";
  ASSERT_TRUE(waitFor(accepted, platform::kFdClose));
  settle();
  // Zero is a plain end of input, not a second error.
  EXPECT_EQ(platform::receiveSocket(accepted, buffer, sizeof buffer), 0);
  EXPECT_EQ(count(accepted, platform::kFdClose), 1);
  // The close carries no error because the failed send has already reported the reset.
  EXPECT_EQ(firstCloseError(), 0) << "the send told the reset already";
}

TEST_F(AsyncSocketTest, AnOutgoingConnectEndsWithConnectThenWrite) {
  int port = 0;
  const int listener = listen(&port);
  const int client = track(platform::createSocket(platform::kAfInet, platform::kSockStream, platform::kIpProtoTcp));
  // Registered before connect, so the completion of the connect is noticed.
  ASSERT_EQ(platform::asyncSelect(client, window_.handle(), kSocketMessage, kAllEvents), 0);
  const int result = platform::connectSocket(client, platform::inetAddress(QStringLiteral("127.0.0.1")), port);
  // A non-blocking connect may finish at once; otherwise it must fail with 10035 and finish later.
  if (result != 0) {
    EXPECT_EQ(platform::lastSocketError(), 10035);
  }
  ASSERT_TRUE(waitFor(client, platform::kFdWrite));
  std::vector<int> events;
  for (const Notification& n : notifications) {
    if (n.socket == client) {
      events.push_back(n.event);
      EXPECT_EQ(n.error, 0);
    }
  }
  // Exactly connect, then write, and no other notice for the client, each with error 0.
  EXPECT_EQ(events, (std::vector<int>{platform::kFdConnect, platform::kFdWrite}));
  // Accepts the client's connection so the listener's pending accept is answered before tear-down.
  acceptOne(listener);
}

TEST_F(AsyncSocketTest, AConnectToAPortNobodyListensOnFailsWithRefused) {
  // A socket that is bound but not listening holds a port on which nobody accepts.
  const int bound = track(platform::createSocket(platform::kAfInet, platform::kSockStream, platform::kIpProtoTcp));
  ASSERT_EQ(platform::bindSocket(bound, platform::inetAddress(QStringLiteral("127.0.0.1")), 0), 0);
  int port = 0;
  platform::socketLocalEndpoint(bound, nullptr, &port);

  const int client = track(platform::createSocket(platform::kAfInet, platform::kSockStream, platform::kIpProtoTcp));
  ASSERT_EQ(platform::asyncSelect(client, window_.handle(), kSocketMessage, kAllEvents), 0);
  platform::connectSocket(client, platform::inetAddress(QStringLiteral("127.0.0.1")), port);
  ASSERT_TRUE(waitFor(client, platform::kFdConnect));
  // The last notice received must be the client's connect carrying 10061.
  EXPECT_EQ(notifications.back(), (Notification{client, platform::kFdConnect, 10061}));
}

TEST_F(AsyncSocketTest, ClosingASocketDropsTheNotificationsQueuedForIt) {
  int port = 0;
  const int listener = listen(&port);
  TcpPeer peer(port);
  const int accepted = acceptOne(listener);
  ASSERT_TRUE(waitFor(accepted, platform::kFdWrite));
  // Clears the history, so only notices that arrive after the close remain.
  notifications.clear();
  // Registering a connected socket again queues a write notice at once.
  ASSERT_EQ(platform::asyncSelect(accepted, window_.handle(), kSocketMessage, kAllEvents), 0);
  // The close happens before any turn of the loop, while the write notice queued by the new
  // registration is still pending.
  ASSERT_EQ(platform::closeSocket(accepted), 0);
  forget(accepted);
  settle();
  EXPECT_TRUE(notifications.empty());
}

TEST_F(AsyncSocketTest, ClosingWithUnreadInputStillDeliversEverythingSent) {
  int port = 0;
  const int listener = listen(&port);
  TcpPeer peer(port, 8192);
  peer.pauseReading();
  const int accepted = acceptOne(listener);
  // The peer has paused, so these 1000 bytes stay unread on the accepted side.
  ASSERT_EQ(peer.send(QByteArray(1000, 'q')), 1000);
  ASSERT_TRUE(waitFor(accepted, platform::kFdRead)) << "input waits unread";

  QByteArray sent;
  QByteArray block(16384, '\0');
  for (int round = 0;; ++round) {
    // Each round fills the block with the next letter, a to z repeating, so misordered or lost
    // data shows in the comparison.
    std::memset(block.data(), 'a' + round % 26, static_cast<size_t>(block.size()));
    const qint64 taken = platform::sendSocket(accepted, block.constData(), block.size());
    // Stops at the first send that takes nothing or fails.
    if (taken <= 0) {
      break;
    }
    sent.append(block.constData(), taken);
  }
  ASSERT_EQ(platform::closeSocket(accepted), 0);
  forget(accepted);

  peer.resumeReading();
  // The peer must reach end of stream without a read error, even though the closed side had unread
  // input.
  ASSERT_TRUE(processEventsUntil([&] { return peer.endOfStream || peer.readError != 0; }));
  EXPECT_EQ(peer.readError, 0) << "the peer got a reset";
  EXPECT_EQ(peer.received.size(), sent.size());
  EXPECT_TRUE(peer.received == sent);
}

// A closed connection waits a while for its peer to end it; once the peer has, nothing of
// it stays behind, no timer of the loop either (thousands of closes a second would each
// leave one).
TEST_F(AsyncSocketTest, AClosedConnectionLeavesNoTimerBehindOnceThePeerEndsIt) {
  // Baseline of the layer's armed deadlines; each round must return to it.
  const std::size_t armedBefore = platform::Deadline::armedCount();
  // The dispatcher's child objects serve as a count of the loop's timers.
  const qsizetype timersBefore = QAbstractEventDispatcher::instance()->children().size();
  int port = 0;
  const int listener = listen(&port);
  for (int round = 0; round < 20; ++round) {
    auto peer = std::make_unique<TcpPeer>(port);
    const int accepted = acceptOne(listener);
    ASSERT_EQ(platform::closeSocket(accepted), 0);
    forget(accepted);
    ASSERT_TRUE(processEventsUntil([&] { return peer->endOfStream; }));
    // While the peer has not ended its side, the closed connection keeps at least one deadline
    // armed.
    EXPECT_GE(platform::Deadline::armedCount(), armedBefore + 1) << "the close waits for the peer";
    // Destroys the unique_ptr's TcpPeer, closing the peer's end, which lets the layer drop the
    // deadline.
    peer.reset();
    ASSERT_TRUE(processEventsUntil([&] { return platform::Deadline::armedCount() == armedBefore; }));
  }
  // Runs remaining events so deleted timer objects are actually removed before counting.
  processPendingEvents();
  EXPECT_LE(QAbstractEventDispatcher::instance()->children().size(), timersBefore);
}

// A peer that stopped reading with the connection's buffers full: the close still lets the
// descriptor go within the linger time, whatever was taken and not yet sent.
TEST_F(AsyncSocketTest, AClosedConnectionWhosePeerReadsNothingLetsItsDescriptorGo) {
  int port = 0;
  const int listener = listen(&port);
  TcpPeer peer(port, 4096);
  peer.pauseReading();
  const int accepted = acceptOne(listener);
  // A buffer of a fixed size, as the server sets: the kernel's does not grow to take it all.
  ASSERT_EQ(platform::setSocketOption(accepted, platform::kSolSocket, platform::kSoSndBuf, 32768), 0);
  const QByteArray block(65536, 'r');
  qint64 taken = 0;
  while (platform::sendSocket(accepted, block.constData(), block.size()) > 0) {
    // Stops with a failure after 64 MiB, qint64{64} << 20 = 67108864 bytes, in case sends never
    // fill.
    ASSERT_LT(taken += block.size(), qint64{64} << 20) << "the connection never filled";
  }
  ASSERT_EQ(platform::lastSocketError(), 10035);
  settle();
  // Counted after filling, so it includes the accepted socket's descriptor.
  const int open = platform::openDescriptorCount();

  ASSERT_EQ(platform::closeSocket(accepted), 0);
  forget(accepted);
  ASSERT_TRUE(processEventsUntil([&] { return platform::openDescriptorCount() < open; }))
      << "the descriptor is held by a send that can never end";
  // Exactly one descriptor fewer: only the closed socket's.
  EXPECT_EQ(platform::openDescriptorCount(), open - 1);
}

TEST_F(AsyncSocketTest, ABindToAPortInUseFailsWithAddressInUse) {
  int port = 0;
  listen(&port);
  const int second = track(platform::createSocket(platform::kAfInet, platform::kSockStream, platform::kIpProtoTcp));
  EXPECT_EQ(platform::bindSocket(second, platform::inetAddress(QStringLiteral("127.0.0.1")), port), -1);
  // 10048 is the error the test requires for the occupied port.
  EXPECT_EQ(platform::lastSocketError(), 10048);
}

TEST_F(AsyncSocketTest, OptionsUseTheWinsockNames) {
  const int socket = track(platform::createSocket(platform::kAfInet, platform::kSockStream, platform::kIpProtoTcp));
  ASSERT_EQ(platform::setSocketOption(socket, platform::kIpProtoTcp, platform::kTcpNoDelay, 1), 0);
  int value = 0;
  ASSERT_EQ(platform::getSocketOption(socket, platform::kIpProtoTcp, platform::kTcpNoDelay, &value), 0);
  EXPECT_NE(value, 0);
  ASSERT_EQ(platform::setSocketOption(socket, platform::kSolSocket, platform::kSoKeepAlive, 1), 0);
  ASSERT_EQ(platform::getSocketOption(socket, platform::kSolSocket, platform::kSoKeepAlive, &value), 0);
  EXPECT_NE(value, 0);
  // An option name the test expects the layer to reject, with 10042 as the error.
  EXPECT_EQ(platform::setSocketOption(socket, platform::kSolSocket, 0x7777, 1), -1);
  EXPECT_EQ(platform::lastSocketError(), 10042);
}

TEST_F(AsyncSocketTest, WhatAReadNoticeSendsLeavesInOneSystemCallWhenTheNoticeEnds) {
  int port = 0;
  const int listener = listen(&port);
  TcpPeer peer(port);
  const int accepted = acceptOne(listener);
  // The head is 41 bytes (17 + 22 + 2), so the peer must receive 4041 bytes in all.
  const QByteArray head("HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n");
  const QByteArray body(4000, 'b');
  quint64 sendsInside = 0;
  onNotification = [&](const Notification& notice) {
    if (notice.socket != accepted || notice.event != platform::kFdRead) {
      return;
    }
    char request[64];
    ASSERT_GT(platform::receiveSocket(accepted, request, sizeof request), 0);
    // Snapshot of the layer's send counter, to see whether the two sends reach the system while
    // the notice runs.
    const quint64 before = platform::socketCallCounts().sends;
    EXPECT_EQ(platform::sendSocket(accepted, head.constData(), head.size()), head.size());
    EXPECT_EQ(platform::sendSocket(accepted, body.constData(), body.size()), body.size());
    // Zero here means both sends were held rather than passed to the system.
    sendsInside = platform::socketCallCounts().sends - before;
  };
  const quint64 sendsBefore = platform::socketCallCounts().sends;
  // The request is 18 bytes and raises the read notice that sends the reply.
  ASSERT_EQ(peer.send("GET / HTTP/1.1\r\n\r\n"), 18);
  ASSERT_TRUE(processEventsUntil([&] { return peer.received.size() == head.size() + body.size(); }));
  EXPECT_EQ(sendsInside, 0u) << "held while the notice runs";
  // The two held sends go out in exactly one system call after the notice ends.
  EXPECT_EQ(platform::socketCallCounts().sends - sendsBefore, 1u) << "head and body in one call";
  EXPECT_TRUE(peer.received == head + body);
}

TEST_F(AsyncSocketTest, AReadNoticeHasReadAlreadySoTheReceiveAsksTheSystemNothing) {
  int port = 0;
  const int listener = listen(&port);
  TcpPeer peer(port);
  const int accepted = acceptOne(listener);
  QByteArray got;
  // Starts at 1, so if the handler never ran the expectation of 0 fails.
  quint64 receivesInside = 1;
  onNotification = [&](const Notification& notice) {
    if (notice.socket == accepted && notice.event == platform::kFdRead) {
      char buffer[4096];
      const quint64 before = platform::socketCallCounts().receives;
      const qint64 received = platform::receiveSocket(accepted, buffer, sizeof buffer);
      receivesInside = platform::socketCallCounts().receives - before;
      // A negative result is clamped to 0 bytes before appending.
      got.append(buffer, static_cast<qsizetype>(std::max<qint64>(received, 0)));
    }
  };
  const quint64 receivesBefore = platform::socketCallCounts().receives;
  ASSERT_EQ(peer.send("GET /a"), 6);
  ASSERT_TRUE(processEventsUntil([&] { return got.size() == 6; }));
  EXPECT_EQ(receivesInside, 0u);
  // Exactly one receive call reached the system in all, and it was not made during the handler.
  EXPECT_EQ(platform::socketCallCounts().receives - receivesBefore, 1u) << "one read, no look ahead";
  EXPECT_EQ(got, QByteArray("GET /a"));
}

TEST_F(AsyncSocketTest, AFullSocketTakesPartAndTheNextSendWouldBlockWithoutAskingTheSystem) {
  int port = 0;
  const int listener = listen(&port);
  TcpPeer peer(port, 4096);
  peer.pauseReading();
  const int accepted = acceptOne(listener);
  // Set behind the layer's back: a buffer size it knows would limit what each call offers,
  // and the buffer would fill only after several calls.
  const int small = 4096;
  // Set with raw setsockopt so the layer does not know the smaller size.
  ASSERT_EQ(::setsockopt(accepted, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  ASSERT_TRUE(waitFor(accepted, platform::kFdWrite));
  const QByteArray block(1 << 20, 'p');
  const quint64 before = platform::socketCallCounts().sends;
  const qint64 taken = platform::sendSocket(accepted, block.constData(), block.size());
  ASSERT_GT(taken, 0);
  ASSERT_LT(taken, block.size()) << "the buffer takes only a part";
  // The second send must fail with 10035 without a new system call, as the counter check below
  // shows.
  EXPECT_EQ(platform::sendSocket(accepted, block.constData() + taken, block.size() - taken), -1);
  EXPECT_EQ(platform::lastSocketError(), 10035);
  EXPECT_EQ(platform::socketCallCounts().sends - before, 1u);

  peer.resumeReading();
  // A write notice follows the refused send once the peer reads again, making 2 in all.
  ASSERT_TRUE(waitFor(accepted, platform::kFdWrite, 2)) << "write readiness follows the refused send";
  const qint64 more = platform::sendSocket(accepted, block.constData() + taken, block.size() - taken);
  EXPECT_GT(more, 0);
  ASSERT_TRUE(processEventsUntil([&] { return peer.received.size() == taken + more; }));
}

TEST_F(AsyncSocketTest, ASendBufferOfAFixedSizeIsOfferedThreeQuartersOfItsReservationPerCall) {
  int port = 0;
  const int listener = listen(&port);
  TcpPeer peer(port, 4096);
  const int accepted = acceptOne(listener);
  // Linux doubles the requested 32768 into a 65536 reservation; three quarters of that is the
  // 49152 expected below.
  ASSERT_EQ(platform::setSocketOption(accepted, platform::kSolSocket, platform::kSoSndBuf, 32768), 0);
  ASSERT_TRUE(waitFor(accepted, platform::kFdWrite));
  const QByteArray block(1 << 20, 'q');
  const quint64 before = platform::socketCallCounts().sends;
  const qint64 first = platform::sendSocket(accepted, block.constData(), block.size());
  EXPECT_EQ(first, 49152) << "one segment as large as the buffer would wait for the peer's delayed acknowledgement";
  const qint64 second = platform::sendSocket(accepted, block.constData() + first, block.size() - first);
  // The second send still reaches the system, because the first was cut by the layer's limit, not
  // by a full socket.
  EXPECT_EQ(platform::socketCallCounts().sends - before, 2u) << "a call the layer limited is no sign of a full socket";

  // A failed second send counts as 0 in the total the peer must receive.
  const qint64 total = first + std::max<qint64>(second, 0);
  ASSERT_TRUE(processEventsUntil([&] { return peer.received.size() == total; }));
  EXPECT_EQ(peer.received, block.left(total));
}

TEST_F(AsyncSocketTest, AHeldSendToAConnectionThatBrokeEndsInACloseWithTheError) {
  int port = 0;
  const int listener = listen(&port);
  TcpPeer peer(port);
  const int accepted = acceptOne(listener);
  onNotification = [&](const Notification& notice) {
    if (notice.socket == accepted && notice.event == platform::kFdRead) {
      char buffer[64];
      // The receive comes before the reset, inside the read notice.
      platform::receiveSocket(accepted, buffer, sizeof buffer);
      peer.reset();
      // The send made after the reset is held, so it reports all 4 bytes as taken.
      EXPECT_EQ(platform::sendSocket(accepted, "late", 4), 4) << "held, so taken";
    }
  };
  ASSERT_EQ(peer.send("x"), 1);
  ASSERT_TRUE(waitFor(accepted, platform::kFdClose));
  settle();
  EXPECT_EQ(count(accepted, platform::kFdClose), 1);
  const int error = firstCloseError();
  // The held send's failure surfaces as one close notice carrying either of the two codes.
  EXPECT_TRUE(error == 10054 || error == 10058) << error;
}

TEST_F(AsyncSocketTest, AnAcceptedConnectionKnowsItsEndsAndItsListenersOptionsWithoutAskingTheSystem) {
  const int listener = track(platform::createSocket(platform::kAfInet, platform::kSockStream, platform::kIpProtoTcp));
  // Registered before options and bind, so the listener's accept notices are recorded.
  ASSERT_EQ(platform::asyncSelect(listener, window_.handle(), kSocketMessage, kAllEvents), 0);
  ASSERT_EQ(platform::setSocketOption(listener, platform::kSolSocket, platform::kSoSndBuf, 32768), 0);
  // Options set on the listener, which the accepted connections should carry without asking the
  // system.
  ASSERT_EQ(platform::setSocketOption(listener, platform::kIpProtoTcp, platform::kTcpNoDelay, 1), 0);
  ASSERT_EQ(platform::bindSocket(listener, platform::inetAddress(QStringLiteral("127.0.0.1")), 0), 0);
  ASSERT_EQ(platform::listenSocket(listener, 5), 0);
  int port = 0;
  ASSERT_EQ(platform::socketLocalEndpoint(listener, nullptr, &port), 0);

  int sendBuffers[2] = {};
  for (int round = 0; round < 2; ++round) {
    TcpPeer peer(port);
    // Waits for this round's accept notice; acceptOne waits for the same total.
    ASSERT_TRUE(waitFor(listener, platform::kFdAccept, round + 1));
    const int accepted = acceptOne(listener);
    // Snapshot of all call counters, so that reads and option calls made on the accepted socket
    // can be measured.
    const platform::SocketCallCounts before = platform::socketCallCounts();
    quint32 address = 0;
    int endpointPort = 0;
    ASSERT_EQ(platform::socketPeerEndpoint(accepted, &address, &endpointPort), 0);
    EXPECT_EQ(platform::inetDottedText(address), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(endpointPort, peer.localPort());
    ASSERT_EQ(platform::socketLocalEndpoint(accepted, &address, &endpointPort), 0);
    EXPECT_EQ(platform::inetDottedText(address), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(endpointPort, port);
    // The peer and local endpoints come from what the accept returned, with no system call.
    EXPECT_EQ(platform::socketCallCounts().endpointReads, before.endpointReads) << "known from the accept";

    EXPECT_EQ(platform::setSocketOption(accepted, platform::kSolSocket, platform::kSoSndBuf, 32768), 0);
    EXPECT_EQ(platform::setSocketOption(accepted, platform::kIpProtoTcp, platform::kTcpNoDelay, 1), 0);
    ASSERT_EQ(platform::getSocketOption(accepted, platform::kSolSocket, platform::kSoSndBuf, &sendBuffers[round]), 0);
    // Only the first round's getSocketOption reaches the system; the second reuses the sizes read
    // for this listener.
    EXPECT_EQ(platform::socketCallCounts().optionCalls - before.optionCalls, round == 0 ? 1u : 0u)
        << "the options came with the accept; the sizes are read once per listener";
    int noDelay = 0;
    ASSERT_EQ(platform::getSocketOption(accepted, platform::kIpProtoTcp, platform::kTcpNoDelay, &noDelay), 0);
    EXPECT_NE(noDelay, 0) << "inherited from the listener";

    const quint64 probesBefore = platform::socketCallCounts().optionCalls;
    ASSERT_EQ(platform::closeSocket(accepted), 0);
    forget(accepted);
    // Closing the socket makes no option call.
    EXPECT_EQ(platform::socketCallCounts().optionCalls, probesBefore) << "no probe at close";
  }
  // Both rounds report the same send buffer, at least the 32768 requested.
  EXPECT_EQ(sendBuffers[0], sendBuffers[1]);
  EXPECT_GE(sendBuffers[0], 32768);
}

}  // namespace
