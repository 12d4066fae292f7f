#include "platform/async_socket.h"

#include "platform/deadline.h"
#include "platform/file_system.h"
#include "platform/message_window.h"
#include "platform/poll_set.h"
#include "platform/winsock_errors.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace orv::platform {
namespace {

int fail(int winsockError) {
  setLastSocketError(winsockError);
  return kSocketFailed;
}

int failFromErrno() {
  return fail(winsockErrorFromErrno(errno));
}

bool wouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

SocketCallCounts& callCounts() {
  static SocketCallCounts instance;
  return instance;
}

// The system calls of the data path, each in one place, so that a batching mechanism can
// take them over later. With moreFollows the kernel holds what it took for the bytes of the
// next call, so that a head and the start of its body share a segment.
ssize_t kernelSend(int socket, const iovec* parts, int count, bool moreFollows = false) {
  msghdr message{};
  message.msg_iov = const_cast<iovec*>(parts);
  message.msg_iovlen = static_cast<size_t>(count);
  ++callCounts().sends;
  ssize_t sent = 0;
  do {
    sent = ::sendmsg(socket, &message, MSG_NOSIGNAL | (moreFollows ? MSG_MORE : 0));
  } while (sent < 0 && errno == EINTR);
  return sent;
}

// sendfile takes no MSG_NOSIGNAL: a peer gone in the middle of a file would end the process
// with SIGPIPE. From the first file sent the signal is caught and dropped, so that the call
// fails plainly as every other socket call does. A handler, unlike an ignored signal, does
// not pass on to the programs the process starts; one the process set itself is kept.
void dropPipeSignals() {
  static const bool done = [] {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
      return false;
    }
    struct sigaction drop {};
    drop.sa_handler = [](int) {};
    drop.sa_flags = SA_RESTART;
    sigemptyset(&drop.sa_mask);
    return ::sigaction(SIGPIPE, &drop, nullptr) == 0;
  }();
  Q_UNUSED(done);
}

ssize_t kernelSendFile(int socket, int file, qint64 offset, qint64 length) {
  dropPipeSignals();
  ++callCounts().sends;
  off_t position = static_cast<off_t>(offset);
  ssize_t sent = 0;
  do {
    sent = ::sendfile(socket, file, &position, static_cast<size_t>(length));
  } while (sent < 0 && errno == EINTR);
  return sent;
}

ssize_t kernelReceive(int socket, char* buffer, size_t length, int flags) {
  ++callCounts().receives;
  ssize_t received = 0;
  do {
    received = ::recv(socket, buffer, length, flags);
  } while (received < 0 && errno == EINTR);
  return received;
}

