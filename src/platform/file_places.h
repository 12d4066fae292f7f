#pragma once

#include "platform/file_system.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <climits>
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
// search. kInvalidFileHandle when the process may not, or for anything else.
int reopenForReading(int pathHandle, bool folder);

// What the name leads to from the folder handle (AT_FDCWD: a path of the process, relative
// to its current folder or absolute), opened for reading: a regular file, never waiting on
// what opens slowly, or with foldersToo a folder for listing that the process may also
// search. It is opened as a path first and opened for reading only once that handle shows a
// regular file or a folder, so that a pipe or a device that took the name is never opened.
// Where /proc is not mounted, the name is opened again instead (a pipe that took it between
// the two opens is then opened without waiting, and refused) and what it reaches must be
// what the first handle showed. Without followLinks a symbolic link at the name's end is refused. Its size in size when
// given. kInvalidFileHandle for anything else (errno EINVAL), and when the process may not.
int openForReadingAt(int folderHandle, const char* name, bool followLinks, bool foldersToo, qint64* size = nullptr);

// Where the system places the file or folder of an open handle, in native form, read in one
// call and without resolving anything: the real path while it is where the system last saw
// it, another text once it is removed. Empty when the handle cannot be read.
QByteArray systemNameOf(int handle);

// Room for a system name read without an allocation.
using SystemNameBuffer = std::array<char, PATH_MAX>;
// The same, read into the buffer: a view of it, empty when the name cannot be read.
QByteArrayView systemNameOf(int handle, SystemNameBuffer& buffer);

// True when the process may search the folder of the handle: open what lies in it.
bool isFolderSearchable(int folderHandle);

// A regular file or a folder reached below a folder handle without any symbolic link.
struct BeneathPlace {
  // A regular file open for reading, or a folder open for listing that may be searched.
  ScopedFileHandle handle;
  PathStatus status;  // as OpenedPlace's
  FileIdentity identity;
};

// Opens the relative path below the folder handle, a name at a time: names joined by single
// "/" (none "." or "..", no NUL), which may end with one "/" for a folder; an empty path for
// the folder itself. Each folder on the way is opened without following a link (a mount
// point is entered) and must be one. The last name is looked at first, without following a
// link, and opened only when it is a regular file (for reading) or a folder (for listing,
// and it must be searchable), then taken only when what was opened is what was looked at.
// Nothing for every other case: no such name, a link, a right refused, a pipe or a device,
// which are never opened. The identities of the folders passed on the way are appended to
// passedFolders, the first below the starting folder first (the file or folder reached is
// not among them): a request keeps the room of that list from one request to the next.
std::optional<BeneathPlace> openBeneath(int folderHandle, QByteArrayView relative,
                                        std::vector<FileIdentity>& passedFolders);

// For tests: behave as if no path could be opened below a folder (true), so that every
// request takes the road of openPlace, or as the system allows (false).
void setBeneathOpenUnsupportedForTest(bool unsupported);

}  // namespace orv::platform
