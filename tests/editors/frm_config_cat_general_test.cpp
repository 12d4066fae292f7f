// The general category's form offscreen: loaded from the record, edited with the keyboard,
// saved and read back from config.xml; its refusals; a language change seen in every open
// window in order; a port change on a running server with a client before and after.

#include "editors/frm_config_cat_general.h"
#include "config_form_fixture.h"
#include "config_window_fixture.h"
#include "core/config_file.h"
#include "desktop/child_panel.h"
#include "desktop/frm_about.h"
#include "desktop/frm_main.h"
#include "desktop/frm_menu.h"
#include "desktop/main_menus.h"
#include "desktop/startup.h"
#include "editors/frm_config_main_list.h"
#include "editors/general_settings.h"
#include "server/server_engine.h"
#include "support/event_loop.h"
#include "support/free_port.h"
#include "support/tcp_peer.h"
#include "widget_input.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

using namespace orv::editors;
using namespace Qt::StringLiterals;
using orv::core::gConfiguration;

// Fixture that writes three language files into the test application folder before each test and
// lists them: the real English file, "other.xml" at version 1.0.2 and "old.xml" at version 1.01.
// English is the configured file, so every form starts in English with a three-entry combo box.
class GeneralForm : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    english_ = englishFile();
    // An empty English file would make every later text comparison meaningless, so the test stops
    // here.
    ASSERT_FALSE(english_.isEmpty());
    app_.write(u"lang/english.xml"_s, english_);
    writeLanguage(u"other.xml"_s, "1.0.2", "Otherish", "Ot");
    writeLanguage(u"old.xml"_s, "1.01", "Oldish", "Old");
    // The list is built only after all three files exist; a file written later would not appear in
    // it.
    orv::core::gLanguagesList = orv::core::fnctGetLanguagesList(app_.file(u"lang/"_s));
    gConfiguration.Language.FILENAME = u"english.xml"_s;
  }

  void TearDown() override {
    // Clearing the tracer keeps a lambda that captures a finished test's local list from being
    // called by a later test.
    frmConfig_CatGeneral::setLanguageRefreshTracer({});
    orv::core::gLanguagesList = {};
    EditorsTest::TearDown();
  }

  // A copy of the English file whose visible texts start with the prefix.
  void writeLanguage(const QString& name, const QByteArray& version, const QByteArray& language,
                     const QByteArray& prefix) {
    QByteArray text = languageFile(version, language);
    for (const QByteArray& element : {QByteArray("GENERAL"), QByteArray("CONFIG_LABEL"), QByteArray("VERSION"),
                                      QByteArray("CONFIG_CATS_GENERAL"), QByteArray("SAVE"), QByteArray("ABOUT_APP")}) {
      // Each opening tag gets the prefix and a space, so "<SAVE>text" becomes "<SAVE>Ot text"; the
      // later startsWith("Ot ") checks look for exactly this.
      text.replace("<" + element + ">", "<" + element + ">" + prefix + " ");
    }
    app_.write(u"lang/"_s + name, text);
  }

  // The English file's bytes, kept so a test can write a truncated copy of it over another
  // language file.
  QByteArray english_;
};

