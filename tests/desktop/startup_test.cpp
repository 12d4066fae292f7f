/*
 * Drives frmMain through start-up and shut-down over a temporary application folder. Start-up
 * covers finding and loading a language file, checking its version, reading config.xml, the debug
 * window, the tray, the stylesheets, the stores and the single-instance folder lock. The StartUp
 * fixture resets the global configuration, language and stores before and after each test. It
 * records every Qt console message through captureConsole and every message box through an
 * answerer that says Ok. Most tests load a window and then close it, because closing is what saves
 * the stores, so the checks on disk follow the close.
 */
#include "desktop/startup.h"

#include "content/mp3_reader.h"
#include "core/configuration.h"
#include "core/debug_log.h"
#include "core/history_store.h"
#include "core/language.h"
#include "core/uploaded_store.h"
#include "desktop/frm_debug.h"
#include "desktop/frm_main.h"
#include "desktop/message_box.h"
#include "desktop/usr_systray.h"
#include "platform/single_instance.h"
#include "platform/xml.h"

#include "support/event_loop.h"
#include "support/file_permissions.h"
#include "support/free_port.h"
#include "support/qt_printers.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using orv::core::gConfiguration;
using orv::desktop::frmMain;
using orv::desktop::MessageAnswer;
using orv::desktop::MessageBoxRequest;
using orv::platform::ApplicationFolderLock;

// A function-local static, so the list exists before the handler first runs and is shared by
// captureConsole and the tests. SetUp clears it.
QStringList& consoleLines() {
  static QStringList lines;
  return lines;
}

// Installed as the Qt message handler. It keeps only the text and ignores the type and context.
void captureConsole(QtMsgType, const QMessageLogContext&, const QString& message) {
  consoleLines() << message;
}

// An unreadable or missing file gives an empty array.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An application folder of its own for each test, with lang/english.xml and whatever the
// test adds; every message box is answered and recorded, every console line recorded.
class StartUp : public ::testing::Test {
 protected:
  // Globals are reset before the handler and answerer are installed, so nothing from an earlier
  // test is seen. The previous handler is kept so TearDown can put it back.
  void SetUp() override {
    resetGlobals();
    consoleLines().clear();
    previousHandler_ = qInstallMessageHandler(captureConsole);
    orv::desktop::setMessageBoxAnswerer([this](const MessageBoxRequest& request) {
      boxes_.push_back(request);
      return MessageAnswer::Ok;
    });
    english_ = readFile(QStringLiteral(ORV_SOURCE_DIR "/lang/english.xml"));
    ASSERT_FALSE(english_.isEmpty());
  }

  // The window is destroyed first, so its close-time saves still reach the recording handler and
  // answerer.
  void TearDown() override {
    window_.reset();
    orv::desktop::setMessageBoxAnswerer({});
    qInstallMessageHandler(previousHandler_);
    resetGlobals();
  }

  // The loader and the stores write these globals, and a test that loads twice must reset them in
  // between.
  static void resetGlobals() {
    gConfiguration = {};
    orv::core::gAppFolder.clear();
    orv::core::gLanguage = {};
    orv::core::gLanguagesList = {};
    orv::core::gHistoryLists = {};
    orv::core::gUploadedLists = {};
  }

  void writeLanguage(const QString& name, const QByteArray& bytes) const { folder_.write(u"lang/"_s + name, bytes); }

  // Only the exact 1.02 element is replaced. If english.xml held another value the file would be
  // returned unchanged.
  QByteArray englishWithVersion(const QByteArray& version) const {
    return QByteArray(english_).replace(
        "<MAX_APP_VERSION_COMPATIBLILITY>1.02</MAX_APP_VERSION_COMPATIBLILITY>",
        "<MAX_APP_VERSION_COMPATIBLILITY>" + version + "</MAX_APP_VERSION_COMPATIBLILITY>");
  }

  // Listed (its header is whole) but not loadable (a text is missing).
  QByteArray brokenLanguage() const { return QByteArray(english_).replace("<SUBMIT>Log in</SUBMIT>", ""); }

  // Returns the path written, which tests compare against messages and re-read after close.
  QString writeConfig(const QByteArray& sections) const {
    return folder_.write(
        u"config.xml"_s,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIGURATION version=\"102\">" + sections + "</CONFIGURATION>");
  }

  // Each call replaces the window, destroying the previous one first.
  bool load(const QString& commandLine = {}) {
    window_ = std::make_unique<frmMain>(folder_.path(), commandLine);
    return window_->MDIForm_Load();
  }

  QStringList boxTexts() const {
    QStringList texts;
    for (const MessageBoxRequest& box : boxes_) {
      texts << box.text;
    }
    return texts;
  }

