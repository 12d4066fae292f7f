#include "server/kept_resource_files.h"

#include "platform/file_system.h"
#include "platform/folder_watch.h"
#include "server/serving_folders.h"

#include <memory>
#include <optional>
#include <vector>

namespace orv::server {
namespace {

// Far more than the files a page asks for; each holds a descriptor.
constexpr std::size_t kMaxKeptFiles = 64;
// The bodies the file reader reads and sends with their head, rather than from the file: a
// kept file that small keeps its bytes too, read once (64 of them, 2 MiB at the most).
constexpr qint64 kMostHeldBytes = 32 * 1024 - 1;

struct KeptFile {
  QString localPath;
  QString resolvedPath;
  std::shared_ptr<const platform::SharedFile> file;
  platform::PathStatus status;
  platform::FileIdentity folder;
};

struct KeptFiles {
  QString folder;
  QByteArray nativeFolder;
  // The folder the files were opened in. The watch is made of its handle, so that it hears
  // the folder the opens reach; when the folder's text names another folder, the files of
  // this one go with their watch.
  std::optional<platform::FileIdentity> folderIdentity;
  std::unique_ptr<platform::FolderWatch> watch;
  // The system gave no watch of this folder: its files are opened each time, and the
  // watch is not asked for again until the server starts anew or the folder's text names
  // another folder.
  bool unwatched = false;
  std::vector<KeptFile> files;
};

KeptFiles& keptFiles() {
  static KeptFiles kept;
  return kept;
}

// A name of the folder itself, not hidden: changes further down are not heard.
bool isEntryOf(QStringView localPath, QStringView folder) {
  const qsizetype folderLength = folder.endsWith(u'/') ? folder.size() - 1 : folder.size();
  return localPath.size() > folderLength + 1 && localPath.at(folderLength) == u'/' &&
         localPath.at(folderLength + 1) != u'.' && localPath.first(folderLength) == folder.first(folderLength) &&
         !localPath.sliced(folderLength + 1).contains(u'/');
}

void dropKeptFiles(KeptFiles& kept) {
  kept.files.clear();
  if (kept.watch != nullptr) {
    kept.watch->forgetFiles();
  }
}

// The kept files are those of the folder the text names now: one status call.
bool isKeptFolderNamed(KeptFiles& kept, const QString& folder) {
  if (kept.folder != folder) {
    forgetKeptResourceFiles();
    kept.folder = folder;
    kept.nativeFolder = platform::nativePath(folder);
  }
  const std::optional<platform::FileIdentity> identity = platform::identityOfNativePath(kept.nativeFolder);
  if (!identity) {
    return false;
  }
  if (kept.folderIdentity != identity) {
    kept.files.clear();
    kept.watch.reset();
    kept.unwatched = false;
    kept.folderIdentity = identity;
  }
  return true;
}

// The watch of the folder, made of the handle this request opened it by, before any file it
// vouches for is opened; null when the system gives none.
platform::FolderWatch* watchOf(KeptFiles& kept, const ServingFolder& folder) {
  if (kept.unwatched || folder.identity != kept.folderIdentity) {
    return nullptr;
  }
  if (kept.watch == nullptr || !kept.watch->isWatching()) {
    // A watch that lost track says nothing of what it vouched for: that goes, and a new
    // watch is made.
    kept.files.clear();
    kept.watch = std::make_unique<platform::FolderWatch>(platform::descriptorPath(folder.handle.get()).toLatin1());
    if (!kept.watch->isWatching()) {
      kept.watch.reset();
      kept.unwatched = true;
      return nullptr;
    }
  }
  return kept.watch.get();
}

JudgedTarget openedFrom(const KeptFile& kept) {
  JudgedTarget target;
  target.fileState = PathState::Usable;
  target.file = std::make_shared<platform::OpenedFile>(kept.file, kept.status);
  target.resolvedPath = kept.resolvedPath;
  target.servingFolder = kept.folder;
  return target;
}

// The file's bytes when it is small and reads whole at the size its status gave; none else.
QByteArray smallFileBytes(int handle, qint64 size) {
  if (size <= 0 || size > kMostHeldBytes) {
    return {};
  }
  QByteArray bytes(size, Qt::Uninitialized);
  if (platform::readFileWholeAt(handle, 0, bytes.data(), size) != size) {
    return {};
  }
  // One byte more than the status said means the file grew meanwhile: its status is stale.
  char more = 0;
  return platform::readFileAt(handle, size, &more, 1) == 0 ? bytes : QByteArray();
}

}  // namespace

std::optional<JudgedTarget> openKeptResourceFile(const QString& localPath, const QString& folderText) {
  if (!isEntryOf(localPath, folderText)) {
    return std::nullopt;
  }
  KeptFiles& kept = keptFiles();
  if (!isKeptFolderNamed(kept, folderText)) {
    return std::nullopt;
  }
  if (kept.watch != nullptr && kept.watch->isWatching()) {
    if (kept.watch->changedSinceLastLook()) {
      dropKeptFiles(kept);
    } else {
      for (const KeptFile& file : kept.files) {
        if (file.localPath == localPath) {
          return openedFrom(file);
        }
      }
    }
  }
  const std::optional<ServingFolder> folder = openServingFolder(folderText);
  if (!folder) {
    return std::nullopt;
  }
  platform::FolderWatch* watch = watchOf(kept, *folder);
  std::optional<JudgedTarget> target = openPlainInside(localPath, folderText, *folder);
  if (!target || target->file == nullptr || watch == nullptr) {
    return target;
  }
  if (kept.files.size() >= kMaxKeptFiles) {
    dropKeptFiles(kept);
  }
  // The file's own watch hears the writes made through its other names, if it has any. Its
  // status and bytes are taken again once it is watched: a change before is in them, and one
  // after is heard.
  const int handle = target->file->handle();
  std::optional<platform::PathStatus> status;
  if (!watch->watchFile(platform::descriptorPath(handle).toLatin1()) || !(status = platform::statusOfHandle(handle))) {
    return target;
  }
  QByteArray bytes = smallFileBytes(handle, status->size);
  auto shared = std::make_shared<const platform::SharedFile>(target->file->takeHandle(), std::move(bytes));
  kept.files.push_back({localPath, target->resolvedPath, std::move(shared), *status, folder->identity});
  return openedFrom(kept.files.back());
}

void forgetKeptResourceFiles() {
  KeptFiles& kept = keptFiles();
  kept.files.clear();
  kept.watch.reset();
  kept.unwatched = false;
  kept.folder.clear();
  kept.nativeFolder.clear();
  kept.folderIdentity.reset();
}

}  // namespace orv::server
