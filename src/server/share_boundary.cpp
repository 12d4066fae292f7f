#include "server/share_boundary.h"

#include "core/application_files.h"
#include "core/configuration.h"
#include "core/file_utils.h"
#include "platform/file_system.h"

#include <QStringBuilder>

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>

namespace orv::server {
namespace {

constexpr QChar kSeparator = QLatin1Char('/');

bool isSameOrBelow(const QString& path, const QString& folder) {
  if (folder == QStringLiteral("/")) {
    return path.startsWith(kSeparator);
  }
  return path == folder || (path.startsWith(folder) && path.at(folder.size()) == kSeparator);
}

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
  return platform::canonicalPath(QStringLiteral("/proc/self/fd/") + QString::number(handle));
}

// False when the kept path of a folder whose text leads to it through a link names another
// folder now: the folder was moved, the link pointed at its new place, and another folder
// made at its old one. One status call; none for a text without a link, as the ask looked
// at it already, and a kept path that is no longer the real one then holds no real path.
bool isKeptPathCurrent(const QString& text) {
  const KeptFolder* const kept = findKept(text);
  return kept == nullptr || kept->wasResolved ||
         platform::identityOfNativePath(platform::nativePath(kept->resolved.path)) == kept->resolved.identity;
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

// The path of the text's kept folder, read again from its handle: where a link put in the
// place of the folder, or of one above it, leads the text now. Empty when the text has no
// kept folder or it is removed.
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

// The kept path of the text's folder, brought to where the folder lies now: one read of its
// handle, and the full reading of every kept path only when the folder is elsewhere. A link
// put in the place of the folder, or of one above it, leaves the text naming the folder still
// and its kept path naming the old place, which no path of its files resolves below any more.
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

// The next separator from a place, or -1. Segments are short: a plain scan costs less than
// the general search a view's indexOf goes through.
qsizetype nextSeparator(QStringView text, qsizetype from) {
  const auto found = std::find(text.begin() + from, text.end(), kSeparator);
  return found == text.end() ? -1 : found - text.begin();
}

// The names below the folder, when they are names joined by single "/" and none is "." or
// "..": what a path must be for its resolved form to be the folder's followed by them.
bool isPlainRelativePath(QStringView relative) {
  if (relative.isEmpty()) {
    return false;
  }
  qsizetype start = 0;
  for (;;) {
    const qsizetype end = nextSeparator(relative, start);
    const QStringView segment = relative.sliced(start, (end < 0 ? relative.size() : end) - start);
    if (segment.isEmpty() || segment == QLatin1StringView(".") || segment == QLatin1StringView("..") ||
        std::find(segment.begin(), segment.end(), QChar(u'\0')) != segment.end()) {
      return false;
    }
    if (end < 0) {
      return true;
    }
    start = end + 1;
  }
}

// Room for the relative path of nearly every request, with its closing NUL.
using NativeBuffer = std::array<char, 256>;

// The relative path as the system takes it. An ASCII one that fits is written into the
// caller's buffer, which saves the allocation of a converted copy; every other one takes
// the general conversion, which gives an ASCII text the very same bytes.
QByteArray nativeRelativePath(QStringView relative, NativeBuffer& buffer) {
  if (relative.size() >= static_cast<qsizetype>(buffer.size())) {
    return platform::nativePath(relative);
  }
  for (qsizetype i = 0; i < relative.size(); ++i) {
    const char16_t unit = relative[i].unicode();
    if (unit >= 0x80) {
      return platform::nativePath(relative);
    }
    buffer[static_cast<std::size_t>(i)] = static_cast<char>(unit);
  }
  buffer[static_cast<std::size_t>(relative.size())] = '\0';
  return QByteArray::fromRawData(buffer.data(), relative.size());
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

std::optional<PlainFile> openPlainFileInside(const QString& localPath, const QString& folder) {
  const qsizetype folderLength = folder.endsWith(kSeparator) ? folder.size() - 1 : folder.size();
  if (folder.isEmpty() || localPath.size() <= folderLength + 1 || localPath.at(folderLength) != kSeparator ||
      !QStringView(localPath).startsWith(QStringView(folder).left(folderLength))) {
    return std::nullopt;
  }
  // The full road finds nothing at a path holding "//" anywhere, the folder's part included.
  if (core::holdsDoubleSeparator(QStringView(localPath).left(folderLength + 1))) {
    return std::nullopt;
  }
  const QStringView relative = QStringView(localPath).sliced(folderLength + 1);
  if (!isPlainRelativePath(relative)) {
    return std::nullopt;
  }
  const ResolvedFolder resolvedFolder = getResolvedFolder(folder);
  if (resolvedFolder.handle == platform::kInvalidFileHandle) {
    return std::nullopt;
  }
  auto file = std::make_shared<platform::OpenedFile>();
  NativeBuffer buffer;
  if (platform::openRegularFileBeneath(resolvedFolder.handle, nativeRelativePath(relative, buffer), *file) !=
      platform::BeneathOpenResult::Opened) {
    return std::nullopt;
  }
  PlainFile plain;
  const QStringView resolvedBase =
      resolvedFolder.path == QStringLiteral("/") ? QStringView() : QStringView(resolvedFolder.path);
  // A folder reached without links resolves to its own text, and the local path is then
  // the resolved one already: sharing it saves building a copy.
  if (resolvedBase == QStringView(localPath).left(folderLength)) {
    plain.resolvedPath = localPath;
  } else {
    plain.resolvedPath = resolvedBase % kSeparator % relative;
  }
  if (isApplicationOwnFile(plain.resolvedPath)) {
    return std::nullopt;
  }
  plain.file = std::move(file);
  return plain;
}

bool hasDotSegment(QStringView text) {
  qsizetype start = 0;
  for (;;) {
    const qsizetype end = nextSeparator(text, start);
    const QStringView segment = text.sliced(start, (end < 0 ? text.size() : end) - start);
    if (segment == QLatin1StringView(".") || segment == QLatin1StringView("..")) {
      return true;
    }
    if (end < 0) {
      return false;
    }
    start = end + 1;
  }
}

bool hasHiddenSegment(QStringView text) {
  qsizetype start = 0;
  for (;;) {
    if (start < text.size() && text[start] == QLatin1Char('.')) {
      return true;
    }
    const qsizetype end = nextSeparator(text, start);
    if (end < 0) {
      return false;
    }
    start = end + 1;
  }
}

QString getResolvedAccessPath(const QString& path) {
  QString rest;
  QString existing = path;
  while (!existing.isEmpty()) {
    const QString resolved = platform::canonicalPath(existing);
    if (!resolved.isEmpty()) {
      return rest.isEmpty() ? resolved : (resolved.endsWith(kSeparator) ? resolved.chopped(1) : resolved) + rest;
    }
    const qsizetype slash = existing.lastIndexOf(kSeparator);
    if (slash < 0) {
      return {};
    }
    rest = existing.mid(slash) + rest;
    existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
  }
  return {};
}

bool isResolvedPathInFolder(const QString& resolvedPath, const QString& folder) {
  // A restricted folder's path compared here must be where it lies now: a file of it reached
  // through another share's folder, by its new place or by the link, is inside it all the same.
  const QString resolvedFolder = getResolvedFolder(folder).path.isEmpty() ? QString() : currentKeptPath(folder);
  return !resolvedPath.isEmpty() && !resolvedFolder.isEmpty() && isSameOrBelow(resolvedPath, resolvedFolder);
}

QString getResolvedPathInside(const QString& path, const QString& folder) {
  if (path.isEmpty() || folder.isEmpty()) {
    return {};
  }
  const QString resolvedFolder = getResolvedFolder(folder).path;
  if (resolvedFolder.isEmpty()) {
    return {};
  }
  const QString resolved = platform::canonicalPath(path);
  if (resolved.isEmpty()) {
    return {};
  }
  if (isSameOrBelow(resolved, resolvedFolder) && isKeptPathCurrent(folder)) {
    return resolved;
  }
  // The kept path is the folder's when it was taken. The text names the same folder still
  // (the ask above saw to that), but when the folder or one above it was moved and a link
  // put where it was, its files now resolve below its new place: only a path outside the
  // folder's place now is refused. The handle is read only for such a path.
  const QString movedFolder = retakenPath(folder);
  if (movedFolder.isEmpty() || movedFolder == resolvedFolder || !isSameOrBelow(resolved, movedFolder)) {
    return {};
  }
  return resolved;
}

bool isApplicationOwnFile(const QString& resolvedPath) {
  // The application folder is no share, and nothing is opened through its handle: it is
  // where the program runs and writes its own files, resolved once a run. Not looking at it
  // again saves a status call on every request of a share's file.
  return core::isApplicationOwnPath(resolvedPath, resolvedFolderOf(core::gAppFolder, false).path);
}

}  // namespace orv::server
