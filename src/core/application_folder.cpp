#include "core/application_folder.h"

#include "core/application_files.h"
#include "core/configuration.h"
#include "core/debug_log.h"
#include "platform/folder_reading.h"
#include "platform/folder_watch.h"

#include <algorithm>
#include <memory>

namespace orv::core {
namespace {

// A folder made here gets what the user's umask leaves of every right, as mkdir -p gives.
constexpr unsigned kNewFolderPermissions = 0777;

struct HeldApplicationFolder {
  QString text;
  platform::SharedFolder folder;
  // The cache folder, held from start-up on (or from when it is first made or found).
  platform::SharedFolder cache;
  // The cache was a link at start-up: the folder it named then is the cache for the run.
  bool cacheLinked = false;
  ApplicationFolderIdentities identities;
  // Hears the folder's entries change, made of the held handle before its cache folders
  // are read.
  std::unique_ptr<platform::FolderWatch> watch;
  // The system gave no watch of the folder: its cache folders are read at every look.
  bool unwatched = false;
  // The cache folders were read whole; when not, the next look reads them again.
  bool cacheFoldersRead = false;
  // The removal of the folder was said in the debug log.
  bool removalTold = false;
};

HeldApplicationFolder& heldFolder() {
  static HeldApplicationFolder held;
  return held;
}

int handleOf(const platform::SharedFolder& folder) {
  return folder ? folder->handle() : platform::kInvalidFileHandle;
}

void readCacheFolders(HeldApplicationFolder& held) {
  held.identities.cacheFolders.clear();
  const platform::OpenFolder folder(platform::descriptorPath(handleOf(held.folder)));
  const std::optional<std::vector<platform::ReadFolderEntry>> entries = folder.entries();
  held.cacheFoldersRead = entries.has_value();
  if (!entries) {
    return;
  }
  for (const platform::ReadFolderEntry& entry : *entries) {
    if (!isApplicationCacheName(entry.name)) {
      continue;
    }
    const std::optional<platform::EntryStatus> status = folder.statEntry(entry.native, true);
    if (status && status->isDirectory) {
      held.identities.cacheFolders.push_back(status->identity);
    }
  }
}

void watchFolder(HeldApplicationFolder& held) {
  held.watch = std::make_unique<platform::FolderWatch>(platform::descriptorPath(handleOf(held.folder)).toLatin1());
  if (!held.watch->isWatching()) {
    held.watch.reset();
    held.unwatched = true;
  }
}

// True when the folder's entries may differ from those its cache folders were read from:
// one call while the watch hears nothing.
bool entriesMayHaveChanged(HeldApplicationFolder& held) {
  if (held.unwatched) {
    return true;
  }
  if (!held.watch->isWatching()) {
    // A watch that lost track vouches for nothing: the folder is read anew under a new one.
    watchFolder(held);
    return true;
  }
  return held.watch->changedSinceLastLook() || !held.cacheFoldersRead;
}

const QString& cacheName() {
  static const QString name = QStringLiteral("cache");
  return name;
}

// Holds the folder "cache" of the held application folder when there is one. A link of that
// name is followed this once: the folder it names now is the cache for the run. A missing
// one is made when the first thumbnail is kept (renewCacheFolder), so that a run that keeps
// none leaves the folder as it found it.
void takeCacheFolder(HeldApplicationFolder& held) {
  held.cache.reset();
  held.cacheLinked = false;
  held.identities.heldCacheFolder.reset();
  if (!held.folder) {
    return;
  }
  const std::optional<platform::PathStatus> status =
      platform::statFile(platform::FileInFolder(held.folder, cacheName()), false);
  if (!status) {
    return;
  }
  held.cacheLinked = status->isSymbolicLink;
  held.cache = platform::holdFolderIn(*held.folder, cacheName(), held.cacheLinked);
  held.identities.heldCacheFolder = platform::identityOfHandle(handleOf(held.cache));
}

// The handle and the watch are made with the folder's text, so that they are open from
// start-up on.
void takeFolder(HeldApplicationFolder& held) {
  held = {};
  held.text = gAppFolder;
  held.folder = platform::holdFolder(gAppFolder);
  held.identities.folder = platform::identityOfHandle(handleOf(held.folder));
  if (held.folder) {
    takeCacheFolder(held);
    watchFolder(held);
    readCacheFolders(held);
  }
}

// The folder held for gAppFolder's text, taken anew when the text changed, or tried again
// when it could not be opened.
HeldApplicationFolder& currentFolder() {
  HeldApplicationFolder& held = heldFolder();
  if (held.text != gAppFolder || !held.folder) {
    takeFolder(held);
  }
  return held;
}

// The cache folder held: one of the application folder's own made since by someone else is
// taken up as the cache (never through a link, which is followed only at start-up).
const platform::SharedFolder& currentCache() {
  HeldApplicationFolder& held = currentFolder();
  if (!held.cache && !held.cacheLinked && held.folder) {
    held.cache = platform::holdFolderIn(*held.folder, cacheName(), false);
    held.identities.heldCacheFolder = platform::identityOfHandle(handleOf(held.cache));
  }
  return held.cache;
}

}  // namespace

void holdApplicationFolder() {
  HeldApplicationFolder& held = heldFolder();
  if (held.folder && held.text == gAppFolder) {
    return;
  }
  takeFolder(held);
}

int applicationFolderHandle() {
  return handleOf(currentFolder().folder);
}

int cacheFolderHandle() {
  return handleOf(currentCache());
}

platform::FileInFolder applicationFile(const QString& name) {
  return {currentFolder().folder, name};
}

platform::FileInFolder cacheFile(const QString& name) {
  return {currentCache(), name};
}

bool isCacheFolderLinked() {
  return currentFolder().cacheLinked;
}

bool renewCacheFolder() {
  HeldApplicationFolder& held = currentFolder();
  if (held.cacheLinked || !held.folder || held.folder->isRemoved() || (held.cache && !held.cache->isRemoved())) {
    return false;
  }
  const platform::FileInFolder entry(held.folder, cacheName());
  const bool made = platform::makeFolder(entry, kNewFolderPermissions);
  // Whatever took the name meanwhile is held only when it is a folder of its own.
  held.cache = platform::holdFolderIn(*held.folder, cacheName(), false);
  held.identities.heldCacheFolder = platform::identityOfHandle(handleOf(held.cache));
  return made && held.cache != nullptr;
}

bool noteApplicationFolderRemoved() {
  HeldApplicationFolder& held = currentFolder();
  const bool removed = held.folder && held.folder->isRemoved();
  if (removed && !held.removalTold) {
    const QString message = QStringLiteral("The application folder ") + held.folder->currentPath() +
                            QStringLiteral(
                                " was removed while Orvendale runs: the settings, the stores and the "
                                "thumbnails can no longer be saved.");
    subAddDebugEvent(message, DebugEventCategory::Always);
    subWriteConsoleLine(message);
  }
  held.removalTold = removed;
  return removed;
}

bool ApplicationFolderIdentities::isOwnName(const platform::FileIdentity& holding, QStringView name) const {
  return folder && holding == *folder && (isApplicationOwnName(name) || isApplicationCacheName(name));
}

bool ApplicationFolderIdentities::isOwnEntry(std::span<const platform::FileIdentity> folders, QStringView name,
                                             std::optional<platform::FileIdentity> entry) const {
  if (!folder) {
    return false;
  }
  if (!folders.empty() && isOwnName(folders.back(), name)) {
    return true;
  }
  if (cacheFolders.empty() && !heldCacheFolder) {
    return false;
  }
  return (entry && isCacheFolder(*entry)) ||
         std::any_of(folders.begin(), folders.end(),
                     [this](const platform::FileIdentity& each) { return isCacheFolder(each); });
}

const ApplicationFolderIdentities& applicationFolderIdentities() {
  HeldApplicationFolder& held = currentFolder();
  if (!held.folder) {
    return held.identities;
  }
  if (entriesMayHaveChanged(held)) {
    readCacheFolders(held);
  }
  return held.identities;
}

bool isApplicationOwnResolvedPath(const QString& resolvedPath) {
  std::optional<std::vector<platform::FileIdentity>> along;
  return isApplicationOwnResolvedPath(resolvedPath, along);
}

bool isApplicationOwnResolvedPath(const QString& resolvedPath,
                                  std::optional<std::vector<platform::FileIdentity>>& identitiesAlong) {
  const ApplicationFolderIdentities& identities = applicationFolderIdentities();
  if (!identities.folder) {
    return false;
  }
  identitiesAlong = platform::identitiesAlongPath(resolvedPath);
  const std::vector<platform::FileIdentity>& along = *identitiesAlong;
  if (along.empty()) {
    return false;
  }
  // "/" and one identity a name: the entry is reached when every one is there. When the list
  // ends sooner, what it holds are folders on the way, and its last one is not the folder
  // that would hold the entry: only the cache folder is looked for among them.
  const std::size_t names = static_cast<std::size_t>(resolvedPath.count(QLatin1Char('/')));
  if (along.size() <= names) {
    return identities.isOwnEntry(along, {});
  }
  const QStringView name = QStringView(resolvedPath).sliced(resolvedPath.lastIndexOf(QLatin1Char('/')) + 1);
  return identities.isOwnEntry(std::span(along).first(along.size() - 1), name, along.back());
}

}  // namespace orv::core
