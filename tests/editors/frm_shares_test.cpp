/*
 * Tests the shares editor window through simulated clicks, typing, key presses and drops, checking
 * the results against the global configuration. The SharesWindow fixture adds two users and
 * replaces the shell opener and the folder picker with lambdas that record into fixture fields.
 * open() then builds a window whose listener view and users-config link also come from fixture
 * fields, and tests reach its controls by object name. A typical test seeds stored shares, opens
 * the window, acts, and checks list items, button states, the message boxes listed in boxes_ and
 * the stored shares. SharesInTheMainWindow instead starts the real main window from a temporary
 * program folder, to check that a share reaches config.xml and that the users button switches the
 * main window's panel.
 */
#include "editors/frm_shares.h"

#include "desktop/desktop_utils.h"
#include "desktop/frm_main.h"
#include "desktop/frm_menu.h"
#include "server/server_engine.h"

#include "editors/shares_fixture.h"
#include "editors/widget_input.h"
#include "support/event_loop.h"
#include "support/ui_artifacts.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

#include <memory>
#include <utility>

namespace {

using namespace Qt::StringLiterals;
using orv::core::gConfiguration;
using orv::desktop::MessageAnswer;
using orv::desktop::MessageButtons;
using orv::desktop::MessageIcon;
using orv::editors::frmShares;

class SharesWindow : public SharesFixture {
 protected:
  // The two users make the users list three rows long: the all-users row first, then amy and bob.
  void SetUp() override {
    SharesFixture::SetUp();
    gConfiguration.Users.add({u"id1"_s, u"amy"_s, u"a"_s, {}, {}});
    gConfiguration.Users.add({u"id2"_s, u"bob"_s, u"b"_s, {}, {}});
    // URLs the window asks the shell to open are collected in opened_, so tests compare them
    // instead of opening anything.
    orv::desktop::setShellOpener([this](const QUrl& url) { opened_ << url; });
    // Each request's title is recorded and picked_ is returned as the answer; clearing picked_
    // lets a test check that an empty answer leaves the local path box as it was.
    orv::desktop::setFolderPicker([this](const orv::desktop::FolderPickerRequest& request) {
      pickerTitles_ << request.title;
      return picked_;
    });
  }

  void TearDown() override {
    // The window is destroyed before the hooks that capture this fixture are cleared and before
    // the base fixture's teardown runs.
    window_.reset();
    orv::desktop::setShellOpener({});
    orv::desktop::setFolderPicker({});
    SharesFixture::TearDown();
  }

  frmShares& open() {
    orv::editors::SharesWindowLinks links;
    // The lambda reads listener_ at each call, so a test changes listener_ before open() to
    // control what the window sees at load.
    links.listener = [this] { return listener_; };
    links.showUsersConfig = [this] { ++usersConfigShown_; };
    // Assigning window_ destroys any window from an earlier open() call in the same test.
    window_ = std::make_unique<frmShares>(std::move(links));
    window_->resize(760, 420);
    // The window is shown so that item rectangles and the focus widget are real for the simulated
    // input.
    window_->show();
    return *window_;
  }

