#include "server/kept_resource_files.h"

#include "platform/file_system.h"
#include "platform/folder_watch.h"

#include <memory>
#include <vector>

namespace orv::server {
namespace {

// Far more than the files a page asks for; each holds a descriptor.
constexpr std::size_t kMaxKeptFiles = 64;

struct KeptFile {
  QString localPath;
  QString resolvedPath;
  std::shared_ptr<const platform::SharedFile> file;
  platform::PathStatus status;
};

struct KeptFiles {
  QString folder;
  std::unique_ptr<platform::FolderWatch> watch;
  // The system gave no watch of this folder: its files are opened each time, and the
  // watch is not asked for again until the server starts anew.
  bool unwatched = false;
  std::vector<KeptFile> files;
};

KeptFiles& keptFiles() {
  static KeptFiles kept;
  return kept;
}

// A name of the folder itself: changes further down are not heard.
bool isEntryOf(QStringView localPath, QStringView folder) {
  const qsizetype folderLength = folder.endsWith(u'/') ? folder.size() - 1 : folder.size();
  return localPath.size() > folderLength + 1 && localPath.at(folderLength) == u'/' &&
         localPath.first(folderLength) == folder.first(folderLength) &&
         !localPath.sliced(folderLength + 1).contains(u'/');
}

// The watch of the folder, made before any file it vouches for is opened; null when the
// system gives none.
platform::FolderWatch* watchOf(KeptFiles& kept, const QString& folder) {
  if (kept.folder != folder) {
    forgetKeptResourceFiles();
    kept.folder = folder;
  }
  if (kept.unwatched) {
    return nullptr;
  }
  if (kept.watch == nullptr || !kept.watch->isWatching()) {
    // A watch that lost its folder (moved or removed) says nothing of what now stands at
    // its path: whatever it vouched for goes, and a new one is made.
    kept.files.clear();
    kept.watch = std::make_unique<platform::FolderWatch>(platform::nativePath(folder));
    if (!kept.watch->isWatching()) {
      kept.watch.reset();
      kept.unwatched = true;
      return nullptr;
    }
  }
  return kept.watch.get();
}

PlainFile openedFrom(const KeptFile& kept) {
  return PlainFile{std::make_shared<platform::OpenedFile>(kept.file, kept.status), kept.resolvedPath};
}

}  // namespace

std::optional<PlainFile> openKeptResourceFile(const QString& localPath, const QString& folder) {
  if (!isEntryOf(localPath, folder)) {
    return openPlainFileInside(localPath, folder);
  }
  KeptFiles& kept = keptFiles();
  platform::FolderWatch* watch = watchOf(kept, folder);
  if (watch == nullptr) {
    return openPlainFileInside(localPath, folder);
  }
  if (watch->changedSinceLastLook()) {
    kept.files.clear();
    if (!watch->isWatching()) {
      // Opened now, the file is kept under the next watch, made by the next request.
      return openPlainFileInside(localPath, folder);
    }
  }
  for (const KeptFile& file : kept.files) {
    if (file.localPath == localPath) {
      return openedFrom(file);
    }
  }
  std::optional<PlainFile> plain = openPlainFileInside(localPath, folder);
  if (!plain) {
    return plain;
  }
  if (kept.files.size() >= kMaxKeptFiles) {
    kept.files.clear();
  }
  const platform::PathStatus status = plain->file->status();
  auto shared = std::make_shared<const platform::SharedFile>(plain->file->takeHandle());
  kept.files.push_back({localPath, plain->resolvedPath, std::move(shared), status});
  return openedFrom(kept.files.back());
}

void forgetKeptResourceFiles() {
  KeptFiles& kept = keptFiles();
  kept.files.clear();
  kept.watch.reset();
  kept.unwatched = false;
  kept.folder.clear();
}

}  // namespace orv::server
