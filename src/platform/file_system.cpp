/*
 * Carries out the calls of file_system.h on the system's own calls. Text paths become native bytes
 * through the surrogate-escape mapping. Reads, writes and opens are tried again while a signal
 * interrupts them. Every open for reading goes through openForReadingAt, so only a regular file or
 * a folder is ever opened. Statuses come from one stat record through the stat_values.h helpers;
 * statPath adds a link flag from lstat and a read-only flag from access. OpenedFile closes its
 * handle only when no SharedFile holds it.
 */
#include "platform/file_system.h"

#include "platform/file_places.h"
#include "platform/stat_values.h"
#include "platform/surrogate_escape.h"

#include <QDir>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace orv::platform {
namespace {

using detail::fullStatusOf;
using detail::identityOf;
using detail::quickStatusOf;
using detail::utcOf;

bool hasLeadingDot(const QString& path) {
  // With no "/" lastIndexOf gives -1, so mid(0) takes the whole path: ".cfg" and "/a/.cfg" are
  // hidden, while "/a/." and "/a/.." are not.
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const QStringView name = QStringView(path).mid(slash + 1);
  return name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String("..");
}

PathStatus statusOf(const QString& path, const struct stat& info, bool isLink) {
  PathStatus status = fullStatusOf(info, isLink, hasLeadingDot(path));
  // access looks at the path again and follows links, so a link is judged by what it leads to.
  status.isReadOnly = ::access(nativePath(path).constData(), W_OK) != 0;
  return status;
}

}  // namespace

QByteArray nativePath(QStringView path) {
  return encodeUtf8Escaped(path);
}

QString pathFromNative(const QByteArray& bytes) {
  return decodeUtf8Escaped(bytes);
}