  template <typename T>
  T* control(const char* name) const {
    // A control missing under that name records a non-fatal failure naming it and yields null.
    T* found = window_->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QListWidget* shareList() const { return control<QListWidget>("lvwSharesList"); }
  QListWidget* usersList() const { return control<QListWidget>("lvwUsers"); }
  QLineEdit* serverPath() const { return control<QLineEdit>("txtServerPath"); }
  QLineEdit* localPath() const { return control<QLineEdit>("txtLocalPath"); }
  QPushButton* button(const char* name) const { return control<QPushButton>(name); }
  QList<QCheckBox*> kindBoxes() const {
    // Tests index this list: 0 folder, 1 other, 2 sound, 3 image, 4 video.
    return {control<QCheckBox>("chkShareFolder"), control<QCheckBox>("chkShareOther"),
            control<QCheckBox>("chkShareSound"), control<QCheckBox>("chkShareImage"),
            control<QCheckBox>("chkShareVideo")};
  }

  struct Buttons {
    // The enabled states of Add, Modify and Remove, in that order, compared in one expectation
    // through the defaulted equality.
    bool add, modify, remove;
    bool operator==(const Buttons&) const = default;
  };
  Buttons buttons() const {
    return {button("cmdAddShare")->isEnabled(), button("cmdModifyShare")->isEnabled(),
            button("cmdRemoveShare")->isEnabled()};
  }

  QStringList listKeys() const {
    QStringList keys;
    for (int row = 0; row < shareList()->count(); ++row) {
      // Each row carries its share key under Qt::UserRole; the root share's row carries id0.
      keys << shareList()->item(row)->data(Qt::UserRole).toString();
    }
    return keys;
  }
  QListWidgetItem* itemOf(const QString& key) const {
    for (int row = 0; row < shareList()->count(); ++row) {
      if (shareList()->item(row)->data(Qt::UserRole).toString() == key) {
        return shareList()->item(row);
      }
    }
    // A missing key fails the test but still returns null.
    ADD_FAILURE() << "no item " << key.toStdString();
    return nullptr;
  }
  void clickItem(QListWidget* list, QListWidgetItem* item, Qt::KeyboardModifiers modifiers = {}) const {
    const QRect rect = list->visualItemRect(item);
    // List items get mouse input through the viewport, so the click goes to the centre of the
    // item's rectangle there; Ctrl as a modifier adds the item to the selection.
    widget_input::mouseClick(list->viewport(), rect.center(), modifiers);
  }
  QList<bool> userTicks() const {
    QList<bool> ticks;
    for (int row = 0; row < usersList()->count(); ++row) {
      // Row 0 is the all-users row, so {false, true, false} means only amy is ticked.
      ticks << (usersList()->item(row)->checkState() == Qt::Checked);
    }
    return ticks;
  }

  static void typeInto(QLineEdit* box, const QString& text) {
    // Selecting everything first makes the typed text replace the box's content instead of joining
    // it.
    box->selectAll();
    // Typing key by key runs the window's own reaction to text changes, as a user's typing would.
    widget_input::keyClicks(box, text);
  }

  // Drops addresses on a widget as the file manager does.
  static void drop(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    // Both events are aimed at the centre of the target.
    const QPoint at(target->width() / 2, target->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A refused drag-enter fails the test and leaves this helper before the drop is sent.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
  }

  orv::editors::ListenerView listener_{2, u"0.0.0.0"_s, 8123};
  std::unique_ptr<frmShares> window_;
  QList<QUrl> opened_;
  QStringList pickerTitles_;
  // Empty until a test sets it, so the folder picker answers with an empty string by default.
  QString picked_;
  // Counts calls of the users-config link made by the users button.
  int usersConfigShown_ = 0;
};

TEST_F(SharesWindow, OpensWithTheStoresShownAndAResetEditor) {
  addStoredShare(u"id1"_s, u"/music/"_s, folder(u"music"_s));
  addStoredShare(u"id2"_s, u"/photos/"_s, folder(u"photos"_s));
  open();
  EXPECT_EQ(gConfiguration.AppDisplay.gShownMainPanel, 1);
  // The root share's row, key id0, comes first even though it is not among the stored shares.
  EXPECT_EQ(listKeys(), (QStringList{u"id0"_s, u"id1"_s, u"id2"_s}));
  EXPECT_EQ(shareList()->item(0)->text(), text(u"SHARES_FORM/LISTVIEW/ROOT_SHARE"));
  EXPECT_EQ(shareList()->item(1)->text(), u"music"_s);
  ASSERT_EQ(usersList()->count(), 3);
  EXPECT_EQ(usersList()->item(0)->text(), text(u"SHARES_FORM/TREEVIEW/ALL_USERS"));
  EXPECT_EQ(usersList()->item(2)->text(), u"bob"_s);
  // No tick at load, not even on the all-users row, because no share is loaded into the editor
  // yet.
  EXPECT_EQ(userTicks(), (QList<bool>{false, false, false}));
  for (QCheckBox* box : kindBoxes()) {
    EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
  }
  EXPECT_TRUE(serverPath()->text().isEmpty());
  EXPECT_TRUE(localPath()->text().isEmpty());
  EXPECT_EQ(buttons(), (Buttons{false, false, false}));
  // A field label shows the language text followed by " :"; the field's accessible name is the
  // bare text.
  EXPECT_EQ(control<QLabel>("lblServerPath")->text(), text(u"SHARES_FORM/LABELS/SERVER_PATH") + u" :"_s);
  EXPECT_EQ(button("cmdShowWebShares")->text(), text(u"SHARES_FORM/BUTTONS/SHOW_WEBSHARES"));
  EXPECT_EQ(serverPath()->accessibleName(), text(u"SHARES_FORM/LABELS/SERVER_PATH"));
  // An icon button is named, and tipped, by what it does, never by the field beside it.
  for (const auto& [name, said] : {std::pair{"cmdGetValidServerPath", u"Propose a free server path"_s},
                                   std::pair{"cmdSelectShareFolder", u"Choose the folder to share"_s},
                                   std::pair{"cmdGoToUsersConfig", u"Edit the user accounts"_s}}) {
    const QWidget* icon = control<QWidget>(name);
    ASSERT_NE(icon, nullptr) << name;
    EXPECT_EQ(icon->accessibleName(), said) << name;
    EXPECT_EQ(icon->toolTip(), said) << name;
  }
}

// A field's label marks the field's keyboard accelerator with "&": a "&" of the language's
// text is kept as a character there too, not turned into a mark that eats the next letter.
TEST_F(SharesWindow, AFieldLabelShowsTheAmpersandOfItsText) {
  // The texts are set before open() so that the labels are built from them.
  orv::core::gLanguage.setText(u"SHARES_FORM/LABELS/SERVER_PATH", u"Path & name"_s);
  orv::core::gLanguage.setText(u"SHARES_FORM/LABELS/LOCAL_PATH", u"Folder & drive"_s);
  orv::core::gLanguage.setText(u"SHARES_FORM/LABELS/USERS", u"Users & groups"_s);
  open();
  for (const auto& [name, shown] :
       {std::pair{"lblServerPath", u"Path && name :"_s}, std::pair{"lblLocalPath", u"Folder && drive :"_s},
        std::pair{"lblUsers", u"Users && groups :"_s}}) {
    const auto* label = control<QLabel>(name);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->buddy(), nullptr) << name;
    // QLabel treats a single "&" as the accelerator mark when it has a buddy, so the label text
    // doubles each "&" to show it literally.
    EXPECT_EQ(label->text(), shown) << name;
  }
  // The accessible name is not label markup and keeps the single "&".
  EXPECT_EQ(control<QLineEdit>("txtServerPath")->accessibleName(), u"Path & name"_s);
}

TEST_F(SharesWindow, TheRootPageButtonIsOnAtLoadOnlyWhileTheServerListens) {
  struct Case {
    int state;
    bool enabled;
  };
  // States 0 and 9 leave the button off, 2 and 3 turn it on; a new window is opened for each state
  // because the button's state is set at load.
  for (const Case c : {Case{0, false}, Case{2, true}, Case{3, true}, Case{9, false}}) {
    listener_.state = c.state;
    open();
    EXPECT_EQ(button("cmdShowWebShares")->isEnabled(), c.enabled) << c.state;
  }
}

TEST_F(SharesWindow, TheRootPageOpensAtTheListenersAddress) {
  struct Case {
    QString bound;
    int port;
    QString opened;
  };
  const std::vector<Case> cases = {{u"0.0.0.0"_s, 8123, u"http://127.0.0.1:8123/"_s},
                                   {u"192.168.7.9"_s, 80, u"http://192.168.7.9:80/"_s}};
  for (const Case& c : cases) {
    opened_.clear();
    listener_ = {2, c.bound, c.port};
    open();
    widget_input::mouseClick(button("cmdShowWebShares"));
    EXPECT_EQ(opened_, QList<QUrl>{QUrl(c.opened)});
  }
}

TEST_F(SharesWindow, TheRootPageOfARunningServerIsItsOwnPortOnThisMachine) {
  // Port "0" is set before the engine starts; the expected URL uses listeningPort(), which the
  // last check shows is above zero.
  gConfiguration.Protocol.LOCAL_PORT = u"0"_s;
  orv::server::ServerEngine engine;
  ASSERT_EQ(engine.StartStopServer(), orv::server::StartStopResult::Started);
  orv::editors::SharesWindowLinks links;
  links.listener = [&engine] { return orv::editors::listenerViewOf(engine.listener()); };
  // The panel is built directly and not shown; the button's state still comes from the engine's
  // listener at load.
  frmShares panel(std::move(links));
  auto* web = panel.findChild<QPushButton*>(u"cmdShowWebShares"_s);
  ASSERT_TRUE(web->isEnabled());
  widget_input::mouseClick(web);
  EXPECT_EQ(opened_, QList<QUrl>{QUrl(u"http://127.0.0.1:"_s + QString::number(engine.listeningPort()) + u"/"_s)});
  EXPECT_GT(engine.listeningPort(), 0);
}

TEST_F(SharesWindow, AddingThroughTheFieldsStoresTheShareAndResetsTheEditor) {
  const QString music = app_.makeFolder(u"music"_s);
  open();
  typeInto(serverPath(), u"my music"_s);
  EXPECT_EQ(buttons(), (Buttons{false, false, false}));
  // The "{folder:app}" form is turned into the application folder's music path when stored, so the
  // stored local path equals music.
  typeInto(localPath(), u"{folder:app}/music"_s);
  // Add turns on only once the local path box is filled as well.
  EXPECT_EQ(buttons(), (Buttons{true, false, false}));
  // Box 2 is the sound box: it starts checked, and this click stores shareSound as false.
  widget_input::mouseClick(kindBoxes().at(2));
  // Row 1 is amy: ticking her stores users "amy" and makes the share restricted.
  widget_input::mouseClick(usersList()->viewport(), usersList()->visualItemRect(usersList()->item(1)).center());
  EXPECT_EQ(userTicks(), (QList<bool>{false, true, false}));
  widget_input::mouseClick(button("cmdAddShare"));

  ASSERT_EQ(gConfiguration.Shared.count(), 1);
  // The share count is 1 and the first stored share is read at position 1.
  const orv::core::ShareEntry share = gConfiguration.Shared.entryAt(1);
  // The typed "my music" is stored with leading and trailing slashes and its space
  // percent-encoded.
  EXPECT_EQ(share.serverPath, u"/my%20music/"_s);
  EXPECT_EQ(share.localPath, music);
  EXPECT_EQ(share.users, u"amy"_s);
  EXPECT_TRUE(share.restricted);
  EXPECT_FALSE(share.shareSound);
  EXPECT_TRUE(gConfiguration.AppState.blnConfigModified);
  EXPECT_EQ(listKeys(), (QStringList{u"id0"_s, u"id1"_s}));
  EXPECT_EQ(itemOf(u"id1"_s)->data(Qt::UserRole + 1).toInt(), 2);
  EXPECT_TRUE(serverPath()->text().isEmpty());
  EXPECT_EQ(userTicks(), (QList<bool>{false, false, false}));
  EXPECT_EQ(buttons(), (Buttons{false, false, false}));
  // No message box was shown for the valid input.
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(SharesWindow, BadInputIsRefusedWithItsMessageAndTheFocusOnItsBox) {
  struct Case {
    QString serverPath;
    QString localPath;
    QString message;
    const char* focused;
  };
  const QString music = folder(u"music"_s);
  // "/" is taken by the root share; " / " is refused as invalid rather than matched to the root;
  // each "é" of the long path is stored as six characters, "%C3%A9"; the missing subfolder fails
  // the local path check.
  const std::vector<Case> cases = {
      {u"/a:b/"_s, music, u"MSGBOX/ERRORS/INVALID_SHARE_SERVER_PATH"_s, "txtServerPath"},
      {u"/../"_s, music, u"MSGBOX/ERRORS/SERVER_PATH_DOT_SEGMENT"_s, "txtServerPath"},
      {u"/100%/"_s, music, u"MSGBOX/ERRORS/SERVER_PATH_RESERVED_CHARACTER"_s, "txtServerPath"},
      {u"/a#b/"_s, music, u"MSGBOX/ERRORS/SERVER_PATH_RESERVED_CHARACTER"_s, "txtServerPath"},
      {u"/"_s + QString(1000, u'\u00E9') + u"/"_s, music, u"MSGBOX/ERRORS/SERVER_PATH_TOO_LONG"_s, "txtServerPath"},
      {u"/x/"_s, music + u"/missing"_s, u"MSGBOX/ERRORS/INVALID_SHARE_LOCAL_PATH"_s, "txtLocalPath"},
      {u" / "_s, music, u"MSGBOX/ERRORS/INVALID_SHARE_SERVER_PATH"_s, "txtServerPath"},
      {u"/"_s, music, u"MSGBOX/ERRORS/SERVER_PATH_ALREADY_USED"_s, "txtServerPath"},
  };
  open();
  // The store's bytes are captured once and compared after each refusal, so any write by any case
  // fails the test.
  const QByteArray before = storeBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serverPath.toStdString());
    boxes_.clear();
    // The local path is typed first so that each refusal concerns only the box the case names.
    typeInto(localPath(), c.localPath);
    typeInto(serverPath(), c.serverPath);
    widget_input::mouseClick(button("cmdAddShare"));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_.front().text, text(c.message));
    EXPECT_EQ(boxes_.front().icon, MessageIcon::Critical);
    EXPECT_EQ(boxes_.front().buttons, MessageButtons::Ok);
    EXPECT_EQ(window_->focusWidget()->objectName(), QLatin1String(c.focused));
    EXPECT_EQ(storeBytes(), before);
  }
}

