#include "content/thumbnail_cache.h"

#include "core/application_folder.h"
#include "core/configuration.h"
#include "core/debug_log.h"
#include "core/file_utils.h"
#include "core/stored_names.h"
#include "platform/file_places.h"
#include "platform/file_system.h"
#include "platform/folder_reading.h"
#include "platform/xml.h"

#include <QSet>

#include <optional>

namespace orv::content {

tMiniaturesCache gMiniaturesCache;

namespace {

// Folders below the cache folder are walked at most this deep when it is measured.
constexpr int kMostCacheFolderDepth = 64;

const QString kCache = QStringLiteral("CACHE");
const QString kMiniature = QStringLiteral("MINIATURE");
const QString kPath = QStringLiteral("path");
const QString kId = QStringLiteral("id");
const QString kEtag = QStringLiteral("etag");

// Deletes a thumbnail file of the cache folder; any other path is left alone.
void deleteMiniatureFile(const QString& thumbnailPath) {
  if (isMiniatureFile(thumbnailPath)) {
    platform::removeFile(getMiniatureFile(getMiniatureIdOfPath(thumbnailPath)));
  }
}

// Deletes the thumbnail files of the cache folder that the index does not name. Only a cache
// folder of the application folder's own is swept, through the handle held since start-up:
// a link in its place then (the cache kept on another disk) is used, but what else lies in
// the folder it names is not the program's to delete.
void removeUnindexedMiniatures(const tMiniaturesCache& cache) {
  if (core::isCacheFolderLinked()) {
    // The console too: at start-up the debug window is not open yet.
    const QString message = QStringLiteral("The thumbnail folder ") + getMiniaturesCacheFolder() +
                            QStringLiteral(" is a link to ") +
                            platform::pathFromNative(platform::systemNameOf(core::cacheFolderHandle())) +
                            QStringLiteral(": its thumbnails are used, and no file in it is deleted at start-up.");
    core::subAddDebugEvent(message, core::DebugEventCategory::Always);
    core::subWriteConsoleLine(message);
    return;
  }
  const platform::OpenFolder folder = platform::OpenFolder::ofHandle(core::cacheFolderHandle());
  const std::optional<std::vector<platform::ReadFolderEntry>> entries = folder.entries();
  if (!entries) {
    return;
  }
  QSet<QString> named;
  for (const auto& entry : cache.colMiniatureFiles) {
    named.insert(getMiniatureIdOfPath(entry.value));
  }
  for (const platform::ReadFolderEntry& entry : *entries) {
    if (entry.type == platform::EntryType::File && isMiniatureId(entry.name) && !named.contains(entry.name)) {
      folder.removeEntry(entry.native);
    }
  }
}

// The bytes of the regular files of the folder and of its folders, links neither followed
// nor counted.
qint64 sizeOfFolder(const platform::OpenFolder& folder, int depth) {
  const std::optional<std::vector<platform::ReadFolderEntry>> entries = folder.entries();
  if (!entries) {
    return 0;
  }
  qint64 total = 0;
  for (const platform::ReadFolderEntry& entry : *entries) {
    if (entry.type == platform::EntryType::Folder) {
      // Deeper than any path can go, a folder is a loop the system let through.
      if (depth < kMostCacheFolderDepth) {
        total += sizeOfFolder(folder.subfolder(entry.native), depth + 1);
      }
    } else if (entry.type == platform::EntryType::File) {
      const std::optional<platform::EntryStatus> status = folder.statEntry(entry.native, false);
      if (status && status->isRegularFile) {
        total += status->size;
      }
    }
  }
  return total;
}

platform::WriteResult reportFailure(platform::WriteResult result) {
  if (!result.ok) {
    const QString message = QStringLiteral("Unable to save the miniatures cache: ") + result.error;
    core::subAddDebugEvent(message, core::DebugEventCategory::Always);
    core::subWriteConsoleLine(message);
  }
  return result;
}

}  // namespace

bool tMiniaturesCache::add(const QString& sourcePath, const QString& thumbnailPath, const QString& etag) {
  if (sourcePath.isEmpty() || colMiniatureFiles.contains(sourcePath)) {
    return false;
  }
  colMiniatureFiles.add(thumbnailPath, sourcePath);
  colMiniatureEtags.add(etag, sourcePath);
  colMiniatureSources.add(sourcePath, sourcePath);
  return true;
}

bool tMiniaturesCache::remove(const QString& sourcePath) {
  if (!colMiniatureFiles.remove(sourcePath)) {
    return false;
  }
  colMiniatureEtags.remove(sourcePath);
  colMiniatureSources.remove(sourcePath);
  return true;
}

void tMiniaturesCache::removeFirst() {
  colMiniatureFiles.removeAt(1);
  colMiniatureEtags.removeAt(1);
  colMiniatureSources.removeAt(1);
}

QString getMiniaturesCacheFolder() {
  return core::gAppFolder + QStringLiteral("/cache");
}

QString getMiniatureFilePath(const QString& id) {
  return getMiniaturesCacheFolder() + QLatin1Char('/') + id;
}

platform::FileInFolder getMiniatureFile(const QString& id) {
  return core::cacheFile(id);
}

platform::FileInFolder getMiniaturesCacheIndexFile() {
  return core::cacheFile(QStringLiteral("cache.xml"));
}

bool isMiniatureId(const QString& text) {
  if (text.isEmpty() || text.size() > 7) {
    return false;
  }
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
      return false;
    }
  }
  return true;
}

