/*
 * Tests the history panel through its widgets against the shared history store, configuration and
 * language globals. Each test gets its own application folder, the English texts and a fixed
 * clock, so the text of each line can be checked. Message boxes and shell opening are replaced by
 * recorders, so what the window would show or open is read from boxes_ and opened_. Events are put
 * into gHistoryLists with store before the window opens, or arrive while it is open through
 * subAddEntryInHistory. Rows are read from the text in column 1 of the table model.
 */
#include "desktop/frm_history.h"

#include "core/config_file.h"
#include "core/configuration.h"
#include "core/history_store.h"
#include "core/language.h"
#include "desktop/desktop_utils.h"
#include "desktop/history_pictures.h"
#include "desktop/message_box.h"
#include "platform/clock.h"

#include "support/event_loop.h"
#include "support/file_permissions.h"
#include "support/qt_printers.h"
#include "support/temp_folder.h"
#include "support/ui_artifacts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QProxyStyle>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using orv::core::gConfiguration;
using orv::core::gHistoryLists;
using orv::core::HistoryEventType;
using orv::core::tHistoryEvent;
using orv::desktop::frmHistory;
using orv::desktop::MessageAnswer;
using orv::desktop::MessageBoxRequest;

// The fixed clock's time matches store's default date, so stored and live events print the same
// timestamp.
const QDateTime kNow(QDate(2006, 3, 7), QTime(4, 5, 9));

// A file that cannot be opened reads as an empty array, so comparing with its earlier content
// still works.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An application folder of its own, the English texts, a fixed clock; every message box
// and every shell-open is recorded instead of shown.
class HistoryWindow : public ::testing::Test {
 protected:
  // The globals are reset first, so a previous test's leftovers cannot survive into the folder and
  // language set next.
  void SetUp() override {
    resetGlobals();
    orv::core::gAppFolder = folder_.path();
    orv::core::gLanguage = orv::core::fnctLoadLanguage(QStringLiteral(ORV_SOURCE_DIR "/lang/english.xml"));
    // The tests compare against English strings, so a failed language load stops the test.
    ASSERT_TRUE(orv::core::gLanguage.blnLoaded);
    orv::platform::setFixedDateTime(kNow);
    // Every box is answered Ok and recorded, so no dialog blocks the test and its text and icon
    // can be checked.
    orv::desktop::setMessageBoxAnswerer([this](const MessageBoxRequest& request) {
      boxes_.push_back(request);
      return MessageAnswer::Ok;
    });
    orv::desktop::setShellOpener([this](const QUrl& url) { opened_.push_back(url); });
  }
  void TearDown() override {
    // The window goes first: destroying it updates gConfiguration and the registered history
    // window, so this must happen before the hooks and globals are reset.
    window_.reset();
    orv::desktop::setShellOpener({});
    orv::desktop::setMessageBoxAnswerer({});
    orv::platform::clearFixedDateTime();
    resetGlobals();
  }
  static void resetGlobals() {
    gConfiguration = {};
    gHistoryLists = {};
    orv::core::gLanguage = {};
    orv::core::gAppFolder.clear();
  }

  // The type is taken as an int so a test can store a value the list cannot show (42). isNew false
  // marks an event of an earlier run, which shows grey.
  static void store(int type, const QString& ip, const QString& text, bool isNew,
                    const QString& date = u"2006/03/07 04:05:09"_s) {
    gHistoryLists.events.push_back({date, static_cast<HistoryEventType>(type), ip, text, isNew});
  }

  frmHistory& open() {
    // The fixed size gives the same row geometry and the same saved artifact on each run.
    window_ = std::make_unique<frmHistory>();
    window_->resize(780, 420);
    window_->show();
    return *window_;
  }

