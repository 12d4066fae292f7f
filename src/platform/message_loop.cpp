/*
 * Yields to the Qt event loop from inside a handler, choosing on each call between a full pass and
 * delivering only posted events. One file-wide time slice and last-full-yield timestamp are shared
 * by every caller, so full passes are spaced at least a slice apart.
 */
#include "platform/message_loop.h"

#include "platform/monotonic_clock.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstdint>
#include <limits>

namespace orv::platform {
namespace {

std::int64_t gTimeSlice = std::chrono::nanoseconds(kYieldTimeSlice).count();
// Long ago: the first yield is a full one.
std::int64_t gLastFullYield = std::numeric_limits<std::int64_t>::min() / 2;

}  // namespace

void selectMessageLoop() {
  qputenv("QT_NO_GLIB", "1");
}

void yieldToMessageLoop() {
  const std::int64_t now = monotonicNanoseconds();
  // With a 500000 ns slice, a yield 300 µs after the last full one only sends posted events, while
  // a zero slice makes every yield full.
  if (now - gLastFullYield >= gTimeSlice) {
    yieldFullyToMessageLoop();
    return;
  }
  QCoreApplication::sendPostedEvents();
}

void yieldFullyToMessageLoop() {
  gLastFullYield = monotonicNanoseconds();
  QCoreApplication::processEvents();
}

void setYieldTimeSlice(std::chrono::nanoseconds slice) {
  gTimeSlice = slice.count() < 0 ? 0 : slice.count();
}

std::chrono::nanoseconds yieldTimeSlice() {
  return std::chrono::nanoseconds(gTimeSlice);
}

}  // namespace orv::platform
