/*
 * Tests the thumbnail maker usrMinature and getMiniatureSize: the arithmetic that fits a picture
 * into a square, the parsing of the maximum-size text, and the whole path from a source picture to
 * a BMP in the cache folder, recorded in gMiniaturesCache, or else to an icon under resources. The
 * ThumbnailMaker fixture builds on thumbnail_test::ThumbnailTest, which supplies the source, cache
 * and application folders. Its make helper drives one maker per call and keeps the path the maker
 * names and the bytes of any file it opened. The free helpers at the top forge PNG, GIF and JPEG
 * files whose headers claim chosen sizes. Tests set gConfiguration and gMiniaturesCache before
 * calling make, because the maker reads both as globals.
 */
#include "content/thumbnail_maker.h"

#include "content/thumbnail_cache.h"
#include "core/configuration.h"
#include "core/file_utils.h"

#include "support/qt_printers.h"
#include "thumbnail_fixtures.h"

#include <QFile>
#include <QImageReader>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace {

using namespace Qt::StringLiterals;
using orv::content::getMiniatureSize;
using orv::content::gMiniaturesCache;
using orv::content::usrMinature;
using orv::core::gConfiguration;
using orv::core::getFileEtag;
using thumbnail_test::encode;
using thumbnail_test::makePicture;
using thumbnail_test::readBytes;

// Bitwise checksum, least significant bit first, as pngChunk needs it over a chunk's type and
// data. 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the constant is
// XORed in only on odd values, with no branch. The register starts at all ones and is inverted at
// the end.
quint32 crc32(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= static_cast<quint8>(byte);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

// Most significant byte first, as PNG lengths, sizes and checksums are stored; for example 13
// gives 00 00 00 0D.
QByteArray bigEndian32(quint32 value) {
  QByteArray bytes;
  for (const int shift : {24, 16, 8, 0}) {
    bytes.append(static_cast<char>((value >> shift) & 0xFF));
  }
  return bytes;
}

// Low byte first, as GIF stores its sizes; for example 300 gives 0x2C then 0x01. Only the low 16
// bits of the value are kept.
QByteArray littleEndian16(int value) {
  QByteArray bytes;
  bytes.append(static_cast<char>(value & 0xFF));
  bytes.append(static_cast<char>((value >> 8) & 0xFF));
  return bytes;
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
  // The length field counts the data alone, while the checksum covers type and data, so the type
  // is passed to crc32 joined to the data.
  return bigEndian32(static_cast<quint32>(data.size())) + type + data + bigEndian32(crc32(type + data));
}

// A well-formed PNG header claiming the size, with a few bytes of pixel data.
QByteArray pngClaiming(quint32 width, quint32 height) {
  // The claimed width and height go big-endian at the front of the header data, followed by fixed
  // bytes.
  const QByteArray header = bigEndian32(width) + bigEndian32(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
  // qCompress puts a 4-byte length before its zlib stream, and mid(4) drops it so that IDAT holds
  // the bare stream. The 64 zero bytes are far fewer than the claimed size needs, so a decoder
  // that trusts the header runs out of data.
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
         pngChunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4)) + pngChunk("IEND", {});
}

// A GIF whose logical screen and single frame claim the size, with a little LZW data.
QByteArray gifClaiming(int width, int height) {
  // The size is written twice, once for the logical screen and once for the single frame placed at
  // 0,0. The frame then carries one 100-byte data block of 0x55 before the closing bytes.
  return "GIF89a" + littleEndian16(width) + littleEndian16(height) + QByteArray("\x80\x00\x00", 3) +
         QByteArray("\x00\x00\x00\xff\xff\xff", 6) + ',' + littleEndian16(0) + littleEndian16(0) +
         littleEndian16(width) + littleEndian16(height) + QByteArray("\x00\x02", 2) + char(100) +
         QByteArray(100, '\x55') + QByteArray("\x00;", 2);
}

