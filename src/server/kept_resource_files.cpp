#include "server/kept_resource_files.h"

#include "core/application_folder.h"
#include "platform/file_system.h"
#include "platform/folder_files.h"
#include "platform/folder_watch.h"
#include "server/resource_files.h"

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
  QString name;
  QString resolvedPath;
  std::shared_ptr<const platform::SharedFile> file;
  platform::PathStatus status;
};

struct KeptFiles {
  // The resources folder the files were opened in, held while the application folder's entry
  // "resources" leads to it. The watch is made of its handle, so that it hears the folder
  // the opens reach.
  platform::SharedFolder folder;
  platform::FileIdentity folderIdentity;
  std::unique_ptr<platform::FolderWatch> watch;
  // The system gave no watch of this folder: its files are opened each time, and the
  // watch is not asked for again until the server starts anew or another folder takes the
  // name "resources".
  bool unwatched = false;
  std::vector<KeptFile> files;
};

KeptFiles& keptFiles() {
  static KeptFiles kept;
  return kept;
}

const QString& resourcesName() {
  static const QString name = QStringLiteral("resources");
  return name;
}

// A name the folder's watch hears: an entry of the folder itself, not hidden.
bool isWatchedName(QStringView name) {
  return !name.startsWith(u'.') && !name.contains(u'/');
}

void dropKeptFiles(KeptFiles& kept) {
  kept.files.clear();
  if (kept.watch != nullptr) {
    kept.watch->forgetFiles();
  }
}

// The resources folder of the application folder as its entry leads now: one status call
// while it is the one held.
bool holdsCurrentFolder(KeptFiles& kept) {
  static const QByteArray nativeName = platform::nativePath(resourcesName());
  const std::optional<platform::FileIdentity> identity =
      platform::identityOfEntry(core::applicationFolderHandle(), nativeName);
  if (!identity) {
    forgetKeptResourceFiles();
    return false;
  }
  if (kept.folder && kept.folderIdentity == *identity) {
    return true;
  }
  forgetKeptResourceFiles();
  kept.folder = core::applicationSubfolder(resourcesName());
  const std::optional<platform::FileIdentity> held =
      kept.folder ? platform::identityOfHandle(kept.folder->handle()) : std::nullopt;
  if (!held) {
    kept.folder.reset();
    return false;
  }
  kept.folderIdentity = *held;
  return true;
}

// The watch of the folder, made of its handle before any file it vouches for is opened; null
// when the system gives none.
platform::FolderWatch* watchOf(KeptFiles& kept) {
  if (kept.unwatched) {
    return nullptr;
  }
  if (kept.watch == nullptr || !kept.watch->isWatching()) {
    // A watch that lost track says nothing of what it vouched for: that goes, and a new
    // watch is made.
    kept.files.clear();
    kept.watch = std::make_unique<platform::FolderWatch>(platform::descriptorPath(kept.folder->handle()).toLatin1());
    if (!kept.watch->isWatching()) {
      kept.watch.reset();
      kept.unwatched = true;
      return nullptr;
    }
  }
  return kept.watch.get();
}

JudgedTarget openedFrom(const KeptFile& kept, const platform::FileIdentity& folder) {
  JudgedTarget target;
  target.fileState = PathState::Usable;
  target.file = std::make_shared<platform::OpenedFile>(kept.file, kept.status);
  target.resolvedPath = kept.resolvedPath;
  target.servingFolder = folder;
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

std::optional<JudgedTarget> openKeptResourceFile(QStringView name) {
  KeptFiles& kept = keptFiles();
  if (!holdsCurrentFolder(kept)) {
    return std::nullopt;
  }
  const bool watchedName = isWatchedName(name);
  if (watchedName && kept.watch != nullptr && kept.watch->isWatching()) {
    if (kept.watch->changedSinceLastLook()) {
      dropKeptFiles(kept);
    } else {
      for (const KeptFile& file : kept.files) {
        if (file.name == name) {
          return openedFrom(file, kept.folderIdentity);
        }
      }
    }
  }
  platform::FolderWatch* watch = watchedName ? watchOf(kept) : nullptr;
  std::optional<JudgedTarget> target = openResourceIn(kept.folder->handle(), kept.folderIdentity, name);
  if (!target || watch == nullptr) {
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
  kept.files.push_back({name.toString(), target->resolvedPath, std::move(shared), *status});
  return openedFrom(kept.files.back(), kept.folderIdentity);
}

void forgetKeptResourceFiles() {
  KeptFiles& kept = keptFiles();
  kept.files.clear();
  kept.watch.reset();
  kept.unwatched = false;
  kept.folder.reset();
  kept.folderIdentity = {};
}

}  // namespace orv::server