  template <typename T>
  T* child(const char* name) const {
    T* found = window_->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QTableView* list() const { return child<QTableView>("flexHistoryList"); }
  QMenu* menu() const { return child<QMenu>("mnuHistoryList"); }
  QAction* action(const char* name) const { return child<QAction>(name); }
  QLineEdit* limitField() const { return child<QLineEdit>("txtMaxHistoryEntry"); }
  QPushButton* saveButton() const { return child<QPushButton>("cmdSaveHistoryParam"); }
  QCheckBox* keepBox() const { return child<QCheckBox>("chkKeepHistory"); }

  // Column 1 holds the line of text; column 0 holds the type's picture.
  QString lineAt(int row) const { return list()->model()->index(row, 1).data().toString(); }
  QStringList lines() const {
    QStringList result;
    for (int row = 0; row < list()->model()->rowCount(); ++row) {
      result << lineAt(row);
    }
    return result;
  }

  // A right click on the row (the mouse's context menu request).
  void rightClick(int row) const {
    // A negative row points near the top left of the viewport, where an empty list has no row.
    const QPoint at = row < 0 ? QPoint(40, 5) : list()->visualRect(list()->model()->index(row, 1)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list()->viewport(), &event);
  }
  void doubleClick(int row) const {
    // As the pointer delivers it: a click, then the second press as a double click.
    const QPoint at = list()->visualRect(list()->model()->index(row, 1)).center();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, at);
  }
  void leaveField() const {
    // The focus-out is sent straight to the field, which checks its text on that event. The real
    // focus does not move.
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(limitField(), &event);
  }
  // setText sends no key events, so only a later focus-out, Enter or Save checks the text.
  void typeLimit(const QString& text) const { limitField()->setText(text); }

  QStringList openedPaths() const {
    QStringList paths;
    for (const QUrl& url : opened_) {
      paths << url.toLocalFile();
    }
    return paths;
  }

  // This folder is the application folder, so config.xml and history.xml written by the window
  // land here.
  TempFolder folder_;
  std::unique_ptr<frmHistory> window_;
  std::vector<MessageBoxRequest> boxes_;
  std::vector<QUrl> opened_;
};

// store appends oldest first, and the list shows the last one stored at row 0. Type 10's text 240
// reads as "Address banned for 240s".
TEST_F(HistoryWindow, LoadShowsTheStoreNewestFirstAndOpensTheLiveFeed) {
  store(7, u"10.0.0.1"_s, u"/srv/old"_s, false);
  store(10, u"10.0.0.3"_s, u"240"_s, true);
  open();
  EXPECT_EQ(lines(), QStringList({u"2006/03/07 04:05:09 | 10.0.0.3 | Address banned for 240s"_s,
                                  u"2006/03/07 04:05:09 | 10.0.0.1 | Not found '/srv/old'"_s}));
  EXPECT_TRUE(gConfiguration.AppState.blnHistoryFormLoaded);
  EXPECT_EQ(gConfiguration.AppDisplay.gShownMainPanel, 3);
  EXPECT_FALSE(saveButton()->isEnabled());
  EXPECT_EQ(list()->currentIndex().row(), 0);
  EXPECT_EQ(list()->columnWidth(0), 19);
  EXPECT_EQ(list()->rowHeight(0), 18);

  // The server records an event while the panel is shown: it comes at the top.
  orv::core::subAddEntryInHistory(HistoryEventType::LOGIN_FAILED, u"10.0.0.9"_s, QString());
  // A live event goes to row 0 and becomes the current row.
  ASSERT_EQ(list()->model()->rowCount(), 3);
  EXPECT_EQ(lineAt(0), u"2006/03/07 04:05:09 | 10.0.0.9 | Identification failed"_s);
  EXPECT_EQ(list()->currentIndex().row(), 0);

  // With the window gone, events still reach the store (4 in all), but no window is registered to
  // receive them.
  window_.reset();
  EXPECT_FALSE(gConfiguration.AppState.blnHistoryFormLoaded);
  EXPECT_EQ(orv::core::getHistoryWindow(), nullptr);
  orv::core::subAddEntryInHistory(HistoryEventType::LOGIN_FAILED, u"10.0.0.9"_s, QString());
  EXPECT_EQ(gHistoryLists.count(), 4);
}

