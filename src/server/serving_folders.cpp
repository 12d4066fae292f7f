#include "server/serving_folders.h"

#include "core/application_folder.h"
#include "platform/folder_watch.h"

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
  // The mark of the application folder's watch under which the watch began to hear the
  // folder's way, and the last mark under which that failed: it is not tried again under it.
  std::optional<std::uint64_t> vouchedMark;
  std::optional<std::uint64_t> unvouchedMark;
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
    folder.vouchedMark.reset();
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

// A text that names its folder by names alone, from "/": no "." or ".." and no empty name,
// so that the folders it passes are those that hold the folder.
bool namesByItsWay(const QByteArray& nativeText) {
  if (!nativeText.startsWith('/')) {
    return false;
  }
  for (qsizetype start = 1; start < nativeText.size();) {
    qsizetype slash = nativeText.indexOf('/', start);
    if (slash < 0) {
      slash = nativeText.size();
    }
    const QByteArrayView name = QByteArrayView(nativeText).sliced(start, slash - start);
    if (name.isEmpty() || name == "." || name == "..") {
      return false;
    }
    start = slash + 1;
  }
  return true;
}

// Puts the folder's way under the application folder's watch, once for each mark of it.
void vouchFor(RememberedFolder& folder, int handle) {
  const std::optional<std::uint64_t> mark = core::movesWatchMark();
  if (!mark || folder.vouchedMark == mark || folder.unvouchedMark == mark) {
    return;
  }
  folder.vouchedMark.reset();
  if (folder.chain == nullptr || !namesByItsWay(folder.nativeText) || !platform::isOnLocalFileSystem(handle)) {
    folder.unvouchedMark = mark;
    return;
  }
  // The folder opened may have been moved while its way was put under the watch: the text
  // must still name it once the watch hears.
  const std::optional<std::uint64_t> watched = core::watchMovesOnTheWayOf(handle, *folder.chain);
  if (watched == mark && identityNamedBy(folder) == folder.identity) {
    folder.vouchedMark = mark;
  } else {
    folder.unvouchedMark = mark;
  }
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
  if (!throughLink) {
    vouchFor(folder, opened.handle.get());
  }
  opened.identity = identity;
  opened.mount = mount;
  opened.path = folder.path;
  opened.chain = folder.chain;
  return opened;
}

std::optional<ServingFolder> vouchedServingFolder(const QString& text) {
  if (text.isEmpty()) {
    return std::nullopt;
  }
  const RememberedFolder& folder = rememberedFolder(text);
  if (!folder.vouchedMark || !folder.identity || folder.chain == nullptr || folder.mount == 0 ||
      folder.vouchedMark != core::movesWatchMark()) {
    return std::nullopt;
  }
  ServingFolder vouched;
  vouched.identity = *folder.identity;
  vouched.mount = folder.mount;
  vouched.path = folder.path;
  vouched.chain = folder.chain;
  vouched.nativeText = folder.nativeText;
  vouched.vouchedMark = folder.vouchedMark;
  return vouched;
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
