/*
 * Drives the debug window through its real widgets to check its event log and its grid of tuning
 * values. Each test starts from a blank global configuration and an empty shared debug log, with
 * the window shown and active. TearDown clears both again, so no test sees another's switches or
 * lines. Log lines are added with subAddDebugEvent and read back from the list's model, where row
 * 0 is the newest. Grid cells are reached by clicks and keys on the viewport, and the open editor
 * is found through the grid's index widgets. processPendingEvents runs after edits so deferred
 * closes and commits finish before the checks.
 */
#include "desktop/frm_debug.h"

#include "core/configuration.h"
#include "core/debug_log.h"
#include "desktop/debug_values.h"
#include "desktop/frm_debug_values.h"
#include "server/ip_counters.h"
#include "server/server_engine.h"

#include "support/event_loop.h"
#include "support/qt_printers.h"
#include "support/tcp_peer.h"
#include "support/ui_artifacts.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using orv::core::DebugEventCategory;
using orv::core::debugEventLog;
using orv::core::gConfiguration;
using orv::core::subAddDebugEvent;
using orv::desktop::DebugValuesGrid;
using orv::desktop::frmDebug;

// Column of the grid that holds the values; column 0 holds the row captions, as
// TheGridNamesEveryRowAndShowsTheCurrentValues checks.
constexpr int kValueColumn = 1;

