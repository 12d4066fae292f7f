/*
 * Tests how a listening socket hands accepted connections over. While a ConnectionRequest handler
 * runs, the listener reports the peer's address, and a holder object keeps the waiting connection
 * and any data that came early until a usrSocket takes it with Accept; a connection nobody takes
 * is closed. Each test drives real loopback peers through the event loop with processEventsUntil.
 * It then reads the debug log, the module's socket table and the platform's system call counters
 * to check what was closed, which options were set and which system queries were made. Tests that
 * change gConfiguration do so before the sockets they check are accepted or taken over, because
 * the options are read at those moments.
 */
#include "net/socket_master.h"
#include "net/socket_registry.h"
#include "net_test_support.h"
#include "platform/async_socket.h"
#include "platform/deadline.h"
#include "support/tcp_peer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

namespace mod = orv::net::modSocketMaster;
using nettest::EventTrace;
using nettest::NetTest;
using nettest::settle;
using nettest::SlotServer;
using orv::net::clsSocketMaster;
using orv::net::SocketError;
using orv::net::SocketState;
using orv::net::usrSocket;

// Adds nothing to NetTest; it only names the suite of these tests.
class Accepting : public NetTest {};

// Number of clients the two load tests open at once; the descriptor check further down expects 2 *
// kPeers, 600, descriptors to be given back.
constexpr int kPeers = 300;

// Connects that many clients at once and lets the server accept them all.
std::vector<std::unique_ptr<TcpPeer>> connectMany(SlotServer& server, int count) {
  std::vector<std::unique_ptr<TcpPeer>> peers;
  // Every peer starts connecting before any is waited for, so the listener has many connections
  // queued at once.
  for (int i = 0; i < count; ++i) {
    peers.push_back(std::make_unique<TcpPeer>(server.port()));
  }
  // EXPECT rather than ASSERT, so the peers are still returned; the streamed count shows how far
  // acceptance got within the 30000 ms.
  EXPECT_TRUE(processEventsUntil([&] { return server.accepted == count; }, 30000)) << server.accepted;
  return peers;
}

TEST_F(Accepting, DuringTheRequestTheListenerNamesThePeerAndAfterwardsItsOwnValuesAgain) {
  usrSocket listener;
  // Values set before any connection, so the test can tell whether the listener's own values come
  // back after the request.
  listener.setRemoteHost(QStringLiteral("before"));
  listener.setRemotePort(4321);
  listener.Bind(0, QStringLiteral("127.0.0.1"));
  listener.Listen();
  QString ipDuring;
  QString hostDuring;
  int portDuring = 0;
  int requests = 0;
  // The handler only reads the listener; it takes no connection, so this one is closed afterwards.
  listener.events.ConnectionRequest = [&](int) {
    ++requests;
    ipDuring = listener.RemoteHostIP();
    hostDuring = listener.RemoteHost();
    portDuring = listener.RemotePort();
  };
  TcpPeer peer(listener.LocalPort());
  ASSERT_TRUE(processEventsUntil([&] { return requests == 1; }));
  EXPECT_EQ(ipDuring, QStringLiteral("127.0.0.1"));
  // During the request the peer is known by its IP only; RemoteHost stays empty.
  EXPECT_EQ(hostDuring, QString());
  EXPECT_EQ(portDuring, peer.localPort());
  // After the handler has returned, the listener gives its own values again and no longer a peer
  // IP.
  EXPECT_EQ(listener.RemoteHost(), QStringLiteral("before"));
  EXPECT_EQ(listener.RemotePort(), 4321);
  EXPECT_EQ(listener.RemoteHostIP(), QString());
}

TEST_F(Accepting, AConnectionNobodyTakesIsClosedAtOnce) {
  SlotServer server;
  // With admit off the server takes no connection, so the peer should see an end of stream or an
  // error without receiving a byte.
  server.admit = false;
  TcpPeer peer(server.port());
  ASSERT_TRUE(processEventsUntil([&] { return peer.endOfStream || peer.readError != 0; }));
  EXPECT_TRUE(peer.received.isEmpty());
  EXPECT_TRUE(server.slots.empty());
  EXPECT_EQ(server.listener.State(), SocketState::sckListening);
  // Exactly one close of an accepted socket, the one nobody took.
  EXPECT_EQ(logMessages().filter(QStringLiteral("OK Closed accepted socket: ")).size(), 1);
  // Free entries of the socket table are -1; counting the others must leave one handle.
  const std::vector<int> handles = mod::SocketTableHandles();
  EXPECT_EQ(std::count_if(handles.begin(), handles.end(), [](int handle) { return handle != -1; }), 1)
      << "only the listener is left";
}