TEST_F(SharesWindow, AClickedShareIsLoadedAndModifiedInPlace) {
  addStoredShare(u"id1"_s, u"/one/"_s, folder(u"one"_s));
  addStoredShare(u"id2"_s, u"/my%20two/"_s, folder(u"two"_s));
  addStoredShare(u"id3"_s, u"/three/"_s, folder(u"three"_s));
  *gConfiguration.Shared.restricted.find(u"id2"_s) = true;
  *gConfiguration.Shared.users.find(u"id2"_s) = u"BOB"_s;
  *gConfiguration.Shared.shareImage.find(u"id2"_s) = false;
  open();
  clickItem(shareList(), itemOf(u"id2"_s));
  // The stored "%20" is shown as a space in the editor.
  EXPECT_EQ(serverPath()->text(), u"/my two/"_s);
  EXPECT_EQ(localPath()->text(), folder(u"two"_s));
  // The stored users "BOB" ticks bob's row, so names match without regard to case; Modify stores
  // the name as "bob".
  EXPECT_EQ(userTicks(), (QList<bool>{false, false, true}));
  EXPECT_FALSE(kindBoxes().at(3)->isChecked());
  // Loading a share turns on only Remove until something is changed.
  EXPECT_EQ(buttons(), (Buttons{false, false, true}));

  widget_input::mouseClick(kindBoxes().at(4));
  // Unchecking the video box changes the loaded share, which turns Modify on.
  EXPECT_EQ(buttons(), (Buttons{false, true, true}));
  typeInto(serverPath(), u"/renamed/"_s);
  // A server path that no share holds turns on Add and turns Remove off.
  EXPECT_EQ(buttons(), (Buttons{true, true, false}));
  widget_input::mouseClick(kindBoxes().at(1));
  EXPECT_EQ(buttons(), (Buttons{true, true, false}));  // Modify stays on while the share is loaded
  widget_input::mouseClick(button("cmdModifyShare"));

  // Modify leaves the share at its position, 2, among the stored ids.
  EXPECT_EQ(gConfiguration.Shared.ids.positionOf(u"id2"_s), 2);
  EXPECT_EQ(gConfiguration.Shared.serverPath.value(u"id2"_s), u"/renamed/"_s);
  EXPECT_FALSE(gConfiguration.Shared.shareVideo.value(u"id2"_s));
  EXPECT_FALSE(gConfiguration.Shared.shareOther.value(u"id2"_s));
  EXPECT_EQ(gConfiguration.Shared.users.value(u"id2"_s), u"bob"_s);
  EXPECT_EQ(buttons(), (Buttons{false, false, false}));
  EXPECT_TRUE(serverPath()->text().isEmpty());
}

