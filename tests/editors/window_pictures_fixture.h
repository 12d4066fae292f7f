#pragma once

// The real main window with every panel registered, a few sent files and events in its
// stores, for the tests that save pictures of it.

#include "config_window_fixture.h"
#include "editors_fixture.h"

#include "core/history_store.h"
#include "core/uploaded_store.h"
#include "desktop/frm_history.h"
#include "desktop/frm_menu.h"
#include "desktop/frm_uploads.h"
#include "editors/frm_shares.h"
#include "support/event_loop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QRadioButton>

#include <memory>

namespace windowpictures {

using namespace Qt::StringLiterals;
using orv::desktop::MainPanel;

// A dark palette as the dark themes of the desktops give one, its shades (light, mid,
// dark) made from the button colour.
inline QPalette darkPalette() {
  const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xe8, 0xe8, 0xe8);
  QPalette palette(QColor(0x3a, 0x3a, 0x3a), window);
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

class MainWindowPictures : public EditorsTest {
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

  // A panel shown as the program shows one, its tool bar button pressed; the configuration
  // panel on the category of the key.
  static void showPanel(MainPanel panel, const QString& name, const QString& categoryKey = {}) {
    orv::desktop::gMenuForm->setPanelButtonPressed(panel);
    const bool fullWidth = panel != MainPanel::Config;
    orv::desktop::subShowChildForm(name, fullWidth, true, categoryKey);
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

}  // namespace windowpictures
