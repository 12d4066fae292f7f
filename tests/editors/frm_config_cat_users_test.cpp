// The users category driven as a user drives it: accounts added, changed and removed, the
// icons by picker and by drop, Save with config.xml read back.

#include "editors/frm_config_cat_users.h"
#include "config_form_fixture.h"

#include <QCheckBox>

namespace {

using namespace orv::editors;
using orv::core::gConfiguration;

// Seeds three accounts. The braced fields are id, login, password, page icon and address bar icon,
// as the tests read them back. amy has no icon, bob a page icon and cat an address bar icon.
class UsersForm : public ConfigFormTest<frmConfig_CatUsers> {
 protected:
  void SetUp() override {
    ConfigFormTest::SetUp();
    gConfiguration.Users.add({QStringLiteral("id1"), QStringLiteral("amy"), QStringLiteral("a"), {}, {}});
    gConfiguration.Users.add(
        {QStringLiteral("id2"), QStringLiteral("bob"), QStringLiteral("b"), QStringLiteral("face.png"), {}});
    gConfiguration.Users.add(
        {QStringLiteral("id3"), QStringLiteral("cat"), QStringLiteral("c"), {}, QStringLiteral("tab.ico")});
    open();
  }

  // The ASSERT_NO_FATAL_FAILURE wrapper stops the test when showForm fails. Tests call open()
  // again to show the category anew from gConfiguration.
  void open() {
    ASSERT_NO_FATAL_FAILURE(showForm(640, 440));
    list_ = child<QListWidget>("lvwUsers");
    login_ = child<QLineEdit>("txtLogin");
    password_ = child<QLineEdit>("txtPassword");
    pageIconBox_ = child<QCheckBox>("chkPageIcon");
    pageIcon_ = child<QLineEdit>("txtPageIcon");
    urlIconBox_ = child<QCheckBox>("chkUrlIcon");
    urlIcon_ = child<QLineEdit>("txtUrlIcon");
    add_ = child<QPushButton>("cmdAddUser");
    modify_ = child<QPushButton>("cmdModifyUser");
    remove_ = child<QPushButton>("cmdRemoveUser");
  }

  // listTexts gives the row texts in order, which here are the logins.
  QStringList shownLogins() const { return listTexts(*list_); }
  void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { clickListRow(list_, row, modifiers); }

