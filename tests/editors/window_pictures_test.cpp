// Pictures of every panel and every configuration category of the real main window, with
// text half again as large as the layout expects and under a dark palette, saved as test
// artifacts for a person to look at; the asserts catch what a picture shows badly: a
// window smaller than its content wants, a control cut by its neighbour.

#include "window_pictures_fixture.h"

#include "desktop/frm_about.h"
#include "desktop/frm_debug.h"
#include "editors/config_categories.h"
#include "editors/frm_config_main_list.h"

#include <QGroupBox>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>

#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

namespace {

using namespace Qt::StringLiterals;
using orv::desktop::gCurrentChildForm;
using windowpictures::darkPalette;
using windowpictures::MainPanel;
using windowpictures::MainWindowPictures;

struct Look {
  const char* name;
  std::function<void()> apply;
};

class WindowPictures : public MainWindowPictures, public ::testing::WithParamInterface<int> {};

const Look kLooks[] = {
    {"large-text",
     [] {
       QFont font = QApplication::font();
       font.setPointSizeF(font.pointSizeF() * 1.5);
       QApplication::setFont(font);
     }},
    {"dark", [] { QApplication::setPalette(darkPalette()); }},
};

TEST_P(WindowPictures, EveryPanelAndCategoryIsReadable) {
  const Look& look = kLooks[GetParam()];
  look.apply();
  ASSERT_NO_FATAL_FAILURE(start());
  const QString name = QString::fromLatin1(look.name);
  for (const auto& [panel, kind] : {std::pair{"Shares", MainPanel::Shares}, std::pair{"Uploads", MainPanel::Uploads},
                                    std::pair{"History", MainPanel::History}}) {
    showPanel(kind, QLatin1String(panel));
    save(name, QString::fromLatin1(panel).toLower());
    expectNothingCut(name + u' ' + QLatin1String(panel));
    if (auto* events = window_->findChild<QTableView*>(u"flexHistoryList"_s)) {
      // The rows take their height from the font.
      EXPECT_GE(events->rowHeight(0), events->fontMetrics().height());
    }
  }
  for (const char* category : {"general", "html", "boot", "localpaths", "ipfilters", "users", "identification"}) {
    showPanel(MainPanel::Config, u"Config"_s, QLatin1String(category));
    save(name, u"config-"_s + QLatin1String(category));
    expectNothingCut(name + u' ' + QLatin1String(category));
    // Every category name in sight, none behind a scroll bar.
    const auto* strip = qobject_cast<orv::editors::frmConfig_MainList*>(gCurrentChildForm.data());
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->categoryList()->verticalScrollBar()->isVisible()) << category;
  }
  orv::desktop::frmAbout* about = orv::desktop::showAboutForm(window_.get());
  processPendingEvents();
  saveArtifact(*about, name + u"-about"_s);
  about->close();
  window_->showDebugForm();
  processPendingEvents();
  saveArtifact(*window_->debugForm(), name + u"-debug"_s);
}

// A category in less room than its frames need (larger text on a small screen) scrolls
// its frames instead of squeezing them; Save stays in sight.
TEST_P(WindowPictures, ACategoryTooSmallForItsFramesScrollsThem) {
  kLooks[GetParam()].apply();
  std::unique_ptr<QWidget> form(orv::editors::createConfigCategoryForm(orv::editors::ConfigCategory::General, nullptr));
  form->resize(form->minimumSizeHint().width(), form->minimumSizeHint().height() / 2);
  form->show();
  processPendingEvents();
  auto* scroll = form->findChild<QScrollArea*>(u"scrConfigFrames"_s);
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
  for (const char* name : {"fraGeneral", "fraClientApplications", "fraDomains"}) {
    const auto* frame = form->findChild<QGroupBox*>(QLatin1String(name));
    ASSERT_NE(frame, nullptr) << name;
    EXPECT_GE(frame->height(), frame->minimumSizeHint().height()) << name << " is squeezed";
  }
  const auto* save = form->findChild<QPushButton*>(u"cmdSaveConfig"_s);
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(form->rect().contains(save->geometry()));
  saveArtifact(*form, QString::fromLatin1(kLooks[GetParam()].name) + u"-config-general-scrolled"_s);
}

// The pixels of a part of a picture that a person tells from the ground: lighter or darker
// than it by a fifth of the scale at least.
int pixelsApartFrom(const QImage& picture, const QRect& part, const QColor& ground) {
  int apart = 0;
  for (int y = part.top(); y <= part.bottom(); ++y) {
    for (int x = part.left(); x <= part.right(); ++x) {
      apart += std::abs(QColor(picture.pixel(x, y)).lightness() - ground.lightness()) >= 51 ? 1 : 0;
    }
  }
  return apart;
}

// Under a dark palette an empty box of the users list shows its outline, as a check box of
// the window does: a person sees which users can be ticked.
TEST_F(MainWindowPictures, TheUsersListBoxesStandOutUnderADarkPalette) {
  QApplication::setPalette(darkPalette());
  ASSERT_NO_FATAL_FAILURE(start());
  orv::desktop::subShowChildForm(u"Shares"_s, true, true, QString());
  processPendingEvents();
  auto* users = window_->findChild<QListWidget*>(u"lvwUsers"_s);
  ASSERT_NE(users, nullptr);
  ASSERT_GT(users->count(), 0);
  QListWidgetItem* item = users->item(0);
  item->setCheckState(Qt::Unchecked);
  processPendingEvents();
  const QRect row = users->visualItemRect(item);
  // The box lies at the row's left, as wide as the row is high.
  const QRect box(row.left(), row.top(), row.height(), row.height());
  const int listBox = pixelsApartFrom(users->viewport()->grab().toImage(), box, users->palette().color(QPalette::Base));
  EXPECT_GE(listBox, 2 * (row.height() / 2)) << "the box of a user all but vanishes";
  saveArtifact(*users, u"dark-shares-users"_s);
}

INSTANTIATE_TEST_SUITE_P(Looks, WindowPictures, ::testing::Values(0, 1), [](const ::testing::TestParamInfo<int>& look) {
  return look.param == 0 ? std::string("LargeText") : std::string("Dark");
});

}  // namespace