  // Hidden entries are included and sorted by name, so a lock file or a leftover file from a save
  // shows up when two listings are compared.
  QStringList folderEntries() const {
    return QDir(folder_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  }

  TempFolder folder_;
  QByteArray english_;
  std::unique_ptr<frmMain> window_;
  std::vector<MessageBoxRequest> boxes_;
  QtMessageHandler previousHandler_ = nullptr;
};

TEST_F(StartUp, WithoutLanguageFilesItEndsBeforeReadingTheConfiguration) {
  struct Case {
    const char* name;
    std::vector<std::pair<QString, QByteArray>> files;
  };
  const std::vector<Case> cases = {
      {"no lang folder", {}},
      {"empty lang folder", {{u"lang/.keep"_s, {}}}},
      {"no usable language file", {{u"lang/notes.txt"_s, "text"}, {u"lang/bad.xml"_s, "<not closed"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    for (const auto& [name, bytes] : c.files) {
      folder.write(name, bytes);
    }
    // config.xml names port 4321, so still seeing the default 80 proves the file was never read.
    folder.write(u"config.xml"_s,
                 "<CONFIGURATION version=\"102\"><PROTOCOL><LOCAL_PORT>4321</LOCAL_PORT></PROTOCOL></CONFIGURATION>");
    boxes_.clear();
    consoleLines().clear();
    gConfiguration = {};
    // A window of its own on the case's folder; the fixture's folder is not used here.
    frmMain window(folder.path(), {});
    EXPECT_FALSE(window.MDIForm_Load());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, u"No file language found"_s);
    EXPECT_EQ(boxes_[0].title, u"Error"_s);
    EXPECT_EQ(boxes_[0].icon, orv::desktop::MessageIcon::Critical);
    // The same text also goes to the console, for a start without a display.
    EXPECT_TRUE(consoleLines().contains(u"No file language found"_s));
    EXPECT_EQ(gConfiguration.Protocol.LOCAL_PORT, u"80"_s);  // config.xml was not read
    EXPECT_FALSE(window.isVisible());
  }
}

TEST_F(StartUp, FailingConfiguredLanguageStartsInEnglishWithoutSaving) {
  writeLanguage(u"english.xml"_s, english_);
  writeLanguage(u"broken.xml"_s, brokenLanguage());
  const QString config = writeConfig("<LANGUAGE><FILENAME>broken.xml</FILENAME></LANGUAGE>");
  const QByteArray before = readFile(config);

  ASSERT_TRUE(load());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(orv::core::gLanguage.blnLoaded);
  EXPECT_EQ(gConfiguration.Language.FILENAME, u"english.xml"_s);
  EXPECT_EQ(gConfiguration.Language.strLanguageFilePath, folder_.file(u"lang/english.xml"_s));
  window_->close();
  // The fallback to English is not written back, so the file keeps the broken name.
  EXPECT_EQ(readFile(config), before);
}

TEST_F(StartUp, WithoutALoadableLanguageItEnds) {
  struct Case {
    const char* name;
    const char* configured;
    bool englishBroken;
  };
  const std::vector<Case> cases = {
      {"configured file broken, no english.xml", "broken.xml", false},
      {"english.xml itself broken", "english.xml", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    folder.write(u"lang/broken.xml"_s, brokenLanguage());
    if (c.englishBroken) {
      folder.write(u"lang/english.xml"_s, brokenLanguage());
    }
    // Names the broken file or english.xml. In both cases no language file loads.
    folder.write(u"config.xml"_s, QByteArray("<CONFIGURATION version=\"102\"><LANGUAGE><FILENAME>") + c.configured +
                                      "</FILENAME></LANGUAGE></CONFIGURATION>");
    boxes_.clear();
    frmMain window(folder.path(), {});
    EXPECT_FALSE(window.MDIForm_Load());
    EXPECT_EQ(boxTexts(), QStringList{u"No language file found"_s});
    ASSERT_FALSE(boxes_.empty());
    EXPECT_EQ(boxes_[0].title, u"Error"_s);
  }
}

TEST_F(StartUp, LanguageFileMustKnowThisVersion) {
  struct Case {
    QByteArray version;
    bool passes;
  };
  // A version passes from 1.02 up. 1.0.10 passes while 1.01 fails, so the parts are compared as
  // numbers rather than as text.
  const std::vector<Case> cases = {
      {"1.01", false},  {"1.02", true},   {"1.2.0", true},   {"2.00", true},
      {"1.0", false},   {"abc", false},   {"9.99.99", true},  // compared number by number, not as 99999
      {"1.0.10", true}, {"0.9.9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version.constData());
    // Each case loads afresh, so globals from the previous load must not remain.
    resetGlobals();
    boxes_.clear();
    writeLanguage(u"english.xml"_s, englishWithVersion(c.version));
    EXPECT_EQ(load(), c.passes);
    if (c.passes) {
      EXPECT_TRUE(boxes_.empty());
      window_->close();
    } else {
      EXPECT_EQ(boxTexts(), QStringList{u"Language file version out of date"_s});
      ASSERT_FALSE(boxes_.empty());
      EXPECT_TRUE(boxes_[0].title.isEmpty());  // the box shows the application title
    }
  }
}

TEST_F(StartUp, OnlyTheDebugArgumentAloneOpensTheDebugWindow) {
  writeLanguage(u"english.xml"_s, english_);
  struct Case {
    QStringList arguments;
    bool opens;
  };
  const std::vector<Case> cases = {
      {{u"orvendale"_s, u"/debug"_s}, true},    {{u"orvendale"_s, u"/DEBUG"_s}, true},
      {{u"orvendale"_s, u"/Debug"_s}, true},    {{u"orvendale"_s, u"/debug"_s, u"x"_s}, false},
      {{u"orvendale"_s, u"/debug x"_s}, false}, {{u"orvendale"_s}, false},
      {{u"orvendale"_s, u"debug"_s}, false},
  };
  for (const Case& c : cases) {
    // Only a single argument equal to /debug, in any case, opens the window. A second argument or
    // a blank inside it does not.
    const QString commandLine = orv::desktop::commandLineText(c.arguments);
    SCOPED_TRACE(commandLine.toStdString());
    resetGlobals();
    ASSERT_TRUE(load(commandLine));
    EXPECT_EQ(window_->debugForm() != nullptr, c.opens);
    EXPECT_EQ(gConfiguration.AppState.blnDebugFormLoaded, c.opens);
    window_->close();
    // Destroying the window must clear blnDebugFormLoaded again.
    window_.reset();
    EXPECT_FALSE(gConfiguration.AppState.blnDebugFormLoaded);
  }
}

TEST_F(StartUp, DebugWindowShowsTheLogWhileOpen) {
  writeLanguage(u"english.xml"_s, english_);
  ASSERT_TRUE(load(u"/debug"_s));
  orv::core::subAddDebugEvent(u"first"_s, orv::core::DebugEventCategory::Always);
  orv::core::subAddDebugEvent(u"second"_s, orv::core::DebugEventCategory::Always);
  const QStringList lines = window_->debugForm()->shownLines();
  ASSERT_EQ(lines.size(), 2);
  // The newest event is shown first.
  EXPECT_TRUE(lines[0].endsWith(u"] second"_s));
  EXPECT_TRUE(lines[1].endsWith(u"] first"_s));
  window_->debugForm()->close();  // its lines go with it
  // Closing the debug window empties the shared log as well.
  EXPECT_EQ(orv::core::debugEventLog().count(), 0);
  window_->showDebugForm();
  EXPECT_TRUE(window_->debugForm()->shownLines().isEmpty());
}

TEST_F(StartUp, WindowShowsItsCaptionUnlessItStartsInTheTray) {
  writeLanguage(u"english.xml"_s, english_);
  struct Case {
    bool inTray;
    bool trayAvailable;
    bool windowShown;  // without a tray no icon could stand in for the window
  };
  // The window is hidden only when it starts in the tray and a tray exists; with no tray it is
  // shown regardless.
  for (const Case c : {Case{false, true, true}, Case{true, true, false}, Case{true, false, true}}) {
    SCOPED_TRACE(QStringLiteral("in tray %1, tray %2").arg(c.inTray).arg(c.trayAvailable).toStdString());
    resetGlobals();
    // Overrides tray detection for this load. It is reset after the loop so that later tests use
    // the real check.
    orv::desktop::setTrayAvailability([c] { return c.trayAvailable; });
    writeConfig(QByteArray("<OTHER><START_IN_TRAY>") + (c.inTray ? "true" : "false") + "</START_IN_TRAY></OTHER>");
    ASSERT_TRUE(load());
    EXPECT_EQ(window_->isVisible(), c.windowShown);
    // The tray icon is visible exactly when the window is not.
    EXPECT_EQ(window_->getIsIconIsVisible(), !c.windowShown);
    EXPECT_EQ(window_->windowTitle(),
              orv::desktop::isDebugMode() ? u"Orvendale 1.02 [Debug mode]"_s : u"Orvendale 1.02"_s);
    // The stored size is in twips: pixels times kTwipsPerPixel.
    EXPECT_EQ(gConfiguration.AppDisplay.intMainFormWidth, window_->width() * orv::desktop::kTwipsPerPixel);
    EXPECT_EQ(gConfiguration.AppDisplay.intMainFormHeight, window_->height() * orv::desktop::kTwipsPerPixel);
    window_->close();
  }
  orv::desktop::setTrayAvailability({});
}

TEST_F(StartUp, BuildsTheStylesheetsAndLoadsThePageStylesheetOnlyWhenTheServerTransforms) {
  writeLanguage(u"english.xml"_s, english_);
  // The stylesheet is copied under resources so that XSL_FILE resolves inside the application
  // folder.
  folder_.write(u"resources/classic-full.xsl"_s,
                readFile(QStringLiteral(ORV_SOURCE_DIR "/resources/classic-full.xsl")));
  for (const bool byServer : {true, false}) {
    SCOPED_TRACE(byServer);
    resetGlobals();
    writeConfig(QByteArray("<HTML_DISPLAY><XSL_FILE>classic-full.xsl</XSL_FILE><PAGE_BUILD_METHOD>") +
                (byServer ? "server" : "client") + "</PAGE_BUILD_METHOD></HTML_DISPLAY>");
    ASSERT_TRUE(load());
    const orv::core::tAppState& state = gConfiguration.AppState;
    // The sort and group stylesheets are built whatever the page build method.
    for (const auto& document : {state.objXslSortDocument, state.objXslGroupDocument}) {
      ASSERT_NE(document, nullptr);
      EXPECT_EQ(document->documentElement().name(), u"stylesheet"_s);
    }
    ASSERT_NE(state.objXslTransformDocument, nullptr);
    // The transform document always exists, but it is empty unless the server builds the pages.
    EXPECT_EQ(state.objXslTransformDocument->documentElement().isNull(), !byServer);
    window_->close();
  }
}

TEST_F(StartUp, FillsTheBitrateTablesOfTheMp3Reader) {
  writeLanguage(u"english.xml"_s, english_);
  // The tables are cleared first, so a filled entry proves that load filled it.
  orv::content::gBitrateTables = {};
  writeConfig({});
  ASSERT_TRUE(load());
  EXPECT_EQ(orv::content::gBitrateTables[0][9], 128);  // MPEG-1 Layer III, index 9
  window_->close();
}

TEST_F(StartUp, StoresAreLoadedAfterTheConfiguration) {
  writeLanguage(u"english.xml"_s, english_);
  // MAX_ENTRY 2 with three events in history.xml: /one is dropped and /two comes first.
  writeConfig("<HISTORY><MAX_ENTRY>2</MAX_ENTRY></HISTORY>");
  QByteArray events;
  for (const char* text : {"/one", "/two", "/three"}) {
    events +=
        QByteArray("<EVENT type=\"4\" ipAddress=\"10.0.0.1\" date=\"2006/03/07 04:05:09\" text=\"") + text + "\"/>";
  }
  folder_.write(u"history.xml"_s, "<HISTORY>" + events + "</HISTORY>");
  folder_.write(u"uploaded.xml"_s,
                "<UPLOADED><TRANSFERS/><FILES><FILE path=\"/a\" nbFinished=\"3\" sizeSent=\"9\"/></FILES></UPLOADED>");
  ASSERT_TRUE(load());
  ASSERT_EQ(orv::core::gHistoryLists.count(), 2);  // MAX_ENTRY of config.xml, the newest kept
  EXPECT_EQ(orv::core::gHistoryLists.events.front().text, u"/two"_s);
  EXPECT_EQ(orv::core::gUploadedLists.file(u"/a"_s).nbFinishedTotal, 3);
}

TEST_F(StartUp, AnUnreadableConfigurationIsKeptAndTheUserToldWhichFileAndLine) {
  writeLanguage(u"english.xml"_s, english_);
  const QByteArray handEdited =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIGURATION version=\"102\">\n"
      "<USERS><USER login=\"tom & jerry\" password=\"pwd:eA==\" pagesicon=\"\" urlsicon=\"\"/></USERS>\n"
      "</CONFIGURATION>\n";
  const QString config = folder_.write(u"config.xml"_s, handEdited);
  ASSERT_TRUE(load());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(boxes_[0].text.contains(config)) << boxes_[0].text.toStdString();
  EXPECT_TRUE(boxes_[0].text.contains(u"line 3"_s)) << boxes_[0].text.toStdString();
  EXPECT_TRUE(consoleLines().join(u'\n').contains(u"line 3"_s));
  EXPECT_EQ(gConfiguration.Protocol.LOCAL_PORT, u"80"_s);  // the run goes on with the defaults
  // The unreadable file is kept aside under a config.xml.bad- name, and the box names that copy.
  const QStringList kept = QDir(folder_.path()).entryList({u"config.xml.bad-*"_s});
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(boxes_[0].text.contains(kept[0]));

  // A save of the defaults, as any category's Save makes, leaves the user's file whole.
  gConfiguration.AppState.blnConfigModified = true;
  window_->close();
  // The copy keeps the user's bytes, while config.xml itself now holds the saved defaults.
  EXPECT_EQ(readFile(folder_.file(kept[0])), handEdited);
  EXPECT_TRUE(QFile::exists(config));
}

TEST_F(StartUp, ASecondRunInTheSameFolderSaysSoAndAsksTheFirstToComeForward) {
  orv::platform::ApplicationFolderLock first(folder_.path());
  // The first claim succeeds silently. The forward callback is set only after it.
  ASSERT_TRUE(orv::desktop::subClaimApplicationFolder(first, folder_.path()));
  EXPECT_TRUE(boxes_.empty());
  bool asked = false;
  first.setOnAskedForward([&asked] { asked = true; });

  orv::platform::ApplicationFolderLock second(folder_.path());
  // The second claim fails, shows one box, and sends the first a request to come forward.
  EXPECT_FALSE(orv::desktop::subClaimApplicationFolder(second, folder_.path()));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, u"Orvendale is already running from "_s + folder_.path() + u"."_s);
  EXPECT_TRUE(consoleLines().contains(boxes_[0].text));
  // The request reaches the first lock through the event loop, so events are pumped until its
  // callback has run.
  EXPECT_TRUE(processEventsUntil([&] { return asked; }));
}

// A start just after the user closed the first run, while that one still writes its stores:
// the first no longer answers, and the start waits for it to go instead of saying that
// Orvendale runs when it is about to end.
TEST_F(StartUp, AStartWhileTheFirstRunEndsWaitsForItAndGoesOn) {
  const QByteArray path = QFile::encodeName(folder_.file(QLatin1String(ApplicationFolderLock::kLockFileName)));
  // ready lets the child report whether it got the lock. release is closed by the parent to let
  // the child end, since the child's read then returns at end of file.
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t ending = ::fork();
  ASSERT_GE(ending, 0);
  if (ending == 0) {
    // The ending run: it holds the folder and answers no one until it goes.
    ::close(release[1]);
    const int file = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
    // A non-blocking exclusive flock on the lock file. 'y' is sent only if the lock was taken.
    const char word = file >= 0 && ::flock(file, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &word, 1);
    char gone = 0;
    (void)!::read(release[0], &gone, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char word = 0;
  ASSERT_EQ(::read(ready[0], &word, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(word, 'y');

  ApplicationFolderLock second(folder_.path());
  // While the child holds the flock, a new lock sees the folder held elsewhere.
  ASSERT_EQ(second.state(), ApplicationFolderLock::State::HeldElsewhere);
  ::close(release[1]);  // the first run ends now
  // The claim waits for the child to exit and release the flock, then takes the lock, with no box
  // shown.
  EXPECT_TRUE(orv::desktop::subClaimApplicationFolder(second, folder_.path()));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(second.state(), ApplicationFolderLock::State::Held);
  int status = 0;
  // Reaps the child so that it does not linger after the test.
  ASSERT_EQ(::waitpid(ending, &status, 0), ending);
  // It answers later starts in its turn.
  bool asked = false;
  second.setOnAskedForward([&asked] { asked = true; });
  // The second run now holds the folder, so a third claim fails and asks the second to come
  // forward.
  ApplicationFolderLock third(folder_.path());
  EXPECT_FALSE(orv::desktop::subClaimApplicationFolder(third, folder_.path()));
  EXPECT_TRUE(processEventsUntil([&] { return asked; }));
}

TEST(WindowlessPlatform, IsTakenWithoutADisplayUnlessAPlatformWasChosen) {
  struct Case {
    const char* display;
    const char* waylandDisplay;
    const char* chosenPlatform;
    const char* platform;  // empty: Qt chooses
  };
  const std::vector<Case> cases = {
      {"", "", "", "offscreen"},    // over ssh, or started by a service
      {":0", "", "", ""},           // an X display
      {"", "wayland-0", "", ""},    // a Wayland one
      {":0", "wayland-0", "", ""},  // both
      {"", "", "xcb", ""},          // chosen by the user, even where it cannot start
      {"", "", "minimal", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.display) + "|" + c.waylandDisplay + "|" + c.chosenPlatform);
    // offscreen is returned only when the display, the Wayland display and the chosen platform are
    // all empty. Otherwise an empty result leaves the choice to Qt.
    EXPECT_EQ(orv::desktop::fnctWindowlessPlatform(c.display, c.waylandDisplay, c.chosenPlatform),
              QByteArray(c.platform));
  }
}

// The tests run without a screen, as a start over ssh or by a service does: such a run exists
// only to serve, and one that does not says why and what to change.
TEST_F(StartUp, AWindowlessRunThatDoesNotServeSaysWhyAndWhatToChange) {
  writeLanguage(u"english.xml"_s, english_);
  // A listener of the test's own holds a port.
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  // The zeroed address leaves port 0, so bind lets the kernel choose a free port, which
  // getsockname then reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const QByteArray taken = QByteArray::number(ntohs(address.sin_port));
  const QString config = folder_.file(u"config.xml"_s);

  struct Case {
    const char* name;
    std::optional<QByteArray> sections;  // config.xml; none when empty
    bool readOnlyFolder;                 // an unreadable config.xml then cannot be kept aside
    // Each phrase must appear after the previous one in the joined lines.
    QStringList said;                    // every one in the lines, in order; none: it serves
  };
  const std::vector<Case> cases = {
      {"it serves",
       "<PROTOCOL><LOCAL_PORT>" + QByteArray::number(freeTcpPort()) +
           "</LOCAL_PORT></PROTOCOL><OTHER><START_SERVER_ON_LOAD>true</START_SERVER_ON_LOAD></OTHER>",
       false,
       {}},
      {"no config.xml",
       std::nullopt,
       false,
       {u"Orvendale: the server does not start with the program: there is no config.xml in "_s + folder_.path() +
            u"."_s,
        u"write a config.xml there whose <OTHER> holds <START_SERVER_ON_LOAD>true</START_SERVER_ON_LOAD>"_s}},
      {"not started on load",
       "<OTHER><START_SERVER_ON_LOAD>false</START_SERVER_ON_LOAD></OTHER>",
       false,
       {u"Orvendale: the server does not start with the program: <START_SERVER_ON_LOAD> in the <OTHER> of "_s + config +
            u" is not true."_s,
        u"set <START_SERVER_ON_LOAD>true</START_SERVER_ON_LOAD> in the <OTHER> of config.xml"_s}},
      {"unreadable and kept aside",
       "<OTHER>&</OTHER>",
       false,
       {u"there is no config.xml in "_s + folder_.path() + u"."_s, u"write a config.xml there"_s}},
      {"unreadable and left in place",
       "<OTHER>&</OTHER>",
       true,
       {u"Orvendale: the server does not start with the program: "_s + config +
            u" could not be read, and the default settings do not start it."_s,
        u"set <START_SERVER_ON_LOAD>true</START_SERVER_ON_LOAD>"_s}},
      {"its port taken",
       "<PROTOCOL><LOCAL_PORT>" + taken +
           "</LOCAL_PORT></PROTOCOL><OTHER><START_SERVER_ON_LOAD>true</START_SERVER_ON_LOAD></OTHER>",
       false,
       {u"Without a display there is no window to choose another port in: change <LOCAL_PORT> in the <PROTOCOL> of "_s +
        config + u", or stop the program that uses port "_s + QString::fromLatin1(taken) + u"."_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetGlobals();
    // Each case starts without config.xml and writes one only when sections is set.
    QFile::remove(config);
    if (c.sections) {
      writeConfig(*c.sections);
    }
    const QByteArray folder = QFile::encodeName(folder_.path());
    if (c.readOnlyFolder) {
      // Mode 0500 lets the owner read and enter the folder but not write in it, so the unreadable
      // file cannot be renamed aside.
      ASSERT_EQ(::chmod(folder.constData(), 0500), 0);
    }
    {
      // The load runs inside an ObeyFilePermissions scope whose binding() must hold. The folder
      // mode is restored just after that scope.
      const ObeyFilePermissions obey;
      ASSERT_TRUE(obey.binding());
      ASSERT_TRUE(load());
    }
    ::chmod(folder.constData(), 0700);
    // An empty list means the run serves. Otherwise the lines say why it does not and what to
    // change.
    const QString said = orv::desktop::fnctWindowlessRunRefusal(*window_).join(u'\n');
    EXPECT_EQ(said.isEmpty(), c.said.isEmpty()) << said.toStdString();
    qsizetype from = 0;
    for (const QString& words : c.said) {
      // Each search starts where the previous phrase was found, which checks their order.
      from = said.indexOf(words, from);
      EXPECT_GE(from, 0) << words.toStdString() << " not in\n" << said.toStdString();
    }
    window_->close();
    // Copies kept aside are removed, so the next case starts without any.
    for (const QString& aside : QDir(folder_.path()).entryList({u"config.xml.bad-*"_s})) {
      QFile::remove(folder_.file(aside));
    }
  }
  ::close(holder);
}

TEST_F(StartUp, StoreFilesThatAreNotRegularFilesAreNotWaitedFor) {
  writeLanguage(u"english.xml"_s, english_);
  folder_.makeFolder(u"cache"_s);
  // Pipes without a writer: opening one to read it would wait for ever.
  for (const QString& name : {u"config.xml"_s, u"history.xml"_s, u"uploaded.xml"_s, u"cache/cache.xml"_s}) {
    // A FIFO with no writer blocks anyone who opens it to read, so start-up must skip such files
    // instead of opening them.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder_.file(name)).constData(), 0600), 0);
  }
  ASSERT_TRUE(load());
  // The config FIFO was not read, so the defaults apply.
  EXPECT_EQ(gConfiguration.Protocol.LOCAL_PORT, u"80"_s);
  EXPECT_EQ(orv::core::gHistoryLists.count(), 0);
  EXPECT_TRUE(orv::core::gUploadedLists.transfers.empty());
  window_->close();
}

TEST_F(StartUp, ClosingWithNothingModifiedWritesNoFile) {
  writeLanguage(u"english.xml"_s, english_);
  const QString config = writeConfig("<HISTORY><KEEP_HISTORY>false</KEEP_HISTORY></HISTORY>");
  const QByteArray before = readFile(config);
  const QStringList entries = folderEntries();
  ASSERT_TRUE(load());
  window_->close();
  // No file is created or changed by a close with nothing modified, not even a temporary one.
  EXPECT_EQ(folderEntries(), entries);
  EXPECT_EQ(readFile(config), before);
}

TEST_F(StartUp, ModifiedHistoryIsSavedOrEmptiedByKeepHistory) {
  writeLanguage(u"english.xml"_s, english_);
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    resetGlobals();
    writeConfig(QByteArray("<HISTORY><KEEP_HISTORY>") + (keep ? "true" : "false") + "</KEEP_HISTORY></HISTORY>");
    folder_.write(
        u"history.xml"_s,
        "<HISTORY><EVENT type=\"7\" ipAddress=\"10.0.0.1\" date=\"2006/03/07 04:05:09\" text=\"/old\"/></HISTORY>");
    ASSERT_TRUE(load());
    // Adding an event marks the history modified, so the close must save it.
    orv::core::subAddEntryInHistory(orv::core::HistoryEventType::NOT_FOUND, u"10.0.0.2"_s, u"/new"_s);
    window_->close();
    const QByteArray saved = readFile(folder_.file(u"history.xml"_s));
    // With KEEP_HISTORY true the old and new events are both written. With false the file is still
    // written, but with no events.
    EXPECT_EQ(saved.contains("/old") && saved.contains("/new"), keep) << saved.constData();
    EXPECT_EQ(saved.contains("EVENT"), keep) << saved.constData();
    EXPECT_EQ(orv::core::fnctLoadHistory(folder_.file(u"history.xml"_s)).count(), keep ? 2 : 0);
  }
}

TEST_F(StartUp, FailedSaveAtShutDownIsReportedAndTheOthersAreWritten) {
  writeLanguage(u"english.xml"_s, english_);
  // A folder named history.xml makes the history save fail while the other saves go on.
  folder_.makeFolder(u"history.xml"_s);  // nothing can be renamed over a folder
  ASSERT_TRUE(load());
  orv::core::subAddEntryInHistory(orv::core::HistoryEventType::NOT_FOUND, u"10.0.0.2"_s, u"/x"_s);
  orv::core::subAddUploadInUploadedLists(u"/srv/a"_s, u"10.0.0.2"_s, 10, true, true);
  gConfiguration.AppState.blnConfigModified = true;
  consoleLines().clear();
  window_->close();
  // The failure is reported once on the console and with no box, and the uploads and config are
  // still saved.
  EXPECT_TRUE(consoleLines().filter(u"Unable to save the history"_s).size() == 1)
      << consoleLines().join(u'\n').toStdString();
  EXPECT_EQ(orv::core::fnctLoadUploadedLists(folder_.file(u"uploaded.xml"_s)).transfers.size(), 1u);
  EXPECT_TRUE(QFile::exists(folder_.file(u"config.xml"_s)));
  EXPECT_TRUE(boxes_.empty());
}

// Every store modified, as a run that served, changed a setting and made a thumbnail leaves
// them.
void modifyEveryStore() {
  // The history and sent-files stores are marked through their add functions, and the
  // configuration and cache through their flags.
  orv::core::subAddEntryInHistory(orv::core::HistoryEventType::NOT_FOUND, u"10.0.0.2"_s, u"/x"_s);
  orv::core::subAddUploadInUploadedLists(u"/srv/a"_s, u"10.0.0.2"_s, 10, true, true);
  gConfiguration.AppState.blnConfigModified = true;
  gConfiguration.AppState.blnCacheModified = true;
}

// The application folder renamed, and moved under another folder, while the program runs:
// the close writes every store where the folder is then, and makes nothing where it was.
TEST_F(StartUp, TheStoresAreSavedWhereTheApplicationFolderWasMovedWhileItRan) {
  writeLanguage(u"english.xml"_s, english_);
  ASSERT_TRUE(load());
  modifyEveryStore();
  const TempFolder other;
  // The folder is first renamed and then moved under another folder, while the window still runs.
  ASSERT_TRUE(QDir().rename(folder_.path(), other.file(u"app2"_s)));
  ASSERT_TRUE(QDir().rename(other.file(u"app2"_s), other.makeFolder(u"below"_s) + u"/app3"_s));
  consoleLines().clear();
  window_->close();
  const QString moved = other.file(u"below/app3"_s);
  EXPECT_TRUE(consoleLines().isEmpty()) << consoleLines().join(u'\n').toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder_.path()));
  EXPECT_FALSE(QFileInfo::exists(other.file(u"app2"_s)));
  EXPECT_FALSE(orv::xml::Document::fromFile(moved + u"/config.xml"_s).isNull());
  EXPECT_EQ(orv::core::fnctLoadHistory(moved + u"/history.xml"_s).count(), 1);
  EXPECT_EQ(orv::core::fnctLoadUploadedLists(moved + u"/uploaded.xml"_s).transfers.size(), 1u);
  // The cache is saved empty under the folder's new place.
  EXPECT_EQ(readFile(moved + u"/cache/cache.xml"_s), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CACHE/>\n");
  ASSERT_TRUE(QDir().rename(moved, folder_.path()));  // for the clean-up
}

// The application folder removed while the program runs: each save fails and says so on the
// console, the removal is said once, and nothing is made where the folder was.
TEST_F(StartUp, TheApplicationFolderRemovedWhileItRanLosesTheSavesAndSaysSo) {
  writeLanguage(u"english.xml"_s, english_);
  ASSERT_TRUE(load());
  modifyEveryStore();
  // The whole application folder is removed before the close, so every save has nowhere to go.
  ASSERT_TRUE(QDir(folder_.path()).removeRecursively());
  consoleLines().clear();
  window_->close();
  EXPECT_EQ(consoleLines().filter(u"was removed while Orvendale runs"_s).size(), 1)
      << consoleLines().join(u'\n').toStdString();
  for (const QString& what : {u"configuration"_s, u"history"_s, u"sent files"_s, u"miniatures cache"_s}) {
    EXPECT_EQ(consoleLines().filter(u"Unable to save the "_s + what + u": "_s).size(), 1)
        << consoleLines().join(u'\n').toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(folder_.path()));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(StartUp, ReadOnlyApplicationFolderKeepsEveryOldFileAndSaysWhy) {
  writeLanguage(u"english.xml"_s, english_);
  const QString config = writeConfig("<PROTOCOL><LOCAL_PORT>4321</LOCAL_PORT></PROTOCOL>");
  const QString history = folder_.write(
      u"history.xml"_s,
      "<HISTORY><EVENT type=\"7\" ipAddress=\"10.0.0.1\" date=\"2006/03/07 04:05:09\" text=\"/old\"/></HISTORY>");
  const QString uploaded = folder_.write(u"uploaded.xml"_s, "<UPLOADED><TRANSFERS/><FILES/></UPLOADED>");
  const QByteArray configBefore = readFile(config);
  const QByteArray historyBefore = readFile(history);
  const QByteArray uploadedBefore = readFile(uploaded);
  // /debug opens the debug window, so the failed saves are also written to the debug log.
  ASSERT_TRUE(load(u"/debug"_s));
  orv::core::subAddEntryInHistory(orv::core::HistoryEventType::NOT_FOUND, u"10.0.0.2"_s, u"/new"_s);
  orv::core::subAddUploadInUploadedLists(u"/srv/a"_s, u"10.0.0.2"_s, 10, true, true);
  gConfiguration.AppState.blnConfigModified = true;
  const QStringList entries = folderEntries();
  // The log and console are cleared, so only lines from the close are counted.
  orv::core::debugEventLog().clear();
  consoleLines().clear();

  const QByteArray folder = QFile::encodeName(folder_.path());
  // Mode 0500 forbids creating or renaming files in the folder, so no save can replace a store.
  ASSERT_EQ(::chmod(folder.constData(), 0500), 0);
  {
    const ObeyFilePermissions obey;
    ASSERT_TRUE(obey.binding());
    window_->close();
  }
  ::chmod(folder.constData(), 0700);

  QStringList logged;
  for (qsizetype row = 0; row < orv::core::debugEventLog().count(); ++row) {
    logged << orv::core::debugEventLog().line(row).text;
  }
  for (const QString& what : {u"configuration"_s, u"history"_s, u"sent files"_s}) {
    const QString reason = u"Unable to save the "_s + what + u": "_s;
    EXPECT_EQ(consoleLines().filter(reason).size(), 1) << consoleLines().join(u'\n').toStdString();
    EXPECT_EQ(logged.filter(reason).size(), 1) << logged.join(u'\n').toStdString();
  }
  EXPECT_EQ(readFile(config), configBefore);
  EXPECT_EQ(readFile(history), historyBefore);
  EXPECT_EQ(readFile(uploaded), uploadedBefore);
  EXPECT_EQ(folderEntries(), entries);
  // The flag stays set because the configuration could not be saved.
  EXPECT_TRUE(gConfiguration.AppState.blnConfigModified);
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