TEST_F(GeneralForm, ShowsTheRecordAndSavesItBack) {
  gConfiguration.Protocol.LOCAL_PORT = u"8000"_s;
  // The trailing empty entry is how the record ends a list; the form shows it as the trailing
  // semicolon in "example.org;".
  gConfiguration.Protocol.DOMAINS_LIST = QStringList{u"example.org"_s, QString()};
  gConfiguration.AppState.blnZlibAvailable = true;
  frmConfig_CatGeneral form;
  form.resize(560, 520);
  showActive(form);
  expectLoadedForm(form, ConfigCategory::General,
                   {{"fraGeneral", u"FRAMES/GENERAL"},
                    {"fraClientApplications", u"FRAMES/CLIENT_APPLICATIONS"},
                    {"fraDomains", u"FRAMES/DOMAINS"},
                    {"chkAllowOnlyDomains", u"CHECKBOX/ALLOW_ONLY_DOMAINS"},
                    {"chkShowTransfersToolTips", u"CHECKBOX/SHOW_TRANSFERS_TOOL_TIPS"},
                    {"chkShowTransfersListsInfos", u"CHECKBOX/SHOW_TRANSFERS_LIST_INFOS"},
                    {"chkEnableCompression", u"CHECKBOX/ENABLE_COMPRESSION"},
                    {"cmdSaveConfig", u"BUTTONS/SAVE"}});
  auto* save = childNamed<QPushButton>(form, "cmdSaveConfig");
  auto* port = childNamed<QLineEdit>(form, "txtLocalPort");
  auto* cache = childNamed<QLineEdit>(form, "txtMiniaturesCacheSizeMax");
  auto* players = childNamed<QLineEdit>(form, "txtAudioPlayers");
  auto* domains = childNamed<QLineEdit>(form, "txtDomainsList");
  auto* languages = childNamed<QComboBox>(form, "cboLangFiles");
  EXPECT_EQ(port->text(), u"8000"_s);
  // The box shows the stored byte count as a rounded size, 10, while the record keeps 10000000
  // bytes.
  EXPECT_EQ(cache->text(), u"10"_s);
  EXPECT_EQ(players->text(), u"winamp;nsplayer;foobar;itunes;"_s);
  EXPECT_EQ(domains->text(), u"example.org;"_s);
  // The domain box is enabled only while "allow only domains" is checked, and that is unchecked
  // here.
  EXPECT_FALSE(domains->isEnabled());
  // One entry for each of the three files written by SetUp.
  EXPECT_EQ(languages->count(), 3);
  EXPECT_EQ(languages->currentText(), u"English"_s);
  EXPECT_TRUE(childNamed<QCheckBox>(form, "chkEnableCompression")->isEnabled());
  saveArtifact(form, u"config-general"_s);

  port->setFocus();
  port->setText(u"080"_s);
  // Any edit enables Save.
  EXPECT_TRUE(save->isEnabled());
  players->setFocus();  // the port box checks its text, which stays as typed
  EXPECT_EQ(port->text(), u"080"_s);
  players->setText(u" vlc ;; mpv"_s);
  childNamed<QLineEdit>(form, "txtBannedClients")->setFocus();  // the players box is normalised
  // Spaces and empty entries are dropped and a closing semicolon is added, so " vlc ;; mpv"
  // becomes "vlc;mpv;".
  EXPECT_EQ(players->text(), u"vlc;mpv;"_s);
  childNamed<QCheckBox>(form, "chkEnableCompression")->setChecked(true);
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
  // A successful save disables Save until the next edit.
  EXPECT_FALSE(save->isEnabled());

  const orv::core::tConfiguration stored = reload();
  EXPECT_EQ(stored.Protocol.LOCAL_PORT, u"80"_s);  // the number, not the text typed
  // After the save the box shows the stored number too, so "080" becomes "80".
  EXPECT_EQ(port->text(), u"80"_s);
  EXPECT_EQ(stored.Other.MINATURE_CACHE_SIZE_MAX, 10000000);  // untouched: not rounded
  // The stored list follows the normalised text, its closing semicolon becoming the trailing empty
  // entry.
  EXPECT_EQ(stored.AppsNameManagement.AUDIO_PLAYERS_KEYWORDS, (QStringList{u"vlc"_s, u"mpv"_s, QString()}));
  EXPECT_EQ(stored.Protocol.DOMAINS_LIST, (QStringList{u"example.org"_s, QString()}));
  EXPECT_TRUE(stored.Protocol.ENABLE_COMPRESSION);
  EXPECT_EQ(stored.Language.FILENAME, u"english.xml"_s);
}