TEST_F(Accepting, DataAndACloseThatCameBeforeTheAcceptArriveInThatOrder) {
  usrSocket listener;
  listener.Bind(0, QStringLiteral("127.0.0.1"));
  listener.Listen();
  std::unique_ptr<usrSocket> connection;
  EventTrace trace;
  QByteArray received;
  listener.events.ConnectionRequest = [&](int requestID) {
    // Let the peer's data and close reach the holder before the connection is taken over.
    clsSocketMaster* holder = mod::GetAcceptedSocketObject(requestID).get();
    ASSERT_NE(holder, nullptr);
    // Running the loop inside the handler lets the holder receive the five bytes and the peer's
    // close; the holder is then sckClosing.
    ASSERT_TRUE(processEventsUntil([&] { return holder->State() == SocketState::sckClosing; }));
    EXPECT_EQ(holder->BytesReceived(), 5);
    // Peeking at a holder throws a SocketError, while reading from it stays allowed.
    EXPECT_THROW(
        {
          QByteArray peeked;
          holder->PeekData(peeked);
        },
        SocketError)
        << "a holder can be read from, not peeked at";
    connection = std::make_unique<usrSocket>();
    // The trace is attached before Accept, so events raised while taking over are recorded too.
    trace.attach(connection->events);
    connection->events.DataArrival = [&](int total) {
      trace.seen << QStringLiteral("DataArrival(%1)").arg(total);
      // Reading on arrival empties the connection; the total of 5 is what the holder had gathered.
      connection->GetData(received);
    };
    connection->Accept(requestID);
  };
  // The peer connects, sends and closes before the server has seen anything.
  const int peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<quint16>(listener.LocalPort()));
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(peer, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0);
  ASSERT_EQ(::send(peer, "hello", 5, 0), 5);
  ::close(peer);
  ASSERT_TRUE(processEventsUntil([&] { return trace.count(QStringLiteral("CloseSck")) == 1; }));
  // The data must arrive before the close, in the order the peer sent them.
  EXPECT_EQ(trace.seen, (QStringList{QStringLiteral("DataArrival(5)"), QStringLiteral("CloseSck")}));
  EXPECT_EQ(received, QByteArray("hello"));
  EXPECT_EQ(connection->State(), SocketState::sckClosing);
  // Once the connection is taken over, the holder collection is destroyed.
  EXPECT_TRUE(logged(QStringLiteral("OK Destroyed accept collection")));
  connection.reset();
}