QString getMiniatureIdOfPath(const QString& thumbnailPath) {
  const qsizetype slash = thumbnailPath.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) {
    return {};
  }
  // The file system is case-sensitive: a folder that differs only in case is another one.
  const QString id = thumbnailPath.mid(slash + 1);
  return isMiniatureId(id) && thumbnailPath.left(slash) == getMiniaturesCacheFolder() ? id : QString();
}

bool isMiniatureFile(const QString& thumbnailPath) {
  const QString id = getMiniatureIdOfPath(thumbnailPath);
  if (id.isEmpty()) {
    return false;
  }
  const std::optional<platform::PathStatus> status = platform::statFile(getMiniatureFile(id), false);
  return status && status->isRegularFile && !status->isSymbolicLink;
}

bool fnctCreateCacheFolder() {
  return core::renewCacheFolder();
}

bool isValidCacheEntry(const QString& sourcePath, const QString& id, const QString& etag) {
  return isMiniatureId(id) && isMiniatureFile(getMiniatureFilePath(id)) &&
         etag.compare(core::getFileEtag(sourcePath), Qt::CaseInsensitive) == 0;
}

qint64 getMiniaturesCacheSize() {
  const platform::OpenFolder folder = platform::OpenFolder::ofHandle(core::cacheFolderHandle());
  return folder.isOpen() ? sizeOfFolder(folder, 0) : 0;
}

bool isMiniaturesCacheFull() {
  const platform::OpenFolder folder = platform::OpenFolder::ofHandle(core::cacheFolderHandle());
  if (!folder.isOpen()) {
    return false;
  }
  return sizeOfFolder(folder, 0) > static_cast<qint64>(core::gConfiguration.Other.MINATURE_CACHE_SIZE_MAX);
}

tMiniaturesCache fnctLoadMiniaturesCache(const platform::FileInFolder& file) {
  tMiniaturesCache cache;
  const xml::Document document = xml::Document::fromFile(file);
  const xml::Element root = document.firstDescendantElement(kCache);
  if (!root.isNull()) {
    QSet<QString> ids;
    for (const xml::Element& element : root.childElements(kMiniature)) {
      // Even an entry skipped here may be believed by a later start (its source put back
      // as it was): its id stays reserved.
      if (element.hasAttribute(kId)) {
        cache.idsNamedOnDisk.insert(element.attribute(kId));
      }
      if (cache.count() >= kMaxMiniaturesCacheEntries) {
        break;
      }
      // One bad or repeated entry costs only itself: dropping the whole index would leave
      // every thumbnail of the folder unreachable.
      if (!element.hasAttribute(kPath) || !element.hasAttribute(kId) || !element.hasAttribute(kEtag)) {
        continue;
      }
      const QString source = core::getNameAttribute(element, kPath);
      const QString id = element.attribute(kId);
      const QString etag = element.attribute(kEtag);
      if (ids.contains(id) || cache.colMiniatureFiles.contains(source) || !isValidCacheEntry(source, id, etag)) {
        continue;
      }
      ids.insert(id);
      cache.add(source, getMiniatureFilePath(id), etag);
    }
  }
  removeUnindexedMiniatures(cache);
  return cache;
}

tMiniaturesCache fnctLoadMiniaturesCache() {
  return fnctLoadMiniaturesCache(getMiniaturesCacheIndexFile());
}

platform::WriteResult subSaveMiniaturesCache() {
  fnctCreateCacheFolder();
  return subSaveMiniaturesCache(getMiniaturesCacheIndexFile());
}