// A real JPEG whose frame header is rewritten to claim the size.
QByteArray jpegClaiming(int width, int height) {
  // Starts from a genuine 64x48 JPEG so that everything apart from the claimed size is valid.
  QByteArray jpeg = encode(makePicture(64, 48), "JPEG");
  // The first frame marker. It is never at offset 0 in a real JPEG, because the file begins with
  // its start marker, so a result above 0 means it was found.
  const qsizetype frame = jpeg.indexOf("\xFF\xC0");
  EXPECT_GT(frame, 0);
  // The marker's two bytes, two length bytes and one precision byte come before the height, which
  // is followed by the width, both high byte first. Only 16 bits fit, which is why the claimed
  // sizes stay below 65536.
  jpeg[frame + 5] = char(height >> 8);
  jpeg[frame + 6] = char(height & 0xFF);
  jpeg[frame + 7] = char(width >> 8);
  jpeg[frame + 8] = char(width & 0xFF);
  return jpeg;
}

// Runs the maker as the server would and records what it produced, so tests can check the returned
// path, the bytes it sent and the cache state.
class ThumbnailMaker : public thumbnail_test::ThumbnailTest {
 protected:
  void SetUp() override {
    ThumbnailTest::SetUp();
    // Maps .jpg and .png to one icon name, which the icon tests expect as
    // filetype_48_show_jpg-png.png or its hide form. Other extensions, such as .tif, have no
    // entry.
    gConfiguration.ShellExtension.strResourcesIconsList = u".jpg:jpg-png.png;.png:jpg-png.png;"_s;
  }

  // Makes the thumbnail of the source as the request engine does.
  bool make(const QString& source, const QString& maxSize = u"96"_s, int visibility = 0) {
    // A new maker for each call, so nothing carries over between makes except the globals.
    usrMinature maker;
    maker.setHtmlIconVisibility(visibility);
    maker.setImagePathFullSize(source);
    maker.setMaxSize(maxSize);
    const bool made = maker.CreateMiniature();
    // Recorded even when the maker fails, because it then names the icon it chose.
    path_ = maker.getImagePathMini();
    sent_.clear();
    // sent_ was cleared first, so a make that opened nothing leaves it empty. The second resize
    // trims the buffer to the byte count actually read from offset 0.
    if (const auto& opened = maker.getOpenedMiniature()) {
      sent_.resize(opened->status().size);
      sent_.resize(orv::platform::readFileWholeAt(opened->handle(), 0, sent_.data(), sent_.size()));
    }
    return made;
  }

  // Icons are looked up under the application folder's resources, which is also how the failure
  // tests recognise an icon path.
  QString icon(const QString& name) const { return app_.file(u"resources/"_s + name); }
  QString errorIcon() const { return icon(u"itemicon_big_error.png"_s); }

  QStringList thumbnailFiles() const {
    // The cache folder also holds the cache.xml index, which is not a thumbnail.
    QStringList files = cacheEntries();
    files.removeAll(u"cache.xml"_s);
    return files;
  }

  // Set by each make, whether the result is a cache file, an icon or an empty path.
  QString path_;     // getImagePathMini of the last make
  QByteArray sent_;  // the bytes of the file it opened to send
};