// The owner of a connection applies the options as its holder did: the same lines, the
// options of the tuning in force when it takes the connection, and its local end.
TEST_F(Accepting, TheOwnerHasTheOptionsOfTheTuningInForceWhenItTakesTheConnection) {
  // The SKT_SNDBUF value in force when the holder accepts, and the one in force when the owner
  // takes over.
  struct Case {
    int sendBufferAtAccept;
    int sendBufferAtTakeOver;
  };
  // The first case keeps the value, the second halves it in the handler.
  for (const Case& c : {Case{16384, 16384}, Case{16384, 8192}}) {
    orv::core::gConfiguration.AdvancedParameters.SKT_SNDBUF = c.sendBufferAtAccept;
    usrSocket listener;
    listener.Bind(0, QStringLiteral("127.0.0.1"));
    listener.Listen();
    // Cleared each round, so the log filters below count only this round's lines.
    orv::core::debugEventLog().clear();
    std::unique_ptr<usrSocket> connection;
    listener.events.ConnectionRequest = [&](int requestID) {
      // Changed between the holder's accept and the owner's Accept, the window this test checks.
      orv::core::gConfiguration.AdvancedParameters.SKT_SNDBUF = c.sendBufferAtTakeOver;
      connection = std::make_unique<usrSocket>();
      connection->Accept(requestID);
    };
    TcpPeer peer(listener.LocalPort());
    ASSERT_TRUE(processEventsUntil([&] { return connection != nullptr; }));
    int size = 0;
    ASSERT_EQ(orv::platform::getSocketOption(connection->SocketHandle(), orv::platform::kSolSocket,
                                             orv::platform::kSoSndBuf, &size),
              0);
    // With equal values the holder logs the same size as the owner; otherwise it logs twice the
    // value asked for, as Linux reports a set send buffer: 16384 becomes 32768.
    const int holderSize = c.sendBufferAtAccept == c.sendBufferAtTakeOver ? size : 2 * c.sendBufferAtAccept;
    // Two lines in order: the holder's, then the owner's, each applying the options once.
    EXPECT_EQ(logMessages().filter(QStringLiteral("Winsock buffer size for sends: ")),
              (QStringList{QStringLiteral("Winsock buffer size for sends: %1").arg(holderSize),
                           QStringLiteral("Winsock buffer size for sends: %1").arg(size)}))
        << c.sendBufferAtTakeOver;
    EXPECT_EQ(logMessages().filter(QStringLiteral("Winsock buffer size for receives: ")).size(), 2);
    // The size read back is at least what the owner's tuning asked for.
    EXPECT_GE(size, c.sendBufferAtTakeOver);
    // The local end comes from the listener: the same address and port.
    EXPECT_EQ(connection->LocalIP(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(connection->LocalPort(), listener.LocalPort());
    connection.reset();
  }
}

// The owner's handle is bound, so another object accepting it must fail without touching it.
TEST_F(Accepting, AcceptingAHandleAnotherObjectOwnsFailsWithWrongState) {
  clsSocketMaster owner;
  owner.Bind(0, QStringLiteral("127.0.0.1"));
  clsSocketMaster thief;
  try {
    thief.Accept(owner.SocketHandle());
    FAIL() << "accepted a socket that has an owner";
  } catch (const SocketError& error) {
    // Error 40006 with the method's source names the wrong state.
    EXPECT_EQ(error.Number(), 40006);
    EXPECT_EQ(error.Source(), QStringLiteral("clsSocketMaster.Accept"));
  }
  // The failed Accept leaves the thief with no handle and closed.
  EXPECT_EQ(thief.SocketHandle(), -1);
  EXPECT_EQ(thief.State(), SocketState::sckClosed);
}

TEST_F(Accepting, SlotsAreTakenLowestFirstAndFreedOnClose) {
  SlotServer server;
  std::vector<std::unique_ptr<TcpPeer>> peers;
  for (int i = 0; i < 3; ++i) {
    peers.push_back(std::make_unique<TcpPeer>(server.port()));
    // Each peer is waited for before the next connects, so slots are given in connection order.
    ASSERT_TRUE(processEventsUntil([&] { return server.accepted == i + 1; }));
  }
  EXPECT_EQ(server.slots.size(), 3u);
  // The second peer holds slot 2, so slots are numbered from 1 here.
  peers[1]->close();
  ASSERT_TRUE(processEventsUntil([&] { return server.slots.count(2) == 0; }));
  peers.push_back(std::make_unique<TcpPeer>(server.port()));
  ASSERT_TRUE(processEventsUntil([&] { return server.accepted == 4; }));
  // The fourth connection takes the freed slot 2 instead of a new slot 4.
  EXPECT_EQ(server.slots.count(2), 1u) << "the freed slot is taken again";
  EXPECT_EQ(server.slots.at(2)->State(), SocketState::sckConnected);
  EXPECT_EQ(server.slots.at(2)->RemoteHostIP(), QStringLiteral("127.0.0.1"));
  peers.clear();
  // Closing every client empties every slot.
  ASSERT_TRUE(processEventsUntil([&] { return server.slots.empty(); }));
}

TEST_F(Accepting, HundredsOfConnectionsOpenedAndDroppedAtOnceAllEndInAClose) {
  // Debug logging off for the 300 connections.
  orv::core::gConfiguration.AdvancedParameters.SKT_DEBUG = false;
  SlotServer server;
  std::vector<std::unique_ptr<TcpPeer>> peers = connectMany(server, kPeers);
  ASSERT_EQ(server.accepted, kPeers);
  for (int i = 0; i < kPeers; ++i) {
    // Even peers end with a reset, odd ones with an orderly close, all at once.
    if (i % 2 == 0) {
      peers[static_cast<std::size_t>(i)]->reset();
    } else {
      peers[static_cast<std::size_t>(i)]->close();
    }
  }
  ASSERT_TRUE(processEventsUntil([&] { return server.slots.empty(); })) << server.slots.size() << " slots left";
  // Each of the 300 connections raises one close, whichever way it ended.
  EXPECT_EQ(server.closes, kPeers) << "one close per connection";
  for (int error : server.errors) {
    // Any error reported must be 10054, the connection reset number, raised by the peers that
    // reset.
    EXPECT_EQ(error, 10054);
  }
  EXPECT_EQ(server.listener.State(), SocketState::sckListening);
  peers.clear();
}

// The server drops hundreds of connections at once while their clients' bytes wait unread
// (a server that stops, or an idle timer that cuts half-received requests): each client
// sees an orderly end, never a reset, and every descriptor is given back once the clients
// have gone too.
TEST_F(Accepting, HundredsOfConnectionsDroppedByTheServerWithUnreadInputEndWithoutAReset) {
  orv::core::gConfiguration.AdvancedParameters.SKT_DEBUG = false;
  SlotServer server;
  std::vector<std::unique_ptr<TcpPeer>> peers = connectMany(server, kPeers);
  ASSERT_EQ(server.accepted, kPeers);
  // Counted while all 300 connections are open on both ends.
  const int descriptorsWhileOpen = orv::platform::openDescriptorCount();
  for (auto& peer : peers) {
    // An unfinished request head without its blank line, so the server's input waits unread.
    ASSERT_GT(peer->send("GET /half HTTP/1.1\r\nHost: x\r\n"), 0);
  }
  server.slots.clear();  // before the server has read a byte of it
  ASSERT_TRUE(processEventsUntil([&] {
    return std::all_of(peers.begin(), peers.end(),
                       [](const auto& peer) { return peer->endOfStream || peer->readError; });
  })) << "every client learns that the server has gone";
  // A read error on a client would mean it saw a reset instead of an end of stream.
  EXPECT_EQ(std::count_if(peers.begin(), peers.end(), [](const auto& peer) { return peer->readError != 0; }), 0)
      << "clients that got a reset";
  // The server sends nothing back before closing.
  EXPECT_TRUE(std::all_of(peers.begin(), peers.end(), [](const auto& peer) { return peer->received.isEmpty(); }));
  EXPECT_EQ(server.closes, 0) << "the server's own close raises no event";
  peers.clear();
  ASSERT_TRUE(processEventsUntil([&] {
    // One server descriptor and one client descriptor per connection: 600 fewer than while open.
    return orv::platform::openDescriptorCount() <= descriptorsWhileOpen - 2 * kPeers;
  })) << "descriptors kept: "
      << orv::platform::openDescriptorCount() - (descriptorsWhileOpen - 2 * kPeers);
  EXPECT_EQ(server.listener.State(), SocketState::sckListening);
}

TEST_F(Accepting, AFailedAcceptLeavesTheListenerListening) {
  SlotServer server;
  std::vector<int> listenerErrors;
  // Errors raised on the listener itself, not on a connection.
  server.listener.events.Error = [&](orv::net::SocketErrorEventArgs& error) { listenerErrors.push_back(error.Number); };
  TcpPeer first(server.port());
  ASSERT_TRUE(processEventsUntil([&] { return server.accepted == 1; }));

  // The back-off arms the first deadline of the run. Under the sanitizers the first check
  // of a type reads memory through a pipe, which cannot be made without descriptors: that
  // first arming happens here, while there are some.
  orv::platform::Deadline warmUp;
  warmUp.start(60000);
  warmUp.stop();

  // No descriptor left for the next accept.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The second peer connects before the limit is tightened, so its own socket exists.
  TcpPeer second(server.port());
  rlimit tight = saved;
  // dup returns the lowest free descriptor number; with the soft limit at that number, no new
  // descriptor can be made and the pending accept fails.
  const int lowestFree = ::dup(0);
  ::close(lowestFree);
  tight.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  const bool failed = processEventsUntil([&] { return !listenerErrors.empty(); });
  // The limit is restored before the result is asserted, so a failing assertion cannot leave the
  // process short of descriptors.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(failed);
  // 10024 is the too many open files number; the listener keeps listening.
  EXPECT_EQ(listenerErrors.front(), 10024);
  EXPECT_EQ(server.listener.State(), SocketState::sckListening);

  ASSERT_TRUE(processEventsUntil([&] { return server.accepted == 2; })) << "the waiting connection is taken later";
  TcpPeer third(server.port());
  ASSERT_TRUE(processEventsUntil([&] { return server.accepted == 3; }));
  // At most three errors while descriptors were short, so the accept is retried with a back-off
  // and does not spin.
  EXPECT_LE(listenerErrors.size(), 3u) << "no spinning while descriptors are short";
}

// The peer's address comes with the accept, the local one from the listener's own address,
// and the options with the listener's: after the first connection, none is asked again.
TEST_F(Accepting, AConnectionIsTakenWithoutAskingTheSystemForItsAddressesOrOptions) {
  usrSocket listener;
  listener.Bind(0, QStringLiteral("127.0.0.1"));
  listener.Listen();
  std::unique_ptr<usrSocket> connection;
  QString peerDuringRequest;
  listener.events.ConnectionRequest = [&](int requestID) {
    peerDuringRequest = listener.RemoteHostIP() + QLatin1Char(':') + QString::number(listener.RemotePort());
    connection = std::make_unique<usrSocket>();
    connection->Accept(requestID);
  };
  for (int round = 0; round < 2; ++round) {
    // Counters are taken per round, so each round's connection is checked on its own.
    const orv::platform::SocketCallCounts before = orv::platform::socketCallCounts();
    TcpPeer peer(listener.LocalPort());
    ASSERT_TRUE(processEventsUntil([&] { return connection != nullptr; }));
    const orv::platform::SocketCallCounts after = orv::platform::socketCallCounts();
    // No round may read an endpoint from the system.
    EXPECT_EQ(after.endpointReads, before.endpointReads);
    // The first round may still set options; only later rounds must make no option call at all.
    if (round > 0) {
      EXPECT_EQ(after.optionCalls, before.optionCalls);
    }
    const QString peerEnd = QStringLiteral("127.0.0.1:") + QString::number(peer.localPort());
    // The peer address seen during the request equals the client's own local end.
    EXPECT_EQ(peerDuringRequest, peerEnd);
    EXPECT_EQ(connection->RemoteHostIP() + QLatin1Char(':') + QString::number(connection->RemotePort()), peerEnd);
    EXPECT_EQ(connection->LocalIP(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(connection->LocalPort(), listener.LocalPort());
    connection.reset();
  }
}

// On every interface the local address of a connection is known only to the system: it is
// asked for when first wanted, not for every connection.
TEST_F(Accepting, OnEveryInterfaceTheLocalEndIsAskedForOnlyWhenWanted) {
  usrSocket listener;
  // Listen without Bind, so the listener is on every interface and the local address of a
  // connection is not known from it.
  listener.Listen();
  std::unique_ptr<usrSocket> connection;
  listener.events.ConnectionRequest = [&](int requestID) {
    connection = std::make_unique<usrSocket>();
    connection->Accept(requestID);
  };
  const orv::platform::SocketCallCounts before = orv::platform::socketCallCounts();
  TcpPeer peer(listener.LocalPort());
  ASSERT_TRUE(processEventsUntil([&] { return connection != nullptr; }));
  // Taking the connection reads no endpoint.
  EXPECT_EQ(orv::platform::socketCallCounts().endpointReads, before.endpointReads);
  EXPECT_EQ(connection->LocalIP(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(connection->LocalPort(), listener.LocalPort());
  EXPECT_EQ(connection->LocalIP(), QStringLiteral("127.0.0.1"));
  // The first LocalIP asks the system once; LocalPort comes from the listener and the second
  // LocalIP reuses the answer: one read in all.
  EXPECT_EQ(orv::platform::socketCallCounts().endpointReads, before.endpointReads + 1);
  connection.reset();
}

}  // namespace

// Two connections wait at once when a ConnectionRequest handler lets the loop run and the
// next connection is accepted meanwhile. Each keeps its own holder, whichever is taken first.
TEST_F(Accepting, ConnectionsWaitingAtOnceEachKeepTheirOwnHolder) {
  // Who the inner handler (the second connection's) takes: its own connection, the first
  // one, or none; the outer handler then takes the first connection if it still waits.
  enum class InnerTakes { Own, First, None };
  struct Case {
    const char* name;
    InnerTakes inner;
    int expectedConnections;  // connections taken over
    int expectedUntaken;      // closed because nobody took them
  };
  // One case takes both connections, the other two leave one untaken and closed.
  for (const Case& c : {Case{"each takes its own", InnerTakes::Own, 2, 0},
                        Case{"the inner takes the first", InnerTakes::First, 1, 1},
                        Case{"the inner takes none", InnerTakes::None, 1, 1}}) {
    SCOPED_TRACE(c.name);
    orv::core::debugEventLog().clear();
    usrSocket listener;
    listener.Bind(0, QStringLiteral("127.0.0.1"));
    listener.Listen();
    std::vector<int> requests;
    std::vector<std::unique_ptr<usrSocket>> taken;
    std::vector<int> holdersSeen;
    // Takes the connection of a request ID and keeps the owner for the checks.
    const auto take = [&](int requestID) {
      auto connection = std::make_unique<usrSocket>();
      connection->Accept(requestID);
      taken.push_back(std::move(connection));
    };
    std::unique_ptr<TcpPeer> second;
    listener.events.ConnectionRequest = [&](int requestID) {
      requests.push_back(requestID);
      // For every request seen so far, whether its holder exists and still has the request's
      // handle; -1 otherwise.
      for (const int waiting : requests) {
        const std::shared_ptr<clsSocketMaster> holder = mod::GetAcceptedSocketObject(waiting);
        holdersSeen.push_back(holder != nullptr && holder->SocketHandle() == waiting ? waiting : -1);
      }
      // The first handler connects the second peer and runs the loop inside itself, so the second
      // request is raised while the first still waits.
      if (requests.size() == 1) {
        second = std::make_unique<TcpPeer>(listener.LocalPort());
        ASSERT_TRUE(processEventsUntil([&] { return requests.size() == 2; }));
        // The inner handler may have taken the first connection already; it is taken here only if
        // it still waits.
        if (mod::IsAcceptedSocketPending(requestID)) {
          take(requestID);
        }
        return;
      }
      switch (c.inner) {
        case InnerTakes::Own:
          take(requestID);
          break;
        case InnerTakes::First:
          take(requests.front());
          break;
        case InnerTakes::None:
          break;
      }
    };
    TcpPeer first(listener.LocalPort());
    // Waits until both requests were raised and the first no longer waits, taken or closed.
    ASSERT_TRUE(processEventsUntil([&] { return requests.size() == 2 && !mod::IsAcceptedSocketPending(requests[0]); }));
    ASSERT_EQ(requests.size(), 2U);
    // The first handler saw its own holder; the second saw both.
    EXPECT_EQ(holdersSeen, (std::vector<int>{requests[0], requests[0], requests[1]}));
    EXPECT_EQ(static_cast<int>(taken.size()), c.expectedConnections);
    for (const auto& connection : taken) {
      EXPECT_EQ(connection->State(), SocketState::sckConnected);
    }
    // The second connection never stays waiting: it is taken or closed when its handler returns.
    EXPECT_FALSE(mod::IsAcceptedSocketPending(requests[1]));
    const QStringList log = logMessages();
    // Only the connections nobody took are closed by the holder code.
    EXPECT_EQ(log.filter(QStringLiteral("OK Closed accepted socket: ")).size(), c.expectedUntaken);
    // Both waiting connections share one holder collection, created and destroyed once.
    EXPECT_EQ(log.count(QStringLiteral("OK Created accept collection")), 1);
    EXPECT_EQ(log.count(QStringLiteral("OK Destroyed accept collection")), 1);
    taken.clear();
  }
}