// Owns one debug window per test. The helpers look controls up by object name, so a renamed widget
// shows up as a failure that names it.
class DebugWindow : public ::testing::Test {
 protected:
  // The globals are reset before the window is built, because the window reads its switches and
  // values from gConfiguration when constructed.
  void SetUp() override {
    gConfiguration = {};
    debugEventLog().clear();
    window = std::make_unique<frmDebug>();
    window->show();
    window->activateWindow();
    // Focus and key tests need the window active. An ASSERT here stops the test body from running
    // against an inactive window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  // The window is destroyed before the shared log and configuration are cleared, so the next
  // test's globals start from nothing this window left behind.
  void TearDown() override {
    window.reset();
    debugEventLog().clear();
    gConfiguration = {};
  }

  template <typename T>
  T* control(const char* name) const {
    // A missing child is reported with its name, but null is still returned, so a caller that
    // dereferences it fails right after the report.
    T* found = window->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // Row 0 of this model is the newest line, and each line ends with "] " and its text, as the
  // tests read it.
  QAbstractItemModel& eventList() const { return *control<QListView>("flexDebugEvList")->model(); }
  DebugValuesGrid& grid() const { return *window->valuesGrid(); }
  // This is the text as the grid formats it, so large numbers may appear rounded (1E+07) rather
  // than as the stored integer.
  QString cell(int row) const { return grid().item(row, kValueColumn)->text(); }
  // The open editor of a value cell (closed ones wait hidden for the loop to destroy them).
  QLineEdit* editor() const {
    // Searching the index widgets of the value column finds only an editor attached to a cell.
    // findChild would also return the hidden closed editors the comment above mentions.
    for (int row = 0; row < grid().rowCount(); ++row) {
      if (auto* open = qobject_cast<QLineEdit*>(grid().indexWidget(grid().model()->index(row, kValueColumn)))) {
        // Every editor found must carry this object name, which other checks rely on.
        EXPECT_EQ(open->objectName(), u"txtDebugMaskValue"_s);
        return open;
      }
    }
    return nullptr;
  }
  bool isEditorOpen() const { return editor() != nullptr; }

  // A press of the button on the value cell (or another column) of a row.
  void pressCell(int row, Qt::MouseButton button = Qt::LeftButton, int column = kValueColumn) const {
    // The row is scrolled into view first, because visualRect of an off-screen index would not
    // point at the cell inside the viewport.
    const QModelIndex index = grid().model()->index(row, column);
    grid().scrollTo(index);
    QTest::mouseClick(grid().viewport(), button, Qt::NoModifier, grid().visualRect(index).center());
  }

  // Opens the editor of a row by a click and types the text over what it shows.
  QLineEdit* typeInto(int row, const QString& text) const {
    // A left press on a value cell is what opens the editor. On a counter row none opens, null is
    // returned and nothing is typed.
    pressCell(row);
    QLineEdit* open = editor();
    if (open != nullptr) {
      // Selecting all and deleting empties the editor, so the typed text replaces the shown value
      // instead of being added to it.
      open->selectAll();
      QTest::keyClick(open, Qt::Key_Delete);
      QTest::keyClicks(open, text);
    }
    return open;
  }

  std::unique_ptr<frmDebug> window;
};

TEST_F(DebugWindow, TheLogKeepsTheNewestFiveHundredLines) {
  for (int line = 1; line <= 501; ++line) {
    subAddDebugEvent(u"line %1"_s.arg(line), DebugEventCategory::Always);
  }
  ASSERT_EQ(eventList().rowCount(), 500);
  EXPECT_TRUE(eventList().index(0, 0).data().toString().endsWith(u"] line 501"_s));
  EXPECT_TRUE(eventList().index(499, 0).data().toString().endsWith(u"] line 2"_s));

  // Http lines are still shown because the HTTP switch starts on. After 10000 lines the kept ones
  // run from 10000 - 500 + 1 = 9501 up to 10000.
  for (int line = 502; line <= 10000; ++line) {
    subAddDebugEvent(u"line %1"_s.arg(line), DebugEventCategory::Http);
  }
  // Queued work runs first, so the row count and shownLines are read after any deferred update of
  // the list.
  processPendingEvents();
  ASSERT_EQ(eventList().rowCount(), 500);
  EXPECT_EQ(window->shownLines().size(), 500);
  EXPECT_TRUE(window->shownLines().front().endsWith(u"] line 10000"_s));
  EXPECT_TRUE(window->shownLines().back().endsWith(u"] line 9501"_s));
}

// Categories are written as plain ints so the table can include -1, a value outside the enum,
// which must add no line.
TEST_F(DebugWindow, LinesTakeTheColourOfTheirCategoryAndFollowTheSwitches) {
  struct Case {
    int category;
    bool shown;
    QColor colour;
  };
  // The switches start at application and HTTP on, socket off.
  const std::vector<Case> cases = {
      {0, true, QColor(0xFF, 0xFF, 0xFF)}, {1, false, {}}, {2, true, QColor(0xC0, 0xC0, 0xC0)},
      {3, true, QColor(0x00, 0xFF, 0x00)}, {4, false, {}}, {-1, false, {}},
  };
  EXPECT_TRUE(control<QCheckBox>("chkShowAppEv")->isChecked());
  EXPECT_TRUE(control<QCheckBox>("chkShowHttpEv")->isChecked());
  EXPECT_FALSE(control<QCheckBox>("chkShowSktEv")->isChecked());
  // Each case compares row counts before and after: a hidden category adds no row, a shown one
  // adds exactly one. Its colour is then read from row 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    const int before = eventList().rowCount();
    subAddDebugEvent(u"category %1"_s.arg(c.category), static_cast<DebugEventCategory>(c.category));
    ASSERT_EQ(eventList().rowCount(), before + (c.shown ? 1 : 0));
    if (c.shown) {
      EXPECT_EQ(eventList().index(0, 0).data(Qt::ForegroundRole).value<QColor>(), c.colour);
    }
  }

  // Socket lines appear once their box is checked, in light red; unchecking the others
  // stops their lines at once and leaves those shown.
  QTest::mouseClick(control<QCheckBox>("chkShowSktEv"), Qt::LeftButton);
  // Each click flips its switch and writes it straight into gConfiguration's AdvancedParameters,
  // as the three checks below show.
  QTest::mouseClick(control<QCheckBox>("chkShowAppEv"), Qt::LeftButton);
  QTest::mouseClick(control<QCheckBox>("chkShowHttpEv"), Qt::LeftButton);
  EXPECT_TRUE(gConfiguration.AdvancedParameters.SKT_DEBUG);
  EXPECT_FALSE(gConfiguration.AdvancedParameters.APP_DEBUG);
  EXPECT_FALSE(gConfiguration.AdvancedParameters.HTTP_DEBUG);
  // Only socket lines now pass. Of the three lines added, one row appears, in light red. The line
  // below it is the last shown case, category 3, still green.
  const int before = eventList().rowCount();
  subAddDebugEvent(u"socket"_s, DebugEventCategory::Socket);
  subAddDebugEvent(u"application"_s, DebugEventCategory::Application);
  subAddDebugEvent(u"http"_s, DebugEventCategory::Http);
  ASSERT_EQ(eventList().rowCount(), before + 1);
  EXPECT_TRUE(eventList().index(0, 0).data().toString().endsWith(u"] socket"_s));
  EXPECT_EQ(eventList().index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0xFF, 0x80, 0x80));
  EXPECT_EQ(eventList().index(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0x00, 0xFF, 0x00));
  // Pending painting runs before the window image is saved, so the artifact shows the final state.
  processPendingEvents();
  EXPECT_TRUE(saveUiArtifact(*window, u"debug"_s));