std::optional<PathStatus> statPath(const QString& path) {
  struct stat info {};
  // stat comes first, so a link that leads nowhere gives nothing rather than a status of the link
  // alone.
  if (path.isEmpty() || ::stat(nativePath(path).constData(), &info) != 0) {
    return std::nullopt;
  }
  struct stat linkInfo {};
  // The status describes what the link leads to; only this flag comes from the name itself.
  const bool isLink = ::lstat(nativePath(path).constData(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode);
  return statusOf(path, info, isLink);
}

std::optional<PathStatus> statPathQuick(const QString& path, bool followLinks) {
  struct stat info {};
  const QByteArray native = nativePath(path);
  if (path.isEmpty() || (followLinks ? ::stat(native.constData(), &info) : ::lstat(native.constData(), &info)) != 0) {
    return std::nullopt;
  }
  return quickStatusOf(info);
}

bool isPathReadable(const QString& path) {
  // The handle is closed at once by the temporary: only whether the open succeeds counts.
  return !path.isEmpty() &&
         ScopedFileHandle(openForReadingAt(AT_FDCWD, nativePath(path).constData(), true, true)).isValid();
}

QString canonicalPath(const QString& path) {
  // With a null buffer realpath allocates the result, which is freed once it is decoded.
  char* resolved = ::realpath(nativePath(path).constData(), nullptr);
  if (resolved == nullptr) {
    return {};
  }
  const QString result = decodeUtf8Escaped(resolved);
  ::free(resolved);
  return result;
}

int openAtRetrying(int folder, const char* name, int flags, unsigned mode) {
  int handle;
  do {
    handle = ::openat(folder, name, flags, static_cast<mode_t>(mode));
  } while (handle < 0 && errno == EINTR);
  return handle;
}

int openFileForRead(const QString& path) {
  if (path.isEmpty()) {
    return kInvalidFileHandle;
  }
  return openForReadingAt(AT_FDCWD, nativePath(path).constData(), true, true);
}

int openRegularFileForRead(const QString& path, qint64& size, bool followLinks) {
  // Set before any check, so every failing call leaves 0 in size.
  size = 0;
  if (path.isEmpty()) {
    return kInvalidFileHandle;
  }
  return openForReadingAt(AT_FDCWD, nativePath(path).constData(), followLinks, false, &size);
}

qint64 readFileAt(int handle, qint64 offset, char* buffer, qint64 size) {
  ssize_t got;
  do {
    got = ::pread(handle, buffer, static_cast<size_t>(size), offset);
  } while (got < 0 && errno == EINTR);
  return got;
}

qint64 readFileWholeAt(int handle, qint64 offset, char* buffer, qint64 size) {
  qint64 got = 0;
  while (got < size) {
    const qint64 read = readFileAt(handle, offset + got, buffer + got, size - got);
    // 0 means the file ended and -1 that a read failed; either way the count so far is returned.
    // At size 100 with 60 bytes left, the first read gives 60, the second 0, and the result is 60.
    if (read <= 0) {
      break;
    }
    got += read;
  }
  return got;
}

bool writeFileWhole(int handle, const QByteArray& bytes) {
  qint64 written = 0;
  while (written < bytes.size()) {
    // pwrite writes at the count written so far, so the bytes land from the start whatever the
    // file position is.
    const ssize_t done = ::pwrite(handle, bytes.constData() + written, static_cast<size_t>(bytes.size() - written),
                                  static_cast<off_t>(written));
    if (done < 0 && errno == EINTR) {
      continue;
    }
    // A write of 0 bytes is taken as failure; otherwise the loop could spin without progress.
    if (done <= 0) {
      return false;
    }
    written += done;
  }
  return true;
}

qint64 readFile(int handle, char* buffer, qint64 size) {
  ssize_t got;
  do {
    got = ::read(handle, buffer, static_cast<size_t>(size));
  } while (got < 0 && errno == EINTR);
  return got;
}

qint64 seekFile(int handle, qint64 offset, int whence) {
  return ::lseek(handle, offset, whence);
}

qint64 fileSizeOf(int handle) {
  struct stat info {};
  return ::fstat(handle, &info) == 0 ? static_cast<qint64>(info.st_size) : -1;
}

QDateTime lastWriteOf(int handle) {
  struct stat info {};
  return ::fstat(handle, &info) == 0 ? utcOf(info) : QDateTime();
}

std::optional<PathStatus> statusOfHandle(int handle) {
  struct stat info {};
  if (::fstat(handle, &info) != 0) {
    return std::nullopt;
  }
  return quickStatusOf(info);
}

std::optional<FileIdentity> identityOfNativePath(const QByteArray& native, bool followLastLink) {
  struct stat info {};
  if (native.isEmpty() ||
      (followLastLink ? ::stat(native.constData(), &info) : ::lstat(native.constData(), &info)) != 0) {
    return std::nullopt;
  }
  return identityOf(info);
}

std::optional<FileIdentity> identityOfHandle(int handle) {
  struct stat info {};
  // A negative handle is refused without a system call.
  if (handle < 0 || ::fstat(handle, &info) != 0) {
    return std::nullopt;
  }
  return identityOf(info);
}

QString descriptorPath(int handle) {
  return QStringLiteral("/proc/self/fd/") + QString::number(handle);
}

bool closeFile(int handle) {
  return handle >= 0 && ::close(handle) == 0;
}

int openUnnamedFileWith(const QByteArray& bytes) {
  // The name is only a label; MFD_CLOEXEC keeps the handle from children.
  const int handle = ::memfd_create("orvendale", MFD_CLOEXEC);
  if (handle < 0) {
    return kInvalidFileHandle;
  }
  // writeFileWhole uses pwrite, which leaves the position at 0, so the handle reads from the start
  // as the header promises.
  if (!writeFileWhole(handle, bytes)) {
    ::close(handle);
    return kInvalidFileHandle;
  }
  return handle;
}

int openFolderHandle(const QString& path) {
  if (path.isEmpty()) {
    return kInvalidFileHandle;
  }
  // O_PATH needs no read right on the folder; O_DIRECTORY refuses anything but a folder.
  const int handle = openAtRetrying(AT_FDCWD, nativePath(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return handle < 0 ? kInvalidFileHandle : handle;
}

OpenedFile::~OpenedFile() {
  if (shared_ == nullptr && handle_ != kInvalidFileHandle) {
    ::close(handle_);
  }
}

OpenedFile& OpenedFile::operator=(OpenedFile&& other) noexcept {
  if (this != &other) {
    // The owned handle is closed before the other's is taken; a shared one is left to its holders.
    if (shared_ == nullptr && handle_ != kInvalidFileHandle) {
      ::close(handle_);
    }
    handle_ = std::exchange(other.handle_, kInvalidFileHandle);
    shared_ = std::move(other.shared_);
    status_ = other.status_;
  }
  return *this;
}

int OpenedFile::takeHandle() {
  // The shared handle stays in the object, so it remains valid for reading.
  if (shared_ != nullptr) {
    return kInvalidFileHandle;
  }
  return std::exchange(handle_, kInvalidFileHandle);
}

QString currentFolder() {
  char* folder = ::getcwd(nullptr, 0);
  if (folder == nullptr) {
    return {};
  }
  const QString result = decodeUtf8Escaped(folder);
  ::free(folder);
  return result;
}

bool setCurrentFolder(const QString& path) {
  return !path.isEmpty() && ::chdir(nativePath(path).constData()) == 0;
}

int openDescriptorCount() {
  // The folder held for the run is counted from the first count on, before and after alike.
  processHandleFolder();
  // Less one for the handle the listing itself holds open while it reads the folder.
  return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                              .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                              .size()) -
         1;
}

}  // namespace orv::platform
