#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>
#include <vector>

// What decoding a picture for a thumbnail will cost, told from its header before a single
// pixel is decoded, and the formats a thumbnail is made from at all. A header of a few
// hundred bytes may claim a picture whose decoding takes hundreds of megabytes and most of
// a second of the only thread: such a picture gets its icon instead.
namespace orv::content {

// The most memory one thumbnail's decoding may take: the decoder's own buffers and the
// pictures it makes on the way to the thumbnail.
inline constexpr qint64 kMiniatureDecodeBudget = qint64(64) * 1024 * 1024;

// True for the raster formats thumbnails are decoded from. A drawing format (SVG) is never
// decoded: its renderer reads the other files it names, wherever they lie, and draws them.
bool isMiniatureRasterFormat(const QByteArray& format);

// The frame of a JPEG as its header gives it.
struct JpegFrame {
  int width = 0;
  int height = 0;
  struct Component {
    int horizontal = 1;  // sampling factors, 1 to 4
    int vertical = 1;
  };
  std::vector<Component> components;
  // The decoder keeps the coefficients of the whole picture, at any output scale: the
  // picture is progressive, or its first scan leaves components to later scans.
  bool wholePictureBuffered = false;
};

// The frame of the JPEG open on the handle, read from its start without moving the file
// position; nothing when no frame header is found before the first scan.
std::optional<JpegFrame> fnctReadJpegFrame(int handle);

// The bytes the decoder holds for the coefficients of the whole picture (two bytes a
// coefficient, 64 a block, every component at its own sampling).
qint64 getJpegCoefficientBytes(const JpegFrame& frame);

// The memory the decoding of a picture of the format and claimed size will take on its way
// to a thumbnail: for JPEG, the picture at the reduced scale the decoder gives for
// scaledSize, plus the coefficients of the whole picture when it keeps them (the frame
// tells; without one it is taken to keep them for three full components); for every other
// format the whole picture in pixelFormat, and a 32-bit copy of it for the scaling when
// that is narrower.
qint64 getPictureDecodeNeeds(const QByteArray& format, QSize claimed, QImage::Format pixelFormat, QSize scaledSize,
                             const std::optional<JpegFrame>& frame);

}  // namespace orv::content
