#pragma once

#include "platform/file_system.h"
#include "platform/folder_files.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// The application folder known by what it is, not by how a path spells it: the identities
// of the folder and of its cache folder, taken from handles opened at start-up and held for
// the whole run. A path that reaches the folder after it was renamed or moved, through a
// bind mount or through a share of a folder above it, meets the same identities. Every file
// the program keeps there is written, read and removed through those handles: renamed or
// moved, the folder takes them along, and nothing is ever made at the place its path named.
namespace orv::core {

// Opens the handle of the application folder (gAppFolder) and holds it, with its cache
// folder when there is one: the folder "cache" in it; a "cache" that is a symbolic link is
// followed now, once, and the folder it names then is held. Start-up calls it as soon as the
// folder is known (before the lock of the folder is taken through it); a second call with
// the same gAppFolder keeps what is held. Should gAppFolder name another text later (tests
// set it), the next look opens that folder's.
void holdApplicationFolder();

// What tells one of the application's own files apart while it exists: its identity, and
// the size and last write that a hard link made of it keeps, which a file that takes its
// number once it is gone would not have.
struct OwnFileSignature {
  platform::FileIdentity identity;
  qint64 size = 0;
  qint64 lastWriteSeconds = 0;
  friend bool operator==(const OwnFileSignature&, const OwnFileSignature&) = default;
};
// The handle of the application folder held since start-up (it names the folder for opens
// below it); kInvalidFileHandle when none could be opened.
int applicationFolderHandle();

// The handle of the cache folder held since start-up; kInvalidFileHandle when there is none.
int cacheFolderHandle();

// A file of the application folder, by its name, reached through the held handle.
platform::FileInFolder applicationFile(const QString& name);

// The folder of the name in the held application folder as it is there now ("resources",
// "lang", "help"), a symbolic link of that name followed, since an installation may keep
// them elsewhere; opened anew for each call, null when there is none.
platform::SharedFolder applicationSubfolder(const QString& name);

// A file of such a folder, by its name: what the program keeps beside itself, read wherever
// the application folder was renamed or moved.
platform::FileInFolder applicationSubfolderFile(const QString& folder, const QString& name);

// A file of the held cache folder, by its name.
platform::FileInFolder cacheFile(const QString& name);

// True when the cache folder was reached through a symbolic link at start-up (a folder the
// user keeps elsewhere, where nothing but the thumbnails is the program's).
bool isCacheFolderLinked();

// Makes the cache folder in the held application folder and holds it, when there is none
// held (none at start-up, or the application folder's own removed while the program runs);
// never by following a link, never when the cache was a link's folder (that link is followed
// only once) or the application folder is gone. True when it was made.
bool renewCacheFolder();

// Says in the debug log, once for each time it is found so, that the application folder was
// removed while the program runs and nothing of it can be saved any more; true when it is.
bool noteApplicationFolderRemoved();

struct ApplicationFolderIdentities {
  std::optional<platform::FileIdentity> folder;
  // The folders of the application folder named "cache", case ignored.
  std::vector<platform::FileIdentity> cacheFolders;
  // The files of the own names (isApplicationOwnName) in the folder now, links followed.
  std::vector<OwnFileSignature> ownFiles;
  // Those the folder held earlier in the run and no longer holds, in the order of their
  // identities: a save replaces a file, and a hard link made of the old one still holds what
  // it held.
  std::vector<OwnFileSignature> formerOwnFiles;
  // The cache folder held since start-up, wherever it lies now (a link's folder too).
  std::optional<platform::FileIdentity> heldCacheFolder;

  // Where a folder lies: "/" and every folder down to it, itself last, and the mount it lies
  // on. Empty when it is not known.
  struct Way {
    std::vector<platform::FileIdentity> chain;
    quint64 mount = 0;
  };
  // The ways of the application folder and of the held cache folder, read again whenever the
  // watch of the folder hears either of them, or a folder on their way, moved or removed;
  // empty while they cannot be watched.
  Way folderWay;
  Way heldCacheWay;

