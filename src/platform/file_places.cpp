#include "platform/file_places.h"

#include "platform/stat_values.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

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

// The system has no openat2 or a filter refuses it: the walk a name at a time serves alone,
// and a share's folder is placed by its name.
bool& beneathCallMissing() {
  static bool missing = false;
  return missing;
}

bool statHandle(int handle, struct stat& info) {
  return ::fstat(handle, &info) == 0;
}

// The folder of the process's handles in /proc.
constexpr std::string_view kProcHandleFolder = "/proc/self/fd";

// "/proc/self/fd/N" for the handle, written into the buffer: the system's name of what the
// handle holds, which opening or reading as a link reaches wherever it lies.
const char* procLinkOf(int handle, std::array<char, 32>& buffer) {
  constexpr std::string_view prefix = "/proc/self/fd/";
  static_assert(prefix.substr(0, kProcHandleFolder.size()) == kProcHandleFolder);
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

// True when every name of the relative path (split at "/") is one: not empty, "." or "..".
bool holdsOnlyNames(QByteArrayView relative) {
  for (qsizetype start = 0;;) {
    const qsizetype slash = relative.indexOf('/', start);
    const QByteArrayView name = relative.sliced(start, (slash < 0 ? relative.size() : slash) - start);
    if (name.isEmpty() || name == QByteArrayView(".") || name == QByteArrayView("..")) {
      return false;
    }
    if (slash < 0) {
      return true;
    }
    start = slash + 1;
  }
}

// A NUL-ended copy of a view, for the system's calls.
QByteArray terminated(QByteArrayView text) {
  return QByteArray(text.data(), text.size());
}

bool& procFoldersUnavailable() {
  static bool unavailable = false;
  return unavailable;
}

std::function<void()>& betweenLookAndOpen() {
  static std::function<void()> action;
  return action;
}

// The name a file that was looked at was opened by, for opening it again by that name
// where /proc is not mounted: from the folder, with the flags it was looked at with (no
// link followed at its end, say), the way it was looked at: by openat, below the folder
// without any link (Beneath), or with no link anywhere on its way (WithoutLinks).
struct NameOfLooked {
  enum class Way { Plain, Beneath, WithoutLinks };
  int from = -1;
  const char* name = nullptr;
  int flags = 0;
  Way way = Way::Plain;
};

int openWithoutLinks(int folder, const char* path, int flags, std::uint64_t resolve) {
  if (beneathCallMissing()) {
    errno = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | resolve;
  long handle;
  do {
    handle = ::syscall(SYS_openat2, folder, path, &how, sizeof how);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0 && (errno == ENOSYS || errno == EPERM || errno == EINVAL || errno == E2BIG)) {
    // No such call (before Linux 5.6, or under a tool that does not know it), a filter that
    // refuses it, or a system that knows none of its ways.
    beneathCallMissing() = true;
    errno = ENOSYS;
  }
  return static_cast<int>(handle);
}

int openBeneathCall(int folder, const char* relative, int flags) {
  return openWithoutLinks(folder, relative, flags, RESOLVE_BENEATH | RESOLVE_NO_XDEV);
}

// The regular file or folder of a handle opened as a path, which was looked at (seen)
// and is one, opened for reading or listing: that very file or folder, whatever names lead
// to it now. A folder through its own "."; a file through the system's name of the handle
// in /proc. Where /proc is not mounted, a file has no other way than its name: it is opened
// by the name it was looked at by, never following a link, never waiting and never taking a
// terminal, and kept only when it is the file that was looked at. A pipe or a device given
// that name in the instant between is then opened (never read), which is as far as such a
// system allows; without a name, nothing. A folder must also be searchable.
// kInvalidFileHandle when the process may not.
int reopenLooked(int pathHandle, const struct stat& seen, const NameOfLooked* name) {
  if (betweenLookAndOpen()) {
    betweenLookAndOpen()();
  }
  if (S_ISDIR(seen.st_mode)) {
    ScopedFileHandle folder(openAtRetrying(pathHandle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return isFolderSearchable(folder.get()) ? folder.release() : kInvalidFileHandle;
  }
  constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (!procFoldersUnavailable()) {
    std::array<char, 32> link;
    const char* const whole = procLinkOf(pathHandle, link);
    const int fds = processHandleFolder();
    const int handle = fds >= 0 ? openAtRetrying(fds, whole + kProcHandleFolder.size() + 1, kFileFlags)
                                : openAtRetrying(AT_FDCWD, whole, kFileFlags);
    if (handle >= 0 || errno != ENOENT) {
      return handle;
    }
  }
  if (name == nullptr) {
    return kInvalidFileHandle;
  }
  const int flags = kFileFlags | name->flags;
  ScopedFileHandle again(name->way == NameOfLooked::Way::Beneath ? openBeneathCall(name->from, name->name, flags)
                         : name->way == NameOfLooked::Way::WithoutLinks
                             ? openWithoutLinks(name->from, name->name, flags, 0)
                             : openAtRetrying(name->from, name->name, flags));
  struct stat info {};
  if (!again.isValid() || !statHandle(again.get(), info) || !S_ISREG(info.st_mode) ||
      identityOf(info) != identityOf(seen)) {
    return kInvalidFileHandle;
  }
  return again.release();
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

int processHandleFolder() {
  static const ScopedFileHandle folder(
      openAtRetrying(AT_FDCWD, kProcHandleFolder.data(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return folder.get();
}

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

int openFolderWithoutLinks(const char* nativePath) {
  return openWithoutLinks(AT_FDCWD, nativePath, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
}

quint64 mountOf(int handle) {
  struct statx info {};
  if (handle < 0 || ::statx(handle, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0 ||
      (info.stx_mask & STATX_MNT_ID) == 0) {
    return 0;
  }
  return info.stx_mnt_id;
}

std::vector<FileIdentity> chainOf(const OpenedPlace& place) {
  std::vector<FileIdentity> chain;
  chain.reserve(place.holders.size() + 1);
  chain.assign(place.holders.begin(), place.holders.end());
  chain.push_back(place.identity);
  return chain;
}

bool isFolderSearchable(int folderHandle) {
  return folderHandle >= 0 && ::faccessat(folderHandle, ".", X_OK, AT_EACCESS) == 0;
}

int reopenForReading(int pathHandle, bool folder) {
  struct stat info {};
  if (pathHandle < 0 || !statHandle(pathHandle, info) || (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))) {
    return kInvalidFileHandle;
  }
  return reopenLooked(pathHandle, info, nullptr);
}

bool canOpenBeneathInOneCall() {
  return !beneathCallMissing();
}

int openForReadingAt(int folderHandle, const char* name, bool followLinks, bool foldersToo, qint64* size) {
  const NameOfLooked again{folderHandle, name, followLinks ? 0 : O_NOFOLLOW, NameOfLooked::Way::Plain};
  const ScopedFileHandle looked(openAtRetrying(folderHandle, name, O_PATH | O_CLOEXEC | again.flags));
  struct stat info {};
  if (!looked.isValid() || !statHandle(looked.get(), info)) {
    return kInvalidFileHandle;
  }
  if (!(S_ISREG(info.st_mode) || (foldersToo && S_ISDIR(info.st_mode)))) {
    errno = EINVAL;
    return kInvalidFileHandle;
  }
  const int handle = reopenLooked(looked.get(), info, &again);
  if (handle >= 0 && size != nullptr) {
    *size = info.st_size;
  }
  return handle;
}

void setBeneathOpenUnsupportedForTest(bool unsupported) {
  beneathOpenUnsupported() = unsupported;
}

void setProcFoldersUnavailableForTest(bool unavailable) {
  procFoldersUnavailable() = unavailable;
}

void setBetweenLookAndOpenForTest(std::function<void()> action) {
  betweenLookAndOpen() = std::move(action);
}

std::optional<BeneathPlace> openBeneath(int folderHandle, QByteArrayView relative,
                                        std::vector<FileIdentity>& passedFolders,
                                        std::optional<quint64> fileWithoutFoldersOn) {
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
  ScopedFileHandle looked;
  struct stat seen {};
  // The handle looked at, opened for reading as the file or folder it showed.
  const auto takeLooked = [&](const NameOfLooked& again) -> std::optional<BeneathPlace> {
    place.handle.reset(reopenLooked(looked.get(), seen, &again));
    if (!place.handle.isValid()) {
      return std::nullopt;
    }
    place.status = quickStatusOf(seen);
    place.identity = identityOf(seen);
    return std::move(place);
  };
  // One call, when the caller needs no folder of the way: the system walks the names
  // below the folder and refuses a link, a way out of it and a mount point on the way.
  // A regular file on the folder's own file system is taken so; a folder (whose page lists
  // with the folders that hold it), a file on another (a volume of its own, whose folders
  // may be anyone's) and a mount point met take the walk below, which knows every folder.
  if (fileWithoutFoldersOn && !folderAsked && !relative.isEmpty() && !beneathCallMissing() &&
      holdsOnlyNames(relative)) {
    looked.reset(openBeneathCall(folderHandle, names, O_PATH | O_CLOEXEC));
    if (!looked.isValid() && errno != ENOSYS && errno != EXDEV && errno != EAGAIN) {
      return std::nullopt;
    } else if (looked.isValid() && statHandle(looked.get(), seen) && S_ISREG(seen.st_mode) &&
               static_cast<quint64>(seen.st_dev) == *fileWithoutFoldersOn) {
      return takeLooked(NameOfLooked{folderHandle, names, 0, NameOfLooked::Way::Beneath});
    } else if (looked.isValid() && !S_ISREG(seen.st_mode) && !S_ISDIR(seen.st_mode)) {
      return std::nullopt;
    }
  }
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
  // What the last name is, is known from its own handle, opened as a path, before that very
  // handle is opened for reading: opening a device or a pipe may do something of its own (a
  // watchdog armed, a tape wound back, a writer let through), and a name given to another
  // file after the look changes nothing of what is opened.
  looked.reset(openAtRetrying(folder, lastName, O_PATH | O_NOFOLLOW | O_CLOEXEC | (folderAsked ? O_DIRECTORY : 0)));
  if (!looked.isValid() || !statHandle(looked.get(), seen) || !(S_ISREG(seen.st_mode) || S_ISDIR(seen.st_mode))) {
    return std::nullopt;
  }
  return takeLooked(NameOfLooked{folder, lastName, O_NOFOLLOW, NameOfLooked::Way::Plain});
}

std::optional<BeneathPlace> openFileOnMount(const char* nativePath, quint64 device, quint64 mount) {
  if (beneathOpenUnsupported() || nativePath == nullptr || nativePath[0] != '/' || mount == 0) {
    return std::nullopt;
  }
  ScopedFileHandle looked(openWithoutLinks(AT_FDCWD, nativePath, O_PATH | O_CLOEXEC, 0));
  // One call tells what was opened and on which mount: a mount point on the way (a drive
  // or a bind mount over a folder of the share, say) leads onto another mount.
  struct statx info {};
  if (!looked.isValid() || ::statx(looked.get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_MNT_ID, &info) != 0 ||
      (info.stx_mask & (STATX_BASIC_STATS | STATX_MNT_ID)) != (STATX_BASIC_STATS | STATX_MNT_ID) ||
      !S_ISREG(info.stx_mode) || info.stx_mnt_id != mount ||
      static_cast<quint64>(makedev(info.stx_dev_major, info.stx_dev_minor)) != device) {
    return std::nullopt;
  }
  struct stat seen {};
  seen.st_dev = makedev(info.stx_dev_major, info.stx_dev_minor);
  seen.st_ino = info.stx_ino;
  seen.st_mode = info.stx_mode;
  seen.st_size = static_cast<off_t>(info.stx_size);
  seen.st_mtim = {static_cast<time_t>(info.stx_mtime.tv_sec), static_cast<long>(info.stx_mtime.tv_nsec)};
  const NameOfLooked again{AT_FDCWD, nativePath, 0, NameOfLooked::Way::WithoutLinks};
  BeneathPlace place;
  place.handle.reset(reopenLooked(looked.get(), seen, &again));
  if (!place.handle.isValid()) {
    return std::nullopt;
  }
  place.status = quickStatusOf(seen);
  place.identity = identityOf(seen);
  return place;
}

}  // namespace orv::platform
