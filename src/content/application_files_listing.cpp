#include "content/application_files_listing.h"

#include "core/application_files.h"
#include "core/application_folder.h"
#include "core/configuration.h"
#include "core/ignoring_case.h"
#include "platform/file_system.h"
#include "platform/folder_reading.h"

#include <algorithm>
#include <array>
#include <functional>

namespace orv::content {
namespace {

// The application folder with every link resolved, made again only when its text changes.
QString resolvedAppFolder() {
  static QString folder;
  static QString resolved;
  if (folder != core::gAppFolder || resolved.isEmpty()) {
    folder = core::gAppFolder;
    resolved = folder.isEmpty() ? QString() : platform::canonicalPath(folder);
  }
  return resolved;
}

// Whether the path is the folder or lies below it, case ignored as the own-file test does.
bool isSameOrBelowIgnoringCase(QStringView path, QStringView folder) {
  if (folder == u"/") {
    return path.startsWith(QLatin1Char('/'));
  }
  return core::equalsIgnoringCase(path, folder) ||
         (core::startsWithIgnoringCase(path, folder) && path.size() > folder.size() &&
          path.at(folder.size()) == QLatin1Char('/'));
}

void leaveOut(FolderSnapshot& snapshot, const std::function<bool(const ListedEntry&)>& isOwn) {
  for (std::vector<ListedEntry>* entries : {&snapshot.folders, &snapshot.files}) {
    entries->erase(std::remove_if(entries->begin(), entries->end(), isOwn), entries->end());
  }
}

// The test by text, against the application folder's path: nothing to do when that lies
// outside the share's folder.
void leaveOutByPath(FolderSnapshot& snapshot, const QString& folderPath) {
  const QString appFolder = resolvedAppFolder();
  // Links that lead out of the share's folder are never listed: when the application
  // folder is not inside it, no listed entry can be one of its files by its path.
  if (appFolder.isEmpty() || snapshot.boundary.isEmpty() || !isSameOrBelowIgnoringCase(appFolder, snapshot.boundary)) {
    return;
  }
  const QString folder = platform::canonicalPath(folderPath);
  if (folder.isEmpty()) {
    return;
  }
  leaveOut(snapshot, [&](const ListedEntry& entry) {
    const QString path = (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + entry.name;
    return core::isApplicationOwnPath(entry.isLink ? platform::canonicalPath(path) : path, appFolder);
  });
}

// The test by identity, for a listed folder that reaches the application folder or its cache
// folder by another path (the folder renamed or moved, a bind mount). The listed folder's
// identity is read once, and a file costs no call: whether it is an own file follows from its
// name and its folder's identity. A link is judged by every folder on the way to what it
// leads to. A sub-folder costs one status call while the application folder has a cache
// folder, as it has once the program made it: a cache folder mounted at another name is
// told only by its identity, and the snapshot must be without it before the page counts or
// lists its folders, though the page looks at each of them again when its turn comes.
void leaveOutByIdentity(FolderSnapshot& snapshot, const QString& folderPath) {
  const core::ApplicationFolderIdentities& application = core::applicationFolderIdentities();
  if (!application.folder || snapshot.folder == nullptr) {
    return;
  }
  const std::optional<platform::FileIdentity> folderIdentity = snapshot.folder->identity();
  if (!folderIdentity) {
    return;
  }
  const std::array<platform::FileIdentity, 1> holding = {*folderIdentity};
  const QString folder = folderPath.endsWith(QLatin1Char('/')) ? folderPath : folderPath + QLatin1Char('/');
  const auto isOwnLink = [&](const ListedEntry& entry) {
    const QString target = platform::canonicalPath(folder + entry.name);
    return !target.isEmpty() && core::isApplicationOwnResolvedPath(target);
  };
  leaveOut(snapshot, [&](const ListedEntry& entry) {
    if (entry.isLink) {
      return isOwnLink(entry);
    }
    return application.isOwnEntry(holding, entry.name);
  });
  if (application.cacheFolders.empty()) {
    return;
  }
  std::erase_if(snapshot.folders, [&](const ListedEntry& entry) {
    const std::optional<platform::EntryStatus> status =
        snapshot.folder->statEntry(entry.native.isEmpty() ? platform::nativePath(entry.name) : entry.native, false);
    return status && application.isCacheFolder(status->identity);
  });
}

}  // namespace

void subLeaveOutApplicationFiles(FolderSnapshot& snapshot, const QString& folderPath) {
  leaveOutByPath(snapshot, folderPath);
  leaveOutByIdentity(snapshot, folderPath);
}

}  // namespace orv::content
