/*
 * Carries out file operations relative to a folder held by its handle rather than by its path.
 * holdFolder and holdFolderIn open a folder into a shared HeldFolder, which FileInFolder keeps
 * together with one name. Each free function first passes the file through usable, which sets
 * errno and refuses a missing folder or a name that is not plain. It then calls the system's *at
 * call against the folder's handle, so the name is resolved in that folder alone.
 * HeldFolder::currentPath and FileInFolder::path rebuild a path for the user from the handle.
 */
#include "platform/folder_files.h"

#include "platform/file_places.h"
#include "platform/stat_values.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orv::platform {
namespace {

// A plain name reaches one entry of the folder: with a "/" it could walk into other folders, "."
// and ".." name the folder itself or its parent, and an empty name names nothing.
bool isPlainName(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
         name != QLatin1String("..");
}

// The folder's own handle, never a name of it: a FileInFolder without a valid name reaches
// nothing, rather than the folder itself.
bool usable(const FileInFolder& file) {
  if (file.folderHandle() == kInvalidFileHandle) {
    // A default-constructed FileInFolder has folderError 0, so it reports ENOENT rather than
    // leaving errno as it was.
    errno = file.folderError() != 0 ? file.folderError() : ENOENT;
    return false;
  }
  if (!file.isValid()) {
    errno = EINVAL;
    return false;
  }
  return true;
}

}  // namespace

QString HeldFolder::currentPath() const {
  const std::optional<FileIdentity> held = identityOfHandle(handle_);
  // The path the folder was opened by is kept only while it still leads to the same identity, so a
  // folder renamed away, with another made at its old path, falls through to the system's name.
  if (held && !openedAs_.isEmpty() && identityOfNativePath(nativePath(openedAs_)) == held) {
    return openedAs_;
  }
  QByteArray now = systemNameOf(handle_);
  // Once the folder is removed the system names it by its last place followed by
  // " (deleted)": the user knew it by that place.
  constexpr QByteArrayView kRemovedMark(" (deleted)");
  // The mark is chopped only when the folder really has no links left, so a folder whose own name
  // ends in " (deleted)" keeps it.
  if (now.endsWith(kRemovedMark) && isRemoved()) {
    now.chop(kRemovedMark.size());
  }
  return now.isEmpty() ? openedAs_ : pathFromNative(now);
}

bool HeldFolder::isRemoved() const {
  struct stat info {};
  // A removed folder has a link count of zero; a failing fstat counts as not removed.
  return ::fstat(handle_, &info) == 0 && info.st_nlink == 0;
}

SharedFolder holdFolder(const QString& path, int* error) {
  const int handle = openFolderHandle(path);
  if (handle == kInvalidFileHandle) {
    if (error != nullptr) {
      *error = path.isEmpty() ? ENOENT : errno;
    }
    return nullptr;
  }
  return std::make_shared<const HeldFolder>(handle, path);
}

SharedFolder holdFolderIn(const HeldFolder& folder, const QString& name, bool followLink, int* error) {
  int handle = kInvalidFileHandle;
  if (!isPlainName(name)) {
    errno = EINVAL;
  } else {
    // O_PATH gives a handle that only names the folder, enough for the *at calls but not for
    // reading it.
    handle = openAtRetrying(folder.handle(), nativePath(name).constData(),
                            O_PATH | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
  }
  if (handle < 0) {
    if (error != nullptr) {
      *error = errno;
    }
    return nullptr;
  }
  const QString base = folder.openedAs();
  // The parent's opened-as path and the name with one slash between: "/data" and "logs" give
  // "/data/logs", and "/" and "logs" give "/logs". Without a parent path it stays empty, and
  // currentPath then asks the system.
  return std::make_shared<const HeldFolder>(
      handle, base.isEmpty() ? QString() : (base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/')) + name);
}

FileInFolder::FileInFolder(const QString& path) : givenPath_(path) {
  // Split at the last slash: "a/b/c.txt" gives folder "a/b" and name "c.txt", "c.txt" gives ".",
  // and "/c.txt" gives "/". "dir/" gives an empty name, which isValid refuses.
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  name_ = path.mid(slash + 1);
  const QString folderPath = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
  folder_ = holdFolder(folderPath, &folderError_);
}

bool FileInFolder::isValid() const {
  return folder_ != nullptr && isPlainName(name_);
}

QString FileInFolder::path() const {
  if (folder_ == nullptr) {
    // Built from a null folder and a name, there is no given path, so the name alone is shown.
    return givenPath_.isEmpty() ? name_ : givenPath_;
  }
  const QString folder = folder_->currentPath();
  return folder.endsWith(QLatin1Char('/')) ? folder + name_ : folder + QLatin1Char('/') + name_;
}

std::optional<PathStatus> statFile(const FileInFolder& file, bool followLinks) {
  if (!usable(file)) {
    return std::nullopt;
  }
  const QByteArray name = file.nativeName();
  struct stat info {};
  // First looked at without following, so isLink tells whether the entry itself is a link even
  // when followLinks then replaces info with the target's status.
  if (::fstatat(file.folderHandle(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  const bool isLink = S_ISLNK(info.st_mode);
  if (isLink && followLinks && ::fstatat(file.folderHandle(), name.constData(), &info, 0) != 0) {
    return std::nullopt;
  }
  PathStatus status = detail::fullStatusOf(info, isLink, file.name().startsWith(QLatin1Char('.')));
  // faccessat with flag 0 follows links and checks the real user and group; any failure, a missing
  // file included, counts as read-only.
  status.isReadOnly = ::faccessat(file.folderHandle(), name.constData(), W_OK, 0) != 0;
  return status;
}

std::optional<FileIdentity> identityOfEntry(int folderHandle, const QByteArray& nativeName) {
  struct stat info {};
  if (folderHandle < 0 || ::fstatat(folderHandle, nativeName.constData(), &info, 0) != 0) {
    return std::nullopt;
  }
  return detail::identityOf(info);
}

int openRegularFileForRead(const FileInFolder& file, qint64& size, bool followLinks) {
  // size reads 0 whenever the file is refused here.
  size = 0;
  if (!usable(file)) {
    return kInvalidFileHandle;
  }
  return openForReadingAt(file.folderHandle(), file.nativeName().constData(), followLinks, false, &size);
}

int createNewFile(const FileInFolder& file, unsigned permissions) {
  if (!usable(file)) {
    return kInvalidFileHandle;
  }
  // O_EXCL with O_NOFOLLOW fails when the name is taken even by a link to nothing, so the file is
  // never created through a link.
  const int handle =
      openAtRetrying(file.folderHandle(), file.nativeName().constData(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(permissions));
  return handle < 0 ? kInvalidFileHandle : handle;
}

bool removeFile(const FileInFolder& file) {
  if (!usable(file)) {
    return false;
  }
  // errno is read only after unlinkat failed; an entry already gone counts as removed.
  return ::unlinkat(file.folderHandle(), file.nativeName().constData(), 0) == 0 || errno == ENOENT;
}

bool makeFolder(const FileInFolder& folder, unsigned permissions) {
  if (!usable(folder)) {
    return false;
  }
  return ::mkdirat(folder.folderHandle(), folder.nativeName().constData(), static_cast<mode_t>(permissions)) == 0;
}

void syncFolder(const HeldFolder& folder) {
  // A handle that only names the folder cannot be synced: the folder is opened for it.
  const int readable = openAtRetrying(folder.handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable >= 0) {
    ::fsync(readable);
    ::close(readable);
  }
}

}  // namespace orv::platform
