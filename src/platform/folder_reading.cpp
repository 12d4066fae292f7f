/*
 * Lists and reads one folder through a single open descriptor. OpenFolder owns that handle, closes
 * it when destroyed and hands it on when moved. Each call on one entry resolves a name relative to
 * the handle with the *at calls, after refusing an empty name or one holding "/". entries reads
 * every name with its type, statEntry, openEntryForRead and removeEntry act on one name, and
 * subfolder opens a child as a new OpenFolder for the same treatment.
 */
#include "platform/folder_reading.h"

#include "platform/file_places.h"
#include "platform/surrogate_escape.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace orv::platform {

OpenFolder::OpenFolder(const QString& path, bool followLastLink) {
  // An empty path leaves the handle at -1, so isOpen is false.
  if (!path.isEmpty()) {
    handle_ =
        ::open(nativePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLastLink ? 0 : O_NOFOLLOW));
  }
}

OpenFolder OpenFolder::ofHandle(int folderHandle) {
  OpenFolder folder;
  if (folderHandle >= 0) {
    // Opening "." through the given handle yields a new handle of the same folder that can be read
    // for a listing. The given handle stays open and stays with its holder.
    folder.handle_ = ::openat(folderHandle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  return folder;
}

OpenFolder OpenFolder::subfolder(const QByteArray& native) const {
  OpenFolder folder;
  // Unlike removeEntry, "." and ".." are refused here too, so a subfolder is never the folder
  // itself or its parent; O_NOFOLLOW refuses a link in the name's place.
  if (handle_ >= 0 && !native.isEmpty() && !native.contains('/') && native != "." && native != "..") {
    folder.handle_ = ::openat(handle_, native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  }
  return folder;
}

OpenFolder::~OpenFolder() {
  if (handle_ >= 0) {
    ::close(handle_);
  }
}

// The moved-from object is left with -1, so its destructor closes nothing.
OpenFolder::OpenFolder(OpenFolder&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  // Self-assignment is skipped: closing first would otherwise lose the only handle.
  if (this != &other) {
    if (handle_ >= 0) {
      ::close(handle_);
    }
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

int OpenFolder::openEntryForRead(const QByteArray& native, bool followLinks, qint64& size) const {
  if (handle_ < 0 || native.isEmpty() || native.contains('/')) {
    return kInvalidFileHandle;
  }
  return openRegularFileAt(handle_, native.constData(), followLinks, size);
}

bool OpenFolder::removeEntry(const QByteArray& native) const {
  return handle_ >= 0 && !native.isEmpty() && !native.contains('/') && ::unlinkat(handle_, native.constData(), 0) == 0;
}

std::optional<std::vector<ReadFolderEntry>> OpenFolder::entries() const {
  if (handle_ < 0) {
    return std::nullopt;
  }
  // The directory stream takes a handle of its own, so this one stays open for the looks
  // at each entry; both share one position, set back to the start first.
  const int own = ::fcntl(handle_, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    return std::nullopt;
  }
  // Once fdopendir succeeds the stream owns own and closedir closes it; only on failure is it
  // closed here.
  DIR* folder = ::fdopendir(own);
  if (folder == nullptr) {
    ::close(own);
    return std::nullopt;
  }
  ::rewinddir(folder);
  std::vector<ReadFolderEntry> entries;
  errno = 0;
  while (const struct dirent* entry = ::readdir(folder)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
      continue;
    }
    unsigned char type = entry->d_type;
    // When the listing leaves the type unknown, the entry is looked at without following links.
    // Anything not a file, folder or link maps to DT_FIFO and so to Other, as does a failed
    // fstatat that leaves DT_UNKNOWN.
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(handle_, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISREG(info.st_mode)   ? DT_REG
               : S_ISDIR(info.st_mode) ? DT_DIR
               : S_ISLNK(info.st_mode) ? DT_LNK
                                       : DT_FIFO;
      }
    }
    const EntryType kind = type == DT_REG   ? EntryType::File
                           : type == DT_DIR ? EntryType::Folder
                           : type == DT_LNK ? EntryType::SymbolicLink
                                            : EntryType::Other;
    QByteArray native(name);
    QString text = decodeUtf8Escaped(native);
    entries.push_back({std::move(text), std::move(native), kind});
    // Reset after each entry so that a value left by fstatat or by decoding is not taken for a
    // failure of readdir.
    errno = 0;
  }
  // readdir answers null both at the end and on a failure; only errno tells them apart.
  const bool failed = errno != 0;
  ::closedir(folder);
  if (failed) {
    return std::nullopt;
  }
  return entries;
}

std::optional<EntryStatus> OpenFolder::statEntry(const QByteArray& native, bool followLinks) const {
  struct stat info {};
  if (handle_ < 0 || native.isEmpty() || native.contains('/') ||
      ::fstatat(handle_, native.constData(), &info, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  EntryStatus status;
  status.isDirectory = S_ISDIR(info.st_mode);
  status.isRegularFile = S_ISREG(info.st_mode);
  status.size = info.st_size;
  // Whole seconds as a millisecond time gives them, so that a time before the epoch with
  // a fraction rounds as it does everywhere else.
  status.lastWriteSeconds = (static_cast<qint64>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000) / 1000;
  // Device and inode together tell one entry from another, across file systems too.
  status.identity = {static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)};
  return status;
}

}  // namespace orv::platform
