#pragma once

#include "platform/file_system.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <climits>
#include <functional>
#include <optional>
#include <vector>

// Files and folders judged by what was opened. A path looked at and opened afterwards can
// lead elsewhere by the time of the open (a name swapped for a link in between), so the open
// comes first, and where the opened file or folder lies is then read from its handle: the
// folders that hold it, each reached from the one below it, and the name the system gives it.
namespace orv::platform {

// What was opened where a path leads.
struct OpenedPlace {
  // Names the file or folder for the calls below; opened as a path, for no reading.
  ScopedFileHandle handle;
  // isDirectory, isRegularFile, isSymbolicLink (never), size and lastWriteUtc.
  PathStatus status;
  FileIdentity identity;
  // The folders that hold it, "/" first and the one it lies in last, each reached through
  // ".." of the one below: the very folders the system holds it by, a bind mount's included,
  // whatever names lead to them now. Empty for "/" itself.
  std::vector<FileIdentity> holders;
  // Where the system places it, in native form, read after the holders: "/" followed by one
  // name for each holder below "/" and one for itself.
  QByteArray systemName;
};

// Opens what the absolute native path leads to, every symbolic link followed (at most 40, as
// the system's own open allows), and reads where it lies. A path that ends with "/" must lead
// to a folder. Nothing when the path leads nowhere or through a folder the process may not
// search, and when the place was moved while its holders were read (its name then counts
// another number of folders than it has holders) twice in a row.
std::optional<OpenedPlace> openPlace(QByteArrayView nativePath);

// The same for an entry of a folder open for listing (its native name): a symbolic link is
// followed from that folder, wherever its name leads now.
std::optional<OpenedPlace> openPlaceBelow(int folderHandle, QByteArrayView name);

// The identities of "/" and of every folder down to the folder of the handle, which comes
// last, each reached through ".." of the one below. Empty when a step cannot be taken.
std::vector<FileIdentity> identitiesUpTo(int folderHandle);

// A handle that reads what a handle opened as a path names: a regular file for reading,
// never waiting on what opens slowly, or a folder for listing that the process may also
// search; that very file or folder, whatever names lead to it now. kInvalidFileHandle when
// the process may not, or for anything else. A folder is opened through its own "."; a file
// through the system's name of the handle in /proc, so where /proc is not mounted a file
// cannot be (the calls below that know the name a file was looked at by open it by that
// name again, and keep it only when it is the one looked at).
int reopenForReading(int pathHandle, bool folder);

// The folder of the process's handles in /proc (/proc/self/fd), opened at the first call
// and held for the run: reopenForReading finds a handle's name in it by one lookup, where
// the whole path costs as much again as opening a file by its own path. Invalid where /proc
// was not mounted at that first call.
int processHandleFolder();

// What the name leads to from the folder handle (AT_FDCWD: a path of the process, relative
// to its current folder or absolute), opened for reading: a regular file, never waiting on
// what opens slowly, or with foldersToo a folder for listing that the process may also
// search. It is opened as a path first and opened for reading only once that handle shows a
// regular file or a folder, so that a pipe or a device that took the name is never opened
// (where /proc is not mounted, a file is opened again by its name, as reopenForReading
// says). Without followLinks a symbolic link at the name's end is refused. Its size in size
// when given. kInvalidFileHandle for anything else (errno EINVAL), and when the process may
// not.
int openForReadingAt(int folderHandle, const char* name, bool followLinks, bool foldersToo, qint64* size = nullptr);

// Where the system places the file or folder of an open handle, in native form, read in one
// call and without resolving anything: the real path while it is where the system last saw
// it, another text once it is removed. Empty when the handle cannot be read.
QByteArray systemNameOf(int handle);

// Room for a system name read without an allocation.
using SystemNameBuffer = std::array<char, PATH_MAX>;
// The same, read into the buffer: a view of it, empty when the name cannot be read.
QByteArrayView systemNameOf(int handle, SystemNameBuffer& buffer);

// The folder a native path names (from the current folder when relative), opened as a path
// only when no symbolic link is on its way: -1 with errno ELOOP when one is, ENOSYS where the
// system cannot tell (then the caller opens it as it would any path).
int openFolderWithoutLinks(const char* nativePath);

// The mount the file or folder of a handle lies on, as the system numbers mounts; 0 when it
// does not say.
quint64 mountOf(int handle);

// "/" and every folder that holds an opened place, then the place itself last.
std::vector<FileIdentity> chainOf(const OpenedPlace& place);

// True when the process may search the folder of the handle: open what lies in it.
bool isFolderSearchable(int folderHandle);

// A regular file or a folder reached below a folder handle without any symbolic link.
struct BeneathPlace {
  // A regular file open for reading, or a folder open for listing that may be searched.
  ScopedFileHandle handle;
  PathStatus status;  // as OpenedPlace's
  FileIdentity identity;
};

// Opens the relative path below the folder handle: names joined by single "/" (none "." or
// "..", no NUL), which may end with one "/" for a folder; an empty path for the folder
// itself. No symbolic link is followed anywhere on the way. The last name is opened as a
// path first and looked at through that handle; only a regular file (then opened for
// reading) or a folder (for listing, and it must be searchable) is then opened, through that
// same handle, never by its name again while /proc is mounted. Nothing for every other case:
// no such name, a link, a right refused, a pipe or a device, which are never opened.
//
// The folders on the way are opened a name at a time, each without following a link (a
// mount point is entered) and looked at: their identities are appended to passedFolders,
// the first below the starting folder first (the file or folder reached is not among
// them); a request keeps the room of that list from one request to the next. When the
// caller needs no folder of the way for a regular file on the starting folder's own device
// (fileWithoutFoldersOn, that device), such a file reached without crossing a mount point
// is opened in one call instead, and none is looked at.
std::optional<BeneathPlace> openBeneath(int folderHandle, QByteArrayView relative,
                                        std::vector<FileIdentity>& passedFolders,
                                        std::optional<quint64> fileWithoutFoldersOn = std::nullopt);

// A regular file that the absolute native path leads to without any symbolic link, lying on
// the device and the mount given (as mountOf numbers mounts), opened for reading as
// openBeneath opens a last name: as a path, looked at, then that very handle. One call
// reaches it, for a caller that knows the folders on its way already and that none of them
// has moved since. Nothing for every other case: no such name, a link on the way, a file of
// another mount (a mount point crossed), anything but a regular file, a right refused, and
// where the system cannot open a path without links in one call.
std::optional<BeneathPlace> openFileOnMount(const char* nativePath, quint64 device, quint64 mount);

// False once the system showed that it cannot open a path below a folder in one call (no
// openat2, or a filter that refuses it): openBeneath then always walks a name at a time.
bool canOpenBeneathInOneCall();

// For tests: behave as if no path could be opened below a folder (true), so that every
// request takes the road of openPlace, or as the system allows (false).
void setBeneathOpenUnsupportedForTest(bool unsupported);

// For tests: behave as if /proc were not mounted (true), or as the system is (false).
void setProcFoldersUnavailableForTest(bool unavailable);

// For tests: something done after a file or folder was looked at and before it is opened for
// reading (names exchanged, say); nothing when empty.
void setBetweenLookAndOpenForTest(std::function<void()> action);

}  // namespace orv::platform
