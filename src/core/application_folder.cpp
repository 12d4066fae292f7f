#include "core/application_folder.h"

#include "core/application_files.h"
#include "core/configuration.h"
#include "core/debug_log.h"
#include "platform/file_places.h"
#include "platform/folder_reading.h"
#include "platform/folder_watch.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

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
  // The ways must be read anew: a new watch hears no move made before it.
  bool waysStale = true;
  // The held cache folder the ways were read with.
  std::optional<platform::FileIdentity> waysCache;
};

std::function<void()>& afterLook() {
  static std::function<void()> action;
  return action;
}

HeldApplicationFolder& heldFolder() {
  static HeldApplicationFolder held;
  return held;
}

int handleOf(const platform::SharedFolder& folder) {
  return folder ? folder->handle() : platform::kInvalidFileHandle;
}

// A bound on the former own files kept: a save replaces each file, and a run may save often.
constexpr std::size_t kMostFormerOwnFiles = 256;

bool isBefore(const OwnFileSignature& file, const platform::FileIdentity& identity) {
  return file.identity.device != identity.device ? file.identity.device < identity.device
                                                 : file.identity.inode < identity.inode;
}

// The own files that the folder no longer holds join the former ones, kept in the order of
// their identities: each file of every listed page is looked for among them.
void keepFormerOwnFiles(ApplicationFolderIdentities& identities, const std::vector<OwnFileSignature>& before) {
  std::vector<OwnFileSignature>& former = identities.formerOwnFiles;
  for (const OwnFileSignature& file : before) {
    const auto same = [&file](const OwnFileSignature& now) { return now.identity == file.identity; };
    if (std::any_of(identities.ownFiles.begin(), identities.ownFiles.end(), same)) {
      continue;
    }
    auto place = std::lower_bound(former.begin(), former.end(), file.identity, isBefore);
    if (place != former.end() && *place == file) {
      continue;
    }
    if (former.size() >= kMostFormerOwnFiles) {
      // The first of the order gives way, whichever it is: a run that saves this often has
      // saved its secrets many times over.
      former.erase(former.begin());
      place = std::lower_bound(former.begin(), former.end(), file.identity, isBefore);
    }
    former.insert(place, file);
  }
}

// The cache folders and the own files, as the folder holds them now.
void readOwnEntries(HeldApplicationFolder& held) {
  ApplicationFolderIdentities& identities = held.identities;
  const std::vector<OwnFileSignature> before = std::move(identities.ownFiles);
  identities.cacheFolders.clear();
  identities.ownFiles.clear();
  const platform::OpenFolder folder = platform::OpenFolder::ofHandle(handleOf(held.folder));
  const std::optional<std::vector<platform::ReadFolderEntry>> entries = folder.entries();
  held.cacheFoldersRead = entries.has_value();
  if (!entries) {
    identities.ownFiles = before;
    return;
  }
  for (const platform::ReadFolderEntry& entry : *entries) {
    const bool cacheName = isApplicationCacheName(entry.name);
    if (!cacheName && !isApplicationOwnName(entry.name)) {
      continue;
    }
    const std::optional<platform::EntryStatus> status = folder.statEntry(entry.native, true);
    if (!status) {
      continue;
    }
    if (cacheName && status->isDirectory) {
      identities.cacheFolders.push_back(status->identity);
    } else if (!cacheName && status->isRegularFile) {
      identities.ownFiles.push_back({status->identity, status->size, status->lastWriteSeconds});
    }
  }
  keepFormerOwnFiles(identities, before);
}

void watchFolder(HeldApplicationFolder& held) {
  held.watch = std::make_unique<platform::FolderWatch>(platform::descriptorPath(handleOf(held.folder)).toLatin1());
  held.waysStale = true;
  if (!held.watch->isWatching()) {
    held.watch.reset();
    held.unwatched = true;
  }
}

// Where a held folder lies, kept true by the watch: the folder and every folder on its way
// but "/" are watched for a move before the way is read, so that any move after the read is
// heard. Empty when the folder or the watch is missing or a folder cannot be watched, and
// when a move came between.
ApplicationFolderIdentities::Way wayOf(int handle, platform::FolderWatch* watch) {
  if (handle < 0 || watch == nullptr || !watch->isWatching()) {
    return {};
  }
  const std::vector<platform::FileIdentity> before = platform::identitiesUpTo(handle);
  QByteArray path = platform::descriptorPath(handle).toLatin1();
  for (std::size_t up = 0; up + 1 < before.size(); ++up) {
    if (!watch->watchMoves(path)) {
      return {};
    }
    path += "/..";
  }
  ApplicationFolderIdentities::Way way{platform::identitiesUpTo(handle), platform::mountOf(handle)};
  if (way.chain.empty() || way.chain != before || way.mount == 0) {
    return {};
  }
  return way;
}

