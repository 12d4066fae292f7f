#include "platform/socket_watch.h"

#include "platform/socket_kernel.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>

namespace orv::platform::sockets {

namespace {

// Enough for the connections of a busy moment; beyond it, ended watches are deleted.
constexpr std::size_t kMostIdleWatches = 256;

// The listener whose accept notice is being delivered: a connection closed inside it was
// turned away by the caller.
int& listenerInNotice() {
  static int listener = kInvalidSocket;
  return listener;
}

struct AcceptNotice {
  explicit AcceptNotice(int listener) : previous(std::exchange(listenerInNotice(), listener)) {}
  ~AcceptNotice() { listenerInNotice() = previous; }
  AcceptNotice(const AcceptNotice&) = delete;
  AcceptNotice& operator=(const AcceptNotice&) = delete;
  int previous;
};

}  // namespace

void SocketWatch::begin(int socket, int window, unsigned message, int events, quint64 serial) {
  socket_ = socket;
  window_ = window;
  message_ = message;
  events_ = events;
  serial_ = serial;
  listening_ = false;
  connected_ = false;
  connectPending_ = false;
  acceptArmed_ = true;
  readArmed_ = true;
  writeWanted_ = false;
  closeSent_ = false;
  inputEnded_ = false;
  acceptAnnounced_ = false;
  burstEnded_ = false;
  acceptsThisPass_ = 0;
  // Nothing is wanted yet: the watch asks for what it needs.
  pollSet_.attach(socket, this);
}

void SocketWatch::afterAccept(bool backOff, bool took) {
  if (!backOff) {
    acceptArmed_ = true;
    update();
    if (took && !burstEnded_ && heldAccepted_ < 0 && ++acceptsThisPass_ < kMostAcceptsPerPass) {
      acceptAnnounced_ = pollSet_.announceReadable(socket_);
    }
    return;
  }
  // Out of descriptors or memory: the connection stays queued, and asking again at once
  // would spin. Ask again a little later.
  acceptBackOff_.setAction([this] {
    acceptArmed_ = true;
    update();
  });
  acceptBackOff_.start(kAcceptBackOffMs);
}

void SocketWatch::update() {
  bool owed = false;
  if (connected_ && !writeWanted_) {
    const SocketRecord* record = findRecord(socket_);
    owed = record != nullptr && record->owedLeft() > 0;
  }
  const bool write = connectPending_ || (connected_ && (writeWanted_ || owed));
  if (!pollSet_.want(socket_, readWanted(), write) && connected_) {
    // The kernel would not watch the connection (out of memory, or of its watches): it
    // ends now rather than wait for a readiness that would never be told.
    sendBroke(kWsaEnobufs);
  }
}

void SocketWatch::onReadable() {
  if (listening_) {
    if (std::exchange(acceptAnnounced_, false)) {
      // This watch's own announcement after an accept: whether another connection waits
      // is known by taking it, which the caller's accept then receives.
      if (heldAccepted_ < 0 && std::exchange(burstEnded_, false)) {
        acceptsThisPass_ = 0;
        return;
      }
      if (heldAccepted_ < 0 && (heldAccepted_ = kernelAccept(socket_, &heldPeer_)) < 0) {
        heldAccepted_ = -1;
        acceptsThisPass_ = 0;
        return;
      }
    } else {
      acceptsThisPass_ = 0;
      burstEnded_ = false;
    }
    acceptArmed_ = false;
    update();
    const AcceptNotice notice(socket_);
    deliver(kFdAccept, 0);
    return;
  }
  if (!readWanted()) {
    // The interest was left on when its read was unarmed (see below): off now, until a
    // receive arms it again.
    update();
    return;
  }
  const int socket = socket_;
  ReadAhead& ahead = readAhead();
  // A read of another socket interrupted by this turn of the loop keeps its bytes.
  ahead.evacuate();
  SocketRecord* record = findRecord(socket);
  if (record == nullptr) {
    record = &newRecord(socket);
  }
  ssize_t received = 0;
  int error = 0;
  bool fresh = false;
  if (record->inputLeft() > 0) {
    received = record->inputLeft();
  } else if (record->readError != 0) {
    received = -1;
    error = std::exchange(record->readError, 0);
  } else {
    received = kernelReceive(socket, ahead.buffer.get(), std::min(record->readSize, ReadAhead::kSize), 0);
    error = received < 0 ? errno : 0;
    fresh = true;
  }
  if (received > 0) {
    if (fresh) {
      ahead.socket = socket;
      ahead.generation = record->generation;
      ahead.length = static_cast<size_t>(received);
      ahead.offset = 0;
    }
    // The interest stays as it is: the caller's receive during the delivery arms the read
    // again (it nearly always comes).
    readArmed_ = false;
    ++record->holding;
    const DeliveryEnd end{socket, record->generation};
    deliver(kFdRead, 0);
  } else if (received == 0 && fresh) {
    inputEnded_ = true;
    update();
    deliver(kFdClose, 0);
  } else if (received < 0 && !wouldBlock(error)) {
    const int winsockError = fresh ? winsockErrorFromErrno(error) : error;
    closeSent_ = true;
    update();
    deliver(kFdClose, winsockError);
  } else {
    update();
  }
}

void SocketWatch::onWritable() {
  if (connectPending_) {
    connectPending_ = false;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
      error = errno;
    }
    if (error == 0) {
      connectedNow();
    } else {
      post(kFdConnect, winsockErrorFromErrno(error));
      update();
    }
    return;
  }
  if (SocketRecord* record = findRecord(socket_)) {
    record->full = false;
    if (record->owedLeft() > 0 && !flushOwed(socket_, *record)) {
      return;
    }
  }
  if (writeWanted_) {
    writeWanted_ = false;
    update();
    deliver(kFdWrite, 0);
    return;
  }
  update();
}