TEST_F(GeneralForm, EscapePutsBackTheStoredCacheSizeAndSaveKeepsItsBytes) {
  frmConfig_CatGeneral form;
  showActive(form);
  auto* cache = childNamed<QLineEdit>(form, "txtMiniaturesCacheSizeMax");
  auto* save = childNamed<QPushButton>(form, "cmdSaveConfig");
  cache->setFocus();
  cache->setText(u"12"_s);
  widget_input::keyClick(cache, Qt::Key_Escape);
  // Escape shows the stored size exactly, 10000000 / 1048576 = 9.5367431640625, and moves the
  // focus to the tool-tips check box.
  EXPECT_EQ(cache->text(), u"9.5367431640625"_s);
  EXPECT_TRUE(childNamed<QCheckBox>(form, "chkShowTransfersToolTips")->hasFocus());
  QTest::mouseClick(save, Qt::LeftButton);
  // Multiplying that exact text by 1048576 gives back 10000000 bytes, so the round trip loses
  // nothing.
  EXPECT_EQ(reload().Other.MINATURE_CACHE_SIZE_MAX, 10000000);

  // Sizes that cannot be held in bytes are refused at focus loss; -1 is stored exactly.
  for (const char* refused : {"2048", "99999999", "0", "-2"}) {
    cache->setFocus();
    cache->setText(QString::fromLatin1(refused));
    save->setFocus();
    // Each refused text gives way to the shown 10 when the focus leaves. 2048 * 1048576 =
    // 2147483648 is above 2147483647, the largest signed 32-bit value, and 99999999 is further
    // above; 0 and -2 are refused as well.
    EXPECT_EQ(cache->text(), u"10"_s) << refused;
  }
  cache->setFocus();
  cache->setText(u"-1"_s);
  QTest::mouseClick(save, Qt::LeftButton);
  // -1 is multiplied like any other size: -1 * 1048576 = -1048576.
  EXPECT_EQ(reload().Other.MINATURE_CACHE_SIZE_MAX, -1048576);
  // Set without giving the box the focus, so no focus-loss check runs; Save still stores it as
  // 2047 * 1048576 = 2146435072, which fits.
  cache->setText(u"2047"_s);
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(reload().Other.MINATURE_CACHE_SIZE_MAX, 2146435072);
}

TEST_F(GeneralForm, RefusedPortsGetTheStoredOneBackAndEnterGoesToSave) {
  gConfiguration.Protocol.LOCAL_PORT = u"8000"_s;
  frmConfig_CatGeneral form;
  showActive(form);
  auto* port = childNamed<QLineEdit>(form, "txtLocalPort");
  auto* save = childNamed<QPushButton>(form, "cmdSaveConfig");
  for (const char* refused : {"0", "65536", "abc", ""}) {
    port->setFocus();
    port->setText(QString::fromLatin1(refused));
    widget_input::keyClick(port, Qt::Key_Return);
    // Return checks the text and moves the focus to Save. 0, 65536, letters and an empty box are
    // each refused and replaced by the stored 8000.
    EXPECT_TRUE(save->hasFocus()) << refused;
    EXPECT_EQ(port->text(), u"8000"_s) << refused;
  }
  // Texts that read as an in-range number stay exactly as typed, even with a fraction, an exponent
  // or a leading space. Save later turns the last of them, " 8080", into "8080".
  for (const char* accepted : {"80.4", "1e3", " 8080"}) {
    port->setFocus();
    port->setText(QString::fromLatin1(accepted));
    save->setFocus();
    EXPECT_EQ(port->text(), QString::fromLatin1(accepted));
  }
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(reload().Protocol.LOCAL_PORT, u"8080"_s);
  port->setFocus();
  port->setText(u"1"_s);
  // Escape puts back the port saved just before, not the 8000 the test started with.
  widget_input::keyClick(port, Qt::Key_Escape);
  EXPECT_EQ(port->text(), u"8080"_s);
}

