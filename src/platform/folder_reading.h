#pragma once

#include "platform/file_system.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// A folder opened once for a listing that looks at every entry: the entries are read from
// the open folder and each one is looked at again relative to it, one call per entry
// instead of a walk of the whole path each time. The entries stay those of the folder that
// was opened, even if its path is given to another folder meanwhile.
namespace orv::platform {

struct ReadFolderEntry {
  QString name;       // through the surrogate-escape mapping
  QByteArray native;  // the name's bytes as the file system holds them
  EntryType type = EntryType::Other;
};

// What a listing needs of an entry.
struct EntryStatus {
  bool isDirectory = false;
  bool isRegularFile = false;
  qint64 size = 0;
  qint64 lastWriteSeconds = 0;  // since the epoch, UTC
  FileIdentity identity;
};

class OpenFolder {
 public:
  // Opens the folder (following links in its path, as opening any path does); isOpen()
  // tells whether it could be. Without followLastLink, a symbolic link in the folder's own
  // place is not opened, whatever it names.
  explicit OpenFolder(const QString& path, bool followLastLink = true);
  // Takes over a handle of a folder already open for listing.
  explicit OpenFolder(ScopedFileHandle handle) : handle_(handle.release()) {}
  // Opens for listing the folder that a folder handle holds, wherever it lies now.
  static OpenFolder ofHandle(int folderHandle);
  ~OpenFolder();
  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&& other) noexcept;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  bool isOpen() const { return handle_ >= 0; }
  // The handle, for opens below the folder; the folder keeps it.
  int handle() const { return handle_; }

  // The entries but "." and "..", in the order the file system gives them (no order at
  // all). The type comes from the listing itself, or from the entry's own status where the
  // file system does not say. Nothing when the folder cannot be read to its end. Reads the
  // folder from its start each time.
  std::optional<std::vector<ReadFolderEntry>> entries() const;

  // The status of an entry, by its native name; without followLinks a symbolic link
  // answers for itself. Nothing when the entry is gone or cannot be reached.
  std::optional<EntryStatus> statEntry(const QByteArray& native, bool followLinks) const;

  // A regular file of the folder, by its native name, opened for reading without waiting on
  // what opens slowly (a pipe or a device is refused without being opened); its size in size. Without followLinks a
  // symbolic link is refused. kInvalidFileHandle for anything else.
  int openEntryForRead(const QByteArray& native, bool followLinks, qint64& size) const;

  // Deletes an entry of the folder, by its native name; a symbolic link goes itself, never
  // what it names. True when it is gone.
  bool removeEntry(const QByteArray& native) const;

  // A folder of this one, by its native name, opened for listing; never through a symbolic
  // link. Not open when there is no such folder.
  OpenFolder subfolder(const QByteArray& native) const;

 private:
  OpenFolder() = default;
  int handle_ = -1;
};

}  // namespace orv::platform