  // The switches outlive the window; its lines do not, and nothing is written while closed.
  window->close();
  // With no window open, the added line is not kept: the shared log's count stays 0.
  subAddDebugEvent(u"while closed"_s, DebugEventCategory::Always);
  EXPECT_EQ(debugEventLog().count(), 0);
  // A new window starts with an empty list, yet its boxes match the switches left in
  // gConfiguration by the clicks above.
  window = std::make_unique<frmDebug>();
  window->show();
  EXPECT_EQ(eventList().rowCount(), 0);
  EXPECT_TRUE(control<QCheckBox>("chkShowSktEv")->isChecked());
  EXPECT_FALSE(control<QCheckBox>("chkShowAppEv")->isChecked());
  EXPECT_FALSE(control<QCheckBox>("chkShowHttpEv")->isChecked());
}

// The Clear button and the list menu's Clear item follow one rule: they are enabled only while the
// log holds lines. Clear is also the menu's default action.
TEST_F(DebugWindow, ClearEmptiesTheLogAndIsOfferedOnlyWhenThereAreLines) {
  auto* clear = control<QPushButton>("cmdClearDebug");
  QMenu* menu = window->eventListMenu();
  QAction* menuClear = menu->findChild<QAction*>(u"mnuDebugEvList_Clear"_s);
  ASSERT_NE(menuClear, nullptr);
  EXPECT_EQ(menu->defaultAction(), menuClear);
  EXPECT_FALSE(clear->isEnabled());
  auto* list = control<QListView>("flexDebugEvList");
  // A mouse context-menu event sent to the viewport opens the menu even on an empty list, where
  // Clear must be disabled.
  QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5), Qt::NoModifier);
  QCoreApplication::sendEvent(list->viewport(), &request);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_FALSE(menuClear->isEnabled());
  menu->hide();

  subAddDebugEvent(u"one"_s, DebugEventCategory::Always);
  EXPECT_TRUE(clear->isEnabled());
  QTest::mouseClick(clear, Qt::LeftButton);
  EXPECT_EQ(eventList().rowCount(), 0);
  EXPECT_FALSE(clear->isEnabled());

  subAddDebugEvent(u"two"_s, DebugEventCategory::Always);
  // The same event opens the menu again. Clear is now enabled, so the item's state is worked out
  // at each opening.
  QCoreApplication::sendEvent(list->viewport(), &request);
  EXPECT_TRUE(menuClear->isEnabled());
  // Triggering the menu item empties the log and also disables the button, so the two stay in
  // step.
  menuClear->trigger();
  menu->hide();
  EXPECT_EQ(eventList().rowCount(), 0);
  EXPECT_FALSE(clear->isEnabled());
}

// The grid has 26 rows. Rows 0–5 are counters, which show 0 with no server and no client. Row 6
// onward shows tuning values at their defaults, in the grid's number format (row 8 as 1E+07).
TEST_F(DebugWindow, TheGridNamesEveryRowAndShowsTheCurrentValues) {
  ASSERT_EQ(grid().rowCount(), 26);
  for (int row = 0; row < 26; ++row) {
    EXPECT_EQ(grid().item(row, 0)->text(), orv::desktop::debugValuesRowCaption(row)) << row;
  }
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(cell(row), u"0"_s) << "no server, no client: row " << row;
  }
  EXPECT_EQ(cell(6), u"8192"_s);
  EXPECT_EQ(cell(8), u"1E+07"_s);
  EXPECT_EQ(cell(22), u"15"_s);
  EXPECT_EQ(cell(25), u"50"_s);
}

