#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Thin stand-ins for the platform's file calls. Paths are native absolute paths with
// "/"; every call works on the path's bytes as the file system stores them. Paths and
// names travel as text through the surrogate-escape mapping (platform/surrogate_escape.h),
// so any name the system can hold (invalid UTF-8 included) is read and reached again
// exactly. QFile and QDir do not know that mapping: a path holding escaped bytes must go
// through these calls.
namespace orv::platform {

inline constexpr int kInvalidFileHandle = -1;

struct PathStatus {
  bool isDirectory = false;
  bool isRegularFile = false;
  bool isReadOnly = false;  // no write permission for this process
  bool isHidden = false;    // the last name begins with "."
  bool isSymbolicLink = false;
  qint64 size = 0;
  QDateTime lastWriteUtc;  // to the millisecond
  // The fraction of lastWriteUtc's second in nanoseconds (0 to 999,999,999), as finely as
  // the file system keeps it.
  qint32 lastWriteNanoseconds = 0;
};

// The status of what the path names, following symbolic links; nothing for a path that
// does not exist or cannot be reached.
std::optional<PathStatus> statPath(const QString& path);

// The same with one call, for listings that look at many entries: only isDirectory,
// isRegularFile, isSymbolicLink, size and lastWriteUtc are filled. Without followLinks a
// symbolic link answers for itself.
std::optional<PathStatus> statPathQuick(const QString& path, bool followLinks = true);

// True when the process may open the regular file for reading or the folder for listing
// (openForReadingAt, file_places.h): what is neither is never opened.
bool isPathReadable(const QString& path);

// The path with every symbolic link, "." and ".." resolved; empty when it does not exist.
QString canonicalPath(const QString& path);

// The system's openat (AT_FDCWD as folder for a path), tried again while a signal
// interrupts it: the handle, or -1 with errno set.
int openAtRetrying(int folder, const char* name, int flags, unsigned mode = 0);

// A read-only handle of a regular file or of a folder (which the process must also be able
// to search), or kInvalidFileHandle: anything else (a pipe, a device) is refused without
// being opened (openForReadingAt, file_places.h). The handle is not inherited by children.
int openFileForRead(const QString& path);

// A read-only handle of a regular file, never waiting on what opens slowly: a pipe or a
// device that took the file's place is refused without being opened. Its size in size.
// kInvalidFileHandle for anything but a regular file, and without followLinks for a
// symbolic link.
int openRegularFileForRead(const QString& path, qint64& size, bool followLinks = true);

// Reads up to size bytes at offset without moving the file position; -1 on failure.
qint64 readFileAt(int handle, qint64 offset, char* buffer, qint64 size);
// Reads size bytes at offset, as many reads as it takes; the count read, less than size
// when the file ends first or a read fails.
qint64 readFileWholeAt(int handle, qint64 offset, char* buffer, qint64 size);
// Writes the bytes from the start of the file, as many writes as it takes; true when every
// byte is written.
bool writeFileWhole(int handle, const QByteArray& bytes);

// Reads up to size bytes from the current position; -1 on failure.
qint64 readFile(int handle, char* buffer, qint64 size);

// Moves the file position (whence as lseek) and returns the new one, or -1.
qint64 seekFile(int handle, qint64 offset, int whence);

// Size of the open file, or -1.
qint64 fileSizeOf(int handle);

// Last write time of the open file (UTC), or an invalid date.
QDateTime lastWriteOf(int handle);

// The status of the open file with one call: isDirectory, isRegularFile, size and
// lastWriteUtc are filled; nothing when the handle cannot be read.
std::optional<PathStatus> statusOfHandle(int handle);

bool closeFile(int handle);

// Owns a handle and closes it when it goes.
class ScopedFileHandle {
 public:
  explicit ScopedFileHandle(int handle = kInvalidFileHandle) : handle_(handle) {}
  ~ScopedFileHandle() { reset(); }
  ScopedFileHandle(ScopedFileHandle&& other) noexcept : handle_(other.release()) {}
  ScopedFileHandle& operator=(ScopedFileHandle&& other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }
  ScopedFileHandle(const ScopedFileHandle&) = delete;
  ScopedFileHandle& operator=(const ScopedFileHandle&) = delete;