// The live event is row 0, the new stored one row 1, and the old stored one row 2. Only row 2 has
// a foreground colour, grey in both columns; the others have none at all.
TEST_F(HistoryWindow, EventsOfEarlierRunsAreGreyAndThisRunsAreNot) {
  store(4, u"10.0.0.1"_s, u"/srv/a/"_s, false);
  store(4, u"10.0.0.1"_s, u"/srv/b/"_s, true);
  open();
  orv::core::subAddEntryInHistory(HistoryEventType::NOT_FOUND, u"10.0.0.2"_s, u"/srv/c"_s);
  const QAbstractItemModel* model = list()->model();
  const std::vector<bool> grey = {false, false, true};
  ASSERT_EQ(model->rowCount(), 3);
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    for (const int column : {0, 1}) {
      const QVariant colour = model->index(row, column).data(Qt::ForegroundRole);
      if (grey[static_cast<std::size_t>(row)]) {
        EXPECT_EQ(colour.value<QColor>(), QColor(128, 128, 128));
      } else {
        EXPECT_FALSE(colour.isValid());
      }
    }
  }
}

// With MAX_ENTRY 3 and three events stored, the live /e4 pushes out /e1. The list shows /e4 down
// to /e2, and the store also holds 3.
TEST_F(HistoryWindow, TheLimitCutsTheRowsAsEventsArrive) {
  gConfiguration.History.MAX_ENTRY = 3;
  for (int i = 1; i <= 3; ++i) {
    store(7, u"10.0.0.1"_s, u"/e%1"_s.arg(i), false);
  }
  open();
  orv::core::subAddEntryInHistory(HistoryEventType::NOT_FOUND, u"10.0.0.1"_s, u"/e4"_s);
  ASSERT_EQ(list()->model()->rowCount(), 3);
  EXPECT_TRUE(lineAt(0).endsWith(u"'/e4'"_s));
  EXPECT_TRUE(lineAt(2).endsWith(u"'/e2'"_s));
  EXPECT_EQ(gHistoryLists.count(), 3);
}

TEST_F(HistoryWindow, TheMenuFollowsTheEventType) {
  struct Case {
    int type;
    bool openFile;
    bool openFolder;
    const char* defaultItem;
  };
  const std::vector<Case> cases = {
      {1, true, true, "mnuHistoryList_OpenFile"}, {2, true, true, "mnuHistoryList_OpenFile"},
      {3, true, true, "mnuHistoryList_OpenFile"}, {4, false, true, "mnuHistoryList_OpenFolder"},
      {5, false, false, "mnuHistoryList_Clear"},  {6, false, true, "mnuHistoryList_OpenFolder"},
      {7, false, false, "mnuHistoryList_Clear"},  {8, true, true, "mnuHistoryList_OpenFile"},
      {9, false, false, "mnuHistoryList_Clear"},  {10, false, false, "mnuHistoryList_Clear"},
      {11, false, false, "mnuHistoryList_Clear"},
  };
  for (const Case& c : cases) {
    store(c.type, u"10.0.0.1"_s, u"/srv/x"_s, false);
  }
  open();
  const int rows = list()->model()->rowCount();
  ASSERT_EQ(rows, 11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Each type is stored once in type order, so type t lands at row 11 - t; type 1 is at row 10
    // and type 11 at row 0.
    const int row = rows - c.type;  // the first stored is at the bottom
    // The right click must make the row current and selected, so that the menu is built for that
    // row's event.
    rightClick(row);
    ASSERT_TRUE(menu()->isVisible());
    EXPECT_EQ(list()->currentIndex().row(), row);
    EXPECT_TRUE(list()->selectionModel()->isRowSelected(row, {}));
    EXPECT_EQ(action("mnuHistoryList_OpenFile")->isVisible(), c.openFile);
    EXPECT_EQ(action("mnuHistoryList_OpenFolder")->isVisible(), c.openFolder);
    // The separator is shown exactly when Open folder is.
    EXPECT_EQ(action("separator1")->isVisible(), c.openFolder);
    EXPECT_TRUE(action("mnuHistoryList_Clear")->isVisible());
    EXPECT_EQ(menu()->defaultAction(), action(c.defaultItem));
    menu()->hide();
  }
}