platform::WriteResult subSaveMiniaturesCache(const platform::FileInFolder& indexFile) {
  fnctCreateCacheFolder();
  xml::Document document;
  xml::Element root = document.createDocumentElement(kCache);
  const tMiniaturesCache& cache = gMiniaturesCache;
  QSet<QString> written;
  for (qsizetype k = 1; k <= cache.count(); ++k) {
    const QString source = cache.colMiniatureSources.at(k);
    const QString file = cache.colMiniatureFiles.at(k);
    const QString id = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    const QString etag = cache.colMiniatureEtags.at(k);
    if (getMiniatureIdOfPath(file).isEmpty() || !isValidCacheEntry(source, id, etag)) {
      continue;
    }
    xml::Element element = root.appendElement(kMiniature);
    core::setNameAttribute(element, kPath, source);
    element.setAttribute(kId, id);
    element.setAttribute(kEtag, etag);
    written.insert(id);
  }
  platform::WriteResult result = reportFailure(platform::writeFileAtomically(indexFile, document.toBytes(false)));
  if (result.ok) {
    core::gConfiguration.AppState.blnCacheModified = false;
    gMiniaturesCache.idsNamedOnDisk = std::move(written);
  }
  return result;
}

void subTrimMiniaturesCache() {
  if (!platform::OpenFolder::ofHandle(core::cacheFolderHandle()).isOpen()) {
    return;
  }
  // Measured once and then kept up to date: walking the folder again before each removal
  // gives the same answer, but costs a walk of every file per thumbnail deleted.
  const auto limit = static_cast<qint64>(core::gConfiguration.Other.MINATURE_CACHE_SIZE_MAX);
  qint64 size = getMiniaturesCacheSize();
  while (gMiniaturesCache.count() >= 2 && size > limit) {
    const QString file = gMiniaturesCache.colMiniatureFiles.at(1);
    const platform::FileInFolder thumbnail = getMiniatureFile(getMiniatureIdOfPath(file));
    const std::optional<platform::PathStatus> status = platform::statFile(thumbnail, false);
    if (status && isMiniatureFile(file) && platform::removeFile(thumbnail)) {
      size -= status->size;
    }
    gMiniaturesCache.removeFirst();
    core::gConfiguration.AppState.blnCacheModified = true;
  }
}

bool FindMiniatureInCache(const QString& sourcePath) {
  const QString* file = gMiniaturesCache.colMiniatureFiles.find(sourcePath);
  if (file == nullptr || !isMiniatureFile(*file)) {
    return false;
  }
  return gMiniaturesCache.colMiniatureEtags.value(sourcePath) == core::getFileEtag(sourcePath);
}

bool FindMiniatureInCache(const QString& sourcePath, const QString& currentEtag) {
  const QString* file = gMiniaturesCache.colMiniatureFiles.find(sourcePath);
  if (file == nullptr || !isMiniatureFile(*file)) {
    return false;
  }
  return gMiniaturesCache.colMiniatureEtags.value(sourcePath) == currentEtag;
}

bool isMiniatureIdFree(const QString& id) {
  return isMiniatureId(id) && !gMiniaturesCache.idsNamedOnDisk.contains(id) &&
         !platform::statFile(getMiniatureFile(id), false);
}

bool isFailedMiniatureSource(const QString& sourcePath, const QString& etag) {
  const QString* failed = gMiniaturesCache.colFailedSourceEtags.find(sourcePath);
  // "-1" is the tag of what is no readable regular file: nothing to tell two states apart.
  return failed != nullptr && etag != QStringLiteral("-1") && *failed == etag;
}

void subAddFailedMiniatureSource(const QString& sourcePath, const QString& etag) {
  core::ExactKeyedList<QString>& failed = gMiniaturesCache.colFailedSourceEtags;
  if (sourcePath.isEmpty() || etag == QStringLiteral("-1")) {
    return;
  }
  failed.remove(sourcePath);
  if (failed.count() >= kMaxFailedMiniatureSources) {
    const qsizetype excess = failed.count() - kMaxFailedMiniatureSources + 1;
    qsizetype position = 0;
    failed.removeIf([&](const auto&) { return ++position <= excess; });
  }
  failed.add(etag, sourcePath);
}

void subAddMiniatureInCache(const QString& sourcePath, const QString& thumbnailPath, const QString& etag) {
  gMiniaturesCache.colFailedSourceEtags.remove(sourcePath);
  // A replaced thumbnail would otherwise stay in the folder, counted but never found.
  if (const QString* former = gMiniaturesCache.colMiniatureFiles.find(sourcePath)) {
    if (*former != thumbnailPath) {
      deleteMiniatureFile(*former);
    }
    gMiniaturesCache.remove(sourcePath);
  }
  while (gMiniaturesCache.count() >= kMaxMiniaturesCacheEntries) {
    if (gMiniaturesCache.colMiniatureFiles.at(1) != thumbnailPath) {
      deleteMiniatureFile(gMiniaturesCache.colMiniatureFiles.at(1));
    }
    gMiniaturesCache.removeFirst();
  }
  gMiniaturesCache.add(sourcePath, thumbnailPath, etag);
  core::gConfiguration.AppState.blnCacheModified = true;
}

}  // namespace orv::content