// The second share's server path "/ONE/" is refused as already used because it matches "/one/"
// without regard to case.
TEST_F(SharesWindow, ModifyIsOffWithSeveralSharesSelectedAndRefusesAnotherSharesPath) {
  addStoredShare(u"id1"_s, u"/one/"_s, folder(u"one"_s));
  addStoredShare(u"id2"_s, u"/two/"_s, folder(u"two"_s));
  open();
  clickItem(shareList(), itemOf(u"id1"_s));
  widget_input::mouseClick(kindBoxes().at(0));
  EXPECT_TRUE(buttons().modify);
  clickItem(shareList(), itemOf(u"id2"_s), Qt::ControlModifier);
  // With two shares selected only Remove stays on.
  EXPECT_EQ(buttons(), (Buttons{false, false, true}));
  clickItem(shareList(), itemOf(u"id2"_s));
  typeInto(serverPath(), u"/ONE/"_s);
  const QByteArray before = storeBytes();
  widget_input::mouseClick(button("cmdModifyShare"));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_.front().text, text(u"MSGBOX/ERRORS/SERVER_PATH_ALREADY_USED"));
  EXPECT_EQ(storeBytes(), before);
}

TEST_F(SharesWindow, TickingAUserOfALoadedShareEnablesModifyAndFocusesIt) {
  addStoredShare(u"id1"_s, u"/one/"_s, folder(u"one"_s));
  open();
  clickItem(shareList(), itemOf(u"id1"_s));
  // A loaded share with no users shows the all-users row ticked.
  EXPECT_EQ(userTicks(), (QList<bool>{true, false, false}));
  clickItem(usersList(), usersList()->item(2));
  // Ticking bob clears the all-users tick: a share is either for all users or for listed users.
  EXPECT_EQ(userTicks(), (QList<bool>{false, false, true}));
  EXPECT_EQ(buttons(), (Buttons{false, true, true}));
  EXPECT_EQ(window_->focusWidget(), button("cmdModifyShare"));
  usersList()->setCurrentRow(0);
  // Space on the all-users row ticks it and clears bob's tick, and the next Modify stores the
  // share as unrestricted with no users.
  widget_input::keyClick(usersList(), Qt::Key_Space, u" "_s);
  EXPECT_EQ(userTicks(), (QList<bool>{true, false, false}));
  widget_input::mouseClick(button("cmdModifyShare"));
  EXPECT_FALSE(gConfiguration.Shared.restricted.value(u"id1"_s));
  EXPECT_TRUE(gConfiguration.Shared.users.value(u"id1"_s).isEmpty());
}

