#include "content/thumbnail_maker.h"

#include "content/picture_needs.h"
#include "content/thumbnail_cache.h"
#include "core/application_folder.h"
#include "core/configuration.h"
#include "core/debug_log.h"
#include "core/file_utils.h"
#include "core/local_paths.h"
#include "core/resource_icons.h"
#include "platform/file_system.h"
#include "platform/folder_files.h"
#include "platform/message_loop.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace orv::content {
namespace {

// Thumbnail names are drawn from 0 to 9999998.
constexpr quint32 kMiniatureNameCount = 9999999;
constexpr int kMaxNameDraws = 1000;

bool swapsAxes(QImageIOHandler::Transformations transformation) {
  return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

// Flattens transparency onto white: a bitmap has no alpha, and the browser shows the page's
// white behind a transparent picture.
QImage toOpaque(const QImage& image) {
  if (!image.hasAlphaChannel()) {
    return image;
  }
  QImage opaque(image.size(), QImage::Format_RGB32);
  opaque.fill(Qt::white);
  QPainter painter(&opaque);
  painter.drawImage(0, 0, image);
  painter.end();
  return opaque;
}

// The bitmap file of the image, as it is stored and sent; empty when it cannot be made.
QByteArray encodeBitmap(const QImage& image) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  return image.save(&buffer, "BMP") ? buffer.data() : QByteArray();
}

// Stores the bitmap as a new file of the held cache folder and answers its handle, open for
// reading; kInvalidFileHandle when it cannot be stored. The name is removed first and then
// created exclusively, so a link planted under the name is replaced rather than written
// through.
int storeBitmap(const QByteArray& bitmap, const QString& id) {
  const platform::FileInFolder file = getMiniatureFile(id);
  if (platform::statFile(file, false)) {
    platform::removeFile(file);
  }
  const int handle = platform::createNewFile(file, 0666);
  if (handle == platform::kInvalidFileHandle) {
    return handle;
  }
  if (!platform::writeFileWhole(handle, bitmap)) {
    platform::closeFile(handle);
    platform::removeFile(file);
    return platform::kInvalidFileHandle;
  }
  return handle;
}

// Thumbnails that cannot be stored are said once in the debug log, until one is stored again.
bool& unstoredTold() {
  static bool told = false;
  return told;
}

void noteUnstored(const QString& why) {
  core::noteApplicationFolderRemoved();
  if (!unstoredTold()) {
    core::subAddDebugEvent(QStringLiteral("A thumbnail could not be kept in the cache folder (") + why +
                               QStringLiteral("): thumbnails are sent without being kept."),
                           core::DebugEventCategory::Always);
    unstoredTold() = true;
  }
}

QString fileNameOf(const QString& path) {
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace

QSize getMiniatureSize(QSize sourceSize, int maxSide) {
  const int width = sourceSize.width();
  const int height = sourceSize.height();
  if (width < 1 || height < 1 || maxSide < 1) {
    return {};
  }
  // nearbyint rounds ties to even in the default rounding mode.
  if (width > height) {
    const int side = std::min(maxSide, width);
    const double shortSide = std::nearbyint(static_cast<double>(height) / width * side);
    return {side, std::max(1, static_cast<int>(shortSide))};
  }
  const int side = std::min(maxSide, height);
  const double shortSide = std::nearbyint(static_cast<double>(width) / height * side);
  return {std::max(1, static_cast<int>(shortSide)), side};
}

QImage fnctReadMiniatureImage(const QString& sourcePath, int maxSide) {
  if (maxSide < 1 || core::holdsDoubleSeparator(sourcePath)) {
    return {};
  }
  // Decoding from the handle of the file opened, known by that handle to be a regular file:
  // a pipe or a device is never opened, and the format comes from the content, not from the
  // name.
  qint64 size = 0;
  const int handle = platform::openRegularFileForRead(sourcePath, size);
  if (handle == platform::kInvalidFileHandle) {
    return {};
  }
  QImage image = fnctReadMiniatureImage(handle, maxSide);
  platform::closeFile(handle);
  return image;
}

QImage fnctReadMiniatureImage(int handle, int maxSide) {
  if (maxSide < 1 || handle == platform::kInvalidFileHandle || platform::seekFile(handle, 0, SEEK_SET) != 0) {
    return {};
  }
  QFile file;
  if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
    return {};
  }
  // The format comes from the content and only a raster format is decoded: a drawing
  // saved under a picture's name would otherwise have other files drawn into it.
  const QByteArray format = QImageReader::imageFormat(&file);
  if (!isMiniatureRasterFormat(format) || !file.seek(0)) {
    return {};
  }
  QImageReader::setAllocationLimit(kMiniatureAllocationLimitMb);
  QImageReader reader(&file, format);
  reader.setAutoDetectImageFormat(false);
  reader.setAutoTransform(true);

  // The header's claim, and what decoding it would take, are checked before a single pixel
  // is decoded.
  const QSize claimed = reader.size();
  if (!claimed.isValid() || claimed.isEmpty() ||
      qint64(claimed.width()) * claimed.height() > kMaxMiniatureSourcePixels) {
    return {};
  }
  const bool isJpeg = reader.format() == "jpeg";
  QSize scaledSize;
  // JPEG decodes at 1/2, 1/4 or 1/8 scale when asked for a small size, which is most of
  // the speed of a first thumbnail of a photo.
  if (isJpeg && reader.supportsOption(QImageIOHandler::ScaledSize)) {
    scaledSize = getMiniatureSize(claimed, maxSide);
    reader.setScaledSize(scaledSize);
  }
  const std::optional<JpegFrame> frame = isJpeg ? fnctReadJpegFrame(handle) : std::nullopt;
  if (getPictureDecodeNeeds(reader.format(), claimed, reader.imageFormat(), scaledSize, frame) >
      kMiniatureDecodeBudget) {
    return {};
  }
  const bool transposed = swapsAxes(reader.transformation());

  QImage image;
  if (!reader.read(&image) || image.isNull()) {
    return {};
  }
  const QSize fullSize = transposed ? claimed.transposed() : claimed;
  const QSize size = getMiniatureSize(fullSize, maxSide);
  if (!size.isValid()) {
    return {};
  }
  if (image.size() != size) {
    image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return toOpaque(image);
}

usrMinature::usrMinature() = default;

usrMinature::~usrMinature() {
  *alive_ = false;
  closeSource();
}

void usrMinature::closeSource() {
  if (ownsSourceHandle_) {
    platform::closeFile(sourceHandle_);
  }
  sourceHandle_ = platform::kInvalidFileHandle;
  ownsSourceHandle_ = false;
}

bool usrMinature::openSource() {
  closeSource();
  if (sourceFile_ != nullptr) {
    if (!sourceFile_->isValid() || !sourceFile_->status().isRegularFile) {
      return false;
    }
    sourceHandle_ = sourceFile_->handle();
    sourceSize_ = sourceFile_->status().size;
    return true;
  }
  sourceHandle_ = platform::openRegularFileForRead(imagePathFullSize_, sourceSize_);
  ownsSourceHandle_ = sourceHandle_ != platform::kInvalidFileHandle;
  return ownsSourceHandle_;
}

void usrMinature::setMaxSize(const QString& size) {
  const std::optional<double> number = core::parseConfigNumber(size);
  maxSize_ = 0;
  if (number && std::isfinite(*number)) {
    const double side = std::nearbyint(*number);
    if (side >= 1 && side <= 32767) {
      maxSize_ = static_cast<int>(side);
    }
  }
}

bool usrMinature::CreateMiniature() {
  imagePathMini_.clear();
  miniatureFile_.reset();
  // The source is opened before the yield (by the request road, which judged it), and all
  // that follows reads that open file: a name of the folder swapped meanwhile for a link to
  // a picture elsewhere is never followed.
  if (!openSource()) {
    return fail();
  }
  const double sizeLimit = core::gConfiguration.AdvancedParameters.APP_MAX_MINIATURE_SOURCE_FILE_SIZE;
  if (static_cast<double>(sourceSize_) > sizeLimit) {
    closeSource();
    return fail();
  }

  // Other events run here; among them the connection may close and destroy this maker.
  const std::shared_ptr<const bool> alive = alive_;
  platform::yieldFullyToMessageLoop();
  if (!*alive) {
    return false;
  }
  const bool made = createAfterYield();
  closeSource();
  return made;
}

bool usrMinature::createAfterYield() {
  // The tag is taken before decoding, so a source changed meanwhile makes the entry stale
  // rather than wrongly fresh.
  const QString etag = core::getOpenFileStamp(imagePathFullSize_, sourceHandle_, sourceSize_).etag;
  if (FindMiniatureInCache(imagePathFullSize_, etag)) {
    const QString stored = gMiniaturesCache.colMiniatureFiles.value(imagePathFullSize_);
    qint64 size = 0;
    if (handOver(platform::openRegularFileForRead(getMiniatureFile(getMiniatureIdOfPath(stored)), size, false))) {
      imagePathMini_ = stored;
      return true;
    }
  }
  // A picture that could not be read once is not read again until it changes: a broken
  // one can cost seconds and hundreds of megabytes per attempt.
  if (isFailedMiniatureSource(imagePathFullSize_, etag)) {
    return fail();
  }
  const QImage miniature = fnctReadMiniatureImage(sourceHandle_, maxSize_);
  if (miniature.isNull()) {
    subAddFailedMiniatureSource(imagePathFullSize_, etag);
    return fail();
  }
  const QByteArray bitmap = encodeBitmap(miniature);
  if (bitmap.isEmpty()) {
    return fail();
  }
  fnctCreateCacheFolder();
  const QString path = chooseMiniatureFile();
  if (!path.isEmpty() && handOver(storeBitmap(bitmap, getMiniatureIdOfPath(path)))) {
    imagePathMini_ = path;
    subAddMiniatureInCache(imagePathFullSize_, path, etag);
    unstoredTold() = false;
    return true;
  }
  // Not kept (the folder removed, a full disk, no room in the cache): the client still gets
  // the same bytes, from a file of no name that goes with the answer.
  noteUnstored(path.isEmpty() ? QStringLiteral("no name is free") : QString::fromLocal8Bit(std::strerror(errno)));
  return handOver(platform::openUnnamedFileWith(bitmap)) || fail();
}

bool usrMinature::handOver(int handle) {
  miniatureFile_.reset();
  if (handle == platform::kInvalidFileHandle) {
    return false;
  }
  const std::optional<platform::PathStatus> status = platform::statusOfHandle(handle);
  if (!status || !status->isRegularFile) {
    platform::closeFile(handle);
    return false;
  }
  miniatureFile_ = std::make_shared<platform::OpenedFile>(handle, *status);
  return true;
}

QString usrMinature::chooseMiniatureFile() {
  QString id;
  if (!isMiniaturesCacheFull()) {
    id = GetNewMiniatureFileName();
  } else if (gMiniaturesCache.count() > 0) {
    // The oldest entry gives way; its file is overwritten when it is a thumbnail file that
    // cache.xml on disk does not name. One it names is deleted instead and a new name
    // drawn: after a crash that file would still be believed to show the oldest picture.
    id = GetOldestMiniatureId();
    const QString oldest = gMiniaturesCache.colMiniatureFiles.at(1);
    gMiniaturesCache.removeFirst();
    core::gConfiguration.AppState.blnCacheModified = true;
    if (!id.isEmpty() && gMiniaturesCache.idsNamedOnDisk.contains(id)) {
      if (isMiniatureFile(oldest)) {
        platform::removeFile(getMiniatureFile(id));
      }
      id.clear();
    }
    if (id.isEmpty()) {
      id = GetNewMiniatureFileName();
    }
  }
  return id.isEmpty() ? QString() : getMiniatureFilePath(id);
}

bool usrMinature::fail() {
  const QString extension = core::getFileExtension(fileNameOf(imagePathFullSize_));
  const QString icon =
      core::getFileTypeIconName(extension, htmlIconVisibility_, 48, QLatin1String(kMiniatureErrorIcon));
  imagePathMini_ = core::gAppFolder + QStringLiteral("/resources/") + icon;
  // Opened below the resources folder of the application folder held since start-up.
  qint64 size = 0;
  handOver(
      platform::openRegularFileForRead(core::applicationSubfolderFile(QStringLiteral("resources"), icon), size, false));
  return false;
}

QString GetNewMiniatureFileName() {
  for (int draw = 0; draw < kMaxNameDraws; ++draw) {
    const QString id = QString::number(QRandomGenerator::global()->bounded(kMiniatureNameCount));
    if (isMiniatureIdFree(id)) {
      return id;
    }
  }
  return {};
}

QString GetOldestMiniatureId() {
  if (gMiniaturesCache.count() == 0) {
    return {};
  }
  const QString& file = gMiniaturesCache.colMiniatureFiles.at(1);
  return isMiniatureFile(file) ? getMiniatureIdOfPath(file) : QString();
}

}  // namespace orv::content
