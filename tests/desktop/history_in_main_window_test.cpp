// The history panel inside the real main window: chosen from the tool bar, fed by the
// server's events while shown, dropped and rebuilt as the panels switch.

#include "core/configuration.h"
#include "core/history_store.h"
#include "core/language.h"
#include "desktop/frm_history.h"
#include "desktop/frm_main.h"
#include "desktop/frm_menu.h"
#include "desktop/message_box.h"

#include "support/event_loop.h"
#include "support/qt_printers.h"
#include "support/temp_folder.h"
#include "support/ui_artifacts.h"

#include <QFile>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Qt::StringLiterals;
using orv::core::gConfiguration;
using orv::core::HistoryEventType;
using orv::desktop::frmHistory;
using orv::desktop::frmMain;
using orv::desktop::frmMenu;
using orv::desktop::gCurrentChildForm;
using orv::desktop::gMenuForm;
using orv::desktop::MainPanel;

// Returns the whole file, or an empty array when it cannot be opened; callers cannot tell an empty
// file from a missing one.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class HistoryInMainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The language file is copied from the source tree into the temporary application folder, so
    // the window loads its texts from there.
    folder_.write(u"lang/english.xml"_s, readFile(QStringLiteral(ORV_SOURCE_DIR "/lang/english.xml")));
    folder_.write(u"config.xml"_s,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIGURATION version=\"102\">"
                  "<PROTOCOL><LOCAL_PORT>0</LOCAL_PORT></PROTOCOL>"
                  "<LANGUAGE><FILENAME>english.xml</FILENAME></LANGUAGE></CONFIGURATION>");
    // One stored event, so the history panel shows a single row the first time it is chosen,
    // before anything is added live.
    folder_.write(u"history.xml"_s,
                  R"(<HISTORY><EVENT type="9" ipAddress="10.0.0.4" date="2006/03/06 22:40:51" text=""/></HISTORY>)");
    // Every message box is answered Ok at once, so no box can wait on a person during the test.
    orv::desktop::setMessageBoxAnswerer(
        [](const orv::desktop::MessageBoxRequest&) { return orv::desktop::MessageAnswer::Ok; });
    // As the program registers it at start.
    orv::desktop::setChildPanelMaker(MainPanel::History, [](QWidget* parent) { return new frmHistory(parent); });
    // The window is built over the temporary folder, where it finds the config, language and
    // history files written above.
    window_ = std::make_unique<frmMain>(folder_.path(), QString());
    // The load must succeed before any tool bar button is clicked; the queued work it leaves is
    // then run so the window is settled.
    ASSERT_TRUE(window_->MDIForm_Load());
    processPendingEvents();
  }
  // The window is destroyed while the panel maker and box answerer are still set, and only then
  // are both cleared so later tests in the process do not inherit them.
  void TearDown() override {
    window_.reset();
    orv::desktop::setChildPanelMaker(MainPanel::History, {});
    orv::desktop::setMessageBoxAnswerer({});
  }

  static void click(int index) {
    // Pending events are run after the click so the panel switch has finished before anything is
    // checked.
    QTest::mouseClick(gMenuForm->button(index), Qt::LeftButton);
    processPendingEvents();
  }
  // Yields null both when no panel is shown and when the shown panel is not a history panel.
  static frmHistory* shownHistory() { return qobject_cast<frmHistory*>(gCurrentChildForm.data()); }
  // Assumes a history panel is shown: both the panel and the table it looks up by name are
  // dereferenced unchecked.
  static int shownRows() { return shownHistory()->findChild<QTableView*>(u"flexHistoryList"_s)->model()->rowCount(); }

  TempFolder folder_;
  std::unique_ptr<frmMain> window_;
};

TEST_F(HistoryInMainWindow, TheToolBarShowsTheHistoryFedLiveAndRebuiltWhenShownAgain) {
  click(frmMenu::kHistory);
  ASSERT_NE(shownHistory(), nullptr);
  EXPECT_TRUE(gMenuForm->button(frmMenu::kHistory)->isChecked());
  EXPECT_TRUE(gConfiguration.AppState.blnHistoryFormLoaded);
  EXPECT_EQ(gConfiguration.AppDisplay.gShownMainPanel, 3);
  EXPECT_EQ(shownRows(), 1);
  // The panel starts just below the tool bar, whose height is the menu form's height.
  EXPECT_EQ(shownHistory()->geometry().top(), gMenuForm->height());

  // An event added while the panel is shown reaches its table at once: rows go from 1 to 2.
  orv::core::subAddEntryInHistory(HistoryEventType::NOT_FOUND, u"127.0.0.1"_s, folder_.file(u"missing.txt"_s));
  EXPECT_EQ(shownRows(), 2);

  // The panel follows the window's width and height.
  window_->resize(window_->width() + 120, window_->height() + 80);
  processPendingEvents();
  const QWidget* client = shownHistory()->parentWidget();
  EXPECT_EQ(shownHistory()->width(), client->width());
  // QRect::bottom() is top plus height minus one, so the panel reaches the client area's lower
  // edge exactly when this equals the client height less one.
  EXPECT_EQ(shownHistory()->geometry().bottom(), client->height() - 1);
  saveUiArtifact(*window_, u"history-in-main-window"_s);

  // Another panel drops it, and the events go on into the store alone.
  click(frmMenu::kShares);
  EXPECT_EQ(shownHistory(), nullptr);
  EXPECT_FALSE(gConfiguration.AppState.blnHistoryFormLoaded);
  // This event goes only into the store, since no history panel exists to receive it.
  orv::core::subAddEntryInHistory(HistoryEventType::LOGIN_FAILED, u"127.0.0.1"_s, QString());

  click(frmMenu::kHistory);
  ASSERT_NE(shownHistory(), nullptr);
  // The rebuilt panel reads the store: the event from the file plus the two added make 3 rows.
  EXPECT_EQ(shownRows(), 3);

  // Closing the window writes the history file; it must hold all three events, the one read at
  // start included.
  window_->close();
  const QByteArray saved = readFile(folder_.file(u"history.xml"_s));
  EXPECT_EQ(saved.count("<EVENT "), 3) << saved.constData();
}

}  // namespace
