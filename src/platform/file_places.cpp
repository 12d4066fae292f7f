#include "platform/file_places.h"

#include "platform/stat_values.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

namespace orv::platform {
namespace {

using detail::identityOf;
using detail::quickStatusOf;

// As the system's own path walk: more links than this on one way is a loop.
constexpr int kMostLinks = 40;
// More folders than a path of PATH_MAX bytes can hold: a walk up that goes on longer has
// met a loop of mounts.
constexpr int kMostDepth = PATH_MAX / 2;

bool& beneathOpenUnsupported() {
  static bool unsupported = false;
  return unsupported;
}

int openAtRetrying(int folder, const char* name, int flags) {
  int handle;
  do {
    handle = ::openat(folder, name, flags);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

bool statHandle(int handle, struct stat& info) {
  return ::fstat(handle, &info) == 0;
}

// "/proc/self/fd/N" for the handle, written into the buffer: the system's name of what the
// handle holds, which opening or reading as a link reaches wherever it lies.
const char* procLinkOf(int handle, std::array<char, 32>& buffer) {
  constexpr std::string_view prefix = "/proc/self/fd/";
  std::copy(prefix.begin(), prefix.end(), buffer.begin());
  std::array<char, 12> digits;
  std::size_t count = 0;
  unsigned value = static_cast<unsigned>(handle);
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::size_t at = prefix.size();
  while (count > 0) {
    buffer[at++] = digits[--count];
  }
  buffer[at] = '\0';
  return buffer.data();
}

// The text of the symbolic link that the handle (opened as a path, without following it)
// holds; empty when it cannot be read.
QByteArray linkTextOf(int handle) {
  std::array<char, PATH_MAX> text;
  const ssize_t length = ::readlinkat(handle, "", text.data(), text.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) {
    return {};
  }
  return QByteArray(text.data(), length);
}

// A NUL-ended copy of a view, for the system's calls.
QByteArray terminated(QByteArrayView text) {
  return QByteArray(text.data(), text.size());
}

// The file or folder of a handle opened as a path, opened again for reading or listing
// through the system's name of the handle, which reaches that very file whatever names lead
// to it now: no status is needed to tell that it is the same. A folder must also be
// searchable. kInvalidFileHandle when the process may not.
int reopenKnown(int pathHandle, bool folder) {
  std::array<char, 32> link;
  const int flags = folder ? O_RDONLY | O_DIRECTORY | O_CLOEXEC : O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  ScopedFileHandle handle(openAtRetrying(AT_FDCWD, procLinkOf(pathHandle, link), flags));
  if (folder && !isFolderSearchable(handle.get())) {
    return kInvalidFileHandle;
  }
  return handle.release();
}

enum class Reach { Reached, Nowhere, Moved };

// The holders and the name of a place whose handle is open, read from the folder it was
// found in. Moved when the name counts another number of folders than the holders: the
// place or a folder above it was moved meanwhile.
Reach completePlace(OpenedPlace& place, std::vector<FileIdentity> holders) {
  place.holders = std::move(holders);
  place.systemName = systemNameOf(place.handle.get());
  if (!place.systemName.startsWith('/')) {
    return Reach::Nowhere;
  }
  const auto names = static_cast<std::size_t>(std::count(place.systemName.begin(), place.systemName.end(), '/'));
  const bool isRoot = place.systemName == "/";
  if (isRoot ? !place.holders.empty() : names != place.holders.size()) {
    return Reach::Moved;
  }
  return Reach::Reached;
}

Reach takeHandle(OpenedPlace& place, ScopedFileHandle handle) {
  struct stat info {};
  if (!statHandle(handle.get(), info)) {
    return Reach::Nowhere;
  }
  place.handle = std::move(handle);
  place.status = quickStatusOf(info);
  place.identity = identityOf(info);
  return Reach::Reached;
}

// A folder opened whole (its path ends with "." or ".."), whose holders are those of the
// folder above it.
Reach openWholeFolder(OpenedPlace& place, int base, const QByteArray& path) {
  ScopedFileHandle folder(openAtRetrying(base, path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.isValid() || takeHandle(place, std::move(folder)) != Reach::Reached) {
    return Reach::Nowhere;
  }
  std::vector<FileIdentity> holders = identitiesUpTo(place.handle.get());
  if (holders.empty()) {
    return Reach::Nowhere;
  }
  holders.pop_back();
  return completePlace(place, std::move(holders));
}

// One try of openPlace. The path is walked by the system up to the folder that holds its
// last name, from the start folder when it is relative; that name is opened without
// following a link, so that the folder found is the one that holds what is opened. A link
// there is read and its text walked the same way, from the folder that holds the link when
// it is relative.
Reach openPlaceOnce(int start, QByteArray path, OpenedPlace& place) {
  ScopedFileHandle base;
  for (int links = 0;;) {
    if (path.isEmpty() || path.contains('\0') || (!path.startsWith('/') && start < 0 && !base.isValid())) {
      return Reach::Nowhere;
    }
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == '/') {
      --end;
    }
    const bool folderAsked = end < path.size();
    const qsizetype slash = path.lastIndexOf('/', end - 1);
    const QByteArray name = path.sliced(slash + 1, end - slash - 1);
    const int from = base.isValid() ? base.get() : start >= 0 ? start : AT_FDCWD;
    if (name.isEmpty() || name == "." || name == "..") {
      return openWholeFolder(place, from, name.isEmpty() ? QByteArray("/") : path.left(end));
    }
    const QByteArray folderText = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    ScopedFileHandle folder(openAtRetrying(from, folderText.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid()) {
      return Reach::Nowhere;
    }
    ScopedFileHandle target(openAtRetrying(folder.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!target.isValid() || !statHandle(target.get(), info)) {
      return Reach::Nowhere;
    }
    if (S_ISLNK(info.st_mode)) {
      QByteArray text = linkTextOf(target.get());
      if (++links > kMostLinks || text.isEmpty()) {
        return Reach::Nowhere;
      }
      path = folderAsked ? text + '/' : text;
      base = std::move(folder);
      continue;
    }
    if (folderAsked && !S_ISDIR(info.st_mode)) {
      return Reach::Nowhere;
    }
    place.handle = std::move(target);
    place.status = quickStatusOf(info);
    place.identity = identityOf(info);
    std::vector<FileIdentity> holders = identitiesUpTo(folder.get());
    if (holders.empty()) {
      return Reach::Nowhere;
    }
    return completePlace(place, std::move(holders));
  }
}

std::optional<OpenedPlace> openPlaceFrom(int start, QByteArrayView path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    OpenedPlace place;
    switch (openPlaceOnce(start, terminated(path), place)) {
      case Reach::Reached:
        return place;
      case Reach::Nowhere:
        return std::nullopt;
      case Reach::Moved:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<OpenedPlace> openPlace(QByteArrayView nativePath) {
  if (!nativePath.startsWith('/')) {
    return std::nullopt;
  }
  return openPlaceFrom(-1, nativePath);
}

std::optional<OpenedPlace> openPlaceBelow(int folderHandle, QByteArrayView name) {
  if (folderHandle < 0 || name.isEmpty() || name.contains('/')) {
    return std::nullopt;
  }
  return openPlaceFrom(folderHandle, name);
}

std::vector<FileIdentity> identitiesUpTo(int folderHandle) {
  struct stat info {};
  if (folderHandle < 0 || !statHandle(folderHandle, info)) {
    return {};
  }
  std::vector<FileIdentity> upward{identityOf(info)};
  ScopedFileHandle current;
  int at = folderHandle;
  for (int depth = 0;; ++depth) {
    if (depth > kMostDepth) {
      return {};
    }
    ScopedFileHandle up(openAtRetrying(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!up.isValid() || !statHandle(up.get(), info)) {
      return {};
    }
    const FileIdentity identity = identityOf(info);
    // "/" is its own "..".
    if (identity == upward.back()) {
      break;
    }
    upward.push_back(identity);
    current = std::move(up);
    at = current.get();
  }
  std::reverse(upward.begin(), upward.end());
  return upward;
}

QByteArrayView systemNameOf(int handle, SystemNameBuffer& buffer) {
  if (handle < 0) {
    return {};
  }
  std::array<char, 32> link;
  const ssize_t length = ::readlink(procLinkOf(handle, link), buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
    return {};
  }
  return QByteArrayView(buffer.data(), length);
}

QByteArray systemNameOf(int handle) {
  SystemNameBuffer buffer;
  return systemNameOf(handle, buffer).toByteArray();
}

bool isFolderSearchable(int folderHandle) {
  return folderHandle >= 0 && ::faccessat(folderHandle, ".", X_OK, AT_EACCESS) == 0;
}

int reopenForReading(int pathHandle, bool folder) {
  struct stat info {};
  if (pathHandle < 0 || !statHandle(pathHandle, info) || (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))) {
    return kInvalidFileHandle;
  }
  return reopenKnown(pathHandle, folder);
}

int openForReadingAt(int folderHandle, const char* name, bool followLinks, bool foldersToo, qint64* size) {
  const int linkFlag = followLinks ? 0 : O_NOFOLLOW;
  const ScopedFileHandle place(openAtRetrying(folderHandle, name, O_PATH | O_CLOEXEC | linkFlag));
  struct stat info {};
  if (!place.isValid() || !statHandle(place.get(), info)) {
    return kInvalidFileHandle;
  }
  const bool folder = S_ISDIR(info.st_mode);
  if (!(S_ISREG(info.st_mode) || (foldersToo && folder))) {
    errno = EINVAL;
    return kInvalidFileHandle;
  }
  if (size != nullptr) {
    *size = info.st_size;
  }
  ScopedFileHandle file(reopenKnown(place.get(), folder));
  if (!file.isValid() && errno == ENOENT) {
    // No /proc to reopen the handle through: the name is opened again, without waiting on
    // what opens slowly, and taken only when it reaches what the handle showed.
    file.reset(
        openAtRetrying(folderHandle, name,
                       (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NONBLOCK | O_NOCTTY) | O_CLOEXEC | linkFlag));
    struct stat opened {};
    if (!file.isValid() || !statHandle(file.get(), opened) || identityOf(opened) != identityOf(info) ||
        (folder && !isFolderSearchable(file.get()))) {
      return kInvalidFileHandle;
    }
  }
  return file.release();
}

void setBeneathOpenUnsupportedForTest(bool unsupported) {
  beneathOpenUnsupported() = unsupported;
}

std::optional<BeneathPlace> openBeneath(int folderHandle, QByteArrayView relative,
                                        std::vector<FileIdentity>& passedFolders) {
  if (beneathOpenUnsupported() || folderHandle < 0 || relative.startsWith('/') || relative.contains('\0')) {
    return std::nullopt;
  }
  const bool folderAsked = relative.endsWith('/');
  if (folderAsked) {
    relative.chop(1);
  }
  // Each name is ended in place, in a copy of the path: on the stack for any path the
  // system takes whole, which saves an allocation per request.
  std::array<char, PATH_MAX> stackCopy;
  QByteArray heapCopy;
  char* names = stackCopy.data();
  if (relative.size() < static_cast<qsizetype>(stackCopy.size())) {
    std::memcpy(names, relative.data(), static_cast<std::size_t>(relative.size()));
    names[relative.size()] = '\0';
  } else {
    heapCopy = terminated(relative);
    names = heapCopy.data();
  }
  BeneathPlace place;
  ScopedFileHandle passed;
  int folder = folderHandle;
  const char* lastName = ".";
  for (qsizetype start = 0; !relative.isEmpty();) {
    const qsizetype slash = relative.indexOf('/', start);
    const QByteArrayView name(names + start, (slash < 0 ? relative.size() : slash) - start);
    if (name.isEmpty() || name == QByteArrayView(".") || name == QByteArrayView("..")) {
      return std::nullopt;
    }
    if (slash < 0) {
      lastName = name.data();
      break;
    }
    names[slash] = '\0';
    ScopedFileHandle next(openAtRetrying(folder, name.data(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!next.isValid() || !statHandle(next.get(), info)) {
      return std::nullopt;
    }
    passedFolders.push_back(identityOf(info));
    passed = std::move(next);
    folder = passed.get();
    start = slash + 1;
  }
  // What the last name is, is known before anything opens it for reading: opening a device
  // or a pipe may do something of its own (a watchdog armed, a tape wound back). A name given
  // to another file between the look and the open is refused by its identity.
  struct stat seen {};
  if (::fstatat(folder, lastName, &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
      !(S_ISREG(seen.st_mode) || S_ISDIR(seen.st_mode))) {
    return std::nullopt;
  }
  const bool isFolder = S_ISDIR(seen.st_mode);
  if (folderAsked && !isFolder) {
    return std::nullopt;
  }
  place.handle = ScopedFileHandle(openAtRetrying(folder, lastName,
                                                 isFolder ? O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC
                                                          : O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!place.handle.isValid() || !statHandle(place.handle.get(), info) || identityOf(info) != identityOf(seen) ||
      (isFolder && !isFolderSearchable(place.handle.get()))) {
    return std::nullopt;
  }
  place.status = quickStatusOf(info);
  place.identity = identityOf(info);
  return place;
}

}  // namespace orv::platform
