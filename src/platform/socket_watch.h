#pragma once

#include "platform/deadline.h"
#include "platform/message_window.h"
#include "platform/poll_set.h"
#include "platform/socket_records.h"
#include "platform/winsock_errors.h"

#include <QObject>

#include <netinet/in.h>
#include <unistd.h>
#include <cstddef>
#include <utility>
#include <vector>

// The registrations of sockets for their notifications (asyncSelect): the readiness the
// loop's poll set sees becomes the window messages the caller asked for, with the reads
// and accepts that the notifications announce made ahead.
namespace orv::platform::sockets {

// Hands the owed output of a socket to the system; false when some still waits (write
// readiness is then watched for) or the connection broke (its close is then on the way).
// With moreFollows, what the caller sends next joins it.
bool flushOwed(int socket, SocketRecord& record, bool moreFollows = false);

// The registration of one socket: turns the platform's readiness into notifications.
// A watch that ends goes back to a pool: the next connection takes it as it is, where a new
// object would cost its making again for every connection.
class SocketWatch : public QObject, private PollWatcher {
 public:
  SocketWatch(QObject* parent, PollSet& pollSet) : QObject(parent), pollSet_(pollSet) {}
  ~SocketWatch() override;
  SocketWatch(const SocketWatch&) = delete;
  SocketWatch& operator=(const SocketWatch&) = delete;

  // Every field as a new registration has it.
  void begin(int socket, int window, unsigned message, int events, quint64 serial);

  void end() {
    pollSet_.detach(socket_, this);
    acceptBackOff_.stop();
    dropHeldAccept();
    socket_ = -1;
  }

  // The connection a listener took ahead of the caller's accept, for that accept.
  bool takeHeldAccept(int* accepted, sockaddr_in* peer) {
    if (heldAccepted_ < 0) {
      return false;
    }
    *accepted = std::exchange(heldAccepted_, -1);
    *peer = heldPeer_;
    return true;
  }

  int window() const { return window_; }
  unsigned message() const { return message_; }
  int events() const { return events_; }
  quint64 serial() const { return serial_; }

  void setListening() {
    listening_ = true;
    acceptArmed_ = true;
    update();
  }

  void setConnected() {
    connected_ = true;
    update();
  }

  // took: a connection was taken. More often wait behind it (a burst of clients): the pass
  // goes on with them, a few at most, rather than leave each to a pass of its own.
  void afterAccept(bool backOff, bool took);

  // A connection closed inside this listener's accept notice was turned away (a limit, a
  // ban): a flood of those must not win more of the loop's time than one per pass.
  void endBurst() { burstEnded_ = true; }

  // Input the stand-in holds is announced without waiting for the system, which may have
  // nothing more to say.
  void afterReceive(bool inputHeld) {
    readArmed_ = !inputHeld;
    update();
    if (inputHeld) {
      post(kFdRead, 0);
    }
  }

  void afterSendWouldBlock() {
    writeWanted_ = true;
    update();
  }

  // An accepted connection can be written to at once: it hears so before the loop's pass
  // ends, without a posted notice or a question to the kernel. Its request has often come
  // with it: the input is looked at then too, rather than in the loop's next pass.
  void announceAccepted() {
    writeWanted_ = true;
    pollSet_.announceWritable(socket_);
    pollSet_.announceReadable(socket_);
    update();
  }

  // Output the system could not take yet waits for write readiness (or the send broke).
  void owedOutputChanged() { update(); }

  void sendBroke(int error) {
    if (closeSent_) {
      return;
    }
    closeSent_ = true;
    update();
    post(kFdClose, error);
  }

  void connectStarted() {
    connectPending_ = true;
    update();
  }

  void connectedNow() {
    connected_ = true;
    post(kFdConnect, 0);
    post(kFdWrite, 0);
    update();
  }

  void post(int event, int error);

 private:
  static constexpr int kAcceptBackOffMs = 100;
  // Connections taken in one pass of the loop before its other sockets get their turn.
  static constexpr int kMostAcceptsPerPass = 16;

  void dropHeldAccept() {
    if (heldAccepted_ >= 0) {
      ::close(std::exchange(heldAccepted_, -1));
    }
  }