TEST_F(GeneralForm, OnlyDomainsWithAnEmptyListIsRefused) {
  frmConfig_CatGeneral form;
  showActive(form);
  const QByteArray before = configBytes();
  auto* only = childNamed<QCheckBox>(form, "chkAllowOnlyDomains");
  auto* domains = childNamed<QLineEdit>(form, "txtDomainsList");
  only->setChecked(true);
  EXPECT_TRUE(domains->isEnabled());
  // Only spaces and separators: once the entries are trimmed, the list is empty.
  domains->setText(u" ; ;"_s);
  QTest::mouseClick(childNamed<QPushButton>(form, "cmdSaveConfig"), Qt::LeftButton);
  ASSERT_EQ(messages_.size(), 1);
  // The refusal is the fixed empty-list message in a critical box, and neither the file nor the
  // record changes.
  EXPECT_EQ(messages_[0], QLatin1String(kEmptyDomainsListText));
  EXPECT_EQ(icons_[0], orv::desktop::MessageIcon::Critical);
  EXPECT_EQ(configBytes(), before);
  EXPECT_FALSE(gConfiguration.Protocol.ALLOW_ONLY_DOMAINS);
  // The focus goes to the domain box so the list can be typed at once, and Save stays enabled for
  // the retry.
  EXPECT_TRUE(domains->hasFocus());
  EXPECT_TRUE(childNamed<QPushButton>(form, "cmdSaveConfig")->isEnabled());

  domains->setText(u"example.org"_s);
  QTest::mouseClick(childNamed<QPushButton>(form, "cmdSaveConfig"), Qt::LeftButton);
  // Still the one message from the refused save: this save raised none.
  EXPECT_EQ(messages_.size(), 1);
  EXPECT_TRUE(reload().Protocol.ALLOW_ONLY_DOMAINS);
  EXPECT_EQ(reload().Protocol.DOMAINS_LIST, (QStringList{u"example.org"_s, QString()}));
  // Unchecked, the list is kept and saved.
  only->setChecked(false);
  // Unchecking disables the box, but its text is still saved.
  EXPECT_FALSE(domains->isEnabled());
  QTest::mouseClick(childNamed<QPushButton>(form, "cmdSaveConfig"), Qt::LeftButton);
  EXPECT_FALSE(reload().Protocol.ALLOW_ONLY_DOMAINS);
  EXPECT_EQ(reload().Protocol.DOMAINS_LIST, (QStringList{u"example.org"_s, QString()}));
}

TEST_F(GeneralForm, AnOlderOrBrokenLanguageFileIsRefusedAndNothingIsSaved) {
  frmConfig_CatGeneral form;
  showActive(form);
  auto* languages = childNamed<QComboBox>(form, "cboLangFiles");
  auto* save = childNamed<QPushButton>(form, "cmdSaveConfig");
  const QByteArray before = configBytes();
  const QString saveText = save->text();
  // A port edit made alongside the language choice, to show that a refused language stops the
  // whole save.
  childNamed<QLineEdit>(form, "txtLocalPort")->setText(u"9000"_s);

  // "old.xml" carries version 1.01 and is refused as out of date.
  languages->setCurrentIndex(fnctLanguageIndex(orv::core::gLanguagesList, u"old.xml"_s));
  QTest::mouseClick(save, Qt::LeftButton);
  // Broken after it was listed, and removed after it was listed.
  app_.write(u"lang/other.xml"_s, english_.left(english_.size() / 3));
  // The list still names other.xml, but its file is now a third of the English file and does not
  // read as a language file.
  languages->setCurrentIndex(fnctLanguageIndex(orv::core::gLanguagesList, u"other.xml"_s));
  QTest::mouseClick(save, Qt::LeftButton);
  // With the file gone, the same invalid-file message comes back.
  QFile::remove(app_.file(u"lang/other.xml"_s));
  QTest::mouseClick(save, Qt::LeftButton);
  // The three refusals in order: out of date, then invalid twice.
  EXPECT_EQ(messages_,
            (QStringList{QLatin1String(orv::desktop::kLanguageFileOutOfDate), text(u"MSGBOX/ERRORS/INVALID_LANG_FILE"),
                         text(u"MSGBOX/ERRORS/INVALID_LANG_FILE")}));
  EXPECT_EQ(configBytes(), before);
  EXPECT_EQ(gConfiguration.Language.FILENAME, u"english.xml"_s);
  // The typed 9000 is not applied either: the record keeps 80.
  EXPECT_EQ(gConfiguration.Protocol.LOCAL_PORT, u"80"_s);
  // No language was loaded, so the button keeps its old text.
  EXPECT_EQ(save->text(), saveText);
  EXPECT_TRUE(save->isEnabled());
}