TEST_F(HistoryWindow, ARightClickOnAnEmptyListShowsNoMenu) {
  open();
  rightClick(-1);
  EXPECT_FALSE(menu()->isVisible());
}

// The four events cover an existing file, an existing folder, a virtual path and a file that does
// not exist.
TEST_F(HistoryWindow, OpeningGoesThroughTheShell) {
  const QString file = folder_.write(u"pub/a.txt"_s, "a");
  const QString sub = folder_.makeFolder(u"pub/sub"_s);
  store(3, u"10.0.0.1"_s, file, false);                    // row 3
  store(4, u"10.0.0.1"_s, sub, false);                     // row 2
  store(5, u"10.0.0.1"_s, u"/virtual/"_s, false);          // row 1
  store(1, u"10.0.0.1"_s, folder_.file(u"gone"_s), true);  // row 0
  open();

  // A double click on a file event opens the file itself. Open folder opens its parent, and Open
  // file opens the file again.
  doubleClick(3);
  EXPECT_EQ(openedPaths(), QStringList({file}));
  rightClick(3);
  action("mnuHistoryList_OpenFolder")->trigger();
  EXPECT_EQ(openedPaths().last(), folder_.file(u"pub"_s));
  action("mnuHistoryList_OpenFile")->trigger();
  EXPECT_EQ(openedPaths().last(), file);
  menu()->hide();

  // A folder event's "Open folder" opens that folder, not the one above it.
  rightClick(2);
  action("mnuHistoryList_OpenFolder")->trigger();
  EXPECT_EQ(openedPaths().last(), sub);
  menu()->hide();
  doubleClick(2);
  EXPECT_EQ(openedPaths().last(), sub);

  // A virtual folder and a file that is gone open nothing.
  opened_.clear();
  doubleClick(1);
  doubleClick(0);
  EXPECT_TRUE(opened_.empty());
}

// Type 42 is not shown, so the list has 2 rows and each row must map to its own event: row 1 is
// "first", not the hidden one.
TEST_F(HistoryWindow, ARowOpensItsOwnEventWhateverWasLeftOut) {
  const QString first = folder_.write(u"first.txt"_s, "1");
  const QString second = folder_.write(u"second.txt"_s, "2");
  store(3, u"10.0.0.1"_s, first, false);
  store(42, u"10.0.0.1"_s, u"not shown"_s, false);  // a type the list cannot show
  store(3, u"10.0.0.1"_s, second, false);
  open();
  ASSERT_EQ(list()->model()->rowCount(), 2);
  doubleClick(1);
  EXPECT_EQ(openedPaths(), QStringList({first}));

  // An event arriving while the menu is open moves the rows, not the event of the menu.
  rightClick(1);
  // The new event shifts every row down by one, yet the menu opened on "first" still opens
  // "first".
  orv::core::subAddEntryInHistory(HistoryEventType::LOGIN_FAILED, u"10.0.0.2"_s, QString());
  action("mnuHistoryList_OpenFile")->trigger();
  EXPECT_EQ(openedPaths().last(), first);
  menu()->hide();
}

