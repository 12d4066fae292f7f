// Pictures of every panel and every configuration category of the real main window, with
// text half again as large as the layout expects and under a dark palette, saved as test
// artifacts for a person to look at; the asserts catch what a picture shows badly: a
// window smaller than its content wants, a control cut by its neighbour.

#include "config_window_fixture.h"
#include "editors_fixture.h"

#include "core/history_store.h"
#include "core/uploaded_store.h"
#include "desktop/frm_about.h"
#include "desktop/frm_debug.h"
#include "desktop/frm_history.h"
#include "desktop/frm_uploads.h"
#include "editors/config_categories.h"
#include "editors/frm_config_main_list.h"
#include "editors/frm_shares.h"
#include "support/event_loop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>

#include <functional>
#include <memory>

namespace {

using namespace Qt::StringLiterals;
using orv::desktop::gCurrentChildForm;
using orv::desktop::MainPanel;

// A dark palette as the dark themes of the desktops give one.
QPalette darkPalette() {
  QPalette palette;
  const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xe8, 0xe8, 0xe8);
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::ToolTipBase, base);
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::Highlight, QColor(0x3d, 0x6e, 0xb4));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
  palette.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
  }
  return palette;
}

struct Look {
  const char* name;
  std::function<void()> apply;
};

class WindowPictures : public EditorsTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    savedFont_ = QApplication::font();
    savedPalette_ = QApplication::palette();
    app_.write(u"lang/english.xml"_s, englishFile());
  }

  void TearDown() override {
    window_.reset();
    stopMainWindow(window_);
    for (const MainPanel panel : {MainPanel::Shares, MainPanel::Uploads, MainPanel::History}) {
      orv::desktop::setChildPanelMaker(panel, {});
    }
    orv::core::gUploadedLists = {};
    orv::core::gHistoryLists = {};
    QApplication::setFont(savedFont_);
    QApplication::setPalette(savedPalette_);
    EditorsTest::TearDown();
  }

  void start() {
    ASSERT_NO_FATAL_FAILURE(startMainWindow(app_, window_));
    orv::desktop::frmMain& window = *window_;
    orv::desktop::setChildPanelMaker(MainPanel::Shares, orv::editors::sharesPanelMaker(window));
    orv::desktop::setChildPanelMaker(MainPanel::Uploads, [&window](QWidget* parent) {
      return new orv::desktop::frmUploads(window.server(), parent);
    });
    orv::desktop::setChildPanelMaker(MainPanel::History,
                                     [](QWidget* parent) { return new orv::desktop::frmHistory(parent); });
    // A few sent files, of this run and of an earlier one, and a few events, after the
    // start-up has read the stores.
    for (const bool session : {true, false}) {
      const QString path = app_.file(session ? u"music/now.ogg"_s : u"music/before.ogg"_s);
      orv::core::gUploadedLists.transfers.push_back(
          {path, session, u"2026/03/07 04:05:09"_s, u"10.0.0.2"_s, 4096, true, true});
      ++orv::core::gUploadedLists.filePaths.entry(path).nbFinishedTotal;
    }
    orv::core::subAddEntryInHistory(orv::core::HistoryEventType::FILE_END_UPLOAD, u"10.0.0.2"_s,
                                    app_.file(u"music/now.ogg"_s));
    orv::core::subAddEntryInHistory(orv::core::HistoryEventType::LOGIN_FAILED, u"10.0.0.3"_s, QString());
    processPendingEvents();
  }

  // The window at its own size, shown and laid out, saved.
  void save(const QString& look, const QString& what) {
    processPendingEvents();
    saveArtifact(*window_, look + u'-' + what);
  }

  // No check box, radio button or label of the window is narrower than its text wants.
  void expectNothingCut(const QString& what) const {
    // Push buttons are left out: a small button of a fixed width ("...") shows its text
    // whole below the style's smallest width.
    QList<QWidget*> controls;
    for (QAbstractButton* button : window_->findChildren<QAbstractButton*>()) {
      if (qobject_cast<QCheckBox*>(button) != nullptr || qobject_cast<QRadioButton*>(button) != nullptr) {
        controls << button;
      }
    }
    for (QLabel* label : window_->findChildren<QLabel*>()) {
      if (!label->wordWrap() && label->pixmap().isNull()) {
        controls << label;
      }
    }
    for (QWidget* control : controls) {
      if (!control->isVisibleTo(window_.get()) || control->sizeHint().isEmpty()) {
        continue;
      }
      EXPECT_GE(control->width(), control->minimumSizeHint().width())
          << what.toStdString() << ": " << control->objectName().toStdString() << " is cut";
    }
  }

  QFont savedFont_;
  QPalette savedPalette_;
  std::unique_ptr<orv::desktop::frmMain> window_;
};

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
  for (const char* panel : {"Shares", "Uploads", "History"}) {
    orv::desktop::subShowChildForm(QLatin1String(panel), true, true, QString());
    save(name, QString::fromLatin1(panel).toLower());
    expectNothingCut(name + u' ' + QLatin1String(panel));
    if (auto* events = window_->findChild<QTableView*>(u"flexHistoryList"_s)) {
      // The rows take their height from the font.
      EXPECT_GE(events->rowHeight(0), events->fontMetrics().height());
    }
  }
  for (const char* category : {"general", "html", "boot", "localpaths", "ipfilters", "users", "identification"}) {
    orv::desktop::subShowChildForm(u"Config"_s, false, true, QLatin1String(category));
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

INSTANTIATE_TEST_SUITE_P(Looks, WindowPictures, ::testing::Values(0, 1), [](const ::testing::TestParamInfo<int>& look) {
  return look.param == 0 ? std::string("LargeText") : std::string("Dark");
});

}  // namespace
