#include "platform/single_instance.h"

#include "platform/file_system.h"

#include <QByteArrayView>
#include <QRandomGenerator>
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

// The abstract namespace is open to every local user, and every user can read the names
// bound in it (/proc/net/unix). What keeps the raise socket to its own user is the peer's
// user, checked on both ends (SO_PEERCRED): the holder takes asks from its own user alone,
// and an asking program counts only a listener of its own user as the holder. The name is
// drawn at random for each run, so that no other user can bind it first and keep the
// holder from listening, as one could with a name worked out from what anyone can see (the
// lock file's device and inode); it is written in the lock file, which only the program's
// user can read.
constexpr char kNamePrefix[] = "orvendale/";
constexpr int kNameRandomBytes = 16;

QByteArray randomName() {
  quint32 words[kNameRandomBytes / sizeof(quint32)];
  QRandomGenerator::system()->fillRange(words);
  return kNamePrefix + QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

bool isWellFormedName(const QByteArray& name) {
  const QByteArrayView prefix(kNamePrefix);
  if (name.size() != prefix.size() + 2 * kNameRandomBytes || !name.startsWith(prefix)) {
    return false;
  }
  return std::all_of(name.cbegin() + prefix.size(), name.cend(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

QString systemError() {
  return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

ApplicationFolderLock::LockOutcome ApplicationFolderLock::tryLock() {
  if (lockFile_ >= 0) {
    ::close(lockFile_);
    lockFile_ = -1;
  }
  // Close-on-exec: a program started from the window (a folder opened in the file manager)
  // must not inherit the lock and hold the folder after this run ends.
  lockFile_ = folder_ < 0 ? -1 : ::openat(folder_, kLockFileName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFile_ < 0) {
    error_ = QString::fromLocal8Bit(std::strerror(errno));
    return LockOutcome::Done;
  }
  struct stat opened {};
  if (::fstat(lockFile_, &opened) != 0) {
    error_ = QString::fromLocal8Bit(std::strerror(errno));
    return LockOutcome::Done;
  }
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
  if (::fstatat(folder_, kLockFileName, &named, 0) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino) {
    ::close(lockFile_);
    lockFile_ = -1;
    return LockOutcome::Stale;
  }
  state_ = State::Held;
  return LockOutcome::Done;
}

ApplicationFolderLock::ApplicationFolderLock(int folderHandle)
    : folder_(folderHandle < 0 ? -1 : ::fcntl(folderHandle, F_DUPFD_CLOEXEC, 0)) {
  if (folder_ < 0) {
    error_ = QString::fromLocal8Bit(std::strerror(folderHandle < 0 ? ENOENT : errno));
    return;
  }
  lockFolder();
  listen();
}

ApplicationFolderLock::ApplicationFolderLock(const QString& folder) : ApplicationFolderLock(-1) {
  error_.clear();
  folder_ = openFolderHandle(folder);
  if (folder_ < 0) {
    error_ = QString::fromLocal8Bit(std::strerror(errno));
    return;
  }
  lockFolder();
  listen();
}

void ApplicationFolderLock::lockFolder() {
  // The holder removes the file when it ends. A run that opened it just before then locks a
  // file that no longer has the name; it finds so and takes the file that has it now.
  state_ = State::Unavailable;
  if (folder_ < 0) {
    return;
  }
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
  askError_.clear();
  if (state_ != State::Held) {
    return;
  }
  // The folder is held all the same when this fails; only the asks to come forward are lost.
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener_ < 0) {
    askError_ = QStringLiteral("no socket: ") + systemError();
    return;
  }
  QByteArray name;
  bool bound = false;
  for (int attempt = 0; attempt < kMostAttempts && !bound; ++attempt) {
    name = randomName();
    sockaddr_un address{};
    const socklen_t length = fillAddress(name, address);
    bound = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    if (!bound && errno != EADDRINUSE) {
      break;
    }
  }
  if (!bound || ::listen(listener_, 8) != 0) {
    askError_ = QStringLiteral("the socket could not be bound: ") + systemError();
    stopAnswering();
    return;
  }
  // Only now, bound, is the name told, to the program's own user alone. A lock file left
  // with wider rights (made by hand, say) is narrowed; a file system without rights keeps
  // its own.
  [[maybe_unused]] const int narrowed = ::fchmod(lockFile_, 0600);
  if (::ftruncate(lockFile_, 0) != 0 ||
      ::pwrite(lockFile_, name.constData(), static_cast<std::size_t>(name.size()), 0) != name.size()) {
    askError_ = QStringLiteral("the lock file could not be written: ") + systemError();
    stopAnswering();
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { acceptAsks(); });
}

void ApplicationFolderLock::stopAnswering() {
  // The name goes first: a start from now on finds none and waits for the folder, and a
  // name that another user may take once it is free is asked no more.
  if (listener_ >= 0 && state_ == State::Held) {
    [[maybe_unused]] const int emptied = ::ftruncate(lockFile_, 0);
  }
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
    if (state_ == State::Held && ::fstat(lockFile_, &held) == 0 &&
        ::fstatat(folder_, kLockFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      ::unlinkat(folder_, kLockFileName, 0);
    }
    ::close(lockFile_);  // releases the lock
  }
  if (folder_ >= 0) {
    ::close(folder_);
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
    // The socket's name is open to every local user who learns it: the ask of another
    // user's program is not taken.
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
  if (state_ != State::HeldElsewhere || lockFile_ < 0) {
    return false;
  }
  char text[64];
  const ssize_t size = ::pread(lockFile_, text, sizeof text, 0);
  const QByteArray name(text, size > 0 ? size : 0);
  if (!isWellFormedName(name)) {
    return false;  // the holder has not told its name yet, or no longer answers
  }
  const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (connection < 0) {
    return false;
  }
  sockaddr_un address{};
  const socklen_t length = fillAddress(name, address);
  bool reached = ::connect(connection, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  // A name that its holder gave up may have been taken by another user: only a listener of
  // this user is the holder.
  ucred peer{};
  socklen_t peerSize = sizeof peer;
  reached =
      reached && ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0 && peer.uid == ::geteuid();
  ::close(connection);
  return reached;
}

}  // namespace orv::platform