void endAcceptBurstOnRefusal() {
  if (const int listener = listenerInNotice(); listener != kInvalidSocket) {
    if (SocketWatch* watch = findWatch(listener)) {
      watch->endBurst();
    }
  }
}

// The loop owns every watch, so none outlives it; the registry forgets a watch the loop
// deletes.
SocketWatch::~SocketWatch() {
  if (socket_ >= 0 && PollSet::existing() == &pollSet_) {
    pollSet_.detach(socket_, this);
  }
  dropHeldAccept();
  WatchRegistry& registry = watchRegistry();
  if (registry.watches.find(socket_) == this) {
    registry.watches.clear(socket_);
  }
  std::erase(registry.idle, this);
}

void removeWatch(int socket) {
  WatchRegistry& registry = watchRegistry();
  SocketWatch* watch = registry.watches.find(socket);
  if (watch == nullptr) {
    return;
  }
  registry.watches.clear(socket);
  watch->end();
  if (registry.idle.size() < kMostIdleWatches) {
    registry.idle.push_back(watch);
  } else {
    delete watch;
  }
}

SocketWatch* addWatch(int socket, int window, unsigned message, int events) {
  removeWatch(socket);
  QCoreApplication* loop = QCoreApplication::instance();
  PollSet* pollSet = PollSet::instance();
  if (loop == nullptr || pollSet == nullptr) {
    return nullptr;
  }
  WatchRegistry& registry = watchRegistry();
  SocketWatch* watch = nullptr;
  if (registry.idle.empty()) {
    watch = new SocketWatch(loop, *pollSet);
  } else {
    watch = registry.idle.back();
    registry.idle.pop_back();
  }
  watch->begin(socket, window, message, events, ++registry.lastSerial);
  registry.watches.set(socket, watch);
  return watch;
}

void SocketWatch::post(int event, int error) {
  if ((events_ & event) == 0) {
    return;
  }
  const int socket = socket_;
  const quint64 serial = serial_;
  const int window = window_;
  const unsigned message = message_;
  auto notify = [socket, serial, window, message, event, error] {
    // A notification outlives neither its socket nor its registration.
    const SocketWatch* watch = findWatch(socket);
    if (watch == nullptr || watch->serial() != serial) {
      return;
    }
    sendMessage(window, message, static_cast<quintptr>(socket), makeSelectLParam(event, error));
  };
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(notify), Qt::QueuedConnection);
}

void SocketWatch::endDelivery(int socket, quint64 generation) {
  readAhead().evacuate();
  SocketRecord* record = findRecord(socket, generation);
  if (record == nullptr) {
    return;
  }
  if (--record->holding == 0 && record->owedLeft() > 0) {
    flushOwed(socket, *record);
  }
}

bool flushOwed(int socket, SocketRecord& record, bool moreFollows) {
  const iovec part{record.owed.data() + record.owedOffset, static_cast<size_t>(record.owedLeft())};
  const ssize_t sent = kernelSend(socket, &part, 1, moreFollows);
  const int error = sent < 0 ? errno : 0;
  if (sent >= record.owedLeft()) {
    record.owedSent();
    if (SocketWatch* watch = findWatch(socket)) {
      watch->owedOutputChanged();
    }
    return true;
  }
  if (sent >= 0 || wouldBlock(error)) {
    record.owedOffset += std::max<ssize_t>(sent, 0);
    record.full = true;
    if (SocketWatch* watch = findWatch(socket)) {
      watch->owedOutputChanged();
    }
    return false;
  }
  // The caller was told these bytes were sent: the broken connection reaches it as a close
  // with the error, as a failed send outside its call would.
  record.owed.clear();
  record.owedOffset = 0;
  if (SocketWatch* watch = findWatch(socket)) {
    watch->sendBroke(winsockErrorFromErrno(error));
  }
  return false;
}

}  // namespace orv::platform::sockets
