#include "server/serving_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace orv::server {
namespace {

// What one text of a share's folder led to.
struct RememberedFolder {
  QString text;
  QByteArray nativeText;
  // Of the folder the text named when a request last opened it; path is empty until one
  // did. systemName is kept for a text with a link on its way, which may lead elsewhere with
  // the folder unchanged; a text without one places the folder by itself.
  std::optional<platform::FileIdentity> identity;
  QByteArray systemName;
  quint64 mount = 0;
  std::int64_t changeSeconds = 0;
  std::uint32_t changeNanoseconds = 0;
  QString path;
  std::shared_ptr<const std::vector<platform::FileIdentity>> chain;
  // Other folders the text named earlier in the run, the latest last.
  std::vector<platform::FileIdentity> before;
};

// Editing shares while the server runs adds texts; a bound keeps stale ones from piling up.
constexpr std::size_t kMostRememberedFolders = 256;
// Folders a text named before are few: a folder replaced now and then.
constexpr std::size_t kMostFormerFolders = 8;

std::vector<RememberedFolder>& rememberedFolders() {
  static std::vector<RememberedFolder> folders;
  return folders;
}

// A request asks for the same few texts: a plain search of a short list costs less than a
// hash of the text.
RememberedFolder& rememberedFolder(const QString& text) {
  std::vector<RememberedFolder>& folders = rememberedFolders();
  for (RememberedFolder& folder : folders) {
    if (folder.text == text) {
      return folder;
    }
  }
  if (folders.size() >= kMostRememberedFolders) {
    folders.clear();
  }
  RememberedFolder& added = folders.emplace_back();
  added.text = text;
  added.nativeText = platform::nativePath(text);
  return added;
}

// The text names another folder than it did: the one it named before is kept among the
// former ones.
void noteFolder(RememberedFolder& folder, const platform::FileIdentity& identity) {
  if (folder.identity && *folder.identity != identity) {
    std::erase(folder.before, identity);
    std::erase(folder.before, *folder.identity);
    if (folder.before.size() >= kMostFormerFolders) {
      folder.before.erase(folder.before.begin());
    }
    folder.before.push_back(*folder.identity);
    folder.path.clear();
    folder.systemName.clear();
  }
  folder.identity = identity;
}

std::optional<platform::FileIdentity> identityNamedBy(const RememberedFolder& folder) {
  struct stat info {};
  if (folder.nativeText.isEmpty() || ::stat(folder.nativeText.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return std::nullopt;
  }
  return platform::FileIdentity{static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)};
}

// Where the system places the folder of the handle, in native form: the name of the handle,
// or where /proc is not mounted, the text's own with every link resolved, taken only when it
// names that very folder. Empty when neither can be read.
QByteArray systemNameOfFolder(int handle, const RememberedFolder& folder, const platform::FileIdentity& identity) {
  QByteArray name = platform::systemNameOf(handle);
  if (!name.isEmpty()) {
    return name;
  }
  char* resolved = ::realpath(folder.nativeText.constData(), nullptr);
  if (resolved == nullptr) {
    return {};
  }
  name = QByteArray(resolved);
  ::free(resolved);
  return platform::identityOfNativePath(name) == identity ? name : QByteArray();
}

}  // namespace

std::optional<ServingFolder> openServingFolder(const QString& text) {
  if (text.isEmpty()) {
    return std::nullopt;
  }
  RememberedFolder& folder = rememberedFolder(text);
  ServingFolder opened;
  opened.handle.reset(platform::openFolderWithoutLinks(folder.nativeText.constData()));
  const bool throughLink = !opened.handle.isValid() && (errno == ELOOP || errno == ENOSYS);
  if (throughLink) {
    opened.handle.reset(
        platform::openAtRetrying(AT_FDCWD, folder.nativeText.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  struct statx info {};
  if (!opened.handle.isValid() || ::statx(opened.handle.get(), "", AT_EMPTY_PATH,
                                          STATX_TYPE | STATX_INO | STATX_CTIME | STATX_MNT_ID, &info) != 0) {
    return std::nullopt;
  }
  const platform::FileIdentity identity{makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino};
  const quint64 mount = (info.stx_mask & STATX_MNT_ID) != 0 ? info.stx_mnt_id : 0;
  if (folder.identity != identity) {
    noteFolder(folder, identity);
  }
  // Through a link, the folder is placed by its name, read into room of its own and kept
  // only when it is another than last time: most requests find their folder where it was.
  platform::SystemNameBuffer buffer;
  const QByteArrayView linkedName =
      throughLink ? platform::systemNameOf(opened.handle.get(), buffer) : QByteArrayView();
  if (throughLink && linkedName.isEmpty()) {
    return std::nullopt;
  }
  if (folder.path.isEmpty() || folder.chain == nullptr || folder.mount != mount ||
      folder.changeSeconds != info.stx_ctime.tv_sec || folder.changeNanoseconds != info.stx_ctime.tv_nsec ||
      folder.systemName != linkedName) {
    std::vector<platform::FileIdentity> chain = platform::identitiesUpTo(opened.handle.get());
    const QByteArray systemName =
        throughLink ? linkedName.toByteArray() : systemNameOfFolder(opened.handle.get(), folder, identity);
    if (chain.empty() || systemName.isEmpty()) {
      return std::nullopt;
    }
    folder.chain = std::make_shared<const std::vector<platform::FileIdentity>>(std::move(chain));
    folder.path = platform::pathFromNative(systemName);
    folder.systemName = throughLink ? systemName : QByteArray();
    folder.mount = mount;
    folder.changeSeconds = info.stx_ctime.tv_sec;
    folder.changeNanoseconds = info.stx_ctime.tv_nsec;
  }
  opened.identity = identity;
  opened.mount = mount;
  opened.path = folder.path;
  opened.chain = folder.chain;
  return opened;
}

ServingFolderIdentities servingFolderIdentities(const QString& text) {
  if (text.isEmpty()) {
    return {};
  }
  RememberedFolder& folder = rememberedFolder(text);
  ServingFolderIdentities identities;
  identities.now = identityNamedBy(folder);
  if (identities.now) {
    noteFolder(folder, *identities.now);
  }
  identities.before = folder.before;
  if (!identities.now && folder.identity) {
    identities.before.push_back(*folder.identity);
  }
  return identities;
}

void forgetServingFolders(const std::vector<QString>& textsToRemember) {
  rememberedFolders().clear();
  for (const QString& text : textsToRemember) {
    if (!text.isEmpty()) {
      RememberedFolder& folder = rememberedFolder(text);
      folder.identity = identityNamedBy(folder);
    }
  }
}

}  // namespace orv::server
