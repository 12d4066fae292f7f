// The fit of a window to its screen follows the frame the window system tells: it is made
// again once the window is shown, and not at each move or resize that leaves the frame as it
// was, so a person dragging the window is never pulled back; a window gone takes its pending
// fit with it.

#include "desktop/screen_fit.h"

#include "support/event_loop.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using orv::desktop::refitWhenFramedOrScreenChanges;

TEST(RefitWhenFrameChanges, FitsOnceShownAndNotAgainWhileTheFrameStays) {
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

TEST(RefitWhenFrameChanges, AWindowGoneTakesItsPendingFitWithIt) {
  auto fits = std::make_shared<int>(0);
  auto window = std::make_unique<QWidget>();
  refitWhenFramedOrScreenChanges(*window, [fits] { ++*fits; });
  window->show();
  window.reset();
  processPendingEvents();
  EXPECT_EQ(*fits, 0);
}

}  // namespace
