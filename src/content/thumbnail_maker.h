#pragma once

#include "platform/file_system.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

// The thumbnail maker: makes, or finds in the thumbnail cache, the small bitmap of one
// image file for a "?miniature=" request. The request engine creates one per request in the
// connection's slot, calls the three setters, CreateMiniature and getImagePathMini, sends
// that file and destroys the maker.
namespace orv::content {

// Images whose header claims more pixels than this are refused before anything is decoded.
inline constexpr qint64 kMaxMiniatureSourcePixels = 200'000'000;

// The most memory, in megabytes, one decoded picture may take (QImageReader's allocation
// limit, which holds for the whole process).
inline constexpr int kMiniatureAllocationLimitMb = 256;

// The icon shown instead of a thumbnail when no set of file-type icons serves the extension.
inline constexpr char kMiniatureErrorIcon[] = "itemicon_big_error.png";

// The size of the thumbnail of a picture of sourceSize whose largest side becomes maxSide,
// never larger than the source and never less than one pixel a side. The short side is
// rounded to the nearest whole number, ties to even: 4000 x 3000 with 96 gives 96 x 72,
// 50 x 40 with 96 stays 50 x 40. An invalid size for an empty source or a maxSide below 1.
QSize getMiniatureSize(QSize sourceSize, int maxSide);

// The picture of the file scaled to getMiniatureSize(its size, maxSide): decoded from the file's
// content whatever its extension, at reduced scale for JPEG, then scaled smoothly, with its
// orientation tag applied and any transparency laid on white. A null image when the file is
// not a regular file, is not a raster picture the readers know (a drawing, which may name
// other files, is never decoded), claims no size or more than kMaxMiniatureSourcePixels,
// or its header tells a decoding that would take more than kMiniatureDecodeBudget
// (picture_needs.h), or more than the allocation limit.
QImage fnctReadMiniatureImage(const QString& sourcePath, int maxSide);

// The same from a file open for reading, read from its start; the handle stays open.
QImage fnctReadMiniatureImage(int handle, int maxSide);

class usrMinature {
 public:
  usrMinature();
  ~usrMinature();
  usrMinature(const usrMinature&) = delete;
  usrMinature& operator=(const usrMinature&) = delete;

  // The source image path.
  void setImagePathFullSize(const QString& path) { imagePathFullSize_ = path; }
  // The source as the request road opened and judged it; not set, the maker opens the path
  // of setImagePathFullSize itself.
  void setSourceFile(std::shared_ptr<platform::OpenedFile> file) { sourceFile_ = std::move(file); }
  // The largest side in pixels, as text: rounded to a whole number, ties to even. A text
  // that is not a number from 1 to 32767 leaves no valid size, and CreateMiniature fails.
  void setMaxSize(const QString& size);
  // 1 when the source file is hidden (its icon is then the "hide" variant), else 0.
  void setHtmlIconVisibility(int visibility) { htmlIconVisibility_ = visibility; }
  // The path of the file to send: a thumbnail of the cache folder or a file-type icon of the
  // folder "resources"; empty before CreateMiniature, and for a thumbnail that could not be
  // kept in the cache folder.
  QString getImagePathMini() const { return imagePathMini_; }
  // The file to send, opened by the maker (a thumbnail kept in the cache folder, one that
  // could not be kept, in a file of no name, or the icon): it is sent from this handle, never
  // by opening the path again. Null when there is nothing to send (the icon is missing).
  const std::shared_ptr<platform::OpenedFile>& getOpenedMiniature() const { return miniatureFile_; }

  // Makes or finds the thumbnail; true when the file to send is the picture's thumbnail. A
  // source larger than APP_MAX_MINIATURE_SOURCE_FILE_SIZE, and a picture that cannot be
  // read, give false with the 48-pixel file-type icon of the source's extension as the file
  // to send. A thumbnail that cannot be kept (the cache folder removed, a full disk, a full
  // cache with nothing to evict) is sent all the same, from a file of no name holding the
  // bytes it would have had: said once in the debug log until one is kept again.
  //
  // The source is taken (the file of setSourceFile) or opened before anything else, and
  // refused when it is no regular file; everything after reads that open file, never the
  // path again. A picture that could not be decoded is remembered with its
  // entity tag and not decoded again until it changes (it gets the icon at once).
  //
  // It yields once to the event loop before the cache lookup. When the maker is destroyed
  // meanwhile (its connection closed), it returns false at once without touching anything:
  // the caller then must not use the maker again.
  bool CreateMiniature();

  // The largest side setMaxSize left: 0 when it was not a valid size.
  int getMaxSize() const { return maxSize_; }

 private:
  bool createAfterYield();
  bool fail();
  // Takes the open file as the one to send; false (and nothing to send) for an invalid
  // handle or one that is no regular file.
  bool handOver(int handle);
  QString chooseMiniatureFile();
  bool openSource();
  void closeSource();

  QString imagePathFullSize_;
  std::shared_ptr<platform::OpenedFile> sourceFile_;
  // The source, open from before the yield to the end: sourceFile_'s, or one of its own.
  int sourceHandle_ = -1;
  bool ownsSourceHandle_ = false;
  qint64 sourceSize_ = 0;
  int maxSize_ = 0;
  int htmlIconVisibility_ = 0;
  QString imagePathMini_;
  std::shared_ptr<platform::OpenedFile> miniatureFile_;
  // Cleared by the destructor; CreateMiniature holds a copy across its yield.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A fresh thumbnail name: a decimal number from 0 to 9999998 that names nothing in the cache
// folder (not even a dangling link) and that cache.xml on disk does not name; empty when none
// is found after many draws.
QString GetNewMiniatureFileName();

// The name of the oldest thumbnail when it is a thumbnail file of the cache folder; empty
// otherwise or when the index is empty.
QString GetOldestMiniatureId();

}  // namespace orv::content