// Three presses must not open an editor: one on the caption column, one on counter row 0, and a
// middle-button press on editable row 6. Only the last left press opens it, filled with 8192 and
// focused.
TEST_F(DebugWindow, OnlyALeftPressOnAValueCellOpensTheEditor) {
  pressCell(6, Qt::LeftButton, 0);  // a name
  pressCell(0);                     // a counter
  pressCell(6, Qt::MiddleButton);
  EXPECT_FALSE(isEditorOpen());
  pressCell(6);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->text(), u"8192"_s);
  EXPECT_TRUE(editor()->hasFocus());
}

TEST_F(DebugWindow, AnAcceptedValueShowsAsTypedAndARefusedOneLeavesTheCell) {
  struct Case {
    int row;
    QString typed;
    QString shown;
    QString line;
  };
  // The cases run in order and share state. The refusals on row 6 are checked against 4096, which
  // the first case set. "1e3" is accepted and shown as typed, row 10 accepts 2.6, and row 22
  // refuses 61 but accepts 60.
  const std::vector<Case> cases = {
      {6, u"4096"_s, u"4096"_s, u"Set 'APP_MAX_SEND_TO_SOCKET_SIZE' to '4096' by 'local'"_s},
      {6, u"0.4"_s, u"4096"_s, u"Unabled to set 'APP_MAX_SEND_TO_SOCKET_SIZE' to '0.4' by 'local'"_s},
      {6, u"-0"_s, u"4096"_s, u"Unabled to set 'APP_MAX_SEND_TO_SOCKET_SIZE' to '-0' by 'local'"_s},
      {6, u"abc"_s, u"4096"_s, u"Unabled to set 'APP_MAX_SEND_TO_SOCKET_SIZE' to 'abc' by 'local'"_s},
      {6, QString(), u"4096"_s, u"Unabled to set 'APP_MAX_SEND_TO_SOCKET_SIZE' to '' by 'local'"_s},
      {6, u"1099511627776"_s, u"4096"_s,
       u"Unabled to set 'APP_MAX_SEND_TO_SOCKET_SIZE' to '1099511627776' by 'local'"_s},
      {6, u"1e3"_s, u"1e3"_s, u"Set 'APP_MAX_SEND_TO_SOCKET_SIZE' to '1e3' by 'local'"_s},
      {10, u"2.6"_s, u"2.6"_s, u"Set 'APP_MAX_CLIENT_FOLDER_IN_CREATION' to '2.6' by 'local'"_s},
      {17, u"2"_s, u"-1"_s, u"Unabled to set 'SKT_KEEPALIVE' to '2' by 'local'"_s},
      {22, u"61"_s, u"15"_s, u"Unabled to set 'HTTP_KEEP_ALIVE_TIMEOUT' to '61' by 'local'"_s},
      {22, u"60"_s, u"60"_s, u"Set 'HTTP_KEEP_ALIVE_TIMEOUT' to '60' by 'local'"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    QLineEdit* open = typeInto(c.row, c.typed);
    ASSERT_NE(open, nullptr);
    QTest::keyClick(open, Qt::Key_Return);
    // The editor closes through the event loop, so pending events run before isEditorOpen and the
    // cell are checked.
    processPendingEvents();
    EXPECT_FALSE(isEditorOpen());
    EXPECT_EQ(cell(c.row), c.shown);
    ASSERT_GT(eventList().rowCount(), 0);
    // Each Return, whether accepted or refused, writes one line, so row 0 always holds the line of
    // this case.
    EXPECT_TRUE(eventList().index(0, 0).data().toString().endsWith(u"] "_s + c.line));
  }
  // The stored integers differ from the shown text: "1e3" is stored as 1000 and "2.6" as 3, while
  // the cells keep the typed text.
  const orv::core::tAdvancedParameters& stored = gConfiguration.AdvancedParameters;
  EXPECT_EQ(stored.APP_MAX_SEND_TO_SOCKET_SIZE, 1000);
  EXPECT_EQ(stored.APP_MAX_CLIENT_FOLDER_IN_CREATION, 3);
  EXPECT_EQ(stored.SKT_KEEPALIVE, -1);
  EXPECT_EQ(stored.HTTP_KEEP_ALIVE_TIMEOUT, 60);
}

// Escape discards the typed 4096. The cell still shows 8192, the stored value is unchanged, and
// the log stays empty. The key is not passed on to the window.
TEST_F(DebugWindow, EscapePutsTheValueBackAndApplyingNothing) {
  QLineEdit* open = typeInto(6, u"4096"_s);
  ASSERT_NE(open, nullptr);
  QTest::keyClick(open, Qt::Key_Escape);
  processPendingEvents();
  EXPECT_FALSE(isEditorOpen());
  EXPECT_EQ(cell(6), u"8192"_s);
  EXPECT_EQ(gConfiguration.AdvancedParameters.APP_MAX_SEND_TO_SOCKET_SIZE, 8192);
  EXPECT_EQ(eventList().rowCount(), 0);
  EXPECT_TRUE(window->isVisible()) << "Escape in a cell closes nothing else";
}

// An open editor must survive a scroll that may take its row out of view.
TEST_F(DebugWindow, TypedTextSurvivesAScrollAndIsAppliedWhenTheCellIsLeft) {
  QLineEdit* open = typeInto(22, u"30"_s);
  ASSERT_NE(open, nullptr);
  QScrollBar* scroll = grid().verticalScrollBar();
  ASSERT_GT(scroll->maximum(), 0) << "the grid must be taller than its frame for this test";
  // The scroll goes to whichever end the bar is not at, so it moves the view wherever the view
  // started.
  scroll->setValue(scroll->value() == 0 ? scroll->maximum() : 0);
  processPendingEvents();
  ASSERT_EQ(editor(), open);
  EXPECT_EQ(open->text(), u"30"_s);
  // Pressing the caption of another row commits row 22's open editor, storing 30.
  pressCell(6, Qt::LeftButton, 0);  // another cell
  processPendingEvents();
  EXPECT_EQ(gConfiguration.AdvancedParameters.HTTP_KEEP_ALIVE_TIMEOUT, 30);
  EXPECT_EQ(cell(22), u"30"_s);

  // The focus leaving the editor applies it too.
  open = typeInto(23, u"100"_s);
  ASSERT_NE(open, nullptr);
  // Moving the focus away in code, with no click, is enough to commit row 23's editor.
  control<QCheckBox>("chkShowSktEv")->setFocus();
  processPendingEvents();
  EXPECT_EQ(gConfiguration.AdvancedParameters.HTTP_KEEP_ALIVE_MAX, 100);
}

// A value the cell shows rounded to seven digits keeps all of its digits when its editor is
// opened and left unchanged.
TEST_F(DebugWindow, AnUnchangedEditKeepsTheExactValue) {
  // 16777217 has eight digits, so the cell shows it rounded to 1.677722E+07. Return on the
  // untouched editor must store neither that rounded figure nor a log line.
  gConfiguration.AdvancedParameters.HTTP_MAX_REQUEST_SIZE = 16777217;
  // A direct write to gConfiguration reaches the grid only through RefreshDebugValuesGrid.
  window->valuesGrid()->RefreshDebugValuesGrid();
  EXPECT_EQ(cell(20), u"1.677722E+07"_s);
  pressCell(20);
  ASSERT_NE(editor(), nullptr);
  QTest::keyClick(editor(), Qt::Key_Return);
  processPendingEvents();
  EXPECT_EQ(gConfiguration.AdvancedParameters.HTTP_MAX_REQUEST_SIZE, 16777217);
  EXPECT_EQ(eventList().rowCount(), 0);
}

// The keyboard never stays held in the grid: Tab and Shift+Tab (and with Ctrl) go on to the
// window's next and previous control from any cell and from an open editor, whose value they
// apply; the arrow keys move between the cells, F2 and typing open the editor.
TEST_F(DebugWindow, TabLeavesTheGridFromAnyCellAndTheArrowsMoveInIt) {
  QWidget* next = control<QListView>("flexDebugEvList");   // the first control: the order wraps
  QWidget* previous = control<QCheckBox>("chkShowSktEv");  // Clear is disabled while the log is empty
  struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QWidget* reached;
  };
  const std::vector<Key> keys = {
      {"Tab", Qt::Key_Tab, Qt::NoModifier, next},
      {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, previous},
      {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, next},
      {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, previous},
  };
  // The cells cover both columns and the first, a middle and the last row, so Tab cannot be held
  // by a cell at either end of the grid.
  const std::vector<std::pair<int, int>> cells = {{0, 0}, {0, 1}, {6, 1}, {12, 0}, {25, 0}, {25, 1}};
  for (const Key& key : keys) {
    for (const auto& [row, column] : cells) {
      SCOPED_TRACE(testing::Message() << key.name << " from row " << row << ", column " << column);
      // Before each key the grid takes focus again and a cell is set, so every key and cell pair
      // starts from the same state.
      grid().setFocus(Qt::OtherFocusReason);
      grid().setCurrentCell(row, column);
      QTest::keyClick(&grid(), key.key, key.modifiers);
      processPendingEvents();
      EXPECT_EQ(QApplication::focusWidget(), key.reached);
    }
  }

  // From an open editor, which applies what was typed. The first value applied writes a line
  // in the log, which enables Clear, the control before the grid from then on.
  struct Edit {
    const Key& key;
    int row;
    QString typed;
    QWidget* reached;
  };
  // Edits run in order. The second edit's expected target, the Clear button, is only reachable
  // because the first edit's line enabled it.
  for (const Edit& edit :
       {Edit{keys[0], 6, u"4096"_s, next}, Edit{keys[1], 23, u"100"_s, control<QPushButton>("cmdClearDebug")}}) {
    SCOPED_TRACE(edit.key.name);
    QLineEdit* open = typeInto(edit.row, edit.typed);
    ASSERT_NE(open, nullptr);
    // Tab or Shift+Tab in the editor closes it, keeps the typed text in the cell, and moves focus
    // out of the grid.
    QTest::keyClick(open, edit.key.key, edit.key.modifiers);
    processPendingEvents();
    EXPECT_FALSE(isEditorOpen());
    EXPECT_EQ(QApplication::focusWidget(), edit.reached);
    EXPECT_EQ(cell(edit.row), edit.typed);
  }
  EXPECT_EQ(gConfiguration.AdvancedParameters.APP_MAX_SEND_TO_SOCKET_SIZE, 4096);
  EXPECT_EQ(gConfiguration.AdvancedParameters.HTTP_KEEP_ALIVE_MAX, 100);

  // Inside the grid the arrows move, F2 and a typed digit edit.
  grid().setFocus(Qt::OtherFocusReason);
  // From row 6's caption, Down then Right lands on row 7's value cell, where F2 opens the editor
  // with that cell's text.
  grid().setCurrentCell(6, 0);
  QTest::keyClick(&grid(), Qt::Key_Down);
  QTest::keyClick(&grid(), Qt::Key_Right);
  EXPECT_EQ(grid().currentRow(), 7);
  EXPECT_EQ(grid().currentColumn(), 1);
  QTest::keyClick(&grid(), Qt::Key_F2);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->text(), cell(7));
  QTest::keyClick(editor(), Qt::Key_Escape);
  processPendingEvents();
  QTest::keyClick(&grid(), Qt::Key_Up);
  // A digit typed on an editable cell opens the editor holding only that digit, not the old value
  // after it.
  QTest::keyClick(&grid(), Qt::Key_9);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(grid().currentRow(), 6);
  EXPECT_EQ(editor()->text(), u"9"_s);
  QTest::keyClick(editor(), Qt::Key_Escape);
  processPendingEvents();
  // Up from row 6 reaches row 5, a counter, where the same digit opens nothing.
  QTest::keyClick(&grid(), Qt::Key_Up);  // a counter: typing edits nothing
  QTest::keyClick(&grid(), Qt::Key_9);
  EXPECT_FALSE(isEditorOpen());
}