  QListWidget* list_ = nullptr;
  QLineEdit* login_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* pageIconBox_ = nullptr;
  QLineEdit* pageIcon_ = nullptr;
  QCheckBox* urlIconBox_ = nullptr;
  QLineEdit* urlIcon_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* modify_ = nullptr;
  QPushButton* remove_ = nullptr;
};

TEST_F(UsersForm, LoadsTheAccountsWithEveryButtonDisabled) {
  EXPECT_EQ(shownLogins(), (QStringList{QStringLiteral("amy"), QStringLiteral("bob"), QStringLiteral("cat")}));
  // Add, Modify, Remove and Save all start disabled before any account is chosen or typed.
  for (const QPushButton* button : {add_, modify_, remove_, save_}) {
    EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
  }
  // With its box unticked, the page icon field and its picker button are off.
  EXPECT_FALSE(pageIconBox_->isChecked());
  EXPECT_FALSE(pageIcon_->isEnabled());
  EXPECT_FALSE(child<QPushButton>("cmdSelectPageIcon")->isEnabled());
  EXPECT_EQ(password_->echoMode(), QLineEdit::Password);
  expectLoaded(ConfigCategory::Users, {{"fraConfigUsersList", u"FRAMES/USERS"},
                                       {"cmdAddUser", u"BUTTONS/ADD"},
                                       {"cmdModifyUser", u"BUTTONS/MODIFY"},
                                       {"cmdRemoveUser", u"BUTTONS/REMOVE"},
                                       {"chkPageIcon", u"CHECKBOX/PAGES_ICON"},
                                       {"chkUrlIcon", u"CHECKBOX/URLS_ICON"},
                                       {"cmdSaveConfig", u"BUTTONS/SAVE"}});
  // The login field's accessible name comes from the language text.
  EXPECT_EQ(login_->accessibleName(), text(u"CONFIG_FORM/LABELS/LOGIN"));
  // A check box and the box of its file below it are told apart.
  EXPECT_EQ(pageIcon_->accessibleName(), QStringLiteral("Page picture (48x48): file"));
  EXPECT_EQ(urlIcon_->accessibleName(), QStringLiteral("Address bar icon (16x16): file"));
}

TEST_F(UsersForm, AClickedAccountShowsItsFieldsAndEditingItEnablesModify) {
  // Row 1 is bob, the only account with a page icon, so the box shows ticked with that name.
  clickRow(1);
  EXPECT_EQ(login_->text(), QStringLiteral("bob"));
  EXPECT_EQ(password_->text(), QStringLiteral("b"));
  EXPECT_TRUE(pageIconBox_->isChecked());
  EXPECT_TRUE(pageIcon_->isEnabled());
  EXPECT_EQ(pageIcon_->text(), QStringLiteral("face.png"));
  EXPECT_FALSE(urlIconBox_->isChecked());
  // Fields that match the chosen account enable neither Add nor Modify, only Remove.
  EXPECT_FALSE(add_->isEnabled());
  EXPECT_FALSE(modify_->isEnabled());
  EXPECT_TRUE(remove_->isEnabled());

  // A changed password for the chosen login enables Modify.
  typeInto(password_, QStringLiteral("new"));
  EXPECT_TRUE(modify_->isEnabled());
  saveArtifact(*form_, QStringLiteral("config-users"));
  QTest::keyClick(password_, Qt::Key_Return);
  // Enter moves focus to Modify without pressing it, so the work list still holds "b" until the
  // click.
  EXPECT_TRUE(modify_->hasFocus());  // Enter moves there without pressing it
  EXPECT_EQ(form_->workLists().find(QStringLiteral("id2"))->password, QStringLiteral("b"));
  QTest::mouseClick(modify_, Qt::LeftButton);
  // Modify changes the account in the form's work list, found by id, and keeps the list order. The
  // fields are then emptied and focus moves to Save.
  EXPECT_EQ(form_->workLists().find(QStringLiteral("id2"))->password, QStringLiteral("new"));
  EXPECT_EQ(shownLogins(), (QStringList{QStringLiteral("amy"), QStringLiteral("bob"), QStringLiteral("cat")}));
  EXPECT_TRUE(save_->isEnabled());
  EXPECT_TRUE(save_->hasFocus());
  EXPECT_TRUE(login_->text().isEmpty());
}

TEST_F(UsersForm, TypingALoginMakesANewAccount) {
  clickRow(0);
  // A login that differs from the chosen account makes a new account: Add turns on, Modify and
  // Remove turn off.
  typeInto(login_, QStringLiteral("dan"));
  EXPECT_TRUE(add_->isEnabled());
  EXPECT_FALSE(modify_->isEnabled());
  EXPECT_FALSE(remove_->isEnabled());
  typeInto(password_, QStringLiteral("pw"));
  QTest::keyClick(password_, Qt::Key_Return);
  EXPECT_TRUE(add_->hasFocus());
  // Space on the focused Add button presses it.
  QTest::keyClick(add_, Qt::Key_Space);
  EXPECT_EQ(shownLogins().last(), QStringLiteral("dan"));
  // The new account gets id4, after the stored id1 to id3.
  EXPECT_EQ(form_->workLists().accounts().back().id, QStringLiteral("id4"));
  EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(UsersForm, ARefusedAddSaysWhyAndFocusesTheField) {
  struct Case {
    const char* login;
    const char* password;
    const char16_t* message;
    const char* focused;
  };
  // "AMY" clashes with amy regardless of case; a colon is refused in a login and in a password; an
  // empty password is refused. Focus goes to the field named in each case.
  const std::vector<Case> cases = {
      {"AMY", "pw", u"MSGBOX/ERRORS/LOGIN_ALREADY_EXIST", "txtLogin"},
      {"a:b", "pw", u"MSGBOX/ERRORS/INVALID_LOGIN", "txtLogin"},
      {"dan", "", u"MSGBOX/ERRORS/EMPTY_PASSWORD", "txtPassword"},
      {"dan", "p:w", u"MSGBOX/ERRORS/INVALID_PASSWORD", "txtPassword"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.login);
    messages_.clear();
    typeInto(login_, QString::fromUtf8(c.login));
    typeInto(password_, QString::fromUtf8(c.password));
    QTest::mouseClick(add_, Qt::LeftButton);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], text(c.message));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(c.focused));
    // Each refusal leaves the work list at the three stored accounts.
    EXPECT_EQ(form_->workLists().accounts().size(), 3u);
  }
}

