// What a picture's header tells before it is decoded: drawings are never decoded (an SVG
// names other files, which its renderer would draw into the thumbnail), and a picture whose
// decoding would take more than the budget (a progressive JPEG claiming 14,000 x 14,000
// pixels in 282 bytes) gets no decoding at all.

#include "content/picture_needs.h"
#include "content/thumbnail_maker.h"
#include "platform/file_system.h"

#include "support/picture_bombs.h"
#include "support/temp_folder.h"
#include "thumbnail_fixtures.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace Qt::StringLiterals;
using orv::content::fnctReadJpegFrame;
using orv::content::fnctReadMiniatureImage;
using orv::content::getJpegCoefficientBytes;
using orv::content::getPictureDecodeNeeds;
using orv::content::JpegFrame;
using orv::content::kMiniatureDecodeBudget;
using thumbnail_test::makePicture;

QByteArray jpeg(const QImage& image, bool progressive) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(progressive);
  EXPECT_TRUE(writer.write(image));
  return buffer.data();
}

// The frame of the bytes, read through a file as the thumbnail maker reads it.
std::optional<JpegFrame> frameOf(const TempFolder& tmp, const QByteArray& bytes) {
  const QString path = tmp.write(u"frame.jpg"_s, bytes);
  qint64 size = 0;
  const int handle = orv::platform::openRegularFileForRead(path, size);
  std::optional<JpegFrame> frame = fnctReadJpegFrame(handle);
  orv::platform::closeFile(handle);
  return frame;
}

TEST(PictureNeeds, TheFrameTellsWhetherTheWholePictureIsKept) {
  TempFolder tmp;
  const QImage colour = makePicture(400, 300);
  const struct {
    const char* name;
    QByteArray bytes;
    int width;
    int height;
    int components;
    bool whole;
  } rows[] = {
      {"baseline colour", jpeg(colour, false), 400, 300, 3, false},
      {"progressive colour", jpeg(colour, true), 400, 300, 3, true},
      {"baseline grey", jpeg(colour.convertToFormat(QImage::Format_Grayscale8), false), 400, 300, 1, false},
      {"the 282-byte bomb", progressiveJpegBomb(14000, 14000), 14000, 14000, 1, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<JpegFrame> frame = frameOf(tmp, row.bytes);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->width, row.width);
    EXPECT_EQ(frame->height, row.height);
    EXPECT_EQ(static_cast<int>(frame->components.size()), row.components);
    EXPECT_EQ(frame->wholePictureBuffered, row.whole);
  }
  for (const QByteArray& broken :
       {QByteArray(), QByteArray("\xFF\xD8", 2), QByteArray("\xFF\xD8\xFF\xDA\x00\x08\x01", 7),
        QByteArray("\xFF\xD8\xFF\xC2\x00\x01", 6), QByteArray("GIF89a")}) {
    EXPECT_FALSE(frameOf(tmp, broken).has_value()) << broken.toHex().constData();
  }
}

TEST(PictureNeeds, TheDecoderNeedsCountTheCoefficientsOfAPictureKeptWhole) {
  JpegFrame grey;
  grey.width = 14000;
  grey.height = 14000;
  grey.components = {{1, 1}};
  grey.wholePictureBuffered = true;
  EXPECT_EQ(getJpegCoefficientBytes(grey), qint64(1750) * 1750 * 128);
  JpegFrame colour;  // 4:2:0, as cameras write
  colour.width = 4000;
  colour.height = 3000;
  colour.components = {{2, 2}, {1, 1}, {1, 1}};
  colour.wholePictureBuffered = true;
  // The luma blocks are laid out in whole units of its sampling: 376 rows of blocks, not 375.
  EXPECT_EQ(getJpegCoefficientBytes(colour), qint64(500) * 376 * 128 + 2 * qint64(250) * 188 * 128);

  const struct {
    const char* name;
    QByteArray format;
    QSize claimed;
    QImage::Format pixels;
    QSize scaled;
    std::optional<JpegFrame> frame;
    bool withinBudget;
  } rows[] = {
      {"a 12-megapixel baseline photo at 1/8", "jpeg", {4000, 3000}, QImage::Format_RGB32, {96, 72}, JpegFrame{}, true},
      {"a 12-megapixel progressive photo", "jpeg", {4000, 3000}, QImage::Format_RGB32, {96, 72}, colour, true},
      {"the progressive bomb", "jpeg", {14000, 14000}, QImage::Format_Grayscale8, {96, 96}, grey, false},
      {"a JPEG whose frame could not be read",
       "jpeg",
       {14000, 14000},
       QImage::Format_RGB32,
       {96, 96},
       std::nullopt,
       false},
      {"a 12-megapixel PNG", "png", {4000, 3000}, QImage::Format_RGB32, {}, std::nullopt, true},
      {"a 16-bit PNG of 20 megapixels", "png", {5000, 4000}, QImage::Format_RGBA64, {}, std::nullopt, false},
      {"a GIF of 12 megapixels", "gif", {4000, 3000}, QImage::Format_Indexed8, {}, std::nullopt, true},
      {"a GIF of 100 megapixels", "gif", {10000, 10000}, QImage::Format_Invalid, {}, std::nullopt, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const qint64 needs = getPictureDecodeNeeds(row.format, row.claimed, row.pixels, row.scaled, row.frame);
    EXPECT_EQ(needs <= kMiniatureDecodeBudget, row.withinBudget) << needs;
  }
}

TEST(PictureNeeds, TheBombIsRefusedBeforeDecodingAndRealProgressivePhotosAreNot) {
  TempFolder tmp;
  const QString bomb = tmp.write(u"bomb.jpg"_s, progressiveJpegBomb(14000, 14000));
  ASSERT_EQ(QFile(bomb).size(), 282);
  EXPECT_TRUE(fnctReadMiniatureImage(bomb, 96).isNull());
  const QString photo = tmp.write(u"photo.jpg"_s, jpeg(makePicture(400, 300), true));
  EXPECT_EQ(fnctReadMiniatureImage(photo, 96).size(), QSize(96, 72));
}

// Whatever its name, a drawing that names a picture by an absolute path gives no thumbnail,
// so none of that picture's pixels.
TEST(PictureNeeds, AnSvgNamingAPictureElsewhereGivesNoPixelOfIt) {
  TempFolder tmp;
  QImage red(40, 40, QImage::Format_RGB32);
  red.fill(Qt::red);
  const QString outside = tmp.write(u"outside/secret.png"_s, thumbnail_test::encode(red, "PNG"));
  const QByteArray svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "width=\"40\" height=\"40\"><image x=\"0\" y=\"0\" width=\"40\" height=\"40\" "
      "xlink:href=\"" +
      outside.toUtf8() + "\"/></svg>\n";
  for (const QString& name : {u"share/x.gif"_s, u"share/x.svg"_s, u"share/x.png"_s, u"share/x.jpg"_s}) {
    SCOPED_TRACE(name.toStdString());
    const QString source = tmp.write(name, svg);
    // The plain reader draws the picture: the fixture is the attack it claims to be.
    if (QImageReader::supportedImageFormats().contains("svg")) {
      QImageReader reader(source);
      reader.setDecideFormatFromContent(true);
      const QImage drawn = reader.read();
      ASSERT_FALSE(drawn.isNull());
      EXPECT_EQ(drawn.pixelColor(20, 20), QColor(Qt::red));
    }
    EXPECT_TRUE(fnctReadMiniatureImage(source, 96).isNull());
  }
}

}  // namespace
