#include "server/serving_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orv::server {
namespace {

// What one text of a share's folder led to.
struct RememberedFolder {
  QString text;
  QByteArray nativeText;
  // Of the folder the text named when a request last opened it; systemName is empty until
  // one did.
  std::optional<platform::FileIdentity> identity;
  QByteArray systemName;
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

}  // namespace

std::optional<ServingFolder> openServingFolder(const QString& text) {
  if (text.isEmpty()) {
    return std::nullopt;
  }
  RememberedFolder& folder = rememberedFolder(text);
  int handle;
  do {
    handle = ::open(folder.nativeText.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  ServingFolder opened;
  opened.handle.reset(handle);
  const std::optional<platform::FileIdentity> identity = platform::identityOfHandle(handle);
  if (!identity) {
    return std::nullopt;
  }
  // Read into room of its own, and kept only when it is another than last time: most
  // requests find their folder where it was.
  platform::SystemNameBuffer buffer;
  const QByteArrayView systemName = platform::systemNameOf(handle, buffer);
  if (systemName.isEmpty()) {
    return std::nullopt;
  }
  if (folder.identity != identity) {
    noteFolder(folder, *identity);
  }
  const bool sameName = folder.systemName.size() == systemName.size() &&
                        std::memcmp(folder.systemName.constData(), systemName.data(), systemName.size()) == 0;
  if (!sameName || folder.chain == nullptr) {
    std::vector<platform::FileIdentity> chain = platform::identitiesUpTo(handle);
    if (chain.empty()) {
      return std::nullopt;
    }
    folder.chain = std::make_shared<const std::vector<platform::FileIdentity>>(std::move(chain));
    folder.systemName = systemName.toByteArray();
    folder.path = platform::pathFromNative(folder.systemName);
  }
  opened.identity = *identity;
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
