// Feeds arbitrary bytes, as a file, to the reader of a JPEG's frame header and to the
// reckoning of what its decoding would need: neither may read outside the file, loop
// without end or overflow, whatever the segments claim.
#include "content/picture_needs.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int handle = ::memfd_create("jpeg", MFD_CLOEXEC);
  if (handle < 0) {
    return 0;
  }
  if (size > 0 && ::write(handle, data, size) != static_cast<ssize_t>(size)) {
    ::close(handle);
    return 0;
  }
  const std::optional<orv::content::JpegFrame> frame = orv::content::fnctReadJpegFrame(handle);
  if (frame) {
    if (frame->components.empty() || frame->width < 0 || frame->height < 0) {
      std::abort();
    }
    const qint64 bytes = orv::content::getJpegCoefficientBytes(*frame);
    const qint64 needs = orv::content::getPictureDecodeNeeds("jpeg", QSize(frame->width, frame->height),
                                                             QImage::Format_RGB32, QSize(96, 72), frame);
    // The coefficients of the whole picture count only when the decoder keeps them.
    if (bytes < 0 || needs < 0 || (frame->wholePictureBuffered && needs < bytes)) {
      std::abort();
    }
  }
  ::close(handle);
  return 0;
}
