// Every panel and every configuration category on the screen the test runs on: the whole
// window, frame included, lies on the screen's available area, every button of a panel and
// the Save of every category are wholly in sight, the strip shows the chosen category
// whole (also once it is made shorter) with a scroll bar that agrees, every category of the
// strip can be scrolled into sight, and the tool bar shows the shown panel's button pressed.
// CTest runs these tests again on small screens with larger text (1024 x 600 and 800 x 600
// at 144 DPI without scaling); ORV_EXPECT_SCREEN then names the screen they must have
// found, and the pictures are saved under its name.

#include "window_pictures_fixture.h"

#include "desktop/frm_about.h"
#include "desktop/frm_menu.h"
#include "editors/frm_config_main_list.h"
#include "support/screen_sight.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>

#include <string>
#include <utility>

namespace {

using namespace Qt::StringLiterals;
using orv::desktop::gCurrentChildForm;
using screensight::screenName;
using screensight::shownAs;
using screensight::shownPart;
using windowpictures::MainPanel;
using windowpictures::MainWindowPictures;

class SmallScreen : public MainWindowPictures {
 protected:
  void SetUp() override {
    MainWindowPictures::SetUp();
    screen_ = QGuiApplication::primaryScreen();
    ASSERT_NE(screen_, nullptr);
    name_ = screenName(*screen_);
    const QByteArray expected = qgetenv("ORV_EXPECT_SCREEN");
    if (!expected.isEmpty()) {
      ASSERT_EQ(name_, QString::fromLatin1(expected)) << "the screen of the platform's configuration";
    }
  }

  // The window's frame on the available area, and the widget whole and in sight on it.
  void expectInSight(const QWidget& widget, const QString& what) const {
    const QRect available = screen_->availableGeometry();
    EXPECT_TRUE(available.contains(window_->frameGeometry()))
        << what.toStdString() << ": the window's frame " << shownAs(window_->frameGeometry()) << " leaves "
        << shownAs(available);
    ASSERT_TRUE(widget.isVisibleTo(window_.get())) << what.toStdString();
    const QRect shown = shownPart(widget);
    EXPECT_EQ(shown.size(), widget.size()) << what.toStdString() << " is cut to " << shownAs(shown.size());
    const QRect onScreen(window_->mapToGlobal(shown.topLeft()), shown.size());
    EXPECT_TRUE(available.contains(onScreen))
        << what.toStdString() << " at " << shownAs(onScreen) << " leaves " << shownAs(available);
  }

  // Every push button of the shown panel, those in a scrolled area left out (they scroll).
  void expectButtonsInSight(const QString& panel) const {
    for (const QPushButton* button : gCurrentChildForm->findChildren<QPushButton*>()) {
      if (!button->isVisibleTo(window_.get()) || inScrolledArea(*button)) {
        continue;
      }
      expectInSight(*button, panel + u' ' + button->objectName());
    }
  }

  static bool inScrolledArea(const QWidget& widget) {
    for (const QWidget* parent = widget.parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
      if (const auto* area = qobject_cast<const QAbstractScrollArea*>(parent);
          area != nullptr && area->viewport()->isAncestorOf(&widget)) {
        return true;
      }
    }
    return false;
  }

  // Each category, scrolled to, lies whole inside the strip's list, itself in sight.
  void expectEveryCategoryReachable(const QString& category) const {
    const auto* strip = qobject_cast<orv::editors::frmConfig_MainList*>(gCurrentChildForm.data());
    ASSERT_NE(strip, nullptr);
    QListWidget& list = *strip->categoryList();
    expectInSight(*list.viewport(), category + u" category strip"_s);
    for (int row = 0; row < list.count(); ++row) {
      QListWidgetItem* item = list.item(row);
      list.scrollToItem(item);
      processPendingEvents(1);
      expectScrollBarAgrees(list, category + u' ' + item->text());
      EXPECT_TRUE(list.viewport()->rect().contains(list.visualItemRect(item)))
          << category.toStdString() << ": the category " << item->text().toStdString() << " at "
          << shownAs(list.visualItemRect(item)) << " is not in sight in " << shownAs(list.viewport()->rect());
    }
  }

  // The category just chosen, wholly in the strip as it is shown, and the strip's scroll
  // bar telling where the list is: at its start the first category shows whole, at its end
  // the last one does, and between them neither end is wholly in sight.
  void expectChosenCategoryInSight(const QString& what, int row) const {
    const auto* strip = qobject_cast<orv::editors::frmConfig_MainList*>(gCurrentChildForm.data());
    ASSERT_NE(strip, nullptr);
    const QListWidget& list = *strip->categoryList();
    EXPECT_EQ(list.currentRow(), row) << what.toStdString();
    const QRect viewport = list.viewport()->rect();
    const QRect chosen = list.visualItemRect(list.item(row));
    EXPECT_TRUE(viewport.contains(chosen)) << what.toStdString() << ": the chosen category at " << shownAs(chosen)
                                           << " is not wholly in sight in " << shownAs(viewport);
    expectScrollBarAgrees(list, what);
  }