TEST_F(GeneralForm, AFileNameOfNoListedLanguageLeavesTheLanguageAlone) {
  gConfiguration.Language.FILENAME = u"vanished.xml"_s;
  frmConfig_CatGeneral form;
  showActive(form);
  // No entry matches the configured name, so the combo box selects nothing.
  EXPECT_EQ(childNamed<QComboBox>(form, "cboLangFiles")->currentIndex(), -1);
  childNamed<QLineEdit>(form, "txtLocalPort")->setText(u"81"_s);
  QTest::mouseClick(childNamed<QPushButton>(form, "cmdSaveConfig"), Qt::LeftButton);
  // Saving with no entry selected raises no language message.
  EXPECT_TRUE(messages_.isEmpty());
  // Stored as it was (the loader itself falls back to English for a file that is gone).
  EXPECT_EQ(gConfiguration.Language.FILENAME, u"vanished.xml"_s);
  EXPECT_TRUE(configBytes().contains("<FILENAME>vanished.xml</FILENAME>"));
  EXPECT_EQ(reload().Protocol.LOCAL_PORT, u"81"_s);
}

TEST_F(GeneralForm, WithoutZlibCompressionIsOffAndStoredOff) {
  gConfiguration.Protocol.ENABLE_COMPRESSION = true;
  gConfiguration.AppState.blnZlibAvailable = false;
  frmConfig_CatGeneral form;
  // The form is never shown here; it reads the zlib state when it is built.
  auto* compression = childNamed<QCheckBox>(form, "chkEnableCompression");
  EXPECT_FALSE(compression->isEnabled());
  // Without zlib the box is disabled and unchecked even though the record has compression on, and
  // Save then stores it as off.
  EXPECT_FALSE(compression->isChecked());
  childNamed<QLineEdit>(form, "txtLocalPort")->setText(u"82"_s);
  QTest::mouseClick(childNamed<QPushButton>(form, "cmdSaveConfig"), Qt::LeftButton);
  EXPECT_FALSE(reload().Protocol.ENABLE_COMPRESSION);
}

// ---- Inside the real main window ----

class GeneralInWindow : public GeneralForm {
 protected:
  void SetUp() override {
    GeneralForm::SetUp();
    // The window must be running before any panel or form lookup below.
    ASSERT_NO_FATAL_FAILURE(startMainWindow(app_, window_));
    // The loader turns a configured 0 into 80: a free port is asked for after the load.
    gConfiguration.Protocol.LOCAL_PORT = u"0"_s;
    processPendingEvents();
    // Opens the configuration panel on the general category. The events processed before and after
    // let the window and the panel finish building.
    orv::desktop::subShowChildForm(u"Config"_s, false, true, u"general"_s);
    processPendingEvents();
  }

  void TearDown() override {
    orv::desktop::closeAboutForm();
    stopMainWindow(window_);
    GeneralForm::TearDown();
  }

  frmConfig_MainList* panel() const {
    // Null when the current child form is not the configuration list, which the first test asserts
    // against.
    return qobject_cast<frmConfig_MainList*>(orv::desktop::gCurrentChildForm.data());
  }
  // The category form the panel shows at this moment.
  QWidget* form() const { return panel()->frmConfigCatForm(); }
  void save() { QTest::mouseClick(childNamed<QPushButton>(*form(), "cmdSaveConfig"), Qt::LeftButton); }

  // One request and its whole answer's status line, or empty when nothing answers.
  static QByteArray statusLine(int port) {
    TcpPeer client(port);
    // Waits until the connection is made or has failed. A failure returns an empty array, which no
    // startsWith("HTTP/1.1 ") check accepts.
    processEventsUntil([&] { return client.connected || client.connectError != 0; });
    if (!client.connected) {
      return {};
    }
    // An HTTP/1.0 request, so the server closes the stream after its answer, which the next wait
    // depends on.
    client.send("GET / HTTP/1.0\r\n\r\n");
    processEventsUntil([&] { return client.endOfStream; });
    // The bytes before the first carriage return, that is, the status line.
    return client.received.left(client.received.indexOf('\r'));
  }

  static int freePort() { return freeTcpPort(); }

  // Something accepts connections on the loopback port (a blocking connect is answered at
  // once there, by the accept or by a refusal).
  static bool isListening(int port) {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<quint16>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Only an accepted connection makes connect return 0; a refused one returns -1.
    const bool connected = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
  }

