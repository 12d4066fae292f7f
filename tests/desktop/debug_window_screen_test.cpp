// The debug window on the screen the test runs on: it opens with its frame on the screen's
// available area, its switches, Clear and the value column wholly in sight, and it takes a
// narrower width with all of them still in sight. CTest runs it again on small screens with
// larger text (1024 x 600 and 800 x 600 at 144 DPI without scaling); ORV_EXPECT_SCREEN then
// names the screen it must have found, and the pictures are saved under its name.

#include "desktop/frm_debug.h"

#include "core/configuration.h"
#include "core/debug_log.h"
#include "desktop/frm_debug_values.h"

#include "support/event_loop.h"
#include "support/qt_printers.h"
#include "support/screen_sight.h"
#include "support/ui_artifacts.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Qt::StringLiterals;
using orv::core::gConfiguration;
using orv::desktop::frmDebug;
using screensight::shownAs;
using screensight::shownPart;

constexpr int kValueColumn = 1;

class DebugWindowOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    gConfiguration = {};
    screen_ = QGuiApplication::primaryScreen();
    ASSERT_NE(screen_, nullptr);
    name_ = screensight::screenName(*screen_);
    const QByteArray expected = qgetenv("ORV_EXPECT_SCREEN");
    if (!expected.isEmpty()) {
      ASSERT_EQ(name_, QString::fromLatin1(expected)) << "the screen of the platform's configuration";
    }
    window_ = std::make_unique<frmDebug>();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    processPendingEvents();
  }

  void TearDown() override {
    window_.reset();
    orv::core::debugEventLog().clear();
    gConfiguration = {};
  }

  // The window's frame on the available area, and the part of the window wholly shown there.
  void expectInSight(const QWidget& widget, const QRect& part, const std::string& what) const {
    const QRect available = screen_->availableGeometry();
    EXPECT_TRUE(available.contains(window_->frameGeometry()))
        << what << ": the window's frame " << shownAs(window_->frameGeometry()) << " leaves " << shownAs(available);
    const QRect shown = shownPart(widget).intersected(part.translated(widget.mapTo(window_.get(), QPoint())));
    EXPECT_EQ(shown.size(), part.size()) << what << " is cut to " << shownAs(shown.size());
    const QRect onScreen(window_->mapToGlobal(shown.topLeft()), shown.size());
    EXPECT_TRUE(available.contains(onScreen))
        << what << " at " << shownAs(onScreen) << " leaves " << shownAs(available);
  }

  // The switches, Clear and the value column of the first row wholly shown in the grid.
  void expectControlsInSight(const std::string& when) const {
    for (const QAbstractButton* button : window_->findChildren<QAbstractButton*>()) {
      if (!button->isVisibleTo(window_.get())) {
        continue;  // the grid's corner button, with its headers hidden
      }
      expectInSight(*button, button->rect(), when + ' ' + button->objectName().toStdString());
    }
    const auto& grid = *window_->valuesGrid();
    for (int row = 0; row < grid.rowCount(); ++row) {
      const QRect value = grid.visualRect(grid.model()->index(row, kValueColumn));
      if (value.top() >= 0) {
        expectInSight(*grid.viewport(), value, when + " the value column");
        return;
      }
    }
    ADD_FAILURE() << when << ": no row of the grid shows";
  }

  QScreen* screen_ = nullptr;
  QString name_;
  std::unique_ptr<frmDebug> window_;
};

TEST_F(DebugWindowOnScreen, OpensOnTheScreenAndTakesANarrowerWidthWithItsControlsInSight) {
  expectControlsInSight(name_.toStdString() + " as opened");
  saveUiArtifact(*window_, u"screen-"_s + name_ + u"-debug"_s);
  window_->valuesGrid()->scrollToBottom();
  processPendingEvents();
  saveUiArtifact(*window_, u"screen-"_s + name_ + u"-debug-values"_s);

  const int narrower = window_->width() * 3 / 4;
  window_->resize(narrower, window_->height());
  processPendingEvents();
  EXPECT_EQ(window_->width(), narrower) << "the window refuses the narrower width";
  expectControlsInSight(name_.toStdString() + " narrowed");
  saveUiArtifact(*window_, u"screen-"_s + name_ + u"-debug-narrowed"_s);
}

}  // namespace