TEST_F(HistoryWindow, ClearEmptiesTheListTheStoreAndTheFileAtOnce) {
  // With KEEP_HISTORY on, Clear empties the list, the store and history.xml (rewritten as
  // <HISTORY/>), clears blnHistoryModified, and shows no box.
  gConfiguration.History.KEEP_HISTORY = true;
  const QString path = folder_.write(
      u"history.xml"_s,
      R"(<HISTORY><EVENT type="7" ipAddress="10.0.0.1" date="2006/03/07 04:05:09" text="/old"/></HISTORY>)");
  gHistoryLists = orv::core::fnctLoadHistory(path);
  open();
  orv::core::subAddEntryInHistory(HistoryEventType::NOT_FOUND, u"10.0.0.2"_s, u"/new"_s);
  rightClick(0);
  action("mnuHistoryList_Clear")->trigger();
  EXPECT_EQ(list()->model()->rowCount(), 0);
  EXPECT_EQ(gHistoryLists.count(), 0);
  EXPECT_FALSE(gConfiguration.AppState.blnHistoryModified);
  EXPECT_EQ(orv::core::fnctLoadHistory(path).count(), 0);
  EXPECT_TRUE(readFile(path).contains("<HISTORY/>"));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(HistoryWindow, AClearThatCannotWriteSaysSoAndRemovesNothing) {
  const QString path = folder_.write(
      u"history.xml"_s,
      R"(<HISTORY><EVENT type="7" ipAddress="10.0.0.1" date="2006/03/07 04:05:09" text="/old"/></HISTORY>)");
  gHistoryLists = orv::core::fnctLoadHistory(path);
  open();
  orv::core::subAddEntryInHistory(HistoryEventType::NOT_FOUND, u"10.0.0.2"_s, u"/new"_s);
  const QByteArray before = readFile(path);
  rightClick(0);
  const QByteArray folder = QFile::encodeName(folder_.path());
  // The folder's write bit is removed so history.xml cannot be rewritten, and the mode is given
  // back afterwards so the temporary folder can still be removed.
  ASSERT_EQ(::chmod(folder.constData(), 0500), 0);
  {
    // The clear runs inside ObeyFilePermissions' scope; the test stops if binding() returns false.
    const ObeyFilePermissions obey;
    ASSERT_TRUE(obey.binding());
    action("mnuHistoryList_Clear")->trigger();
  }
  ::chmod(folder.constData(), 0700);
  menu()->hide();
  // One critical box is shown and nothing is removed: the list keeps 2 rows, the store keeps 2
  // events, the file is unchanged, and the store stays marked modified.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(boxes_[0].text.startsWith(u"The history could not be cleared: "_s)) << boxes_[0].text.toStdString();
  EXPECT_EQ(boxes_[0].icon, orv::desktop::MessageIcon::Critical);
  EXPECT_EQ(list()->model()->rowCount(), 2);
  EXPECT_EQ(gHistoryLists.count(), 2);
  EXPECT_TRUE(gConfiguration.AppState.blnHistoryModified);
  EXPECT_EQ(readFile(path), before);
}

TEST_F(HistoryWindow, LeavingTheLimitFieldPutsBackWhatIsRefused) {
  gConfiguration.History.MAX_ENTRY = 150;
  open();
  struct Case {
    QString typed;
    QString after;
  };
  // Accepted: -1, 65536, and " 5" read as 5. Refused: 0, -2, 65537, text and empty. A refusal puts
  // back the configured 150, not the last accepted text: -2 right after -1 gives 150.
  const std::vector<Case> cases = {
      {u"0"_s, u"150"_s},   {u"-1"_s, u"-1"_s}, {u"-2"_s, u"150"_s},      {u"65537"_s, u"150"_s},
      {u"abc"_s, u"150"_s}, {u" 5"_s, u"5"_s},  {u"65536"_s, u"65536"_s}, {u""_s, u"150"_s},
  };
  for (const Case& c : cases) {
    typeLimit(c.typed);
    leaveField();
    EXPECT_EQ(limitField()->text(), c.after) << c.typed.toStdString();
  }
  // Leaving the field only checks the text; nothing is stored until Save.
  EXPECT_EQ(gConfiguration.History.MAX_ENTRY, 150);
}

TEST_F(HistoryWindow, EnterChecksAndMovesToSaveEscapePutsBack) {
  gConfiguration.History.MAX_ENTRY = 150;
  open();
  window_->activateWindow();
  limitField()->setFocus();
  // The focus checks below need the window active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  typeLimit(u"0"_s);
  // Return on the refused 0 puts back 150 and moves focus to Save. Escape on 42 below puts back
  // 150 and moves focus to the keep box.
  QTest::keyClick(limitField(), Qt::Key_Return);
  EXPECT_EQ(limitField()->text(), u"150"_s);
  EXPECT_TRUE(saveButton()->hasFocus());

  limitField()->setFocus();
  typeLimit(u"42"_s);
  QTest::keyClick(limitField(), Qt::Key_Escape);
  EXPECT_EQ(limitField()->text(), u"150"_s);
  EXPECT_TRUE(keepBox()->hasFocus());
}

// 50 events are stored and the limit is lowered to 10. The store keeps /e41 to /e50 (50 - 10 + 1 =
// 41), and the list shows /e50 at row 0 down to /e41 at row 9.
TEST_F(HistoryWindow, LoweringTheLimitKeepsTheNewestAndWritesTheConfiguration) {
  gConfiguration.History.MAX_ENTRY = 150;
  for (int i = 1; i <= 50; ++i) {
    store(7, u"10.0.0.1"_s, u"/e%1"_s.arg(i), false);
  }
  open();
  EXPECT_FALSE(saveButton()->isEnabled());
  typeLimit(u"10"_s);
  EXPECT_TRUE(saveButton()->isEnabled());
  leaveField();
  QTest::mouseClick(saveButton(), Qt::LeftButton);
  EXPECT_EQ(gConfiguration.History.MAX_ENTRY, 10);
  ASSERT_EQ(gHistoryLists.count(), 10);
  EXPECT_EQ(gHistoryLists.events.front().text, u"/e41"_s);
  ASSERT_EQ(list()->model()->rowCount(), 10);
  EXPECT_TRUE(lineAt(0).endsWith(u"'/e50'"_s));
  EXPECT_TRUE(lineAt(9).endsWith(u"'/e41'"_s));
  EXPECT_TRUE(gConfiguration.AppState.blnHistoryModified);
  EXPECT_FALSE(saveButton()->isEnabled());
  // Save also writes config.xml in the application folder, and reading it back gives 10.
  EXPECT_EQ(orv::core::fnctLoadConfiguration(folder_.file(u"config.xml"_s)).History.MAX_ENTRY, 10);

  // Raising it again changes nothing in the lists.
  typeLimit(u"500"_s);
  QTest::mouseClick(saveButton(), Qt::LeftButton);
  EXPECT_EQ(gHistoryLists.count(), 10);
  EXPECT_EQ(list()->model()->rowCount(), 10);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(HistoryWindow, KeepHistoryIsSavedWithTheCheckBox) {
  gConfiguration.History.KEEP_HISTORY = true;
  open();
  EXPECT_TRUE(keepBox()->isChecked());
  QTest::mouseClick(keepBox(), Qt::LeftButton);
  EXPECT_TRUE(saveButton()->isEnabled());
  QTest::mouseClick(saveButton(), Qt::LeftButton);
  EXPECT_FALSE(gConfiguration.History.KEEP_HISTORY);
  EXPECT_FALSE(orv::core::fnctLoadConfiguration(folder_.file(u"config.xml"_s)).History.KEEP_HISTORY);
}

// Save checks the field itself, so 0 is refused, 150 is put back, and the one stored event is
// kept.
TEST_F(HistoryWindow, SaveChecksTheFieldEvenWithoutLeavingIt) {
  gConfiguration.History.MAX_ENTRY = 150;
  store(7, u"10.0.0.1"_s, u"/e"_s, false);
  open();
  typeLimit(u"0"_s);
  saveButton()->click();  // no focus change: the field was never left
  EXPECT_EQ(gConfiguration.History.MAX_ENTRY, 150);
  EXPECT_EQ(limitField()->text(), u"150"_s);
  EXPECT_EQ(gHistoryLists.count(), 1);
}

TEST_F(HistoryWindow, ASaveThatCannotWriteSaysSoAndStaysModified) {
  // After the failed write, MAX_ENTRY already holds 20, blnConfigModified stays set, and Save
  // stays enabled for another try.
  folder_.makeFolder(u"config.xml"_s);  // nothing can be renamed over a folder
  open();
  typeLimit(u"20"_s);
  saveButton()->click();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(boxes_[0].text.startsWith(u"The settings could not be saved: "_s)) << boxes_[0].text.toStdString();
  EXPECT_TRUE(gConfiguration.AppState.blnConfigModified);
  EXPECT_EQ(gConfiguration.History.MAX_ENTRY, 20);
  EXPECT_TRUE(saveButton()->isEnabled());
}

TEST_F(HistoryWindow, ControlsCarryTheirNamesAndTexts) {
  open();
  EXPECT_EQ(window_->objectName(), u"frmHistory"_s);
  for (const char* name : {"fraContent", "fraParam", "txtHistoryList_OutLine", "lblMaxHistoryEntry"}) {
    EXPECT_NE(window_->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
  }
  EXPECT_EQ(keepBox()->text(), u"Keep the history when Orvendale closes"_s);
  EXPECT_EQ(keepBox()->accessibleName(), keepBox()->text());
  EXPECT_EQ(saveButton()->accessibleName(), u"Save"_s);
  EXPECT_EQ(limitField()->accessibleName(), u"Events kept (-1: no limit)"_s);
  EXPECT_EQ(list()->accessibleName(), u"Events"_s);
  EXPECT_EQ(action("mnuHistoryList_Clear")->text(), u"Clear the history"_s);
  EXPECT_EQ(limitField()->text(), u"150"_s);
}

// The panel as a person sees it with one event of each type: every row shows its type's
// picture beside its client and subject, this run's newest first, the last run's in grey.
TEST_F(HistoryWindow, EveryEventTypeShowsItsPictureClientAndSubject) {
  struct Row {
    HistoryEventType type;
    QString client;
    QString subject;
  };
  const QString file = u"/home/amy/Public/holidays/beach.jpg"_s;
  const std::vector<Row> stored = {
      {HistoryEventType::PHYSICAL_FOLDER_NAVIGATION, u"192.168.1.20"_s, u"/home/amy/Public/holidays/"_s},
      {HistoryEventType::FILE_END_UPLOAD, u"192.168.1.20"_s, file},
      {HistoryEventType::NOT_FOUND, u"192.168.1.31"_s, u"/home/amy/Public/missing.txt"_s},
  };
  const std::vector<Row> live = {
      {HistoryEventType::FILTERS_REJECT, u"10.9.8.7"_s, QString()},
      {HistoryEventType::VIRTUAL_FOLDER_NAVIGATION, u"192.168.1.20 (amy)"_s, u"/music/"_s},
      {HistoryEventType::AUDIO_FOLDER_NAVIGATION, u"192.168.1.20 (amy)"_s, u"/home/amy/Music/Jazz/"_s},
      {HistoryEventType::FILE_START_UPLOAD, u"192.168.1.20 (amy)"_s, u"/home/amy/Music/Jazz/take five.mp3"_s},
      {HistoryEventType::FILE_ABORT_UPLOAD, u"192.168.1.20 (amy)"_s, u"/home/amy/Music/Jazz/take five.mp3"_s},
      {HistoryEventType::FORBIDDEN, u"192.168.1.31"_s, u"/home/amy/Public/private/notes.txt"_s},
      {HistoryEventType::LOGIN_FAILED, u"192.168.1.44"_s, QString()},
      {HistoryEventType::BANNED, u"192.168.1.44"_s, u"600"_s},
  };
  // The stored events are dated 21:14:07, :14 and :21. The counter keeps going, so the live events
  // get 09:00:28 onward, 7 seconds apart.
  int second = 0;
  for (const Row& row : stored) {
    store(static_cast<int>(row.type), row.client, row.subject, false,
          u"2006/03/06 21:14:%1"_s.arg(second += 7, 2, 10, QLatin1Char('0')));
  }
  open();
  const QDateTime start(QDate(2006, 3, 7), QTime(9, 0, 0));
  for (const Row& row : live) {
    // Each live event gets its own clock time, later than the one before, so newest first gives a
    // set order.
    orv::platform::setFixedDateTime(start.addSecs(second += 7));
    orv::core::subAddEntryInHistory(row.type, row.client, row.subject);
  }
  processPendingEvents();

  // Top to bottom: this run's events newest first, then the stored ones newest first.
  std::vector<Row> shown(live.rbegin(), live.rend());
  shown.insert(shown.end(), stored.rbegin(), stored.rend());
  const QAbstractItemModel* model = list()->model();
  ASSERT_EQ(model->rowCount(), static_cast<int>(shown.size()));
  for (int index = 0; index < model->rowCount(); ++index) {
    const Row& row = shown[static_cast<std::size_t>(index)];
    SCOPED_TRACE(lineAt(index).toStdString());
    const QIcon picture = model->index(index, 0).data(Qt::DecorationRole).value<QIcon>();
    // The pictures are compared as rendered 16×16 images, since two QIcon objects cannot be
    // compared directly.
    EXPECT_EQ(picture.pixmap(16, 16).toImage(), orv::desktop::historyEventPicture(row.type).pixmap(16, 16).toImage());
    EXPECT_TRUE(lineAt(index).contains(u" | "_s + row.client + u" | "_s));
    EXPECT_TRUE(lineAt(index).contains(row.subject));
    // Only the stored rows, from index live.size() on, have a foreground colour.
    EXPECT_EQ(model->index(index, 1).data(Qt::ForegroundRole).isValid(), index >= static_cast<int>(live.size()));
    // Column 0 must be at least 16 pixels wide so the picture is not cut off.
    EXPECT_TRUE(list()->visualRect(model->index(index, 0)).width() >= 16);
  }
  EXPECT_TRUE(saveUiArtifact(*window_, u"history"_s));
}

// A desktop set to open items on one click: a click chooses a row, a double click or Enter
// opens its event.
class SingleClickStyle : public QProxyStyle {
 public:
  // Only the one-click hint is changed; every other hint comes from the base style.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    return hint == SH_ItemView_ActivateItemOnSingleClick ? 1 : QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

TEST_F(HistoryWindow, OnADesktopThatOpensOnOneClickAClickOnlyChoosesTheRow) {
  const QString file = folder_.write(u"pub/a.txt"_s, "a");
  store(3, u"10.0.0.1"_s, file, false);
  open();
  SingleClickStyle style;
  // With this style, a click makes row 0 current without opening it. Return and a double click
  // then each open the file once.
  list()->setStyle(&style);
  const QPoint at = list()->visualRect(list()->model()->index(0, 1)).center();
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(list()->currentIndex().row(), 0);
  QTest::keyClick(list(), Qt::Key_Return);
  EXPECT_EQ(openedPaths(), QStringList({file}));
  doubleClick(0);
  EXPECT_EQ(openedPaths(), QStringList({file, file}));
  // The style is a local object and the view does not own it, so the view is set back before the
  // style is destroyed.
  list()->setStyle(nullptr);
}

}  // namespace
