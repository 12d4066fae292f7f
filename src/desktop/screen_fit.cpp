#include "desktop/screen_fit.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <utility>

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

// Watches the window and its native window: the frame's extent can change with the native
// window's mapping (its exposure), a move or a resize, none of which the widget itself is
// always told (a window manager that frames the window where it stands moves nothing).
class FrameWatch : public QObject {
 public:
  FrameWatch(QWidget& window, std::function<void()> fit) : QObject(&window), window_(window), fit_(std::move(fit)) {
    window.installEventFilter(this);
    watchNativeWindow();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched == &window_ && (type == QEvent::Show || type == QEvent::WinIdChange)) {
      watchNativeWindow();
      lookAtFrame();
    } else if (watched == nativeWindow_ && (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize)) {
      lookAtFrame();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void watchNativeWindow() {
    QWindow* handle = window_.windowHandle();
    if (handle != nullptr && handle != nativeWindow_) {
      nativeWindow_ = handle;
      handle->installEventFilter(this);
    }
  }

  void lookAtFrame() {
    if (!window_.isVisible() || nativeWindow_.isNull()) {
      return;
    }
    const QMargins frame = nativeWindow_->frameMargins();
    if (frame == lastFrame_) {
      return;
    }
    lastFrame_ = frame;
    // Not inside the window system's own handling of the move or the exposure.
    QMetaObject::invokeMethod(this, fit_, Qt::QueuedConnection);
  }

  QWidget& window_;
  std::function<void()> fit_;
  QPointer<QWindow> nativeWindow_;
  std::optional<QMargins> lastFrame_;
};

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

void refitWhenFrameChanges(QWidget& window, std::function<void()> fit) {
  new FrameWatch(window, std::move(fit));
}

}  // namespace orv::desktop