// SKT_DEBUG is set along with the tuning values. It is not a grid row, and it stays true after the
// restore, so the restore changes only the values the grid shows.
TEST_F(DebugWindow, RestoreSetsEveryDefaultWithoutALogLine) {
  orv::core::tAdvancedParameters& parameters = gConfiguration.AdvancedParameters;
  parameters.APP_MAX_SEND_TO_SOCKET_SIZE = 100;
  parameters.HTTP_KEEP_ALIVE_TIMEOUT = 5;
  parameters.SKT_RCVBUF = 65536;
  parameters.SKT_DEBUG = true;
  window->valuesGrid()->RefreshDebugValuesGrid();
  EXPECT_EQ(cell(6), u"100"_s);

  QMenu* menu = grid().restoreMenu();
  QAction* restore = menu->findChild<QAction*>(u"mnuAdvParamValues_RestoreValues"_s);
  ASSERT_NE(restore, nullptr);
  EXPECT_EQ(restore->text(), u"Restore default values"_s);
  EXPECT_EQ(menu->defaultAction(), restore);
  // The context-menu event sent to the grid's viewport opens the restore menu, whose default
  // action is the restore item.
  QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5), Qt::NoModifier);
  QCoreApplication::sendEvent(grid().viewport(), &request);
  EXPECT_TRUE(menu->isVisible());
  restore->trigger();
  menu->hide();

  // A default-built tAdvancedParameters is the reference: rows 6–25 must show its values,
  // formatted by tuningValueText.
  const orv::core::tAdvancedParameters defaults;
  for (int row = 6; row < 26; ++row) {
    EXPECT_EQ(cell(row), orv::desktop::tuningValueText(defaults, row)) << row;
  }
  EXPECT_EQ(parameters.APP_MAX_SEND_TO_SOCKET_SIZE, 8192);
  EXPECT_EQ(parameters.HTTP_KEEP_ALIVE_TIMEOUT, 15);
  EXPECT_EQ(parameters.SKT_RCVBUF, -1);
  EXPECT_TRUE(parameters.SKT_DEBUG);
  EXPECT_EQ(eventList().rowCount(), 0);
}

