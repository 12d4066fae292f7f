#include "core/application_folder.h"

#include "core/application_files.h"
#include "core/configuration.h"
#include "platform/folder_reading.h"

#include <algorithm>
#include <chrono>

namespace orv::core {
namespace {

// A change of the folder's entries within one tick of the clock its stamps come from leaves
// the stamp as it was: a reading made this close after the stamp is not trusted, and the
// next look reads the folder again.
constexpr qint64 kStampTrustNanoseconds = 1'000'000'000;

struct HeldFolder {
  QString text;
  int handle = platform::kInvalidFileHandle;
  ApplicationFolderIdentities identities;
  qint64 readStamp = -1;  // the folder's stamp when its cache folders were read
  bool stampTrusted = false;
};

HeldFolder& heldFolder() {
  static HeldFolder held;
  return held;
}

qint64 nanosecondsNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void readCacheFolders(HeldFolder& held, qint64 stamp) {
  held.identities.cacheFolders.clear();
  held.readStamp = stamp;
  held.stampTrusted = nanosecondsNow() - stamp > kStampTrustNanoseconds;
  const platform::OpenFolder folder(QStringLiteral("/proc/self/fd/") + QString::number(held.handle));
  const std::optional<std::vector<platform::ReadFolderEntry>> entries = folder.entries();
  if (!entries) {
    // Unread, the folder is read again at the next look.
    held.stampTrusted = false;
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

void takeFolder(HeldFolder& held) {
  platform::closeFile(held.handle);
  held = {};
  held.text = gAppFolder;
  held.handle = platform::openFolderHandle(gAppFolder);
  held.identities.folder = platform::identityOfHandle(held.handle);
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
  // The text held shares its bytes with gAppFolder until gAppFolder is given another one:
  // then only are the texts compared.
  if ((held.text.constData() != gAppFolder.constData() || held.text.size() != gAppFolder.size()) &&
      held.text != gAppFolder) {
    takeFolder(held);
  }
  if (held.handle == platform::kInvalidFileHandle) {
    return held.identities;
  }
  const qint64 stamp = platform::modificationStampOfHandle(held.handle);
  if (!held.stampTrusted || stamp != held.readStamp) {
    readCacheFolders(held, stamp);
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
