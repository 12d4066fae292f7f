// Every list, table and tree of the real windows, in every panel, category and the debug
// window, under the light and the dark palettes: Tab, Shift+Tab, Ctrl+Tab and Ctrl+Shift+Tab
// leave it, and its picture with the focus plainly differs from its picture without it along
// its whole edge and along its current item. Both pictures of each are saved as artifacts.

#include "window_pictures_fixture.h"

#include "desktop/frm_debug.h"
#include "editors/frm_config_main_list.h"

#include <QAbstractItemView>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using windowpictures::darkPalette;
using windowpictures::MainPanel;
using windowpictures::MainWindowPictures;

// Red, green and blue all apart by more than this, or by three times as much together: the
// shade a selection takes without the focus differs by less.
constexpr int kPlainDifference = 48;

bool plainlyDifferent(QRgb first, QRgb second) {
  const int red = std::abs(qRed(first) - qRed(second));
  const int green = std::abs(qGreen(first) - qGreen(second));
  const int blue = std::abs(qBlue(first) - qBlue(second));
  return std::min({red, green, blue}) > kPlainDifference || red + green + blue > 3 * kPlainDifference;
}

// The share of the points where the two pictures plainly differ.
double shareDifferent(const QImage& first, const QImage& second, const std::vector<QPoint>& points) {
  int different = 0;
  for (const QPoint& point : points) {
    different += plainlyDifferent(first.pixel(point), second.pixel(point)) ? 1 : 0;
  }
  return points.empty() ? 0.0 : double(different) / double(points.size());
}

std::vector<QPoint> edgeOf(const QRect& area) {
  std::vector<QPoint> points;
  for (int x = area.left(); x <= area.right(); ++x) {
    points.emplace_back(x, area.top());
    points.emplace_back(x, area.bottom());
  }
  for (int y = area.top() + 1; y < area.bottom(); ++y) {
    points.emplace_back(area.left(), y);
    points.emplace_back(area.right(), y);
  }
  return points;
}

// The share of the columns of the view's current item, inside the view's edge, where one of
// its two lowest lines plainly differs between the pictures; -1 when it has none in sight.
double shareOfCurrentItemDifferent(const QImage& first, const QImage& second, const QAbstractItemView& view) {
  const QPoint origin = view.viewport()->pos();
  const QRect item = view.visualRect(view.currentIndex()).intersected(view.viewport()->rect()).translated(origin);
  const int left = std::max(item.left(), 2);
  const int right = std::min(item.right(), view.width() - 3);
  if (item.height() < 2 || right < left) {
    return -1;
  }
  int different = 0;
  for (int x = left; x <= right; ++x) {
    different += plainlyDifferent(first.pixel(x, item.bottom()), second.pixel(x, item.bottom())) ||
                         plainlyDifferent(first.pixel(x, item.bottom() - 1), second.pixel(x, item.bottom() - 1))
                     ? 1
                     : 0;
  }
  return double(different) / double(right - left + 1);
}

// What the window shows where the view lies, with whatever is drawn over it.
QPixmap pictureOf(QAbstractItemView& view) {
  return view.parentWidget()->grab(view.geometry());
}

struct Key {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  const char* name;
};

const Key kLeavingKeys[] = {
    {Qt::Key_Tab, Qt::NoModifier, "Tab"},
    {Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab"},
    {Qt::Key_Tab, Qt::ControlModifier, "Ctrl+Tab"},
    {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Tab"},
};

struct Look {
  const char* name;
  std::function<void()> apply;
};

const Look kLooks[] = {
    {"light", [] {}},
    {"dark", [] { QApplication::setPalette(darkPalette()); }},
};

class ItemViewKeyboard : public MainWindowPictures, public ::testing::WithParamInterface<int> {
 protected:
  // Each shown item view of the window: left by every key, and seen to have the focus.
  void checkViews(QWidget& window, const QString& place) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int views = 0;
    for (QAbstractItemView* view : window.findChildren<QAbstractItemView*>()) {
      // A header takes no focus; a drop-down list is a window of its own.
      if (!view->isVisible() || view->window() != &window || view->focusPolicy() == Qt::NoFocus) {
        continue;
      }
      ++views;
      const QString what = place + u' ' + view->objectName();
      SCOPED_TRACE(what.toStdString());
      if (!view->currentIndex().isValid() && view->model()->rowCount() > 0) {
        view->setCurrentIndex(view->model()->index(0, 0));
      }
      for (const Key& key : kLeavingKeys) {
        view->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(view->hasFocus());
        QTest::keyClick(view, key.key, key.modifiers);
        EXPECT_FALSE(view->hasFocus()) << key.name << " does not leave";
      }
      processPendingEvents();
      const QPixmap without = pictureOf(*view);
      view->setFocus(Qt::TabFocusReason);
      processPendingEvents();
      const QPixmap with = pictureOf(*view);
      const QString name = QString::fromLatin1(kLooks[GetParam()].name) + u'-' + place + u'-' + view->objectName();
      EXPECT_TRUE(saveUiArtifact(with, name + u"-focus"_s));
      EXPECT_TRUE(saveUiArtifact(without, name + u"-no-focus"_s));
      EXPECT_GE(shareDifferent(with.toImage(), without.toImage(), edgeOf(view->rect())), 0.9)
          << "the same edge with the focus";
      const double item = shareOfCurrentItemDifferent(with.toImage(), without.toImage(), *view);
      if (item >= 0) {
        EXPECT_GE(item, 0.9) << "the same current item with the focus";
      }
    }
    EXPECT_GT(views, 0) << place.toStdString() << " shows no list";
  }
};

TEST_P(ItemViewKeyboard, EveryListIsLeftByTabAndShowsItsFocus) {
  kLooks[GetParam()].apply();
  ASSERT_NO_FATAL_FAILURE(start());
  for (const auto& [panel, kind] : {std::pair{"Shares", MainPanel::Shares}, std::pair{"Uploads", MainPanel::Uploads},
                                    std::pair{"History", MainPanel::History}}) {
    showPanel(kind, QLatin1String(panel));
    processPendingEvents();
    checkViews(*window_, QString::fromLatin1(panel).toLower());
  }
  for (const char* category : {"general", "html", "boot", "localpaths", "ipfilters", "users", "identification"}) {
    showPanel(MainPanel::Config, u"Config"_s, QLatin1String(category));
    processPendingEvents();
    checkViews(*window_, u"config-"_s + QLatin1String(category));
  }
  window_->showDebugForm();
  processPendingEvents();
  checkViews(*window_->debugForm(), u"debug"_s);
}

INSTANTIATE_TEST_SUITE_P(Looks, ItemViewKeyboard, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& look) {
                           return look.param == 0 ? std::string("Light") : std::string("Dark");
                         });

}  // namespace