  // Owned by the fixture; TearDown stops it before the base fixture clears the language list.
  std::unique_ptr<orv::desktop::frmMain> window_;
};

TEST_F(GeneralInWindow, ALanguageChangeIsSeenInEveryOpenWindowInOrder) {
  ASSERT_NE(panel(), nullptr);
  window_->showAboutForm();
  processPendingEvents();
  QStringList steps;
  // The tracer records the name of each refresh step, so the order in which the save refreshes the
  // windows can be compared below.
  frmConfig_CatGeneral::setLanguageRefreshTracer([&steps](const QString& step) { steps.append(step); });
  auto* languages = childNamed<QComboBox>(*form(), "cboLangFiles");
  languages->setCurrentIndex(fnctLanguageIndex(orv::core::gLanguagesList, u"other.xml"_s));
  // setCurrentIndex does not emit activated, the signal for a user's choice, so it is emitted by
  // hand as a user's pick would.
  Q_EMIT languages->activated(languages->currentIndex());
  save();
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
  // The general form first, then the about box, the tool bar, the main window, the category list,
  // the window menu and last the group stylesheet.
  EXPECT_EQ(steps, (QStringList{u"general"_s, u"about"_s, u"menu"_s, u"main"_s, u"categories"_s, u"window menu"_s,
                                u"group stylesheet"_s}));
  EXPECT_EQ(gConfiguration.Language.FILENAME, u"other.xml"_s);
  EXPECT_EQ(reload().Language.FILENAME, u"other.xml"_s);
  // The "Ot " prefix exists only in other.xml, so it shows that file's texts are the ones now
  // loaded.
  EXPECT_TRUE(orv::core::gLanguage.text(u"CONFIG_FORM/FRAMES/GENERAL").startsWith(u"Ot "_s));
  // The form, the tool bar, the category list and the about box all show the new texts.
  EXPECT_TRUE(childNamed<QGroupBox>(*form(), "fraGeneral")->title().startsWith(u"Ot "_s));
  EXPECT_TRUE(childNamed<QPushButton>(*form(), "cmdSaveConfig")->text().startsWith(u"Ot "_s));
  EXPECT_TRUE(orv::desktop::gMenuForm->button(orv::desktop::frmMenu::kConfig)->text().startsWith(u"Ot "_s));
  EXPECT_TRUE(panel()->categoryList()->item(0)->text().startsWith(u"Ot "_s));
  // The tray menu and the window menu.
  bool trayChanged = false;
  for (const QAction* action : window_->trayMenu().actions()) {
    // One action with the prefix is enough to show the tray menu was rebuilt.
    trayChanged = trayChanged || action->text().startsWith(u"Ot "_s);
  }
  EXPECT_TRUE(trayChanged);
  const QAction* about = orv::desktop::systemMenuItem(*window_, orv::desktop::SystemMenuCommand::AboutApp);
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->text().startsWith(u"Ot "_s)) << about->text().toStdString();
  // The refresh rebuilds the list without adding or dropping any of its seven entries.
  EXPECT_EQ(panel()->categoryList()->count(), 7);
  ASSERT_NE(orv::desktop::aboutForm(), nullptr);
  bool aboutChanged = false;
  for (const QLabel* label : orv::desktop::aboutForm()->findChildren<QLabel*>()) {
    aboutChanged = aboutChanged || label->text().startsWith(u"Ot "_s);
  }
  EXPECT_TRUE(aboutChanged);
  // Saving again with the language unchanged refreshes nothing.
  steps.clear();
  childNamed<QLineEdit>(*form(), "txtBannedClients")->setText(u"bot;"_s);
  save();
  // A save that keeps the same language runs no refresh step.
  EXPECT_TRUE(steps.isEmpty());
}