TEST_F(UsersForm, AnIconNameTypedToClimbOutOfTheResourcesIsRefused) {
  typeInto(login_, QStringLiteral("dan"));
  typeInto(password_, QStringLiteral("pw"));
  pageIconBox_->click();
  ASSERT_TRUE(pageIcon_->isEnabled());
  // A climb out through "..", an absolute path, a climb after a subfolder and an empty name all
  // give the same not-found message, with focus on the name box.
  for (const char* name : {"../config.xml", "/etc/passwd", "x/../../y", ""}) {
    SCOPED_TRACE(name);
    messages_.clear();
    typeInto(pageIcon_, QLatin1String(name));
    QTest::mouseClick(add_, Qt::LeftButton);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], text(u"MSGBOX/ERRORS/PAGES_ICON_NOT_FOUND"));
    EXPECT_TRUE(pageIcon_->hasFocus());
  }
  EXPECT_EQ(form_->workLists().accounts().size(), 3u);
}

TEST_F(UsersForm, ThePickersStartInTheResourcesAndKeepOnlyTheirFiles) {
  typeInto(login_, QStringLiteral("dan"));
  typeInto(password_, QStringLiteral("pw"));
  pageIconBox_->click();
  urlIconBox_->click();

  // A file in a subfolder of the resources is refused with a message and the box stays empty. The
  // picker still opened in the resources with the 48x48 image filter.
  pickedFile_ = resources() + QStringLiteral("/sub/deep.png");
  form_->cmdSelectPageIcon_Click();
  ASSERT_EQ(pickerRequests_.size(), 1);
  EXPECT_EQ(pickerRequests_[0].filterName, QStringLiteral("Image 48x48"));
  EXPECT_EQ(pickerRequests_[0].filterPattern, QStringLiteral("*.bmp;*.jpg;*.jpeg;*.png;"));
  EXPECT_EQ(pickerRequests_[0].initialFolder, resources());
  EXPECT_EQ(messages_, QStringList{text(u"MSGBOX/ERRORS/FILE_NOT_IN_RES_DIR")});
  EXPECT_TRUE(pageIcon_->text().isEmpty());

  pickedFile_ = resources() + QStringLiteral("/face.png");
  form_->cmdSelectPageIcon_Click();
  // A file directly in the resources is kept as its bare name.
  EXPECT_EQ(pageIcon_->text(), QStringLiteral("face.png"));

  // An empty pick acts as a cancel: the field stays as it was and no message is added, so the
  // count remains 1.
  pickedFile_.clear();  // a cancel
  form_->cmdSelectUrlIcon_Click();
  EXPECT_EQ(pickerRequests_.last().filterName, QStringLiteral("Icon 16x16"));
  EXPECT_EQ(pickerRequests_.last().filterPattern, QStringLiteral("*.ico;"));
  EXPECT_EQ(messages_.size(), 1);

  dropUrls(urlIcon_, {QUrl::fromLocalFile(resources() + QStringLiteral("/tab.ico")),
                      QUrl::fromLocalFile(resources() + QStringLiteral("/face.png"))});
  EXPECT_EQ(urlIcon_->text(), QStringLiteral("tab.ico"));
  // A dropped folder is ignored without a message.
  dropUrls(urlIcon_, {QUrl::fromLocalFile(resources() + QStringLiteral("/sub"))});
  EXPECT_EQ(urlIcon_->text(), QStringLiteral("tab.ico"));
  EXPECT_EQ(messages_.size(), 1);
  // A file outside the resources brings a second message and leaves the name as it was.
  dropUrls(urlIcon_, {QUrl::fromLocalFile(app_.file(QStringLiteral("config.xml")))});
  EXPECT_EQ(messages_.size(), 2);
  EXPECT_EQ(urlIcon_->text(), QStringLiteral("tab.ico"));

  QTest::mouseClick(add_, Qt::LeftButton);
  ASSERT_EQ(form_->workLists().accounts().size(), 4u);
  EXPECT_EQ(form_->workLists().accounts().back().pagesicon, QStringLiteral("face.png"));
  EXPECT_EQ(form_->workLists().accounts().back().urlsicon, QStringLiteral("tab.ico"));
  // The box stays ticked with an empty name, so the next Add asks for a name.
  EXPECT_TRUE(pageIconBox_->isChecked());
  EXPECT_TRUE(pageIcon_->text().isEmpty());
}

