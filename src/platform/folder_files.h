#pragma once

#include "platform/file_system.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

// Files named in a folder that is held by its handle rather than by its path. Every open,
// write, rename and removal goes through the handle: the files follow the folder wherever it
// is renamed or moved, and nothing is ever made at the place its path once named. Once the
// folder is removed, writing there fails; nothing is made anywhere else instead.
namespace orv::platform {

// A folder opened once and held until its last holder lets go.
class HeldFolder {
 public:
  // Takes the handle (closed with the object); openedAs is the path it was opened by.
  HeldFolder(int handle, QString openedAs) : handle_(handle), openedAs_(std::move(openedAs)) {}
  ~HeldFolder() { closeFile(handle_); }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  int handle() const { return handle_; }
  const QString& openedAs() const { return openedAs_; }

  // The folder's path for the user: the one it was opened by while that still names it,
  // else where the system places it now, or its last place once it was removed.
  QString currentPath() const;

  // True once the folder is no longer in any folder (removed while held).
  bool isRemoved() const;

 private:
  int handle_;
  QString openedAs_;
};

using SharedFolder = std::shared_ptr<const HeldFolder>;

// Opens the folder the path names now (following links) and holds it; null when it cannot
// be opened, with the system's error number in error when one is given.
SharedFolder holdFolder(const QString& path, int* error = nullptr);

// Opens the folder of the name in a held folder and holds it; without followLink a
// symbolic link of that name is refused. Null when it cannot be opened (error as above).
SharedFolder holdFolderIn(const HeldFolder& folder, const QString& name, bool followLink, int* error = nullptr);

// One file of a held folder, by its name.
class FileInFolder {
 public:
  FileInFolder() = default;
  FileInFolder(SharedFolder folder, QString name) : folder_(std::move(folder)), name_(std::move(name)) {}
  // The file of a path: the folder its text names now, held from here on, and its last name.
  // Implicit, so that whoever still names a file by its path (a test, a file outside the
  // application folder) gets the same calls.
  FileInFolder(const QString& path);  // NOLINT(google-explicit-constructor)

  const SharedFolder& folder() const { return folder_; }
  int folderHandle() const { return folder_ ? folder_->handle() : kInvalidFileHandle; }
  const QString& name() const { return name_; }
  QByteArray nativeName() const { return nativePath(name_); }
  // True when there is a folder and a plain name (no "/", not "." or "..").
  bool isValid() const;

  // The file's path for the user, in its folder's place now (HeldFolder::currentPath); the
  // path it was given by when there is no folder.
  QString path() const;

  // Another file of the same folder.
  FileInFolder sibling(const QString& name) const { return {folder_, name}; }

  // Why there is no folder: the system's error number of its opening (0 when there is one).
  int folderError() const { return folderError_; }

 private:
  SharedFolder folder_;
  QString name_;
  QString givenPath_;
  int folderError_ = 0;
};

// The status of the file; without followLinks a symbolic link answers for itself. Nothing
// when it is not there.
std::optional<PathStatus> statFile(const FileInFolder& file, bool followLinks = true);

// The identity of the entry of the native name in the folder of the handle, a symbolic link
// followed (one status call, the name not converted); nothing when it is not there.
std::optional<FileIdentity> identityOfEntry(int folderHandle, const QByteArray& nativeName);

// A read-only handle of the file when it is a regular file, never waiting on what opens
// slowly: a pipe or a device is refused without being opened. Its size in size. Without
// followLinks a symbolic link is refused. kInvalidFileHandle for anything else.
int openRegularFileForRead(const FileInFolder& file, qint64& size, bool followLinks = true);

// Creates the file anew, failing when the name is taken (a link included), for writing and
// reading, with the permissions given (less the user's umask); kInvalidFileHandle on failure (errno says why).
int createNewFile(const FileInFolder& file, unsigned permissions);

// Removes the file (a symbolic link goes itself, never what it names); true when it is
// gone, also when it was not there.
bool removeFile(const FileInFolder& file);

// Makes the folder of the name in the held folder; true when made (errno says why not).
bool makeFolder(const FileInFolder& folder, unsigned permissions);

// Writes the file's folder to disk (its entries: a rename, a new name).
void syncFolder(const HeldFolder& folder);

}  // namespace orv::platform