// The longer side becomes maxSide and the other is scaled in proportion; for example 4000x3000 at
// 96 gives 3000*96/4000 = 72. Sources already within maxSide keep their size, and a zero dimension
// or a zero maxSide gives an empty QSize.
TEST(ThumbnailSize, LargestSideBecomesTheMaximumWithoutEnlarging) {
  const struct {
    QSize source;
    int maxSide;
    QSize expected;
  } rows[] = {
      {{4000, 3000}, 96, {96, 72}},
      {{3000, 4000}, 96, {72, 96}},
      {{500, 500}, 96, {96, 96}},
      {{50, 40}, 96, {50, 40}},
      {{40, 50}, 96, {40, 50}},
      {{96, 10}, 96, {96, 10}},
      {{16, 5}, 8, {8, 2}},  // 2.5 rounds to even
      {{16, 7}, 8, {8, 4}},  // 3.5 rounds to even
      {{5, 16}, 8, {2, 8}},
      {{10000, 1}, 96, {96, 1}},  // never less than a pixel
      {{0, 10}, 96, {}},
      {{10, 10}, 0, {}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(getMiniatureSize(row.source, row.maxSide), row.expected)
        << row.source.width() << "x" << row.source.height() << " / " << row.maxSide;
  }
}

// The text is trimmed, parsed as a number and rounded half to even, so 95.5 and 96.5 both give 96.
// Anything unparsable, or anything that rounds outside 1 to 32767 (0.4 rounds to 0), gives 0.
TEST(ThumbnailSize, MaxSizeTextIsRoundedToEvenAndChecked) {
  const struct {
    const char* text;
    int expected;
  } rows[] = {
      {"96", 96}, {"95.5", 96}, {"96.5", 96}, {" 40 ", 40}, {"1", 1}, {"32767", 32767},
      {"0", 0},   {"-5", 0},    {"40000", 0}, {"abc", 0},   {"", 0},  {"0.4", 0},
  };
  for (const auto& row : rows) {
    usrMinature maker;
    maker.setMaxSize(QString::fromLatin1(row.text));
    EXPECT_EQ(maker.getMaxSize(), row.expected) << row.text;
  }
}

TEST_F(ThumbnailMaker, MakesASmoothBitmapInTheCacheFolder) {
  const struct {
    const char* name;
    QSize size;
    const char* format;
    QSize expected;
  } rows[] = {
      {"landscape.jpg", {4000, 3000}, "JPEG", {96, 72}},
      {"portrait.jpeg", {300, 400}, "JPEG", {72, 96}},
      {"square.png", {500, 500}, "PNG", {96, 96}},
      {"small.bmp", {50, 40}, "BMP", {50, 40}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QString source = writeSource(QString::fromLatin1(row.name),
                                       encode(makePicture(row.size.width(), row.size.height()), row.format));
    // Cleared first so that the check below proves this make set the flag.
    gConfiguration.AppState.blnCacheModified = false;
    ASSERT_TRUE(make(source));
    // The thumbnail's name, the part after the last slash, is its cache id.
    const QString id = path_.mid(path_.lastIndexOf(u'/') + 1);
    EXPECT_EQ(path_, cacheFile(id));
    EXPECT_TRUE(orv::content::isMiniatureId(id));
    EXPECT_TRUE(readBytes(path_).startsWith("BM"));
    QImageReader reader(path_);
    EXPECT_EQ(reader.format(), "bmp");
    const QImage thumbnail = reader.read();
    EXPECT_EQ(thumbnail.size(), row.expected);
    EXPECT_EQ(gMiniaturesCache.colMiniatureFiles.value(source), path_);
    EXPECT_EQ(gMiniaturesCache.colMiniatureEtags.value(source), getFileEtag(source));
    EXPECT_TRUE(gConfiguration.AppState.blnCacheModified);
  }
  // Four distinct sources leave four thumbnail files.
  EXPECT_EQ(thumbnailFiles().size(), 4);
}

TEST_F(ThumbnailMaker, ScalingAveragesRatherThanPicks) {
  // Black and white alternate pixel by pixel. A scaler that picks one pixel per block would give
  // pure black or white, while an averaging one gives mid-grey; 960x720 shrinks to 96x72 by an
  // exact factor of ten.
  QImage checkerboard(960, 720, QImage::Format_RGB32);
  for (int y = 0; y < checkerboard.height(); ++y) {
    for (int x = 0; x < checkerboard.width(); ++x) {
      checkerboard.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
  }
  for (const char* format : {"PNG", "JPEG"}) {
    SCOPED_TRACE(format);
    const QString source = writeSource(u"board."_s + QString::fromLatin1(format), encode(checkerboard, format));
    ASSERT_TRUE(make(source));
    const QImage thumbnail(path_);
    ASSERT_EQ(thumbnail.size(), QSize(96, 72));
    for (const QPoint point : {QPoint(0, 0), QPoint(47, 35), QPoint(95, 71), QPoint(13, 60)}) {
      // The tolerance of 30 leaves room for JPEG blurring the board before scaling.
      EXPECT_NEAR(qGray(thumbnail.pixel(point)), 128, 30) << point.x() << "," << point.y();
    }
  }
}

TEST_F(ThumbnailMaker, AnUnchangedImageIsScaledOnce) {
  const QString source = writeSource(u"a.jpg"_s, encode(makePicture(400, 300), "JPEG"));
  ASSERT_TRUE(make(source));
  const QString first = path_;
  // Anything decoded again would overwrite this.
  {
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("marker");
  }
  ASSERT_TRUE(make(source));
  EXPECT_EQ(path_, first);
  EXPECT_EQ(readBytes(first), "marker");
  EXPECT_EQ(gMiniaturesCache.count(), 1);
}

// Touching a changes its etag, so its cached thumbnail is stale; the new one is made under a new
// name, the entry moves after b's, and the old file is removed.
TEST_F(ThumbnailMaker, AChangedImageGetsANewThumbnailAtTheEnd) {
  const QString a = writeSource(u"a.jpg"_s, encode(makePicture(400, 300), "JPEG"));
  const QString b = writeSource(u"b.jpg"_s, encode(makePicture(300, 400), "JPEG"));
  ASSERT_TRUE(make(a));
  const QString old = path_;
  ASSERT_TRUE(make(b));
  thumbnail_test::touch(a, 10);
  ASSERT_TRUE(make(a));
  EXPECT_NE(path_, old);
  EXPECT_EQ(indexedSources(), (QStringList{b, a}));
  EXPECT_EQ(gMiniaturesCache.colMiniatureEtags.value(a), getFileEtag(a));
  EXPECT_FALSE(QFile::exists(old));  // the stale thumbnail does not linger in the folder
  EXPECT_EQ(thumbnailFiles().size(), 2);
}

TEST_F(ThumbnailMaker, ASourceOverTheSizeLimitGetsItsFileTypeIcon) {
  const QByteArray bytes = encode(makePicture(400, 300), "JPEG");
  const QString jpg = writeSource(u"a.jpg"_s, bytes);
  const QString other = writeSource(u"a.tif"_s, bytes);
  const double size = static_cast<double>(bytes.size());
  const struct {
    QString source;
    double limit;
    int visibility;
    bool expected;
    QString file;  // empty: a thumbnail
  } rows[] = {
      {jpg, size - 1, 0, false, icon(u"filetype_48_show_jpg-png.png"_s)},
      {jpg, size - 1, 1, false, icon(u"filetype_48_hide_jpg-png.png"_s)},
      {other, size - 1, 0, false, errorIcon()},
      {jpg, size, 0, true, {}},  // exactly at the limit is thumbnailed
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file.toStdString());
    gConfiguration.AdvancedParameters.APP_MAX_MINIATURE_SOURCE_FILE_SIZE = row.limit;
    EXPECT_EQ(make(row.source, u"96"_s, row.visibility), row.expected);
    if (row.file.isEmpty()) {
      EXPECT_EQ(path_, gMiniaturesCache.colMiniatureFiles.value(row.source));
    } else {
      EXPECT_EQ(path_, row.file);
    }
  }
}

// Two indexed 5000-byte files already exceed the 9000-byte limit once a thumbnail is added. The
// first-added entry, 41, gives way, and its file name is reused for the new picture's BMP. The
// one-byte sources are never decoded; they only key the entries.
TEST_F(ThumbnailMaker, AFullCacheReusesTheOldestThumbnailName) {
  const QString oldest = writeSource(u"old.jpg"_s, "o");
  const QString kept = writeSource(u"kept.jpg"_s, "k");
  gMiniaturesCache.add(oldest, writeCacheFile(u"41"_s, QByteArray(5000, 'o')), getFileEtag(oldest));
  gMiniaturesCache.add(kept, writeCacheFile(u"42"_s, QByteArray(5000, 'k')), getFileEtag(kept));
  gConfiguration.Other.MINATURE_CACHE_SIZE_MAX = 9000;
  const QString source = writeSource(u"new.jpg"_s, encode(makePicture(400, 300), "JPEG"));
  ASSERT_TRUE(make(source));
  EXPECT_EQ(path_, cacheFile(u"41"_s));
  EXPECT_TRUE(readBytes(path_).startsWith("BM"));
  EXPECT_EQ(indexedSources(), (QStringList{kept, source}));
  EXPECT_EQ(thumbnailFiles(), (QStringList{u"41"_s, u"42"_s}));
}

// The oldest thumbnail is named by cache.xml on disk: were its file given to the new
// picture, a crash before the next save would leave the old picture's entry pointing at it.
TEST_F(ThumbnailMaker, AFullCacheNeverGivesAFileThatCacheXmlNamesToAnotherPicture) {
  const QString oldest = writeSource(u"c2.jpg"_s, encode(makePicture(40, 30), "JPEG"));
  const QString kept = writeSource(u"c3.jpg"_s, encode(makePicture(30, 40), "JPEG"));
  ASSERT_TRUE(make(oldest));
  const QString oldestThumbnail = path_;
  ASSERT_TRUE(make(kept));
  // Writes the index to disk now, naming both thumbnails, which is the state a later crash leaves
  // behind.
  ASSERT_TRUE(orv::content::subSaveMiniaturesCache(cacheFile(u"cache.xml"_s)).ok);
  const QByteArray indexOnDisk = readBytes(cacheFile(u"cache.xml"_s));

  // A one-byte limit forces eviction whatever is added.
  gConfiguration.Other.MINATURE_CACHE_SIZE_MAX = 1;
  const QString source = writeSource(u"c5.jpg"_s, encode(makePicture(400, 300), "JPEG"));
  ASSERT_TRUE(make(source));
  EXPECT_NE(path_, oldestThumbnail);
  EXPECT_FALSE(QFile::exists(oldestThumbnail));
  EXPECT_EQ(indexedSources(), (QStringList{kept, source}));

  // The program is killed here: cache.xml is what it was, and the next start reads it.
  ASSERT_EQ(readBytes(cacheFile(u"cache.xml"_s)), indexOnDisk);
  // Reloading the saved index: the oldest picture's entry still names its file, which is now gone,
  // so the lookup must not find it; the kept picture's file is still there.
  gMiniaturesCache = orv::content::fnctLoadMiniaturesCache(cacheFile(u"cache.xml"_s));
  EXPECT_FALSE(orv::content::FindMiniatureInCache(oldest));
  EXPECT_TRUE(orv::content::FindMiniatureInCache(kept));
  // Raised so that remaking the oldest picture evicts nothing, and the 40x30 size shows it got its
  // own thumbnail back.
  gConfiguration.Other.MINATURE_CACHE_SIZE_MAX = 10000000;
  ASSERT_TRUE(make(oldest));
  EXPECT_EQ(QImage(path_).size(), QSize(40, 30));
}

TEST_F(ThumbnailMaker, PicturesWhoseNamesDifferOnlyInCaseGetTheirOwnThumbnails) {
  const QString upper = writeSource(u"Photo.bmp"_s, encode(makePicture(40, 30), "BMP"));
  const QString lower = writeSource(u"photo.bmp"_s, encode(makePicture(30, 40), "BMP"));
  // The second round goes through the cache lookup, so each name must find its own entry, not the
  // other's.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(make(upper));
    const QString upperThumbnail = path_;
    EXPECT_EQ(QImage(upperThumbnail).size(), QSize(40, 30));
    ASSERT_TRUE(make(lower));
    EXPECT_NE(path_, upperThumbnail);
    EXPECT_EQ(QImage(path_).size(), QSize(30, 40));
    EXPECT_TRUE(QFile::exists(upperThumbnail));
  }
  EXPECT_EQ(thumbnailFiles().size(), 2);
}

// No room in the cache and nothing to give way: the thumbnail is sent all the same, and
// nothing is kept.
TEST_F(ThumbnailMaker, AFullCacheWithAnEmptyIndexSendsTheThumbnailWithoutKeepingIt) {
  // An unindexed 5000-byte file already exceeds the 1000-byte limit and the index has nothing to
  // evict. The maker still succeeds, leaves path_ empty, and the BMP is checked through the bytes
  // read from its opened handle.
  writeCacheFile(u"7"_s, QByteArray(5000, 'x'));
  gConfiguration.Other.MINATURE_CACHE_SIZE_MAX = 1000;
  const QString source = writeSource(u"a.jpg"_s, encode(makePicture(400, 300), "JPEG"));
  EXPECT_TRUE(make(source));
  EXPECT_TRUE(path_.isEmpty());
  EXPECT_EQ(QImage::fromData(sent_, "BMP").size(), QSize(96, 72));
  EXPECT_EQ(thumbnailFiles(), QStringList{u"7"_s});
  EXPECT_EQ(gMiniaturesCache.count(), 0);
}

// A link planted under the oldest thumbnail's name must not be written through.
TEST_F(ThumbnailMaker, AFullCacheNeverWritesThroughALink) {
  // The cache folder is created first so that the link can be made inside it. Entry 41 is a link
  // to a file outside the cache, and the 5000-byte cache.xml exceeds the 1000-byte limit, so entry
  // 41 is the one evicted.
  const QString outside = writeSource(u"precious"_s, "precious");
  const QString oldest = writeSource(u"old.jpg"_s, "o");
  ASSERT_TRUE(QDir().mkpath(cacheFolder()));
  ASSERT_TRUE(QFile::link(outside, cacheFile(u"41"_s)));
  gMiniaturesCache.add(oldest, cacheFile(u"41"_s), getFileEtag(oldest));
  writeCacheFile(u"cache.xml"_s, QByteArray(5000, ' '));
  gConfiguration.Other.MINATURE_CACHE_SIZE_MAX = 1000;
  const QString source = writeSource(u"new.jpg"_s, encode(makePicture(400, 300), "JPEG"));
  ASSERT_TRUE(make(source));
  EXPECT_NE(path_, cacheFile(u"41"_s));
  EXPECT_EQ(readBytes(outside), "precious");
  EXPECT_EQ(indexedSources(), QStringList{source});
}

// Pictures are untrusted: every one of these ends in the icon, quickly, with nothing
// written to the cache.
TEST_F(ThumbnailMaker, HostilePicturesGiveTheIcon) {
  // Every row must make the maker return false and name a file under resources, and nothing may be
  // added to the index or the cache folder. The rows cover plain text, empty input, cut-off data,
  // and headers whose claimed size does not match their data.
  const QByteArray jpeg = encode(makePicture(400, 300), "JPEG");
  const QByteArray png = encode(makePicture(400, 300), "PNG");
  const struct {
    const char* name;
    QByteArray bytes;
  } rows[] = {
      {"text.jpg", "this is not a picture, whatever its name says"},
      {"empty.jpg", ""},
      {"header-only.jpg", jpeg.left(200)},
      {"png-claiming-100000x100000.png", pngClaiming(100000, 100000)},
      {"png-claiming-30000x30000.png", pngClaiming(30000, 30000)},
      {"png-claiming-0x10.png", pngClaiming(0, 10)},
      {"png-over-the-allocation-limit.png", pngClaiming(12000, 12000)},
      {"gif-claiming-65535x65535.gif", gifClaiming(65535, 65535)},
      {"jpeg-claiming-65000x65000.jpg", jpegClaiming(65000, 65000)},
      {"jpeg-claiming-20000x20000.jpg", jpegClaiming(20000, 20000)},
      {"truncated.png", png.left(png.size() / 2)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QString source = writeSource(QString::fromLatin1(row.name), row.bytes);
    EXPECT_FALSE(make(source));
    EXPECT_TRUE(path_.startsWith(app_.file(u"resources/"_s))) << path_.toStdString();
    EXPECT_EQ(gMiniaturesCache.count(), 0);
  }
  EXPECT_TRUE(thumbnailFiles().isEmpty());
}

TEST_F(ThumbnailMaker, WhatIsNotARegularFileGivesTheIconWithoutWaiting) {
  const QString fifo = sources_.file(u"pipe.jpg"_s);
  // A named pipe with read and write permission for the owner only. Opening it for reading in the
  // ordinary blocking way would wait for a writer that never comes.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString folder = sources_.makeFolder(u"folder.jpg"_s);
  // A pipe, a folder, a missing file and an empty path: each must give an icon.
  for (const QString& source : {fifo, folder, sources_.file(u"missing.jpg"_s), QString()}) {
    SCOPED_TRACE(source.toStdString());
    EXPECT_FALSE(make(source));
    EXPECT_TRUE(path_.startsWith(app_.file(u"resources/"_s)));
  }
  EXPECT_EQ(gMiniaturesCache.count(), 0);
}

TEST_F(ThumbnailMaker, ATruncatedJpegShowsWhatItHolds) {
  const QByteArray jpeg = encode(makePicture(400, 300), "JPEG");
  // Half of the JPEG is kept; the maker still succeeds and scales the full 400x300 frame to 96x72.
  const QString source = writeSource(u"cut.jpg"_s, jpeg.left(jpeg.size() / 2));
  ASSERT_TRUE(make(source));
  EXPECT_EQ(QImage(path_).size(), QSize(96, 72));
}

TEST_F(ThumbnailMaker, AnInvalidMaxSizeGivesTheIcon) {
  const QString source = writeSource(u"a.jpg"_s, encode(makePicture(400, 300), "JPEG"));
  // The text "zero" parses to 0, so the maker gives up before writing anything and shows the type
  // icon.
  EXPECT_FALSE(make(source, u"zero"_s));
  EXPECT_EQ(path_, icon(u"filetype_48_show_jpg-png.png"_s));
  EXPECT_TRUE(thumbnailFiles().isEmpty());
}

TEST_F(ThumbnailMaker, TheOrientationTagIsApplied) {
  QImageWriter probe(u"x.jpg"_s, "jpeg");
  // Skipped when the JPEG writer cannot store the tag, since the source could not carry it.
  if (!probe.supportsOption(QImageIOHandler::ImageTransformation)) {
    GTEST_SKIP() << "the JPEG writer cannot write an orientation tag";
  }
  const QString source =
      writeSource(u"turned.jpg"_s, encode(makePicture(400, 300), "JPEG", QImageIOHandler::TransformationRotate90));
  ASSERT_TRUE(make(source));
  EXPECT_EQ(QImage(path_).size(), QSize(72, 96));
}

TEST_F(ThumbnailMaker, TransparencyIsLaidOnWhite) {
  // Fully transparent, 200x100, scaling to 96x48; any pixel of the result must be opaque white.
  QImage picture(200, 100, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  const QString source = writeSource(u"clear.png"_s, encode(picture, "PNG"));
  ASSERT_TRUE(make(source));
  const QImage thumbnail(path_);
  ASSERT_EQ(thumbnail.size(), QSize(96, 48));
  EXPECT_EQ(thumbnail.pixel(10, 10), qRgb(255, 255, 255));
}

// The maker yields once; its connection may close meanwhile and destroy it.
TEST_F(ThumbnailMaker, DestroyedDuringItsYieldItStopsAtOnce) {
  const QString source = writeSource(u"a.jpg"_s, encode(makePicture(400, 300), "JPEG"));
  auto maker = std::make_unique<usrMinature>();
  maker->setImagePathFullSize(source);
  maker->setMaxSize(u"96"_s);
  // The zero-delay timer fires only once the maker yields to the event loop, and it destroys the
  // maker there. The raw pointer lets the call continue, and it must return false without touching
  // the index or the folder.
  QTimer::singleShot(0, [&maker] { maker.reset(); });
  usrMinature* const running = maker.get();
  EXPECT_FALSE(running->CreateMiniature());
  // Null here proves the timer fired during the call.
  EXPECT_EQ(maker, nullptr);
  EXPECT_EQ(gMiniaturesCache.count(), 0);
  EXPECT_TRUE(thumbnailFiles().isEmpty());
}

TEST_F(ThumbnailMaker, AThumbnailMadeDuringTheYieldIsReused) {
  const QString source = writeSource(u"a.jpg"_s, encode(makePicture(400, 300), "JPEG"));
  QString other;
  // While the outer make yields, this maker thumbnails the same source; the outer one must then
  // take that thumbnail rather than make a second file or entry.
  QTimer::singleShot(0, [&] {
    usrMinature maker;
    maker.setImagePathFullSize(source);
    maker.setMaxSize(u"96"_s);
    maker.CreateMiniature();
    other = maker.getImagePathMini();
  });
  ASSERT_TRUE(make(source));
  EXPECT_EQ(path_, other);
  EXPECT_EQ(thumbnailFiles().size(), 1);
  EXPECT_EQ(gMiniaturesCache.count(), 1);
}

}  // namespace