// The ways of the folder and of the cache folder, read again when a watch heard a move, when
// the watch is new and when the cache folder held is another.
void keepWays(HeldApplicationFolder& held) {
  ApplicationFolderIdentities& identities = held.identities;
  const bool moved = held.watch != nullptr && held.watch->takeMoved();
  if (!held.waysStale && !moved && held.waysCache == identities.heldCacheFolder) {
    return;
  }
  if (held.watch != nullptr) {
    held.watch->forgetFiles();
  }
  identities.folderWay = wayOf(handleOf(held.folder), held.watch.get());
  identities.heldCacheWay = wayOf(handleOf(held.cache), held.watch.get());
  held.waysCache = identities.heldCacheFolder;
  held.waysStale = held.watch == nullptr;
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
    readOwnEntries(held);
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

platform::SharedFolder applicationSubfolder(const QString& name) {
  const platform::SharedFolder& folder = currentFolder().folder;
  return folder ? platform::holdFolderIn(*folder, name, true) : nullptr;
}

platform::FileInFolder applicationSubfolderFile(const QString& folder, const QString& name) {
  return {applicationSubfolder(folder), name};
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

bool ApplicationFolderIdentities::isOwnFile(const platform::FileIdentity& identity, qint64 size,
                                            qint64 lastWriteSeconds) const {
  if (!folder) {
    return false;
  }
  const auto sameIdentity = [&identity](const OwnFileSignature& file) { return file.identity == identity; };
  if (std::any_of(ownFiles.begin(), ownFiles.end(), sameIdentity)) {
    return true;
  }
  const OwnFileSignature signature{identity, size, lastWriteSeconds};
  for (auto former = std::lower_bound(formerOwnFiles.begin(), formerOwnFiles.end(), identity, isBefore);
       former != formerOwnFiles.end() && former->identity == identity; ++former) {
    if (*former == signature) {
      return true;
    }
  }
  return false;
}

const ApplicationFolderIdentities& applicationFolderIdentities() {
  HeldApplicationFolder& held = currentFolder();
  if (!held.folder) {
    return held.identities;
  }
  if (entriesMayHaveChanged(held)) {
    readOwnEntries(held);
  }
  keepWays(held);
  if (afterLook()) {
    afterLook()();
  }
  return held.identities;
}

void setAfterLookForTest(std::function<void()> action) {
  afterLook() = std::move(action);
}

const ApplicationFolderIdentities& applicationFolderIdentitiesAsLastRead() {
  return heldFolder().identities;
}

bool ApplicationFolderIdentities::isApartFrom(std::span<const platform::FileIdentity> shareChain,
                                              quint64 shareMount) const {
  if (!folder) {
    return true;
  }
  if (shareChain.empty()) {
    return false;
  }
  const platform::FileIdentity& share = shareChain.back();
  const auto holds = [](std::span<const platform::FileIdentity> chain, const platform::FileIdentity& identity) {
    for (const platform::FileIdentity& each : chain) {
      if (each == identity) {
        return true;
      }
    }
    return false;
  };
  // A folder of the own that holds the share, or is it, makes every file of it one of the
  // own. One below the share can be on a way down only when it lies on the share's device;
  // then its way, read on the share's own mount, tells whether the share holds it.
  const auto apart = [&](const platform::FileIdentity& own, const Way* way) {
    if (holds(shareChain, own)) {
      return false;
    }
    if (own.device != share.device) {
      return true;
    }
    return way != nullptr && !way->chain.empty() && way->chain.back() == own && shareMount != 0 &&
           way->mount == shareMount && !holds(way->chain, share);
  };
  if (!apart(*folder, &folderWay) || (heldCacheFolder && !apart(*heldCacheFolder, &heldCacheWay))) {
    return false;
  }
  for (const platform::FileIdentity& cache : cacheFolders) {
    if (heldCacheFolder != cache && !apart(cache, nullptr)) {
      return false;
    }
  }
  return true;
}

std::optional<std::uint64_t> watchMovesOnTheWayOf(int folderHandle, std::span<const platform::FileIdentity> chain) {
  HeldApplicationFolder& held = currentFolder();
  if (held.watch == nullptr || !held.watch->isWatching()) {
    return std::nullopt;
  }
  const std::uint64_t mark = held.watch->mark();
  const ApplicationFolderIdentities::Way way = wayOf(folderHandle, held.watch.get());
  if (way.chain.empty() || !std::equal(way.chain.begin(), way.chain.end(), chain.begin(), chain.end())) {
    return std::nullopt;
  }
  return mark;
}

std::optional<std::uint64_t> movesWatchMark() {
  const HeldApplicationFolder& held = heldFolder();
  if (held.watch == nullptr || !held.watch->isWatching()) {
    return std::nullopt;
  }
  return held.watch->mark();
}

}  // namespace orv::core