// The category list after a language change is laid out as a fresh opening lays it out: its
// cells keep their size, their pictures their place and their names both lines.
TEST_F(GeneralInWindow, TheCategoryListKeepsItsCellsWholeAfterALanguageChange) {
  QListWidget& list = *panel()->categoryList();
  // Each row's visual rectangle, read from the view so the current layout is measured.
  const auto cellSizes = [&list] {
    QList<QSize> sizes;
    for (int row = 0; row < list.count(); ++row) {
      sizes << list.visualItemRect(list.item(row)).size();
    }
    return sizes;
  };
  const QList<QSize> before = cellSizes();
  ASSERT_EQ(before.size(), 7);
  saveUiArtifact(*window_, u"category-list-before-language-change"_s);
  auto* languages = childNamed<QComboBox>(*form(), "cboLangFiles");
  languages->setCurrentIndex(fnctLanguageIndex(orv::core::gLanguagesList, u"other.xml"_s));
  Q_EMIT languages->activated(languages->currentIndex());
  save();
  ASSERT_TRUE(list.item(0)->text().startsWith(u"Ot "_s));
  // Checked right after the save and again once queued events have run, since a layout pass
  // deferred to the loop could still change the sizes.
  EXPECT_EQ(cellSizes(), before);
  processPendingEvents();
  EXPECT_EQ(cellSizes(), before) << "once the loop has run";
  saveUiArtifact(*window_, u"category-list-after-language-change"_s);
}

TEST_F(GeneralInWindow, ANewPortRestartsTheRunningServer) {
  window_->StartStopServer(true);
  ASSERT_TRUE(gConfiguration.AppState.blnServerStarted);
  const int before = window_->server().listeningPort();
  ASSERT_GT(before, 0);
  // The running server answers a plain request with an HTTP/1.1 status line.
  EXPECT_TRUE(statusLine(before).startsWith("HTTP/1.1 "));

  const int after = freePort();
  childNamed<QLineEdit>(*form(), "txtLocalPort")->setText(QString::number(after));
  save();
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(u'\n').toStdString();
  EXPECT_TRUE(gConfiguration.AppState.blnServerStarted);
  // Save restarts the server on the new port: the new port answers and the old one no longer
  // accepts connections.
  EXPECT_EQ(window_->server().listeningPort(), after);
  EXPECT_TRUE(statusLine(after).startsWith("HTTP/1.1 "));
  EXPECT_FALSE(isListening(before));
  EXPECT_EQ(reload().Protocol.LOCAL_PORT, QString::number(after));

  // "0" + the port is the same port: no restart.
  childNamed<QLineEdit>(*form(), "txtLocalPort")->setText(u"0"_s + QString::number(after));
  save();
  // Still the same port after the save.
  EXPECT_EQ(window_->server().listeningPort(), after);
}

TEST_F(GeneralInWindow, APortThatCannotBeTakenSaysWhy) {
  window_->StartStopServer(true);
  ASSERT_TRUE(gConfiguration.AppState.blnServerStarted);
  // Another program's listening socket.
  const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // A zeroed address binds port 0 on any interface, so the system picks a free port; getsockname
  // then reads which one.
  ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  const int held = ntohs(address.sin_port);
  childNamed<QLineEdit>(*form(), "txtLocalPort")->setText(QString::number(held));
  save();
  ASSERT_EQ(messages_.size(), 1);
  // The listen error, with the port, followed by the language's port-in-use text.
  EXPECT_EQ(messages_[0],
            QStringLiteral("The server could not listen on port %1: Address already in use.\n").arg(held) +
                text(u"MSGBOX/ERRORS/PORT_ALREADY_OPEN"));
  // The server ends up stopped, yet the new port is still stored.
  EXPECT_FALSE(gConfiguration.AppState.blnServerStarted);
  EXPECT_EQ(reload().Protocol.LOCAL_PORT, QString::number(held));
  ::close(holder);
}

TEST_F(GeneralInWindow, AStoppedServerIsNotStartedByANewPort) {
  // Nothing in SetUp starts the server.
  ASSERT_FALSE(gConfiguration.AppState.blnServerStarted);
  childNamed<QLineEdit>(*form(), "txtLocalPort")->setText(QString::number(freePort()));
  save();
  // Save stores the port without starting a stopped server.
  EXPECT_FALSE(gConfiguration.AppState.blnServerStarted);
  saveArtifact(*window_, u"config-window-general"_s);
}

}  // namespace
