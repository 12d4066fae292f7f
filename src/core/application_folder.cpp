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

void readCacheFolders(HeldFolder& held) {
  held.identities.cacheFolders.clear();
  const platform::OpenFolder folder(platform::descriptorPath(held.handle));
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
    readCacheFolders(held);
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

const ApplicationFolderIdentities& applicationFolderIdentities() {
  HeldFolder& held = heldFolder();
  if (held.text != gAppFolder) {
    takeFolder(held);
  }
  if (held.handle == platform::kInvalidFileHandle) {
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
