#include "platform/socket_closing.h"

#include "platform/deadline.h"
#include "platform/poll_set.h"
#include "platform/socket_kernel.h"

#include <QCoreApplication>
#include <QObject>

#include <sys/socket.h>
#include <algorithm>
#include <utility>
#include <vector>

namespace orv::platform::sockets {

namespace {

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

}  // namespace

// Shut down for sending and drain, or close at once when nothing is left to wait for.
void closeAfterOutput(int socket) {
  QCoreApplication* loop = QCoreApplication::instance();
  if (loop == nullptr || ::shutdown(socket, SHUT_WR) != 0) {
    closeDescriptor(socket);
    return;
  }
  LingeringClose::start(socket, loop);
}

void closeAfterOwedOutput(int socket, QByteArray owed, QObject* loop) {
  auto* owedClose = new OwedClose(socket, std::move(owed), loop);
  if (!owedClose->start()) {
    delete owedClose;
    closeDescriptor(socket);
  }
}

void reapFinishedCloses() {
  LingeringClose::reapFinished();
}

}  // namespace orv::platform::sockets
