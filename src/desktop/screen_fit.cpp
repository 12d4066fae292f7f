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

// Watches the window, its native window and its screen. The frame's extent becomes known
// with the native window's mapping (its exposure), a move or a resize, none of which the
// widget itself is always told (a window manager that frames the window where it stands
// moves nothing); once the window manager has framed the shown window, later changes of the
// frame are the user's doing (a maximise, a restore) and leave the window where the user
// put it. A new screen, or a change of the screen's area, fits it again.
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
      connect(handle, &QWindow::screenChanged, this, [this](QScreen* screen) {
        watchScreen(screen);
        fitSoon();
      });
      watchScreen(handle->screen());
    }
  }

  void watchScreen(QScreen* screen) {
    disconnect(screenArea_);
    if (screen != nullptr) {
      screenArea_ = connect(screen, &QScreen::availableGeometryChanged, this, &FrameWatch::fitSoon);
    }
  }

  void lookAtFrame() {
    if (framed_ || !window_.isVisible() || nativeWindow_.isNull()) {
      return;
    }
    const QMargins frame = nativeWindow_->frameMargins();
    const bool changed = frame != lastFrame_;
    lastFrame_ = frame;
    // Told before the exposure, the frame may already be the one the window manager draws.
    framed_ = nativeWindow_->isExposed() && !frame.isNull();
    if (changed) {
      fitSoon();
    }
  }

  void fitSoon() {
    if (window_.isVisible()) {
      // Not inside the window system's own handling of the move or the exposure.
      QMetaObject::invokeMethod(this, fit_, Qt::QueuedConnection);
    }
  }

  QWidget& window_;
  std::function<void()> fit_;
  QPointer<QWindow> nativeWindow_;
  QMetaObject::Connection screenArea_;
  std::optional<QMargins> lastFrame_;
  bool framed_ = false;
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

void refitWhenFramedOrScreenChanges(QWidget& window, std::function<void()> fit) {
  new FrameWatch(window, std::move(fit));
}

}  // namespace orv::desktop
