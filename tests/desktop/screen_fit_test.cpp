// The fit of a window to its screen follows the frame the window system tells: it is made
// again once the window is shown, and not at each move or resize that leaves the frame as it
// was, so a person dragging the window is never pulled back; a change of the screen fits it
// again; a window gone takes its pending fit with it.

#include "desktop/screen_fit.h"

#include "support/event_loop.h"

#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

using orv::desktop::refitWhenFramedOrScreenChanges;

TEST(RefitWhenFramedOrScreenChanges, FitsOnceShownAndNotAgainWhileTheFrameStays) {
  QWidget window;
  window.resize(300, 200);
  int fits = 0;
  refitWhenFramedOrScreenChanges(window, [&fits] { ++fits; });
  processPendingEvents();
  EXPECT_EQ(fits, 0) << "nothing is known of the frame before the window is shown";
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  processPendingEvents();
  EXPECT_EQ(fits, 1);

  window.move(window.pos() + QPoint(30, 20));
  window.resize(window.size() + QSize(40, 10));
  window.hide();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  processPendingEvents();
  EXPECT_EQ(fits, 1);
}

// What the window system tells when the window's screen changes: a move to another screen,
// or a new available area of its screen (a panel added, a new resolution).
struct ScreenChange {
  const char* what;
  void (*tell)(QWindow& window);
};

const ScreenChange kScreenChanges[] = {
    {"another screen", [](QWindow& window) { Q_EMIT window.screenChanged(window.screen()); }},
    {"a new available area",
     [](QWindow& window) {
       QScreen* screen = window.screen();
       Q_EMIT screen->availableGeometryChanged(screen->availableGeometry());
     }},
};

TEST(RefitWhenFramedOrScreenChanges, AChangeOfTheScreenFitsAgain) {
  for (const ScreenChange& change : kScreenChanges) {
    SCOPED_TRACE(change.what);
    QWidget window;
    window.resize(300, 200);
    int fits = 0;
    refitWhenFramedOrScreenChanges(window, [&fits] { ++fits; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    processPendingEvents();
    ASSERT_EQ(fits, 1);
    change.tell(*window.windowHandle());
    processPendingEvents();
    EXPECT_EQ(fits, 2);
  }
}

TEST(RefitWhenFramedOrScreenChanges, AWindowGoneTakesItsPendingFitWithIt) {
  auto fits = std::make_shared<int>(0);
  auto window = std::make_unique<QWidget>();
  refitWhenFramedOrScreenChanges(*window, [fits] { ++*fits; });
  window->show();
  window.reset();
  processPendingEvents();
  EXPECT_EQ(*fits, 0);
}

}  // namespace
