#include "content/application_files_listing.h"

#include "core/application_files.h"
#include "core/configuration.h"
#include "core/ignoring_case.h"
#include "platform/file_system.h"

#include <algorithm>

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

}  // namespace

void subLeaveOutApplicationFiles(FolderSnapshot& snapshot, const QString& folderPath) {
  const QString appFolder = resolvedAppFolder();
  // Links that lead out of the share's folder are never listed: when the application
  // folder is not inside it, no listed entry can be one of its files.
  if (appFolder.isEmpty() || snapshot.boundary.isEmpty() || !isSameOrBelowIgnoringCase(appFolder, snapshot.boundary)) {
    return;
  }
  const QString folder = platform::canonicalPath(folderPath);
  if (folder.isEmpty()) {
    return;
  }
  const auto isOwn = [&](const ListedEntry& entry) {
    const QString path = (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + entry.name;
    return core::isApplicationOwnPath(entry.isLink ? platform::canonicalPath(path) : path, appFolder);
  };
  for (std::vector<ListedEntry>* entries : {&snapshot.folders, &snapshot.files}) {
    entries->erase(std::remove_if(entries->begin(), entries->end(), isOwn), entries->end());
  }
}

}  // namespace orv::content