  static void expectScrollBarAgrees(const QListWidget& list, const QString& what) {
    const QScrollBar& bar = *list.verticalScrollBar();
    const QRect viewport = list.viewport()->rect();
    const QRect first = list.visualItemRect(list.item(0));
    const QRect last = list.visualItemRect(list.item(list.count() - 1));
    const std::string state = what.toStdString() + ": scroll bar " + std::to_string(bar.value()) + " of " +
                              std::to_string(bar.minimum()) + ".." + std::to_string(bar.maximum()) + ", first at " +
                              shownAs(first) + ", last at " + shownAs(last) + " in " + shownAs(viewport);
    const bool firstWhole = first.top() >= 0;
    const bool lastWhole = last.bottom() <= viewport.bottom();
    EXPECT_EQ(bar.value() == bar.minimum(), firstWhole) << state;
    EXPECT_EQ(bar.value() == bar.maximum(), lastWhole) << state;
    EXPECT_EQ(bar.maximum() == bar.minimum(), firstWhole && lastWhole) << state;
  }

  // At the strip's start, no picture or text touches its top edge.
  static void expectFirstCategoryClearOfTheTop(QListWidget& list, const QString& what) {
    list.scrollToTop();
    processPendingEvents(1);
    const QImage shown = list.viewport()->grab().toImage();
    const QColor edge = shown.pixelColor(0, 0);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        ASSERT_EQ(shown.pixelColor(x, y), edge)
            << what.toStdString() << ": the first category touches the top at " << x << ',' << y;
      }
    }
  }

  // The shown panel's tool bar button, and it alone, pressed.
  static void expectPanelButtonPressed(int pressed, const QString& what) {
    using orv::desktop::frmMenu;
    for (const int index : {frmMenu::kShares, frmMenu::kUploads, frmMenu::kHistory, frmMenu::kConfig}) {
      const QToolButton* button = orv::desktop::gMenuForm->button(index);
      EXPECT_EQ(button->isChecked(), index == pressed)
          << what.toStdString() << ' ' << button->objectName().toStdString();
    }
  }

  QScreen* screen_ = nullptr;
  QString name_;
};

TEST_F(SmallScreen, EveryPanelAndCategoryFitsTheScreenWithItsButtonsInSight) {
  ASSERT_NO_FATAL_FAILURE(start());
  using orv::desktop::frmMenu;
  // Each panel as the user opens it, from the tool bar.
  for (const auto& [panel, index] : {std::pair{"Shares", frmMenu::kShares}, std::pair{"Uploads", frmMenu::kUploads},
                                     std::pair{"History", frmMenu::kHistory}}) {
    orv::desktop::gMenuForm->button(index)->click();
    processPendingEvents();
    const QString what = name_ + u' ' + QLatin1String(panel);
    ASSERT_EQ(gCurrentChildForm->objectName(), u"frm"_s + QLatin1String(panel)) << panel;
    expectPanelButtonPressed(index, what);
    expectButtonsInSight(what);
    expectNothingCut(what);
    save(u"screen-"_s + name_, QString::fromLatin1(panel).toLower());
  }
  // Each category as the shares panel's jump and the start-up open one: by its key, the
  // Settings button pressed.
  static constexpr const char* categories[] = {"general",   "html",  "boot",          "localpaths",
                                               "ipfilters", "users", "identification"};
  for (const char* const& category : categories) {
    showPanel(MainPanel::Config, u"Config"_s, QLatin1String(category));
    processPendingEvents();
    const QString what = name_ + u' ' + QLatin1String(category);
    const QWidget* form = gCurrentChildForm->frmConfigCatForm();
    ASSERT_NE(form, nullptr) << category;
    const auto* save = form->findChild<QPushButton*>(u"cmdSaveConfig"_s);
    ASSERT_NE(save, nullptr) << category;
    expectInSight(*save, what + u" Save"_s);
    const int row = static_cast<int>(&category - categories);
    expectChosenCategoryInSight(what, row);
    expectPanelButtonPressed(frmMenu::kConfig, what);
    expectNothingCut(what);
    this->save(u"screen-"_s + name_, u"config-"_s + QLatin1String(category));
    // A shorter strip, as a lower window gives it, still shows the chosen category.
    QWidget& panel = *gCurrentChildForm;
    const QSize full = panel.size();
    panel.resize(full.width(), full.height() - 120);
    processPendingEvents();
    expectChosenCategoryInSight(what + u" in a shorter strip"_s, row);
    panel.resize(full);
    processPendingEvents();
    expectChosenCategoryInSight(what + u" in the strip grown back"_s, row);
    expectEveryCategoryReachable(what);
    QListWidget& list = *qobject_cast<orv::editors::frmConfig_MainList*>(&panel)->categoryList();
    expectFirstCategoryClearOfTheTop(list, what);
  }
  // The about box, its frame on the screen and its Close button in sight.
  orv::desktop::frmAbout* about = orv::desktop::showAboutForm(window_.get());
  processPendingEvents();
  EXPECT_TRUE(screen_->availableGeometry().contains(about->frameGeometry())) << shownAs(about->frameGeometry());
  const auto* close = about->findChild<QPushButton*>(u"cmdClose"_s);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(shownPart(*close).size(), close->size());
  saveArtifact(*about, u"screen-"_s + name_ + u"-about"_s);
  about->close();
}

}  // namespace
