#include "server/share_boundary.h"

#include "core/application_files.h"
#include "core/application_folder.h"
#include "core/configuration.h"
#include "core/file_utils.h"
#include "platform/file_system.h"
#include "server/kept_folders.h"

#include <QStringBuilder>

#include <algorithm>
#include <array>

namespace orv::server {
namespace {

constexpr QChar kSeparator = QLatin1Char('/');

bool isSameOrBelow(const QString& path, const QString& folder) {
  if (folder == QStringLiteral("/")) {
    return path.startsWith(kSeparator);
  }
  return path == folder || (path.startsWith(folder) && path.at(folder.size()) == kSeparator);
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

// The test by text: the application folder is no share, and nothing is opened through its
// handle, so its path is taken once a run.
bool isOwnByPath(const QString& resolvedPath) {
  return core::isApplicationOwnPath(resolvedPath, getKeptFolder(core::gAppFolder).path);
}

// True when the file opened below the folder is one of the application's own files, told by
// the identities of the folders that hold it: the folder's own, kept, and one status call
// for each folder below it on the way. Each is looked at as it comes, and the file's name
// only when the folder that holds it is the application folder. A folder on the way that is
// gone by then counts as own: the plain road then leaves the file to the full one.
bool isOwnFileBeneath(const ResolvedFolder& folder, QByteArrayView native, QStringView relative) {
  const core::ApplicationFolderIdentities& application = core::applicationFolderIdentities();
  if (!application.folder) {
    return false;
  }
  platform::FileIdentity holding = folder.identity;
  if (application.isCacheFolder(holding)) {
    return true;
  }
  for (auto separator = std::find(native.begin(), native.end(), '/'); separator != native.end();
       separator = std::find(separator + 1, native.end(), '/')) {
    const std::optional<platform::FileIdentity> identity =
        platform::identityBeneath(folder.handle, native.first(separator - native.begin()));
    if (!identity || application.isCacheFolder(*identity)) {
      return true;
    }
    holding = *identity;
  }
  const auto nameStart = std::find(relative.rbegin(), relative.rend(), kSeparator).base();
  return application.isOwnName(holding, relative.sliced(nameStart - relative.begin()));
}

}  // namespace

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
  const QByteArray native = nativeRelativePath(relative, buffer);
  if (platform::openRegularFileBeneath(resolvedFolder.handle, native, *file) != platform::BeneathOpenResult::Opened) {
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
  if (isOwnByPath(plain.resolvedPath) || isOwnFileBeneath(resolvedFolder, native, relative)) {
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

bool isApplicationOwnFile(const QString& resolvedPath,
                          std::optional<std::vector<platform::FileIdentity>>& identitiesAlong) {
  return isOwnByPath(resolvedPath) || core::isApplicationOwnResolvedPath(resolvedPath, identitiesAlong);
}

}  // namespace orv::server