  bool readWanted() const {
    if (closeSent_ || inputEnded_) {
      return false;
    }
    if (listening_) {
      return acceptArmed_ && (events_ & kFdAccept) != 0;
    }
    return connected_ && !connectPending_ && readArmed_ && (events_ & (kFdRead | kFdClose)) != 0;
  }

  void update();

  void readable() override { onReadable(); }
  void writable() override { onWritable(); }
  void refused() override {
    if (connected_) {
      sendBroke(kWsaEnobufs);
    }
  }

  // Readiness comes from the event loop itself, outside any handler: its notification goes
  // to the window at once, as a posted one would in the loop's next turn, without the
  // queued event. The state changes first and nothing of this object is touched after the
  // delivery, since the window's procedure may close the socket and so delete this watch.
  // The read itself happens here (no look ahead at the input first): its bytes wait in the
  // read-ahead buffer for the caller's receive.
  void onReadable();

  // After a read notification: bytes the caller left move to the socket's record, and
  // what it sent while holding leaves in one call.
  static void endDelivery(int socket, quint64 generation);
  struct DeliveryEnd {
    int socket;
    quint64 generation;
    ~DeliveryEnd() { endDelivery(socket, generation); }
  };

  void onWritable();

  void deliver(int event, int error) const {
    if ((events_ & event) == 0) {
      return;
    }
    sendMessage(window_, message_, static_cast<quintptr>(socket_), makeSelectLParam(event, error));
  }

  int socket_ = -1;
  int window_ = 0;
  unsigned message_ = 0;
  int events_ = 0;
  quint64 serial_ = 0;
  bool listening_ = false;
  bool connected_ = false;
  bool connectPending_ = false;
  bool acceptArmed_ = true;
  bool readArmed_ = true;
  bool writeWanted_ = false;
  bool closeSent_ = false;
  // The peer ended its sending: nothing more is read, but a broken send is still told.
  bool inputEnded_ = false;
  // A listener's: the connection taken ahead of the caller's accept, and the pass's count.
  int heldAccepted_ = -1;
  sockaddr_in heldPeer_{};
  bool acceptAnnounced_ = false;
  bool burstEnded_ = false;
  int acceptsThisPass_ = 0;
  PollSet& pollSet_;
  Deadline acceptBackOff_;
};

// The watches by descriptor number, as the records are: a number names one socket at a
// time and numbers stay small, so a connection's watch is found, added and removed without
// hashing or a node of its own.
class WatchTable {
 public:
  SocketWatch* find(int socket) const {
    return socket >= 0 && static_cast<std::size_t>(socket) < bySocket_.size()
               ? bySocket_[static_cast<std::size_t>(socket)]
               : nullptr;
  }
  void set(int socket, SocketWatch* watch) {
    if (static_cast<std::size_t>(socket) >= bySocket_.size()) {
      bySocket_.resize(static_cast<std::size_t>(socket) + 1);
    }
    bySocket_[static_cast<std::size_t>(socket)] = watch;
  }
  void clear(int socket) {
    if (socket >= 0 && static_cast<std::size_t>(socket) < bySocket_.size()) {
      bySocket_[static_cast<std::size_t>(socket)] = nullptr;
    }
  }

 private:
  std::vector<SocketWatch*> bySocket_;
};

struct WatchRegistry {
  WatchTable watches;
  std::vector<SocketWatch*> idle;
  quint64 lastSerial = 0;
};

inline WatchRegistry& watchRegistry() {
  static WatchRegistry instance;
  return instance;
}

inline SocketWatch* findWatch(int socket) {
  return watchRegistry().watches.find(socket);
}

// A connection closed inside its listener's accept notice ends the listener's burst.
void endAcceptBurstOnRefusal();

// Ends the registration of a socket; its watch waits in the pool for the next one.
void removeWatch(int socket);

// The registration of a socket with the window and message that hear of it (an earlier
// one of the socket ends); nullptr without the loop.
SocketWatch* addWatch(int socket, int window, unsigned message, int events);

}  // namespace orv::platform::sockets