// Loading the root share shows "/" and allows only Remove; editing its path allows only Add, never
// Modify.
TEST_F(SharesWindow, TheRootSharesPathEditEnablesOnlyAdd) {
  open();
  clickItem(shareList(), itemOf(u"id0"_s));
  EXPECT_EQ(serverPath()->text(), u"/"_s);
  EXPECT_EQ(buttons(), (Buttons{false, false, true}));
  typeInto(serverPath(), u"/copy/"_s);
  EXPECT_EQ(buttons(), (Buttons{true, false, false}));
}

TEST_F(SharesWindow, RemoveAsksAndRemovesOnlyOnYes) {
  addStoredShare(u"id1"_s, u"/one/"_s, folder(u"one"_s));
  addStoredShare(u"id2"_s, u"/two/"_s, folder(u"two"_s));
  addStoredShare(u"id3"_s, u"/three/"_s, folder(u"three"_s));
  open();
  clickItem(shareList(), itemOf(u"id1"_s));
  clickItem(shareList(), itemOf(u"id3"_s), Qt::ControlModifier);
  // The selection is id1, id3 and the root share.
  clickItem(shareList(), itemOf(u"id0"_s), Qt::ControlModifier);
  answer_ = MessageAnswer::No;
  const QByteArray before = storeBytes();
  widget_input::mouseClick(button("cmdRemoveShare"));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_.front().icon, MessageIcon::Question);
  EXPECT_EQ(boxes_.front().buttons, MessageButtons::YesNo);
  // The question lists the local folders of the selected non-root shares only; the root share's
  // folder is left out.
  EXPECT_EQ(boxes_.front().text, text(u"MSGBOX/QUESTIONS/SHARES_DELETE_CONFIRMATION") + u"\n\n- "_s + folder(u"one"_s) +
                                     u"\n- "_s + folder(u"three"_s));
  // Answering No leaves the store byte for byte as it was.
  EXPECT_EQ(storeBytes(), before);

  answer_ = MessageAnswer::Yes;
  shareList()->setFocus();
  // The Delete key on the list asks again; with Yes, id1 and id3 are removed and the root share
  // stays.
  widget_input::keyClick(shareList(), Qt::Key_Delete);
  EXPECT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(listKeys(), (QStringList{u"id0"_s, u"id2"_s}));
  EXPECT_EQ(gConfiguration.Shared.count(), 1);
  EXPECT_TRUE(gConfiguration.AppState.blnConfigModified);
}

