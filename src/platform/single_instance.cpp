#include "platform/single_instance.h"

#include "platform/file_system.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>

namespace orv::platform {
namespace {

// A socket in the abstract namespace: no file to leave behind, no length limit of the
// folder's path, and it goes with the process that holds it.
socklen_t fillAddress(const QByteArray& name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const auto length = std::min<std::size_t>(static_cast<std::size_t>(name.size()), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, name.constData(), length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

constexpr int kMostAttempts = 8;

}  // namespace

ApplicationFolderLock::LockOutcome ApplicationFolderLock::tryLock() {
  if (lockFile_ >= 0) {
    ::close(lockFile_);
    lockFile_ = -1;
  }
  // Close-on-exec: a program started from the window (a folder opened in the file manager)
  // must not inherit the lock and hold the folder after this run ends.
  lockFile_ = ::open(path_.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFile_ < 0) {
    error_ = QString::fromLocal8Bit(std::strerror(errno));
    return LockOutcome::Done;
  }
  struct stat opened {};
  if (::fstat(lockFile_, &opened) != 0) {
    error_ = QString::fromLocal8Bit(std::strerror(errno));
    return LockOutcome::Done;
  }
  address_ = "orvendale/" + QByteArray::number(static_cast<qulonglong>(opened.st_dev)) + '/' +
             QByteArray::number(static_cast<qulonglong>(opened.st_ino));
  int locked = 0;
  do {
    locked = ::flock(lockFile_, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    if (errno == EWOULDBLOCK) {
      state_ = State::HeldElsewhere;
    } else {
      error_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    return LockOutcome::Done;
  }
  struct stat named {};
  if (::stat(path_.constData(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
    ::close(lockFile_);
    lockFile_ = -1;
    return LockOutcome::Stale;
  }
  state_ = State::Held;
  return LockOutcome::Done;
}

ApplicationFolderLock::ApplicationFolderLock(const QString& folder)
    : path_(nativePath(folder + QLatin1Char('/') + QLatin1String(kLockFileName))) {
  lockFolder();
  listen();
}

void ApplicationFolderLock::lockFolder() {
  // The holder removes the file when it ends. A run that opened it just before then locks a
  // file that no longer has the name; it finds so and takes the file that has it now.
  state_ = State::Unavailable;
  error_.clear();
  for (int attempt = 0; attempt < kMostAttempts; ++attempt) {
    const LockOutcome outcome = tryLock();
    if (outcome != LockOutcome::Stale) {
      break;
    }
  }
  if (state_ == State::Unavailable && error_.isEmpty()) {
    error_ = QStringLiteral("the lock file was replaced each time it was locked");
  }
}

void ApplicationFolderLock::listen() {
  if (state_ != State::Held) {
    return;
  }
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener_ < 0) {
    return;  // the folder is held all the same; only the asks to come forward are lost
  }
  sockaddr_un address{};
  const socklen_t length = fillAddress(address_, address);
  if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(listener_, 8) != 0) {
    ::close(listener_);
    listener_ = -1;
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { acceptAsks(); });
}

void ApplicationFolderLock::stopAnswering() {
  notifier_.reset();
  if (listener_ >= 0) {
    ::close(listener_);
    listener_ = -1;
  }
}

bool ApplicationFolderLock::waitForFolder(int milliseconds) {
  if (state_ != State::HeldElsewhere) {
    return state_ == State::Held;
  }
  // Before the event loop runs: a short pause between tries costs the user nothing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    lockFolder();
    if (state_ != State::HeldElsewhere || std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    ::usleep(20000);
  }
  listen();
  return state_ == State::Held;
}

ApplicationFolderLock::~ApplicationFolderLock() {
  stopAnswering();
  if (lockFile_ >= 0) {
    // Removed while still locked, so that a clean run leaves nothing behind and no later
    // run can take a file of the name that this one still holds. Only while the name is
    // still this run's file: one removed by hand meanwhile may have been made again and
    // locked by a later run, whose lock would go with it.
    struct stat held {};
    struct stat named {};
    if (state_ == State::Held && ::fstat(lockFile_, &held) == 0 && ::lstat(path_.constData(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      ::unlink(path_.constData());
    }
    ::close(lockFile_);  // releases the lock
  }
}

void ApplicationFolderLock::setOnAskedForward(std::function<void()> onAsked) {
  onAsked_ = std::move(onAsked);
}

void ApplicationFolderLock::acceptAsks() {
  bool asked = false;
  for (;;) {
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection < 0) {
      break;
    }
    // The socket's name is open to every local user: the ask of another user's program is
    // not taken.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid()) {
      asked = true;
    }
    ::close(connection);
  }
  if (asked && onAsked_) {
    onAsked_();
  }
}

bool ApplicationFolderLock::askHolderForward() const {
  if (state_ != State::HeldElsewhere || address_.isEmpty()) {
    return false;
  }
  const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (connection < 0) {
    return false;
  }
  sockaddr_un address{};
  const socklen_t length = fillAddress(address_, address);
  const bool reached = ::connect(connection, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  ::close(connection);
  return reached;
}

}  // namespace orv::platform