TEST_F(UsersForm, ModifyIsOffWithSeveralSelectedAndRemoveIsRefusedForALoginAShareNames) {
  // The root share names "Cat" and the refusal below lists "cat", so the match ignores case.
  gConfiguration.Shared.RootShare.users = QStringLiteral("Cat");
  clickRow(0);
  clickRow(2, Qt::ControlModifier);
  ASSERT_EQ(list_->selectedItems().size(), 2);
  // With two rows selected, a changed field still leaves Modify off, while Remove stays on.
  typeInto(password_, QStringLiteral("changed"));
  EXPECT_FALSE(modify_->isEnabled());
  EXPECT_TRUE(remove_->isEnabled());
  QTest::mouseClick(remove_, Qt::LeftButton);
  ASSERT_EQ(messages_.size(), 1);
  // The whole removal is refused, amy included, because one selected login is named by a share.
  // The message ends with that login.
  EXPECT_EQ(messages_[0], text(u"MSGBOX/ERRORS/USERS_USED_BY_SHARE") + QStringLiteral(" :\n\n - cat"));
  EXPECT_EQ(shownLogins().size(), 3);
  EXPECT_FALSE(save_->isEnabled());
}

TEST_F(UsersForm, TheDeleteKeyRemovesTheSelectedAccountsEvenWithRemoveDisabled) {
  list_->setFocus();
  list_->item(0)->setSelected(true);
  list_->item(1)->setSelected(true);
  // Remove is turned off by hand to show that the Delete key on the list does not depend on it.
  remove_->setEnabled(false);
  QTest::keyClick(list_, Qt::Key_Delete);
  // Rows 0 and 1, amy and bob, are removed.
  EXPECT_EQ(shownLogins(), QStringList{QStringLiteral("cat")});
  EXPECT_TRUE(save_->isEnabled());
}

TEST_F(UsersForm, SaveWritesTheAccountsAndLeavingWithoutSaveDropsThem) {
  typeInto(login_, QStringLiteral("dan"));
  typeInto(password_, QString(300, QLatin1Char('p')));
  QTest::mouseClick(add_, Qt::LeftButton);
  // Reopening shows the three stored accounts, because the added one lived only in the form.
  open();  // the category chosen again: the edits were dropped
  EXPECT_EQ(shownLogins().size(), 3);

  typeInto(login_, QStringLiteral("dan"));
  typeInto(password_, QString(300, QLatin1Char('p')));
  QTest::mouseClick(add_, Qt::LeftButton);
  clickRow(0);
  QTest::keyClick(list_, Qt::Key_Delete);
  gConfiguration.AppState.blnConfigModified = true;  // a share edited meanwhile
  QTest::mouseClick(save_, Qt::LeftButton);
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_FALSE(save_->isEnabled());
  // Save clears the flag even though this form did not set it.
  EXPECT_FALSE(gConfiguration.AppState.blnConfigModified);
  const orv::core::tConfiguration reloaded = reload();
  // amy was removed, so the file holds bob, cat and dan. accountAt counts from 1: accountAt(1) is
  // bob and accountAt(3) is dan.
  ASSERT_EQ(reloaded.Users.count(), 3);
  EXPECT_EQ(reloaded.Users.accountAt(1).login, QStringLiteral("bob"));
  EXPECT_EQ(reloaded.Users.accountAt(1).pagesicon, QStringLiteral("face.png"));
  EXPECT_EQ(reloaded.Users.accountAt(3).login, QStringLiteral("dan"));
  // A 300-character password is written and read back whole.
  EXPECT_EQ(reloaded.Users.accountAt(3).password, QString(300, QLatin1Char('p')));
}

TEST_F(UsersForm, ASaveIntoAReadOnlyFolderKeepsTheAccountsTheDiskHas) {
  typeInto(login_, QStringLiteral("dan"));
  typeInto(password_, QStringLiteral("pw"));
  QTest::mouseClick(add_, Qt::LeftButton);
  // clickWithFolderReadOnly presses Save while the folder at app_.path() cannot be written.
  ASSERT_NO_FATAL_FAILURE(clickWithFolderReadOnly(save_, app_.path()));
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].startsWith(QStringLiteral("The configuration could not be saved")));
  EXPECT_TRUE(save_->isEnabled());
  EXPECT_TRUE(gConfiguration.AppState.blnConfigModified);
  EXPECT_EQ(gConfiguration.Users.count(), 3);  // the new account is not claimed in memory
  EXPECT_EQ(shownLogins().size(), 4);          // but waits in the form for another Save
  // The reload finds no account on disk, so nothing of this save was written.
  EXPECT_EQ(reload().Users.count(), 0);
}

}  // namespace