TEST_F(DebugWindow, CountersFollowARunningServerEvery200Ms) {
  // The cells follow at the ticks of the window's own timer, every 200 ms while it is shown.
  const auto* timer = window->findChild<QTimer*>(u"Timer1"_s);
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 200);

  // Port "0" makes the server listen on any free port, which listeningPort then reports to the
  // peers.
  gConfiguration.Protocol.LOCAL_PORT = u"0"_s;
  orv::server::ServerEngine server;
  ASSERT_EQ(server.StartStopServer(), orv::server::StartStopResult::Started);
  std::vector<std::unique_ptr<TcpPeer>> peers;
  // Three connections come from two loopback addresses, one from .2 and two from .3, so rows 0 and
  // 1 are expected to reach 3.
  for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.3"}) {
    peers.push_back(std::make_unique<TcpPeer>(server.listeningPort(), 0, source));
  }
  orv::core::tAppState& state = gConfiguration.AppState;
  // The counters are fed by hand: folders 1 + 2 = 3 for row 4, and 4 miniatures for row 5.
  orv::server::subUpdateCounter(state.colIpFoldersInCreation, u"127.0.0.2"_s, 1);
  orv::server::subUpdateCounter(state.colIpFoldersInCreation, u"127.0.0.3"_s, 2);
  orv::server::subUpdateCounter(state.colIpMiniaturesInCreation, u"127.0.0.3"_s, 4);
  // The cells change only on timer ticks, so this polls until all four match. On a timeout, the
  // message shows rows 0 and 1.
  EXPECT_TRUE(processEventsUntil([&] {
    return cell(0) == u"3"_s && cell(1) == u"3"_s && cell(4) == u"3"_s && cell(5) == u"4"_s;
  })) << cell(0).toStdString()
      << " " << cell(1).toStdString();
  EXPECT_EQ(cell(2), u"0"_s);
  EXPECT_EQ(cell(3), u"0"_s);

  // With the peers closed and .2's folder count lowered by 1, rows 0 and 1 fall to 0 and row 4 to
  // 3 - 1 = 2.
  peers.clear();
  orv::server::subUpdateCounter(state.colIpFoldersInCreation, u"127.0.0.2"_s, -1);
  EXPECT_TRUE(processEventsUntil([&] { return cell(0) == u"0"_s && cell(1) == u"0"_s && cell(4) == u"2"_s; }));
  // StartStopServer is called a second time on the server this test started.
  server.StartStopServer();
}

}  // namespace
