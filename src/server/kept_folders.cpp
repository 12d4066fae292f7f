#include "server/kept_folders.h"

#include "core/caseless_key.h"

#include <array>
#include <functional>
#include <unordered_map>

namespace orv::server {
namespace {

// A folder resolved since the server started, with the native form of the text that named
// it, for the look at what that text names now. A text that was the folder's resolved path
// itself, without a link on its way, is looked at without following a link at its end: a
// folder moved and a link put in its place is then seen as another folder, and taken again
// at its new place.
struct KeptFolder {
  ResolvedFolder resolved;
  QByteArray native;
  bool wasResolved = false;
};

// The kept folders, by the text the configuration gives them. A node stays where it is
// until it is erased, so the recent folders below may point at it.
using KeptFolderMap = std::unordered_map<QString, KeptFolder, core::TextHash, std::equal_to<>>;
KeptFolderMap& keptFolders() {
  static KeptFolderMap folders;
  return folders;
}

// Editing shares while the server runs adds texts; a bound keeps stale ones from piling up.
constexpr qsizetype kMaxResolvedFolders = 256;

// The folders asked for last, compared in full before the map is asked: a request asks for
// the same few (its share's, the resources', the application's), and comparing a text costs
// a fraction of hashing it. Each points at its node of the map and goes with it.
struct RecentFolder {
  QString text;
  KeptFolder* kept = nullptr;
};
constexpr std::size_t kRecentFolders = 4;
struct RecentFolders {
  std::array<RecentFolder, kRecentFolders> entries;
  std::size_t next = 0;
};
RecentFolders& recentFolders() {
  static RecentFolders recent;
  return recent;
}

void rememberRecent(const QString& text, KeptFolder& kept) {
  RecentFolders& recent = recentFolders();
  recent.entries[recent.next] = {text, &kept};
  recent.next = (recent.next + 1) % kRecentFolders;
}

KeptFolder* findKept(const QString& text) {
  for (const RecentFolder& recent : recentFolders().entries) {
    if (recent.kept != nullptr && recent.text == text) {
      return recent.kept;
    }
  }
  KeptFolderMap& folders = keptFolders();
  const auto found = folders.find(text);
  if (found == folders.end()) {
    return nullptr;
  }
  rememberRecent(text, found->second);
  return &found->second;
}

void forgetKept(const QString& text) {
  for (RecentFolder& recent : recentFolders().entries) {
    if (recent.kept != nullptr && recent.text == text) {
      recent = {};
    }
  }
  KeptFolderMap& folders = keptFolders();
  const auto found = folders.find(text);
  if (found != folders.end()) {
    platform::closeFile(found->second.resolved.handle);
    folders.erase(found);
  }
}

// True while the text names the very folder that was kept: one status call.
bool isStillNamed(const KeptFolder& kept) {
  return platform::identityOfNativePath(kept.native, !kept.wasResolved) == kept.resolved.identity;
}

// Where the folder of the handle lies now, links resolved; empty once it is removed.
QString pathOfHandle(int handle) {
  return platform::canonicalPath(platform::descriptorPath(handle));
}

// Every kept folder's path read again from its handle. Once one folder is found at another
// place, the others may have moved with it, and the paths compared with each other (a
// share's and the application folder's, a share's and a restricted one's below it) must be
// taken at the same time.
void retakeKeptPaths() {
  for (auto& [text, kept] : keptFolders()) {
    if (const QString path = pathOfHandle(kept.resolved.handle); !path.isEmpty()) {
      kept.resolved.path = path;
    }
  }
}

ResolvedFolder resolveAnew(const QString& text) {
  KeptFolder kept;
  kept.resolved.handle = platform::openFolderHandle(text);
  if (kept.resolved.handle == platform::kInvalidFileHandle) {
    return {};
  }
  // The identity and the path are read from the handle, so all three name the same folder
  // even when the folder is replaced between the looks.
  const std::optional<platform::FileIdentity> identity = platform::identityOfHandle(kept.resolved.handle);
  kept.resolved.path = pathOfHandle(kept.resolved.handle);
  if (!identity || kept.resolved.path.isEmpty()) {
    platform::closeFile(kept.resolved.handle);
    return {};
  }
  kept.resolved.identity = *identity;
  kept.native = platform::nativePath(text);
  kept.wasResolved = kept.resolved.path == text;
  KeptFolderMap& folders = keptFolders();
  if (folders.size() >= kMaxResolvedFolders) {
    forgetResolvedFolders();
  }
  KeptFolder& inserted = folders.insert_or_assign(text, std::move(kept)).first->second;
  rememberRecent(text, inserted);
  return inserted.resolved;
}

// With checked, the kept folder is taken again first when the text names another one now.
ResolvedFolder resolvedFolderOf(const QString& folder, bool checked) {
  if (folder.isEmpty()) {
    return {};
  }
  const KeptFolder* kept = findKept(folder);
  if (kept == nullptr) {
    return resolveAnew(folder);
  }
  if (!checked || isStillNamed(*kept)) {
    return kept->resolved;
  }
  const QString keptPath = kept->resolved.path;
  forgetKept(folder);
  const ResolvedFolder taken = resolveAnew(folder);
  if (!taken.path.isEmpty() && taken.path != keptPath) {
    retakeKeptPaths();
  }
  return taken;
}

}  // namespace

ResolvedFolder getResolvedFolder(const QString& folder) {
  return resolvedFolderOf(folder, true);
}

void forgetResolvedFolders() {
  recentFolders() = {};
  KeptFolderMap& folders = keptFolders();
  for (const auto& [text, kept] : folders) {
    platform::closeFile(kept.resolved.handle);
  }
  folders.clear();
}

ResolvedFolder getKeptFolder(const QString& folder) {
  return resolvedFolderOf(folder, false);
}

bool isKeptPathCurrent(const QString& text) {
  const KeptFolder* const kept = findKept(text);
  return kept == nullptr || kept->wasResolved ||
         platform::identityOfNativePath(platform::nativePath(kept->resolved.path)) == kept->resolved.identity;
}

QString retakenPath(const QString& text) {
  const KeptFolder* const kept = findKept(text);
  if (kept == nullptr) {
    return {};
  }
  const QString now = pathOfHandle(kept->resolved.handle);
  if (!now.isEmpty() && now != kept->resolved.path) {
    retakeKeptPaths();
  }
  return now;
}

QString currentKeptPath(const QString& text) {
  KeptFolder* const kept = findKept(text);
  if (kept == nullptr) {
    return {};
  }
  if (platform::nativePathOfHandle(kept->resolved.handle) != platform::nativePath(kept->resolved.path)) {
    retakenPath(text);
  }
  return kept->resolved.path;
}

}  // namespace orv::server
