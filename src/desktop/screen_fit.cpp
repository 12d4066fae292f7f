#include "desktop/screen_fit.h"

#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace orv::desktop {
namespace {

constexpr int kGuessedBorder = 4;

// The largest inside of a window (its frame left out) that fits the available area.
QSize roomInside(const QRect& available, const QMargins& frame) {
  return {std::max(0, available.width() - frame.left() - frame.right()),
          std::max(0, available.height() - frame.top() - frame.bottom())};
}

// Where a window's frame goes so that it lies inside the available area: where it is when it
// fits, moved in by the least otherwise; a frame larger than the area keeps its top left
// corner in sight.
QPoint frameTopLeftInside(const QRect& frame, const QRect& available) {
  const int left = std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width()));
  const int top = std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height()));
  return {left, top};
}

}  // namespace

QMargins windowFrameMargins(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  if (window.isVisible() && handle != nullptr) {
    return handle->frameMargins();
  }
  const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
  return {kGuessedBorder, title + kGuessedBorder, kGuessedBorder, kGuessedBorder};
}

QSize windowRoomOnScreen(const QWidget& window) {
  const QScreen* screen = window.screen();
  return screen != nullptr ? roomInside(screen->availableGeometry(), windowFrameMargins(window)) : QSize();
}

void keepWindowOnScreen(QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr || window.isMinimized() || window.isMaximized() || window.isFullScreen()) {
    return;
  }
  const QMargins frame = windowFrameMargins(window);
  const QSize room = roomInside(screen->availableGeometry(), frame);
  const QSize size = window.size().boundedTo(room).expandedTo(window.minimumSize().boundedTo(room));
  if (size != window.size()) {
    window.resize(size);
  }
  // A window's position is its frame's.
  const QRect outer(window.pos(), size.grownBy(frame));
  const QPoint topLeft = frameTopLeftInside(outer, screen->availableGeometry());
  if (topLeft != outer.topLeft()) {
    window.move(topLeft);
  }
}

}  // namespace orv::desktop