// With only the root share selected, removal is refused with an error and the configuration is not
// marked modified.
TEST_F(SharesWindow, TheRootShareAloneCannotBeRemoved) {
  open();
  clickItem(shareList(), itemOf(u"id0"_s));
  widget_input::mouseClick(button("cmdRemoveShare"));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_.front().text, text(u"MSGBOX/ERRORS/DELETE_ROOT_SHARE"));
  EXPECT_FALSE(gConfiguration.AppState.blnConfigModified);
}

TEST_F(SharesWindow, FoldersDroppedOnTheListBecomeSharesAfterTheQuestion) {
  const QString music = folder(u"music"_s);
  const QString odd = folder(u"what? *"_s);
  const QString file = shared_.write(u"a.txt"_s, "a");
  open();
  typeInto(serverPath(), u"/kept/"_s);
  answer_ = MessageAnswer::No;
  // The file is skipped; only the two folders are listed in the question, in the order they were
  // dropped.
  drop(shareList()->viewport(), {QUrl::fromLocalFile(music), QUrl::fromLocalFile(file), QUrl::fromLocalFile(odd)});
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_.front().text,
            text(u"MSGBOX/QUESTIONS/SHARE_LIST_DROP_FOLDERS") + u"\n\n- "_s + music + u"\n- "_s + odd);
  EXPECT_EQ(gConfiguration.Shared.count(), 0);

  answer_ = MessageAnswer::Yes;
  drop(shareList()->viewport(), {QUrl::fromLocalFile(music), QUrl::fromLocalFile(file), QUrl::fromLocalFile(odd)});
  // With Yes, each dropped folder becomes a share with the next free key, id1 then id2, and a
  // server path made from the folder's name.
  ASSERT_EQ(gConfiguration.Shared.count(), 2);
  EXPECT_EQ(gConfiguration.Shared.serverPath.value(u"id1"_s), u"/music/"_s);
  // "?" and "*" of the folder name are percent-encoded as %3F and %2A in the server path.
  EXPECT_EQ(orv::editors::fnctShownServerPath(gConfiguration.Shared.serverPath.value(u"id2"_s)), u"/what%3F %2A/"_s);
  EXPECT_EQ(listKeys(), (QStringList{u"id0"_s, u"id1"_s, u"id2"_s}));
  EXPECT_TRUE(gConfiguration.AppState.blnConfigModified);
  EXPECT_EQ(serverPath()->text(), u"/kept/"_s);  // the editor is left as it was

  boxes_.clear();
  // A drop holding no local folder asks nothing and adds nothing.
  drop(shareList()->viewport(), {QUrl::fromLocalFile(file), QUrl(u"https://example.com/"_s)});
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(gConfiguration.Shared.count(), 2);
}

TEST_F(SharesWindow, TheLocalPathBoxTakesAPickedOrDroppedFolder) {
  const QString inApp = app_.makeFolder(u"inside"_s);
  const QString music = folder(u"music"_s);
  const QString file = shared_.write(u"a.txt"_s, "a");
  open();
  picked_ = inApp;
  // A folder inside the application folder is shown in the "{folder:app}" form.
  widget_input::mouseClick(control<QToolButton>("cmdSelectShareFolder"));
  EXPECT_EQ(pickerTitles_, QStringList{text(u"MSGBOX/INSTRUCTIONS/SELECT_FOLDER_TO_SHARE")});
  EXPECT_EQ(localPath()->text(), u"{folder:app}/inside"_s);
  picked_.clear();
  widget_input::mouseClick(control<QToolButton>("cmdSelectShareFolder"));
  EXPECT_EQ(localPath()->text(), u"{folder:app}/inside"_s);
  // A dropped file does not change the box.
  drop(localPath(), {QUrl::fromLocalFile(file)});
  EXPECT_EQ(localPath()->text(), u"{folder:app}/inside"_s);
  // Of two dropped folders, the first is taken and is shown as its full path because it lies
  // outside the application folder.
  drop(localPath(), {QUrl::fromLocalFile(music), QUrl::fromLocalFile(inApp)});
  EXPECT_EQ(localPath()->text(), music);
  // A filled local path box is enough to turn Add on, even with the server path box empty.
  EXPECT_EQ(buttons(), (Buttons{true, false, false}));
}

TEST_F(SharesWindow, TheProposalFillsTheServerPathBox) {
  addStoredShare(u"id1"_s, u"/new%20location/"_s, folder(u"a"_s));
  open();
  widget_input::mouseClick(control<QToolButton>("cmdGetValidServerPath"));
  // "/new location/" is taken by id1, so the proposal adds "_2" and is shown with the space
  // decoded; nothing is stored.
  EXPECT_EQ(serverPath()->text(), u"/new location_2/"_s);
  EXPECT_EQ(gConfiguration.Shared.count(), 1);
}

TEST_F(SharesWindow, EnterInAPathBoxMovesTheFocusToTheDefaultButtonWithoutAdding) {
  const QString music = folder(u"music"_s);
  open();
  typeInto(localPath(), music);
  typeInto(serverPath(), u"/music/"_s);
  // Return in a path box moves the focus to Add without adding anything.
  widget_input::keyClick(serverPath(), Qt::Key_Return);
  EXPECT_EQ(window_->focusWidget(), button("cmdAddShare"));
  EXPECT_EQ(gConfiguration.Shared.count(), 0);
}

