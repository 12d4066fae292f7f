#include "content/picture_needs.h"

#include "platform/file_system.h"

#include <algorithm>
#include <array>

namespace orv::content {
namespace {

// A header's segments are not read without end: a real one has a few dozen.
constexpr int kMaxJpegSegments = 4096;

qint64 ceilDiv(qint64 value, qint64 divisor) {
  return (value + divisor - 1) / divisor;
}

bool readAt(int handle, qint64 offset, unsigned char* buffer, qint64 count) {
  return platform::readFileWholeAt(handle, offset, reinterpret_cast<char*>(buffer), count) == count;
}

// Start-of-frame markers: 0xC0 to 0xCF but the tables (0xC4, 0xCC) and the reserved 0xC8.
bool isFrameMarker(unsigned code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Baseline and extended sequential frames (0xC0, 0xC1, and their arithmetic 0xC9) decode a
// strip at a time; every other kind (progressive, lossless, hierarchical) keeps the whole.
bool isSequentialFrame(unsigned code) {
  return code == 0xC0 || code == 0xC1 || code == 0xC9;
}

}  // namespace

bool isMiniatureRasterFormat(const QByteArray& format) {
  static const std::array<const char*, 14> raster = {"bmp", "cur", "gif", "ico", "jpeg", "jpg",  "pbm",
                                                     "pgm", "png", "ppm", "tif", "tiff", "webp", "xbm"};
  const QByteArray lower = format.toLower();
  return std::any_of(raster.begin(), raster.end(), [&](const char* name) { return lower == name; });
}

std::optional<JpegFrame> fnctReadJpegFrame(int handle) {
  unsigned char start[2] = {};
  if (!readAt(handle, 0, start, 2) || start[0] != 0xFF || start[1] != 0xD8) {
    return std::nullopt;
  }
  std::optional<JpegFrame> frame;
  qint64 at = 2;
  for (int segment = 0; segment < kMaxJpegSegments; ++segment) {
    unsigned char marker[2] = {};
    if (!readAt(handle, at, marker, 2) || marker[0] != 0xFF) {
      return std::nullopt;
    }
    if (marker[1] == 0xFF) {  // a fill byte before the marker
      ++at;
      continue;
    }
    const unsigned code = marker[1];
    at += 2;
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
      continue;  // markers without a segment
    }
    if (code == 0xD8 || code == 0xD9) {
      return std::nullopt;
    }
    unsigned char size[2] = {};
    if (!readAt(handle, at, size, 2)) {
      return std::nullopt;
    }
    const int length = (size[0] << 8) | size[1];
    if (length < 2) {
      return std::nullopt;
    }
    if (isFrameMarker(code)) {
      unsigned char fields[6] = {};
      if (frame || length < 8 || !readAt(handle, at + 2, fields, 6)) {
        return std::nullopt;
      }
      JpegFrame read;
      read.height = (fields[1] << 8) | fields[2];
      read.width = (fields[3] << 8) | fields[4];
      const int count = fields[5];
      if (count < 1 || length < 8 + 3 * count) {
        return std::nullopt;
      }
      for (int i = 0; i < count; ++i) {
        unsigned char component[3] = {};
        if (!readAt(handle, at + 8 + 3 * i, component, 3)) {
          return std::nullopt;
        }
        const int horizontal = component[1] >> 4;
        const int vertical = component[1] & 0x0F;
        if (horizontal < 1 || horizontal > 4 || vertical < 1 || vertical > 4) {
          return std::nullopt;
        }
        read.components.push_back({horizontal, vertical});
      }
      read.wholePictureBuffered = !isSequentialFrame(code);
      frame = std::move(read);
    } else if (code == 0xDA) {
      unsigned char scanCount = 0;
      if (!frame || !readAt(handle, at + 2, &scanCount, 1)) {
        return std::nullopt;
      }
      // Components left to later scans are kept whole until those scans come.
      if (scanCount < frame->components.size()) {
        frame->wholePictureBuffered = true;
      }
      return frame;
    }
    at += length;
  }
  return std::nullopt;
}

qint64 getJpegCoefficientBytes(const JpegFrame& frame) {
  int maxHorizontal = 1;
  int maxVertical = 1;
  for (const JpegFrame::Component& component : frame.components) {
    maxHorizontal = std::max(maxHorizontal, component.horizontal);
    maxVertical = std::max(maxVertical, component.vertical);
  }
  qint64 bytes = 0;
  for (const JpegFrame::Component& component : frame.components) {
    // Blocks of 8 x 8 of the component's own size, rounded up to whole units of its
    // sampling as the decoder lays them out; 64 coefficients of two bytes a block.
    const qint64 across = ceilDiv(ceilDiv(qint64(frame.width) * component.horizontal, maxHorizontal), 8);
    const qint64 down = ceilDiv(ceilDiv(qint64(frame.height) * component.vertical, maxVertical), 8);
    bytes += ceilDiv(across, component.horizontal) * component.horizontal * ceilDiv(down, component.vertical) *
             component.vertical * 128;
  }
  return bytes;
}

qint64 getPictureDecodeNeeds(const QByteArray& format, QSize claimed, QImage::Format pixelFormat, QSize scaledSize,
                             const std::optional<JpegFrame>& frame) {
  const qint64 width = std::max(claimed.width(), 0);
  const qint64 height = std::max(claimed.height(), 0);
  if (format.compare("jpeg", Qt::CaseInsensitive) == 0 || format.compare("jpg", Qt::CaseInsensitive) == 0) {
    // The decoder shrinks by 2, 4 or 8 while decoding when the wanted size allows it.
    qint64 shrink = 1;
    if (scaledSize.isValid() && !scaledSize.isEmpty()) {
      const qint64 most = std::min(width / scaledSize.width(), height / scaledSize.height());
      shrink = most >= 8 ? 8 : most >= 4 ? 4 : most >= 2 ? 2 : 1;
    }
    qint64 bytes = ceilDiv(width, shrink) * ceilDiv(height, shrink) * 4;
    if (scaledSize.isValid()) {
      bytes += qint64(scaledSize.width()) * scaledSize.height() * 4;
    }
    if (!frame) {
      JpegFrame assumed;
      assumed.width = static_cast<int>(width);
      assumed.height = static_cast<int>(height);
      assumed.components.assign(3, {});
      bytes += getJpegCoefficientBytes(assumed);
    } else if (frame->wholePictureBuffered) {
      bytes += getJpegCoefficientBytes(*frame);
    }
    return bytes;
  }
  const int depth = pixelFormat == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(pixelFormat).bitsPerPixel();
  qint64 bytes = ceilDiv(width * height * depth, 8);
  if (depth < 32) {
    bytes += width * height * 4;
  }
  return bytes;
}

}  // namespace orv::content