int kernelAccept(int listener, sockaddr_in* peer) {
  socklen_t length = sizeof *peer;
  ++callCounts().accepts;
  int accepted = -1;
  do {
    accepted = ::accept4(listener, reinterpret_cast<sockaddr*>(peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (accepted < 0 && errno == EINTR);
  return accepted;
}

struct OptionValue {
  int level;
  int name;
  int value;
};

int* findOption(std::vector<OptionValue>& options, int level, int name) {
  for (OptionValue& option : options) {
    if (option.level == level && option.name == name) {
      return &option.value;
    }
  }
  return nullptr;
}

void storeOption(std::vector<OptionValue>& options, int level, int name, int value) {
  if (int* stored = findOption(options, level, name)) {
    *stored = value;
  } else {
    options.push_back({level, name, value});
  }
}

// What the stand-in knows of a socket it made or accepted, so that it need not ask the
// system again: what never changes while the socket lives (its kind, its endpoints once
// connected, the options it holds), the output it took but the system has not had yet,
// and the input the system gave that the caller has not taken yet.
struct SocketRecord {
  quint64 generation = 0;
  bool listening = false;
  bool connected = false;
  int listener = kInvalidSocket;  // the listener it was accepted from
  bool peerKnown = false;
  quint32 peerAddress = 0;
  int peerPort = 0;
  bool localKnown = false;
  quint32 localAddress = 0;
  int localPort = 0;
  bool bound = false;
  // Options set on the socket, or inherited from the listener (the system copies a
  // listener's options to each connection it accepts).
  std::vector<OptionValue> options;
  bool ownOptions = false;  // an option of this accepted socket was changed after the accept
  // A listener's: what its accepted sockets read back while their options are inherited.
  std::vector<OptionValue> acceptedReadBacks;

  // Output taken from the caller and not yet taken by the system: held while a delivery
  // of this socket runs, so that what it sends leaves in one call (a head and its body),
  // or left over when the system could not take it all.
  QByteArray owed;
  qsizetype owedOffset = 0;
  int holding = 0;  // deliveries of this socket on the stack
  // The system took less than it was offered: a send would only fail with "would block"
  // until the socket can be written again.
  bool full = false;

  // Input read from the system but not yet taken by the caller.
  QByteArray input;
  qsizetype inputOffset = 0;
  int readError = 0;        // a failure met while reading, reported as FD_CLOSE
  size_t readSize = 65536;  // what the caller asked for last

  qsizetype owedLeft() const { return owed.size() - owedOffset; }
  // Once the owed output is all sent: its room stays, so that the head of the next response
  // is held without an allocation (it is small, see kHoldLimit).
  void owedSent() {
    owed.resize(0);
    owedOffset = 0;
  }
  qsizetype inputLeft() const { return input.size() - inputOffset; }
};

// Only small sends are held (a head, a short answer): a larger one goes at once with what is
// held before it, in the same call, without being copied.
constexpr qsizetype kHoldLimit = 4096;

// A record back to a new one's values for the next socket of its number. The rooms of its
// option lists and of its held output stay: each connection fills them again, and keeping
// them spares an allocation and a free per connection. Larger output left over is freed.
void resetRecord(SocketRecord& record) {
  std::vector<OptionValue> options = std::move(record.options);
  std::vector<OptionValue> readBacks = std::move(record.acceptedReadBacks);
  QByteArray owed = std::move(record.owed);
  record = SocketRecord();
  options.clear();
  readBacks.clear();
  record.options = std::move(options);
  record.acceptedReadBacks = std::move(readBacks);
  if (owed.capacity() <= kHoldLimit) {
    owed.resize(0);
    record.owed = std::move(owed);
  }
}

// Indexed by descriptor: the numbers the system gives are the lowest free ones, so the
// table stays as long as the most sockets open at once. Each record keeps its place for the
// next socket of its number; one not in use has generation 0.
struct RecordTable {
  std::vector<std::unique_ptr<SocketRecord>> records;
  quint64 lastGeneration = 0;
};

RecordTable& recordTable() {
  static RecordTable instance;
  return instance;
}

SocketRecord* findRecord(int socket) {
  auto& records = recordTable().records;
  if (socket < 0 || static_cast<std::size_t>(socket) >= records.size()) {
    return nullptr;
  }
  SocketRecord* record = records[static_cast<std::size_t>(socket)].get();
  return record != nullptr && record->generation != 0 ? record : nullptr;
}

SocketRecord* findRecord(int socket, quint64 generation) {
  SocketRecord* record = findRecord(socket);
  return record != nullptr && record->generation == generation ? record : nullptr;
}

SocketRecord& newRecord(int socket) {
  auto& records = recordTable().records;
  if (static_cast<std::size_t>(socket) >= records.size()) {
    records.resize(static_cast<std::size_t>(socket) + 1);
  }
  std::unique_ptr<SocketRecord>& slot = records[static_cast<std::size_t>(socket)];
  if (slot == nullptr) {
    slot = std::make_unique<SocketRecord>();
  } else {
    resetRecord(*slot);
  }
  slot->generation = ++recordTable().lastGeneration;
  return *slot;
}

// A descriptor new to the stand-in: whatever the poll set knew of its number was of a
// socket since closed.
void forgetEarlierSocket(int socket) {
  if (PollSet* pollSet = PollSet::existing()) {
    pollSet->forget(socket);
  }
}

void dropRecord(int socket) {
  if (SocketRecord* record = findRecord(socket)) {
    // The place stays for the number's next socket.
    resetRecord(*record);
  }
}

// The input of one read: the system's bytes stay in this buffer while the read
// notification that announced them is delivered, and move to their socket's record only
// when the caller left some (or a nested turn of the loop needs the buffer).
struct ReadAhead {
  static constexpr size_t kSize = 262144;
  std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kSize);
  int socket = kInvalidSocket;
  quint64 generation = 0;
  size_t length = 0;
  size_t offset = 0;

  size_t left() const { return length - offset; }

  void evacuate() {
    if (socket == kInvalidSocket) {
      return;
    }
    if (SocketRecord* record = findRecord(socket, generation); record != nullptr && left() > 0) {
      record->input.append(buffer.get() + offset, static_cast<qsizetype>(left()));
    }
    socket = kInvalidSocket;
    length = 0;
    offset = 0;
  }
};

ReadAhead& readAhead() {
  static ReadAhead instance;
  return instance;
}

// Closes a socket the loop's poll set may watch: the set forgets it first, as its number
// may come again with the next connection.
void closeDescriptor(int socket) {
  if (PollSet* pollSet = PollSet::existing()) {
    pollSet->forget(socket);
  }
  ::close(socket);
}

// A connection being closed: shut down for sending, its input read and dropped until the
// peer ends it, or the time is up. It takes the socket over in the poll set as it stands,
// without a call to the kernel. A close that ends waits in a pool for the next connection's,
// with its deadline made: a new object would cost that again for every closed connection.
class LingeringClose : public QObject, private PollWatcher {
 public:
  static constexpr int kLingerMs = 2000;
  static constexpr std::size_t kMaxIdle = 256;

  // Lingers on the socket, with a close from the pool when one waits.
  static void start(int socket, QObject* loop) {
    std::vector<LingeringClose*>& idle = idleCloses();
    LingeringClose* close = nullptr;
    if (idle.empty()) {
      close = new LingeringClose(loop);
    } else {
      close = idle.back();
      idle.pop_back();
    }
    close->begin(socket);
  }

  ~LingeringClose() override {
    if (socket_ != kInvalidSocket) {
      closeDescriptor(socket_);
    }
    for (std::vector<LingeringClose*>* list : {&idleCloses(), &finishedCloses()}) {
      list->erase(std::remove(list->begin(), list->end(), this), list->end());
    }
  }

  // True when the peer has ended the connection (or it broke): nothing more to wait for.
  static bool drainSocket(int socket) {
    char sink[16384];
    for (;;) {
      const ssize_t received = ::recv(socket, sink, sizeof sink, 0);
      if (received > 0) {
        continue;
      }
      if (received < 0 && errno == EINTR) {
        continue;
      }
      return !(received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }
  }

  // Deletes the closes that ended while the pool was full: by the next close or accept, not
  // from inside their own call from the poll set, and without a posted event (which would
  // wake the loop through the system once more).
  static void reapFinished() {
    std::vector<LingeringClose*>& finished = finishedCloses();
    while (!finished.empty()) {
      LingeringClose* close = finished.back();
      finished.pop_back();
      delete close;
    }
  }

 private:
  explicit LingeringClose(QObject* parent) : QObject(parent) {
    // Its own deadline, stopped at the end: a connection whose peer ends it at once leaves
    // no timer waiting out the two seconds.
    lingerLimit_.setAction([this] { finish(); });
  }

  void readable() override {
    if (drainSocket(socket_)) {
      finish();
    }
  }
  void writable() override {}
  void refused() override { finish(); }

  // Inside a pass of the loop the peer's end is looked for when the pass has served the
  // rest: it has often come by then, and the close then costs no wait in the kernel's set.
  void begin(int socket) {
    socket_ = socket;
    PollSet* pollSet = PollSet::instance();
    if (pollSet == nullptr) {
      finish();
      return;
    }
    pollSet->attach(socket, this);
    if (!pollSet->want(socket, true, false)) {
      finish();
      return;
    }
    if (!pollSet->announceReadableAtEnd(socket) && drainSocket(socket)) {
      finish();
      return;
    }
    lingerLimit_.start(kLingerMs);
  }

  void finish() {
    if (socket_ == kInvalidSocket) {
      return;
    }
    lingerLimit_.stop();
    closeDescriptor(socket_);
    socket_ = kInvalidSocket;
    std::vector<LingeringClose*>& idle = idleCloses();
    if (idle.size() < kMaxIdle) {
      idle.push_back(this);
    } else {
      finishedCloses().push_back(this);
    }
  }

  static std::vector<LingeringClose*>& idleCloses() {
    static std::vector<LingeringClose*> instance;
    return instance;
  }

  static std::vector<LingeringClose*>& finishedCloses() {
    static std::vector<LingeringClose*> instance;
    return instance;
  }

  int socket_ = kInvalidSocket;
  Deadline lingerLimit_;
};

// Hands the owed output of a socket to the system; false when some still waits (write
// readiness is then watched for) or the connection broke (its close is then on the way).
// With moreFollows, what the caller sends next joins it.
bool flushOwed(int socket, SocketRecord& record, bool moreFollows = false);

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
  void begin(int socket, int window, unsigned message, int events, quint64 serial) {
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
    acceptAnnounced_ = false;
    burstEnded_ = false;
    acceptsThisPass_ = 0;
    // Nothing is wanted yet: the watch asks for what it needs.
    pollSet_.attach(socket, this);
  }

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
  void afterAccept(bool backOff, bool took) {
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
    if (closeSent_) {
      return false;
    }
    if (listening_) {
      return acceptArmed_ && (events_ & kFdAccept) != 0;
    }
    return connected_ && !connectPending_ && readArmed_ && (events_ & (kFdRead | kFdClose)) != 0;
  }

  void update() {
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
  void onReadable() {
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
      closeSent_ = true;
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

  // After a read notification: bytes the caller left move to the socket's record, and
  // what it sent while holding leaves in one call.
  static void endDelivery(int socket, quint64 generation);
  struct DeliveryEnd {
    int socket;
    quint64 generation;
    ~DeliveryEnd() { endDelivery(socket, generation); }
  };

  void onWritable() {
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

// Enough for the connections of a busy moment; beyond it, ended watches are deleted.
constexpr std::size_t kMostIdleWatches = 256;

WatchRegistry& watchRegistry() {
  static WatchRegistry instance;
  return instance;
}

SocketWatch* findWatch(int socket) {
  return watchRegistry().watches.find(socket);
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

// Output that was owed when its socket closed: sent when the socket can take it, then the
// close goes on as any other.
class OwedClose : public QObject, private PollWatcher {
 public:
  OwedClose(int socket, QByteArray owed, QObject* parent) : QObject(parent), socket_(socket), owed_(std::move(owed)) {}
  ~OwedClose() override {
    if (PollSet* pollSet = PollSet::existing()) {
      pollSet->detach(socket_, this);
    }
  }
  OwedClose(const OwedClose&) = delete;
  OwedClose& operator=(const OwedClose&) = delete;

  // Waits for the socket to take the output; false when it cannot be watched.
  bool start() {
    PollSet* pollSet = PollSet::instance();
    if (pollSet == nullptr) {
      return false;
    }
    pollSet->attach(socket_, this);
    return pollSet->want(socket_, false, true);
  }

 private:
  void readable() override {}
  void writable() override;
  void refused() override;
  // The output is out, or can never go: the socket closes, gracefully when it all went.
  void finish(bool allSent);

  int socket_;
  QByteArray owed_;
  qsizetype offset_ = 0;
  bool done_ = false;
};

void closeAfterOutput(int socket);

void OwedClose::refused() {
  if (!done_) {
    finish(false);
  }
}

void OwedClose::finish(bool allSent) {
  done_ = true;
  if (PollSet* pollSet = PollSet::existing()) {
    pollSet->detach(socket_, this);
  }
  if (allSent) {
    closeAfterOutput(socket_);
  } else {
    closeDescriptor(socket_);
  }
  deleteLater();
}

void OwedClose::writable() {
  if (done_) {
    return;
  }
  const iovec part{owed_.data() + offset_, static_cast<size_t>(owed_.size() - offset_)};
  const ssize_t sent = kernelSend(socket_, &part, 1);
  if (sent < 0 && wouldBlock(errno)) {
    return;
  }
  if (sent >= 0 && offset_ + sent < owed_.size()) {
    offset_ += sent;
    return;
  }
  finish(sent >= 0);
}

bool isSocket(int socket) {
  int type = 0;
  socklen_t length = sizeof type;
  ++callCounts().optionCalls;
  return ::getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &length) == 0;
}

bool isConnected(int socket) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  ++callCounts().endpointReads;
  return ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

bool isListening(int socket) {
  int listening = 0;
  socklen_t length = sizeof listening;
  ++callCounts().optionCalls;
  return ::getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0;
}

sockaddr_in makeAddress(quint32 address, int port) {
  sockaddr_in endpoint{};
  endpoint.sin_family = AF_INET;
  endpoint.sin_port = htons(static_cast<quint16>(port));
  endpoint.sin_addr.s_addr = address;
  return endpoint;
}

int readEndpoint(int result, const sockaddr_in& endpoint, quint32* address, int* port) {
  if (result != 0) {
    return failFromErrno();
  }
  if (address != nullptr) {
    *address = endpoint.sin_addr.s_addr;
  }
  if (port != nullptr) {
    *port = ntohs(endpoint.sin_port);
  }
  return 0;
}

// The option of this platform for a Winsock level and name.
bool nativeOption(int level, int name, int* nativeLevel, int* nativeName) {
  if (level == kIpProtoTcp && name == kTcpNoDelay) {
    *nativeLevel = IPPROTO_TCP;
    *nativeName = TCP_NODELAY;
    return true;
  }
  if (level != kSolSocket) {
    return false;
  }
  *nativeLevel = SOL_SOCKET;
  switch (name) {
    case kSoKeepAlive:
      *nativeName = SO_KEEPALIVE;
      return true;
    case kSoDontRoute:
      *nativeName = SO_DONTROUTE;
      return true;
    case kSoSndBuf:
      *nativeName = SO_SNDBUF;
      return true;
    case kSoRcvBuf:
      *nativeName = SO_RCVBUF;
      return true;
    case kSoSndLowat:
      *nativeName = SO_SNDLOWAT;
      return true;
    case kSoRcvLowat:
      *nativeName = SO_RCVLOWAT;
      return true;
    default:
      return false;
  }
}

}  // namespace

int wsaStartup(int /*version*/) {
  return 0;
}

int wsaCleanup() {
  return 0;
}

int createSocket(int family, int type, int protocol) {
  if (family != kAfInet || type != kSockStream || (protocol != kIpProtoTcp && protocol != 0)) {
    return fail(family != kAfInet ? 10047 : 10044);
  }
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (socket < 0) {
    return failFromErrno();
  }
  forgetEarlierSocket(socket);
  newRecord(socket);
  return socket;
}

namespace {

// Shut down for sending and drain, or close at once when nothing is left to wait for.
void closeAfterOutput(int socket) {
  QCoreApplication* loop = QCoreApplication::instance();
  if (loop == nullptr || ::shutdown(socket, SHUT_WR) != 0) {
    closeDescriptor(socket);
    return;
  }
  LingeringClose::start(socket, loop);
}

}  // namespace

int closeSocket(int socket) {
  LingeringClose::reapFinished();
  SocketRecord* record = socket < 0 ? nullptr : findRecord(socket);
  // A socket the stand-in made or accepted is known to be one, and known to listen or not.
  if (record == nullptr && (socket < 0 || !isSocket(socket))) {
    return fail(kWsaEnotsock);
  }
  removeWatch(socket);
  const bool listening = record != nullptr ? record->listening : isListening(socket);
  if (!listening) {
    endAcceptBurstOnRefusal();
  }
  QByteArray owed;
  if (record != nullptr && record->owedLeft() > 0) {
    const iovec part{record->owed.data() + record->owedOffset, static_cast<size_t>(record->owedLeft())};
    const ssize_t sent = kernelSend(socket, &part, 1);
    if (sent >= 0 && sent < record->owedLeft()) {
      owed = record->owed.mid(record->owedOffset + sent);
    } else if (sent < 0 && wouldBlock(errno)) {
      owed = record->owed.mid(record->owedOffset);
    }
  }
  if (record != nullptr) {
    dropRecord(socket);
  }
  QCoreApplication* loop = QCoreApplication::instance();
  if (listening || loop == nullptr) {
    closeDescriptor(socket);
    return 0;
  }
  if (!owed.isEmpty()) {
    // The caller was told these bytes were sent: they go before the end of the connection.
    auto* owedClose = new OwedClose(socket, std::move(owed), loop);
    if (!owedClose->start()) {
      delete owedClose;
      closeDescriptor(socket);
    }
    return 0;
  }
  closeAfterOutput(socket);
  return 0;
}

int bindSocket(int socket, quint32 address, int port) {
  const int reuse = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  const sockaddr_in endpoint = makeAddress(address, port);
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint) != 0) {
    return failFromErrno();
  }
  if (SocketRecord* record = findRecord(socket)) {
    record->bound = true;
    record->localKnown = port != 0;
    record->localAddress = address;
    record->localPort = port;
  }
  return 0;
}

int listenSocket(int socket, int backlog) {
  if (::listen(socket, backlog) != 0) {
    return failFromErrno();
  }
  if (SocketRecord* record = findRecord(socket)) {
    record->listening = true;
  }
  if (SocketWatch* watch = findWatch(socket)) {
    watch->setListening();
  }
  return 0;
}

int acceptSocket(int socket, quint32* peerAddress, int* peerPort) {
  LingeringClose::reapFinished();
  sockaddr_in peer{};
  SocketWatch* listener = findWatch(socket);
  int accepted = kInvalidSocket;
  const bool held = listener != nullptr && listener->takeHeldAccept(&accepted, &peer);
  if (!held) {
    accepted = kernelAccept(socket, &peer);
  }
  const int acceptError = errno;
  if (listener != nullptr) {
    listener->afterAccept(accepted < 0 && (acceptError == EMFILE || acceptError == ENFILE || acceptError == ENOBUFS ||
                                           acceptError == ENOMEM),
                          accepted >= 0);
  }
  if (accepted < 0) {
    return fail(winsockErrorFromErrno(acceptError));
  }
  readEndpoint(0, peer, peerAddress, peerPort);
  forgetEarlierSocket(accepted);
  SocketRecord& record = newRecord(accepted);
  record.connected = true;
  record.listener = socket;
  record.peerKnown = true;
  record.peerAddress = peer.sin_addr.s_addr;
  record.peerPort = ntohs(peer.sin_port);
  if (const SocketRecord* listening = findRecord(socket)) {
    record.options = listening->options;
    // A listener bound to one address gives its connections that address and its port; one
    // bound to every interface leaves the local address to be asked for.
    if (listening->localKnown && listening->localAddress != kInaddrAny) {
      record.localKnown = true;
      record.localAddress = listening->localAddress;
      record.localPort = listening->localPort;
    }
  }
  if (listener != nullptr) {
    SocketWatch* watch = addWatch(accepted, listener->window(), listener->message(), listener->events());
    if (watch != nullptr) {
      watch->setConnected();
      watch->announceAccepted();
    }
  }
  return accepted;
}

int connectSocket(int socket, quint32 address, int port) {
  const sockaddr_in endpoint = makeAddress(address, port);
  int result = 0;
  do {
    result = ::connect(socket, reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint);
  } while (result != 0 && errno == EINTR);
  const int error = errno;
  SocketRecord* record = findRecord(socket);
  if (record != nullptr) {
    // The local address is the system's choice now.
    record->localKnown = false;
  }
  SocketWatch* watch = findWatch(socket);
  if (result == 0) {
    if (record != nullptr) {
      record->connected = true;
    }
    if (watch != nullptr) {
      watch->connectedNow();
    }
    return 0;
  }
  if (error == EINPROGRESS) {
    if (record != nullptr) {
      record->connected = true;
    }
    if (watch != nullptr) {
      watch->connectStarted();
    }
    // Winsock's answer for a connect that goes on in the background.
    return fail(kWsaEwouldblock);
  }
  return fail(winsockErrorFromErrno(error));
}

namespace {

qint64 sendWouldBlock(int socket) {
  if (SocketWatch* watch = findWatch(socket)) {
    watch->afterSendWouldBlock();
  }
  return fail(kWsaEwouldblock);
}

// The socket took nothing, or less than its due: it is not asked again until it can be
// written to.
qint64 fullWouldBlock(int socket, SocketRecord* record) {
  if (record != nullptr) {
    record->full = true;
  }
  return sendWouldBlock(socket);
}

// How much one kernel call is offered when the socket's send buffer was given a fixed size.
// The system reserves twice the size asked for; offered all of it at once over the loopback
// (a segment can be 64 KiB there), it sends one segment that fills the buffer, and a peer
// with a single segment unacknowledged waits out its acknowledgement delay (about 40 ms)
// before the next can go. Three quarters of the reservation leave room for a second
// segment behind the first; less than that costs a third of the speed of a large file.
// With the system's own, growing buffer the segment size is the limit, never the buffer.
qint64 kernelSendLimit(SocketRecord* record) {
  constexpr qint64 kSmallestLimit = 2048;
  if (record == nullptr) {
    return std::numeric_limits<qint64>::max();
  }
  const int* asked = findOption(record->options, SOL_SOCKET, SO_SNDBUF);
  if (asked == nullptr || *asked <= 0) {
    return std::numeric_limits<qint64>::max();
  }
  return std::max<qint64>(qint64{*asked} * 3 / 2, kSmallestLimit);
}

}  // namespace

qint64 sendSocket(int socket, const char* data, qint64 length) {
  SocketRecord* record = findRecord(socket);
  const bool watched = record != nullptr && findWatch(socket) != nullptr;
  if (record != nullptr && record->full && watched) {
    // The system took less than it was offered last time: until the socket can be written
    // again, asking it once more would only fail.
    return sendWouldBlock(socket);
  }
  const qsizetype owedLeft = record != nullptr ? record->owedLeft() : 0;
  if (record != nullptr && record->holding > 0 && watched && owedLeft + length <= kHoldLimit) {
    // A delivery of this socket is running: what it sends leaves together when it ends.
    if (record->owedOffset > 0) {
      record->owed.remove(0, record->owedOffset);
      record->owedOffset = 0;
    }
    // Copied into the room the last held output left (QByteArray::append would go through
    // its general insert).
    const qsizetype at = record->owed.size();
    record->owed.resize(at + static_cast<qsizetype>(length));
    if (length > 0) {
      std::memcpy(record->owed.data() + at, data, static_cast<std::size_t>(length));
    }
    return length;
  }
  iovec parts[2];
  int count = 0;
  if (owedLeft > 0) {
    parts[count++] = {record->owed.data() + record->owedOffset, static_cast<size_t>(owedLeft)};
  }
  // Owed output is never more than a short head, so only the caller's part is limited.
  const qint64 offered = std::min(length, kernelSendLimit(record));
  parts[count++] = {const_cast<char*>(data), static_cast<size_t>(offered)};
  const ssize_t sent = kernelSend(socket, parts, count);
  if (sent < 0) {
    const int error = errno;
    if (wouldBlock(error)) {
      return fullWouldBlock(socket, record);
    }
    if (record != nullptr) {
      record->owed.clear();
      record->owedOffset = 0;
    }
    return fail(winsockErrorFromErrno(error));
  }
  if (owedLeft > 0) {
    if (sent < owedLeft) {
      record->owedOffset += sent;
      return fullWouldBlock(socket, record);
    }
    record->owedSent();
  }
  const qint64 taken = sent - owedLeft;
  if (record != nullptr && taken < offered) {
    record->full = true;
  }
  if (taken == 0) {
    return sendWouldBlock(socket);
  }
  return taken;
}

namespace {

// What a file's bytes cost where the system cannot send them from the file itself (output
// held during a delivery, a file system without it): read into the program, then sent as
// bytes.
qint64 sendFileThroughBuffer(int socket, int file, qint64 offset, qint64 length) {
  // About what one call takes, so that a socket with little room does not cost a large read
  // each time it is offered more.
  constexpr qint64 kLargestRead = 64 * 1024;
  static std::vector<char> buffer;
  const qint64 count = std::min(length, kLargestRead);
  buffer.resize(static_cast<std::size_t>(count));
  const qint64 read = readFileAt(file, offset, buffer.data(), count);
  if (read <= 0) {
    return fail(kWsaEconnaborted);
  }
  return sendSocket(socket, buffer.data(), read);
}

}  // namespace

qint64 sendFileSocket(int socket, int file, qint64 offset, qint64 length) {
  if (length <= 0) {
    return 0;
  }
  SocketRecord* record = findRecord(socket);
  const bool watched = record != nullptr && findWatch(socket) != nullptr;
  if (record != nullptr && record->holding > 0 && watched && record->owedLeft() + length <= kHoldLimit) {
    return sendFileThroughBuffer(socket, file, offset, length);
  }
  if (record != nullptr && record->full && watched) {
    return sendWouldBlock(socket);
  }
  if (record != nullptr && record->owedLeft() > 0 && !flushOwed(socket, *record, true)) {
    return sendWouldBlock(socket);
  }
  const qint64 offered = std::min(length, kernelSendLimit(record));
  const ssize_t sent = kernelSendFile(socket, file, offset, offered);
  if (sent < 0) {
    const int error = errno;
    if (wouldBlock(error)) {
      return fullWouldBlock(socket, record);
    }
    if (error == EINVAL || error == ENOSYS) {
      return sendFileThroughBuffer(socket, file, offset, length);
    }
    return fail(winsockErrorFromErrno(error));
  }
  if (sent == 0) {
    // The file ends before the bytes the caller promised its peer.
    return fail(kWsaEconnaborted);
  }
  // As for bytes, the next call waits for room. Were the count short because the file
  // ended, the room is there at once, and that call finds the end.
  if (record != nullptr && sent < offered) {
    record->full = true;
  }
  return sent;
}

qint64 receiveSocket(int socket, char* buffer, qint64 length, bool peek) {
  SocketRecord* record = findRecord(socket);
  ReadAhead& ahead = readAhead();
  const bool fromAhead =
      record != nullptr && ahead.socket == socket && ahead.generation == record->generation && ahead.left() > 0;
  const bool held = fromAhead || (record != nullptr && record->inputLeft() > 0);
  if (!held) {
    const ssize_t received = kernelReceive(socket, buffer, static_cast<size_t>(length), peek ? MSG_PEEK : 0);
    const int error = errno;
    if (!peek) {
      if (record != nullptr) {
        record->readSize = static_cast<size_t>(std::max<qint64>(length, 1));
      }
      if (SocketWatch* watch = findWatch(socket)) {
        watch->afterReceive(false);
      }
    }
    return received >= 0 ? received : fail(winsockErrorFromErrno(error));
  }
  qint64 copied = 0;
  if (fromAhead) {
    copied = std::min<qint64>(length, static_cast<qint64>(ahead.left()));
    std::memcpy(buffer, ahead.buffer.get() + ahead.offset, static_cast<size_t>(copied));
    if (!peek) {
      ahead.offset += static_cast<size_t>(copied);
    }
  } else {
    copied = std::min<qint64>(length, record->inputLeft());
    std::memcpy(buffer, record->input.constData() + record->inputOffset, static_cast<size_t>(copied));
    if (!peek) {
      record->inputOffset += copied;
      if (record->inputLeft() == 0) {
        record->input.clear();
        record->inputOffset = 0;
        // Bytes left over from an earlier turn: what the system got since then follows them
        // in the same call, as one read of the system would give both.
        if (copied < length && record->readError == 0) {
          const ssize_t more = kernelReceive(socket, buffer + copied, static_cast<size_t>(length - copied), 0);
          if (more > 0) {
            copied += more;
          } else if (more < 0 && !wouldBlock(errno)) {
            record->readError = winsockErrorFromErrno(errno);
          }
        }
      }
    }
  }
  if (!peek) {
    record->readSize = static_cast<size_t>(std::max<qint64>(length, 1));
    const bool stillHeld = (fromAhead && ahead.left() > 0) || record->inputLeft() > 0;
    if (SocketWatch* watch = findWatch(socket)) {
      watch->afterReceive(stillHeld);
    }
  }
  return copied;
}

int setSocketOption(int socket, int level, int name, int value) {
  int nativeLevel = 0;
  int nativeName = 0;
  if (!nativeOption(level, name, &nativeLevel, &nativeName)) {
    return fail(10042);
  }
  SocketRecord* record = findRecord(socket);
  if (record != nullptr) {
    // The socket holds this value already (set before, or inherited from its listener).
    if (const int* held = findOption(record->options, nativeLevel, nativeName); held != nullptr && *held == value) {
      return 0;
    }
  }
  ++callCounts().optionCalls;
  if (::setsockopt(socket, nativeLevel, nativeName, &value, sizeof value) != 0) {
    return failFromErrno();
  }
  if (record != nullptr) {
    storeOption(record->options, nativeLevel, nativeName, value);
    record->ownOptions = record->listener != kInvalidSocket;
    record->acceptedReadBacks.clear();
  }
  return 0;
}

int getSocketOption(int socket, int level, int name, int* value) {
  int nativeLevel = 0;
  int nativeName = 0;
  if (!nativeOption(level, name, &nativeLevel, &nativeName)) {
    return fail(10042);
  }
  // The buffer sizes of connections accepted with their listener's options are the same for
  // each: read once per listener.
  SocketRecord* record = findRecord(socket);
  SocketRecord* listener = nullptr;
  if (record != nullptr && record->listener != kInvalidSocket && !record->ownOptions && nativeLevel == SOL_SOCKET &&
      (nativeName == SO_RCVBUF || nativeName == SO_SNDBUF)) {
    listener = findRecord(record->listener);
    if (listener != nullptr && listener->listening) {
      if (const int* known = findOption(listener->acceptedReadBacks, nativeLevel, nativeName)) {
        *value = *known;
        return 0;
      }
    } else {
      listener = nullptr;
    }
  }
  socklen_t length = sizeof *value;
  ++callCounts().optionCalls;
  if (::getsockopt(socket, nativeLevel, nativeName, value, &length) != 0) {
    return failFromErrno();
  }
  if (listener != nullptr) {
    storeOption(listener->acceptedReadBacks, nativeLevel, nativeName, *value);
  }
  return 0;
}

int socketLocalEndpoint(int socket, quint32* address, int* port) {
  SocketRecord* record = findRecord(socket);
  if (record != nullptr && record->localKnown) {
    return readEndpoint(0, makeAddress(record->localAddress, record->localPort), address, port);
  }
  sockaddr_in endpoint{};
  socklen_t length = sizeof endpoint;
  ++callCounts().endpointReads;
  const int result = ::getsockname(socket, reinterpret_cast<sockaddr*>(&endpoint), &length);
  // Once bound, or connected, the local end of a socket stays what it is.
  if (result == 0 && record != nullptr && (record->bound || record->listening || record->listener != kInvalidSocket)) {
    record->localKnown = true;
    record->localAddress = endpoint.sin_addr.s_addr;
    record->localPort = ntohs(endpoint.sin_port);
  }
  return readEndpoint(result, endpoint, address, port);
}

int socketPeerEndpoint(int socket, quint32* address, int* port) {
  if (const SocketRecord* record = findRecord(socket); record != nullptr && record->peerKnown) {
    return readEndpoint(0, makeAddress(record->peerAddress, record->peerPort), address, port);
  }
  sockaddr_in endpoint{};
  socklen_t length = sizeof endpoint;
  ++callCounts().endpointReads;
  return readEndpoint(::getpeername(socket, reinterpret_cast<sockaddr*>(&endpoint), &length), endpoint, address, port);
}

int asyncSelect(int socket, int window, unsigned message, int events) {
  if (socket < 0 || (findRecord(socket) == nullptr && !isSocket(socket))) {
    return fail(kWsaEnotsock);
  }
  if (events == 0) {
    removeWatch(socket);
    return 0;
  }
  if (findRecord(socket) == nullptr) {
    removeWatch(socket);
    forgetEarlierSocket(socket);
    newRecord(socket);
  }
  SocketWatch* watch = addWatch(socket, window, message, events);
  if (watch == nullptr) {
    return fail(kWsaEinval);
  }
  if (isListening(socket)) {
    findRecord(socket)->listening = true;
    watch->setListening();
  } else if (isConnected(socket)) {
    watch->setConnected();
    watch->post(kFdWrite, 0);
  }
  return 0;
}

SocketCallCounts socketCallCounts() {
  return callCounts();
}

quint32 inetAddress(const QString& text) {
  in_addr address{};
  const QByteArray bytes = text.toLatin1();
  return ::inet_pton(AF_INET, bytes.constData(), &address) == 1 ? address.s_addr : kInaddrNone;
}

QString inetDottedText(quint32 address) {
  // Every accepted connection writes its two endpoints: the C library goes through printf.
  const quint32 host = ntohl(address);
  char16_t text[15];
  char16_t* out = text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned octet = (host >> shift) & 0xFF;
    if (octet >= 100) {
      *out++ = static_cast<char16_t>(u'0' + octet / 100);
    }
    if (octet >= 10) {
      *out++ = static_cast<char16_t>(u'0' + octet / 10 % 10);
    }
    *out++ = static_cast<char16_t>(u'0' + octet % 10);
    if (shift > 0) {
      *out++ = u'.';
    }
  }
  return QString(reinterpret_cast<const QChar*>(text), out - text);
}

}  // namespace orv::platform