TEST_F(SharesWindow, TheUsersButtonLeadsToTheUsersCategory) {
  open();
  widget_input::mouseClick(control<QToolButton>("cmdGoToUsersConfig"));
  EXPECT_EQ(usersConfigShown_, 1);
}

TEST_F(SharesWindow, ThePopupMenuAndTheDisplayOptions) {
  addStoredShare(u"id1"_s, u"/zz/"_s, folder(u"zz"_s));
  addStoredShare(u"id2"_s, u"/aa/"_s, folder(u"aa"_s));
  open();
  QMenu* menu = window_->shareListMenu();
  const auto visible = [menu](const char* name) {
    return menu->findChild<QAction*>(QLatin1String(name)) != nullptr &&
           menu->findChild<QAction*>(QLatin1String(name))->isVisible();
  };
  // With nothing selected, the menu hides the open-folder and delete actions and has no default
  // action.
  window_->showShareListMenu(QPoint(10, 10));
  EXPECT_FALSE(visible("mnuShareList_OpenFolder"));
  EXPECT_FALSE(visible("mnuShareList_Delete"));
  EXPECT_EQ(menu->defaultAction(), nullptr);
  menu->close();
  clickItem(shareList(), itemOf(u"id1"_s));
  window_->showShareListMenu(QPoint(10, 10));
  EXPECT_TRUE(visible("mnuShareList_OpenFolder"));
  EXPECT_TRUE(visible("mnuShareList_Delete"));
  EXPECT_EQ(menu->defaultAction()->objectName(), u"mnuShareList_OpenFolder"_s);
  menu->close();
  menu->findChild<QAction*>(u"mnuShareList_OpenFolder"_s)->trigger();
  // Triggering the open-folder action opens the shell URL of the selected share's local folder.
  EXPECT_EQ(opened_, QList<QUrl>{orv::desktop::shellOpenUrl(folder(u"zz"_s))});

  const auto byName = [](QStringList texts) {
    texts.sort(Qt::CaseInsensitive);
    return texts;
  };
  struct Case {
    const char* action;
    bool modified;
    QStringList texts;
  };
  // Folder-name text is already in use at load, so choosing it does not mark the configuration
  // modified; sorting by name sorts the other shares after the root row; choosing it a second time
  // is no change; with local-path text the root share's folder is sorted among the others without
  // regard to case.
  const std::vector<Case> cases = {
      {"mnuShareList_ItemsText_FolderName", false, {text(u"SHARES_FORM/LISTVIEW/ROOT_SHARE"), u"zz"_s, u"aa"_s}},
      {"mnuShareList_ItemsText_ServerPath", true, {u"/"_s, u"/zz/"_s, u"/aa/"_s}},
      {"mnuShareList_SortBy_Name", true, {u"/"_s, u"/aa/"_s, u"/zz/"_s}},
      {"mnuShareList_SortBy_Name", false, {u"/"_s, u"/aa/"_s, u"/zz/"_s}},
      {"mnuShareList_ItemsText_LocalPath", true,
       byName({gConfiguration.Shared.RootShare.localPath, folder(u"aa"_s), folder(u"zz"_s)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // The flag is reset so that each action's own effect is measured.
    gConfiguration.AppState.blnConfigModified = false;
    QAction* action = menu->findChild<QAction*>(QLatin1String(c.action));
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_TRUE(action->isChecked());
    EXPECT_EQ(gConfiguration.AppState.blnConfigModified, c.modified);
    QStringList texts;
    for (int row = 0; row < shareList()->count(); ++row) {
      texts << shareList()->item(row)->text();
    }
    EXPECT_EQ(texts, c.texts);
  }
  menu->findChild<QAction*>(u"mnuShareList_ShowBy_List"_s)->trigger();
  EXPECT_EQ(shareList()->viewMode(), QListView::ListMode);
  // List mode is stored as display setting 2.
  EXPECT_EQ(gConfiguration.AppDisplay.SHARES_LIST_SHOW_BY, 2);
}

TEST_F(SharesWindow, APictureWithSeveralShares) {
  gConfiguration.Shared.RootShare.localPath = app_.makeFolder(u"my shared folder"_s);
  addStoredShare(u"id1"_s, u"/music/"_s, folder(u"Music"_s));
  addStoredShare(u"id2"_s, u"/photos/"_s, folder(u"Photos 2025"_s));
  addStoredShare(u"id3"_s, u"/films/"_s, folder(u"Films"_s));
  // The path given for id4 is never created as a folder.
  addStoredShare(u"id4"_s, u"/old/"_s, shared_.file(u"Old backups"_s));
  *gConfiguration.Shared.restricted.find(u"id2"_s) = true;
  *gConfiguration.Shared.users.find(u"id2"_s) = u"amy"_s;
  open();
  clickItem(shareList(), itemOf(u"id2"_s));
  // Pending events are processed so the window is fully laid out and painted before its picture is
  // saved.
  processPendingEvents();
  EXPECT_TRUE(saveUiArtifact(*window_, u"shares"_s));
  EXPECT_EQ(itemOf(u"id4"_s)->data(Qt::UserRole + 1).toInt(), 3);
}

// The real start and shut-down: the main window shows this panel; a share added in it is
// in config.xml afterwards, and its users button leads to the users category.
class SharesInTheMainWindow : public SharesWindow {
 protected:
  void SetUp() override {
    SharesWindow::SetUp();
    // The real English language file and a minimal config with port "0" make a program folder the
    // main window can start from.
    program_.write(u"lang/english.xml"_s, readFile(QStringLiteral(ORV_SOURCE_DIR "/lang/english.xml")));
    program_.write(u"config.xml"_s,
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIGURATION version=\"102\"><PROTOCOL>"
                   "<LOCAL_PORT>0</LOCAL_PORT></PROTOCOL></CONFIGURATION>");
    // Globals are reset before the main window reads the program folder.
    resetGlobals();
    main_ = std::make_unique<orv::desktop::frmMain>(program_.path(), QString());
    // The shares panel maker is registered before loading so that the main window's shares panel
    // is a frmShares.
    orv::desktop::setChildPanelMaker(orv::desktop::MainPanel::Shares, orv::editors::sharesPanelMaker(*main_));
    ASSERT_TRUE(main_->MDIForm_Load());
    // The panel shown after load is taken from the current child form and must be the shares
    // panel.
    panel_ = qobject_cast<frmShares*>(orv::desktop::gCurrentChildForm.data());
    ASSERT_NE(panel_, nullptr);
  }

  void TearDown() override {
    // The main window is destroyed before the panel maker is cleared.
    main_.reset();
    orv::desktop::setChildPanelMaker(orv::desktop::MainPanel::Shares, {});
    SharesWindow::TearDown();
  }

  template <typename T>
  T* inPanel(const char* name) const {
    return panel_->findChild<T*>(QLatin1String(name));
  }

  TempFolder program_;
  std::unique_ptr<orv::desktop::frmMain> main_;
  frmShares* panel_ = nullptr;
};

TEST_F(SharesInTheMainWindow, AShareAddedInThePanelIsInConfigXmlAfterShutDown) {
  const QString music = folder(u"Music été"_s);
  typeInto(inPanel<QLineEdit>("txtServerPath"), u"/music été/"_s);
  typeInto(inPanel<QLineEdit>("txtLocalPath"), music);
  widget_input::mouseClick(inPanel<QPushButton>("cmdAddShare"));
  ASSERT_EQ(gConfiguration.Shared.count(), 1);
  // config.xml is read only after the main window is closed and destroyed.
  main_->close();
  main_.reset();

  const orv::core::tShares saved = orv::core::fnctLoadConfiguration(program_.file(u"config.xml"_s)).Shared;
  ASSERT_EQ(saved.count(), 1);
  // The "é" of the server path is stored UTF-8 percent-encoded.
  EXPECT_EQ(saved.entryAt(1).serverPath, u"/music%20%C3%A9t%C3%A9/"_s);
  EXPECT_EQ(saved.entryAt(1).localPath, music);
}

TEST_F(SharesInTheMainWindow, TheUsersButtonShowsTheConfigurationPanelAtItsUsersCategory) {
  ASSERT_TRUE(orv::desktop::gMenuForm);
  widget_input::mouseClick(inPanel<QToolButton>("cmdGoToUsersConfig"));
  // The panel switch happens through the event loop, so the test waits until the shown main panel
  // becomes 4.
  processEventsUntil([] { return gConfiguration.AppDisplay.gShownMainPanel == 4; });
  EXPECT_EQ(gConfiguration.AppDisplay.gShownMainPanel, 4);
  // The configuration panel is shown at category 6, the shares panel is no longer the current
  // child form, and the menu shows Config checked instead of Shares.
  EXPECT_EQ(gConfiguration.AppDisplay.gShownConfigCategory, 6);
  EXPECT_EQ(qobject_cast<frmShares*>(orv::desktop::gCurrentChildForm.data()), nullptr);
  EXPECT_TRUE(orv::desktop::gMenuForm->button(orv::desktop::frmMenu::kConfig)->isChecked());
  EXPECT_FALSE(orv::desktop::gMenuForm->button(orv::desktop::frmMenu::kShares)->isChecked());
}

// The padlock and the red cross of the list, in words for a screen reader.
TEST_F(SharesWindow, TheMarksOfTheListAreItsItemsDescriptions) {
  addStoredShare(u"id1"_s, u"/open/"_s, folder(u"open"_s));
  addStoredShare(u"id2"_s, u"/private/"_s, folder(u"private"_s));
  *gConfiguration.Shared.restricted.find(u"id2"_s) = true;
  *gConfiguration.Shared.users.find(u"id2"_s) = u"amy"_s;
  // The folder for id3 is never created, which gives it the missing-folder description.
  addStoredShare(u"id3"_s, u"/gone/"_s, app_.file(u"gone"_s));
  open();
  const auto description = [this](const char16_t* key) {
    return itemOf(QString::fromUtf16(key))->data(Qt::AccessibleDescriptionRole).toString();
  };
  // A share that is neither restricted nor missing has no description.
  EXPECT_EQ(description(u"id1"), QString());
  EXPECT_EQ(description(u"id2"), u"restricted to some users"_s);
  EXPECT_EQ(description(u"id3"), u"local folder missing"_s);
}

}  // namespace