  int get() const { return handle_; }
  bool isValid() const { return handle_ != kInvalidFileHandle; }
  int release() { return std::exchange(handle_, kInvalidFileHandle); }
  void reset(int handle = kInvalidFileHandle) {
    if (isValid()) {
      closeFile(handle_);
    }
    handle_ = handle;
  }

 private:
  int handle_;
};
// A file of no name anywhere, holding the bytes, open for reading from its start; it goes
// when its last handle is closed. kInvalidFileHandle when the system cannot make one.
int openUnnamedFileWith(const QByteArray& bytes);

// What tells a file or folder from every other one while it exists: its device and the
// number the file system gives it there. Two paths or handles with the same identity reach
// the same file or folder.
struct FileIdentity {
  quint64 device = 0;
  quint64 inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of what the native path names now, following symbolic links (one status
// call, no conversion of the path); nothing when it names nothing that can be reached.
// Without followLastLink, a link at the path's end is not followed: its own identity.
std::optional<FileIdentity> identityOfNativePath(const QByteArray& native, bool followLastLink = true);

// The identity of what an open handle holds, a folder handle's folder too; nothing when
// the handle cannot be read.
std::optional<FileIdentity> identityOfHandle(int handle);

// The path by which the system names the file or folder of an open handle, whatever its
// place: "/proc/self/fd/N". Opening it, or resolving its link, reaches what the handle holds.
QString descriptorPath(int handle);

// An open file shared by whoever reads or sends from it: closed when the last holder lets go.
// It may carry the whole file's bytes, read when it was shared, for holders that keep them.
class SharedFile {
 public:
  explicit SharedFile(int handle, QByteArray bytes = {}) : handle_(handle), bytes_(std::move(bytes)) {}
  ~SharedFile() { closeFile(handle_); }
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;
  int handle() const { return handle_; }
  // Empty unless the bytes were read whole when the file was shared.
  const QByteArray& bytes() const { return bytes_; }

 private:
  int handle_;
  QByteArray bytes_;
};

// A handle that names a folder for opens below it (no read or listing right is needed, and
// it follows the folder wherever it is moved); kInvalidFileHandle when the folder cannot be
// reached. Close it with closeFile.
int openFolderHandle(const QString& path);

// A regular file opened for reading, with its status (isRegularFile,
// size and lastWriteUtc). Either the object owns the handle, which is closed with it unless
// taken first, or the handle is a shared file's, which its last holder closes.
class OpenedFile {
 public:
  OpenedFile() = default;
  OpenedFile(int handle, const PathStatus& status) : handle_(handle), status_(status) {}
  OpenedFile(std::shared_ptr<const SharedFile> shared, const PathStatus& status)
      : handle_(shared ? shared->handle() : kInvalidFileHandle), shared_(std::move(shared)), status_(status) {}
  ~OpenedFile();
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  OpenedFile(OpenedFile&& other) noexcept
      : handle_(std::exchange(other.handle_, kInvalidFileHandle)),
        shared_(std::move(other.shared_)),
        status_(other.status_) {}
  OpenedFile& operator=(OpenedFile&& other) noexcept;

  bool isValid() const { return handle_ != kInvalidFileHandle; }
  int handle() const { return handle_; }
  const PathStatus& status() const { return status_; }
  // The holder of a shared handle; null when the object owns its handle.
  const std::shared_ptr<const SharedFile>& shared() const { return shared_; }
  // Hands an owned handle over to a new owner; the object no longer closes it. A shared
  // handle stays with its holders: kInvalidFileHandle.
  int takeHandle();

 private:
  int handle_ = kInvalidFileHandle;
  std::shared_ptr<const SharedFile> shared_;
  PathStatus status_;
};

// Number of descriptors the process holds open (for tests that look for leaks).
int openDescriptorCount();

// The native bytes of a path, as the file system receives them: its UTF-8 form, each
// escaped byte (U+DC80..U+DCFF) as that byte.
QByteArray nativePath(QStringView path);

// The text of native path bytes, each byte that is not part of valid UTF-8 escaped.
QString pathFromNative(const QByteArray& bytes);

// What a folder entry is, as the listing reports it (symbolic links not followed).
enum class EntryType { File, Folder, SymbolicLink, Other };

// The process's current directory, and changing it; true on success.
QString currentFolder();
bool setCurrentFolder(const QString& path);

}  // namespace orv::platform
