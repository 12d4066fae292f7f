// Where the focus goes in the real main window when a button that disables itself is
// pressed from the keyboard, and when the window comes back from the tray: never to the
// tool bar's start/stop button, where the next Space would stop the server.

#include "config_window_fixture.h"
#include "editors_fixture.h"
#include "widget_input.h"

#include "desktop/frm_history.h"
#include "desktop/frm_menu.h"
#include "desktop/usr_systray.h"
#include "editors/frm_shares.h"
#include "server/server_engine.h"
#include "support/event_loop.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

using namespace Qt::StringLiterals;
using orv::desktop::gCurrentChildForm;
using orv::desktop::gMenuForm;
using orv::desktop::MainPanel;

// Starts the real main window with the tray reported as available. The History panel maker is
// installed before startMainWindow. The Shares maker is installed after it, because it needs the
// window itself. TearDown stops the window and clears the makers and the tray hook.
class FocusInWindow : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    app_.write(u"lang/english.xml"_s, englishFile());
    app_.makeFolder(u"music"_s);
    orv::desktop::setTrayAvailability([] { return true; });
    orv::desktop::setChildPanelMaker(MainPanel::History,
                                     [](QWidget* parent) { return new orv::desktop::frmHistory(parent); });
    ASSERT_NO_FATAL_FAILURE(startMainWindow(app_, window_));
    orv::desktop::setChildPanelMaker(MainPanel::Shares, orv::editors::sharesPanelMaker(*window_));
    window_->activateWindow();
    processPendingEvents();
  }

  void TearDown() override {
    stopMainWindow(window_);
    orv::desktop::setChildPanelMaker(MainPanel::Shares, {});
    orv::desktop::setChildPanelMaker(MainPanel::History, {});
    orv::desktop::setTrayAvailability({});
    EditorsTest::TearDown();
  }

  // A control of the shown panel or of its category form.
  template <typename T>
  T* control(const char* name) const {
    // Looks in the shown panel first, then in its category form, where the Config controls live.
    T* found = gCurrentChildForm->findChild<T*>(QLatin1String(name));
    if (found == nullptr && gCurrentChildForm->frmConfigCatForm() != nullptr) {
      found = gCurrentChildForm->frmConfigCatForm()->findChild<T*>(QLatin1String(name));
    }
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // Selecting all first makes the typed text replace whatever the field held.
  static void type(QLineEdit* field, const QString& text) {
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    widget_input::keyClicks(field, text);
  }

  // The focus is on a control of the panel (or its category form), not in the tool bar.
  void expectFocusInPanel(const char* after) const {
    // The three checks: the focus is not inside the tool bar, it is inside the panel or its
    // category form, and it is on an enabled control.
    QWidget* focus = window_->focusWidget();
    ASSERT_NE(focus, nullptr) << after;
    EXPECT_FALSE(gMenuForm->isAncestorOf(focus))
        << after << ": the focus went to the tool bar's " << focus->objectName().toStdString();
    const QWidget* category = gCurrentChildForm->frmConfigCatForm();
    EXPECT_TRUE(gCurrentChildForm->isAncestorOf(focus) || (category != nullptr && category->isAncestorOf(focus)))
        << after << ": " << focus->objectName().toStdString();
    EXPECT_TRUE(focus->isEnabled()) << after;
  }

  std::unique_ptr<orv::desktop::frmMain> window_;
};

// One button to press: the panel, and for Config the category to open. fill puts the form into a
// state where the button is enabled.
struct SelfDisablingCase {
  const char* what;
  const char* panel;
  const char* category;
  std::function<void()> fill;
  const char* button;
};

TEST_F(FocusInWindow, AButtonThatDisablesItselfLeavesTheFocusInThePanel) {
  const QString music = app_.file(u"music"_s);
  // The cases run in order on one window. Modify works on the share that Add created, so the cases
  // cannot be reordered.
  const SelfDisablingCase cases[] = {
      {"Add of the shares", "Shares", "",
       [&] {
         type(control<QLineEdit>("txtServerPath"), u"music"_s);
         type(control<QLineEdit>("txtLocalPath"), music);
       },
       "cmdAddShare"},
      {"Modify of the shares", "Shares", "",
       [&] {
         auto* list = control<QListWidget>("lvwSharesList");
         // Selects the last share, the one Add created.
         list->setCurrentRow(list->count() - 1);
         type(control<QLineEdit>("txtServerPath"), u"tunes"_s);
       },
       "cmdModifyShare"},
      {"Save of the general category", "Config", "general",
       [&] {
         auto* box = control<QCheckBox>("chkShowTransfersToolTips");
         box->setFocus(Qt::OtherFocusReason);
         widget_input::keyClick(box, Qt::Key_Space, u" "_s);
       },
       "cmdSaveConfig"},
      {"Add of the users", "Config", "users",
       [&] {
         type(control<QLineEdit>("txtLogin"), u"dan"_s);
         type(control<QLineEdit>("txtPassword"), u"secret"_s);
       },
       "cmdAddUser"},
      {"Save of the history's settings", "History", "",
       [&] { type(control<QLineEdit>("txtMaxHistoryEntry"), u"50"_s); }, "cmdSaveHistoryParam"},
  };
  for (const SelfDisablingCase& c : cases) {
    SCOPED_TRACE(c.what);
    orv::desktop::subShowChildForm(QLatin1String(c.panel), QLatin1String(c.panel) != u"Config"_s, true,
                                   QLatin1String(c.category));
    processPendingEvents();
    c.fill();
    auto* button = control<QPushButton>(c.button);
    // Fails the case at once if fill did not enable the button.
    ASSERT_TRUE(button->isEnabled()) << c.button;
    button->setFocus(Qt::OtherFocusReason);
    // Space on a focused button, as a keyboard user presses it.
    widget_input::keyClick(button, Qt::Key_Space, u" "_s);
    processPendingEvents();
    // The button must disable itself, or the case would not test where the focus goes next.
    ASSERT_FALSE(button->isEnabled()) << c.button << " disables itself";
    expectFocusInPanel(c.what);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u' ').toStdString();
  }
  // Add made one share and Modify changed it in place, so only one share exists.
  EXPECT_EQ(orv::core::gConfiguration.Shared.count(), 1);
  // A stray Space on the start/stop button would have started the server.
  EXPECT_FALSE(window_->server().isServerRunning());
}

TEST_F(FocusInWindow, TheWindowBackFromTheTrayHasTheFocusInItsPanel) {
  for (const char* panel : {"Shares", "History", "Config"}) {
    SCOPED_TRACE(panel);
    orv::desktop::subShowChildForm(QLatin1String(panel), true, true, QString());
    processPendingEvents();
    window_->showMinimized();
    processPendingEvents();
    // Minimizing must have put the window's icon in the tray.
    ASSERT_TRUE(window_->getIsIconIsVisible());
    // Sends the tray a mouse message that brings the window back. isVisible then confirms it.
    window_->systray().usrSystray_MouseMessage(515);
    processPendingEvents();
    ASSERT_TRUE(window_->isVisible());
    expectFocusInPanel(panel);
  }
}

}  // namespace
