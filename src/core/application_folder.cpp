#include "core/application_folder.h"

#include "core/application_files.h"
#include "core/configuration.h"
#include "platform/folder_reading.h"
#include "platform/folder_watch.h"

#include <algorithm>
#include <memory>

namespace orv::core {
namespace {

struct HeldFolder {
  QString text;
  int handle = platform::kInvalidFileHandle;
  ApplicationFolderIdentities identities;
  // Hears the folder's entries change, made of the held handle before its cache folders
  // are read.
  std::unique_ptr<platform::FolderWatch> watch;
  // The system gave no watch of the folder: its cache folders are read at every look.
  bool unwatched = false;
  // The cache folders were read whole; when not, the next look reads them again.
  bool cacheFoldersRead = false;
};

HeldFolder& heldFolder() {
  static HeldFolder held;
  return held;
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
void readOwnEntries(HeldFolder& held) {
  ApplicationFolderIdentities& identities = held.identities;
  const std::vector<OwnFileSignature> before = std::move(identities.ownFiles);
  identities.cacheFolders.clear();
  identities.ownFiles.clear();
  const platform::OpenFolder folder(platform::descriptorPath(held.handle));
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

void watchFolder(HeldFolder& held) {
  held.watch = std::make_unique<platform::FolderWatch>(platform::descriptorPath(held.handle).toLatin1());
  if (!held.watch->isWatching()) {
    held.watch.reset();
    held.unwatched = true;
  }
}

// True when the folder's entries may differ from those its cache folders were read from:
// one call while the watch hears nothing.
bool entriesMayHaveChanged(HeldFolder& held) {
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

// The handle and the watch are made with the folder's text, so that they are open from
// start-up on.
void takeFolder(HeldFolder& held) {
  platform::closeFile(held.handle);
  held = {};
  held.text = gAppFolder;
  held.handle = platform::openFolderHandle(gAppFolder);
  held.identities.folder = platform::identityOfHandle(held.handle);
  if (held.handle != platform::kInvalidFileHandle) {
    watchFolder(held);
    readOwnEntries(held);
  }
}

}  // namespace

void holdApplicationFolder() {
  takeFolder(heldFolder());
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
  if (cacheFolders.empty()) {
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
  HeldFolder& held = heldFolder();
  if (held.text != gAppFolder) {
    takeFolder(held);
  }
  if (held.handle == platform::kInvalidFileHandle) {
    return held.identities;
  }
  if (entriesMayHaveChanged(held)) {
    readOwnEntries(held);
  }
  return held.identities;
}

}  // namespace orv::core