  // True when no folder of the application's own (the folder, its cache folders) can lie on
  // the way from the folder at the end of the share chain ("/" first, the share's own last;
  // on the mount shareMount, 0 when unknown) down to a regular file on the share's own device
  // reached without crossing a mount point, and none holds the share: such a file is then
  // one of the own by what it is alone (isOwnFile, or a cache folder itself), and no folder
  // of its way needs to be known. False whenever that cannot be told: a folder of the own on
  // the share's device but on another mount, or whose way is not known.
  bool isApartFrom(std::span<const platform::FileIdentity> shareChain, quint64 shareMount) const;

  bool isCacheFolder(const platform::FileIdentity& identity) const {
    return (heldCacheFolder && *heldCacheFolder == identity) ||
           (!cacheFolders.empty() &&
            std::find(cacheFolders.begin(), cacheFolders.end(), identity) != cacheFolders.end());
  }

  // True when an entry of the name lying directly in the folder of the identity is one of
  // the own files of the application folder, or its cache folder, by name.
  bool isOwnName(const platform::FileIdentity& holding, QStringView name) const;

  // True when an entry of the name is one of the application's own files: folders are the
  // folders that hold it, the outermost first and the one it lies in last, and entry is its
  // own identity when known. Own are the entries of the own names (isApplicationOwnName) and
  // of the cache folder's name in the application folder, the cache folders (the held one
  // too) and everything below them.
  bool isOwnEntry(std::span<const platform::FileIdentity> folders, QStringView name,
                  std::optional<platform::FileIdentity> entry = std::nullopt) const;

  // True when the file is one of the own files wherever it is reached: through a hard link
  // or a bind mount of its own, under any name. Size and last write (whole seconds) are the
  // file's as the caller read them.
  bool isOwnFile(const platform::FileIdentity& identity, qint64 size, qint64 lastWriteSeconds) const;

  // The one test of an opened file or folder: one of the application's own by where it lies
  // (isOwnEntry) or by what it is (isOwnFile). holders are the folders that hold it, "/"
  // first; name is its name in the last of them.
  bool isOwnPlace(std::span<const platform::FileIdentity> holders, QStringView name,
                  const platform::FileIdentity& identity, qint64 size, qint64 lastWriteSeconds) const {
    return isOwnEntry(holders, name, identity) || isOwnFile(identity, size, lastWriteSeconds);
  }
};

// The identities as they are now. The cache folders are read again from the held handle
// when the application folder's entries changed since they were read, as a watch of the
// folder hears: one call when they did not. On a file system the system does not watch,
// they are read at every look.
const ApplicationFolderIdentities& applicationFolderIdentities();
// For tests: something done at the end of each look (a folder moved, say); nothing when
// empty.
void setAfterLookForTest(std::function<void()> action);

// The same as the last look left them, without a look: what a request may guess by before
// its own look tells.
const ApplicationFolderIdentities& applicationFolderIdentitiesAsLastRead();

// Other folders whose moves the application folder's watch hears too, so that what is kept of
// one (where it lies, the folders that hold it) stays true for no call of its own: each
// request looks at that watch once already. watchMovesOnTheWayOf puts the folder of the
// handle and every folder on its way but "/" under the watch and gives the watch's mark
// (platform::FolderWatch::mark) when the way read under the watch is chain ("/" first, the
// folder last); what was read of the folder holds while movesWatchMark, after the
// request's look (applicationFolderIdentities), still gives that mark. Nothing without a
// watch (no application folder, one on a file system the system does not watch) and when a
// folder cannot be watched.
std::optional<std::uint64_t> watchMovesOnTheWayOf(int folderHandle, std::span<const platform::FileIdentity> chain);
std::optional<std::uint64_t> movesWatchMark();

}  // namespace orv::core
