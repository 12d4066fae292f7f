#include "desktop/startup.h"

#include "content/mp3_reader.h"
#include "content/server_transform.h"
#include "content/thumbnail_cache.h"
#include "core/app_info.h"
#include "core/application_folder.h"
#include "core/config_file.h"
#include "core/configuration.h"
#include "core/debug_log.h"
#include "core/file_utils.h"
#include "core/history_store.h"
#include "core/language.h"
#include "core/local_paths.h"
#include "core/uploaded_store.h"
#include "desktop/frm_main.h"
#include "desktop/language_version.h"
#include "desktop/main_menus.h"
#include "desktop/message_box.h"
#include "net/send_complete_pump.h"
#include "platform/file_system.h"
#include "platform/single_instance.h"
#include "platform/winsock_errors.h"
#include "server/server_engine.h"

#include <QtMath>

#include <utility>

namespace orv::desktop {

using namespace Qt::StringLiterals;

namespace {

using core::gAppFolder;
using core::gConfiguration;

// ---- Steps of subsystems that are not built yet ----
// Each keeps its place in the sequences below; the subsystem named fills it in.

// The file-system and shell scripting objects: std::filesystem, QDir and the autostart
// entry of the boot settings need no object to be created or released.
void createFileSystemObject() {}
void createShellObject() {}
void releasePlatformObjects() {}

// The send-complete message window of large transfers (socket layer).
void HookCustWinMsg() {
  net::modSubClsCustWinMsg::HookCustWinMsg();
}
void UnhookCustWinMsg() {
  net::modSubClsCustWinMsg::UnhookCustWinMsg();
}

// Font character sets: Qt fonts are Unicode, so applying the system's to the about box and
// the two transfer tooltips (desktop shell) has nothing to do.
void subApplyFontCharsetToHiddenForms() {}

// ---- Helpers ----

bool failStartUp(const char* text, const QString& title) {
  const QString message = QString::fromLatin1(text);
  core::subWriteConsoleLine(message);
  showMessageBox({message, title, MessageIcon::Critical, MessageButtons::Ok});
  return false;
}

// Every file the program keeps is reached through the application folder held since
// start-up, wherever it has been moved since.
platform::FileInFolder appFile(const QString& name) {
  return core::applicationFile(name);
}

// The folder is this run's: said in the debug log, and on the console since the debug window
// is not open yet, when a later start could not ask it to come forward.
bool holdsApplicationFolder(const platform::ApplicationFolderLock& lock) {
  if (!lock.askError().isEmpty()) {
    const QString message = QStringLiteral("A later start cannot bring this window forward: ") + lock.askError();
    core::subAddDebugEvent(message, core::DebugEventCategory::Always);
    core::subWriteConsoleLine(message);
  }
  return true;
}

}  // namespace

QString commandLineText(const QStringList& arguments) {
  return arguments.mid(1).join(QLatin1Char(' '));
}

QString alreadyRunningText(const QString& folder) {
  return core::applicationTitle() + QStringLiteral(" is already running from ") + folder + QLatin1Char('.');
}

bool subClaimApplicationFolder(platform::ApplicationFolderLock& lock, const QString& folder) {
  using State = platform::ApplicationFolderLock::State;
  switch (lock.state()) {
    case State::Held:
      return holdsApplicationFolder(lock);
    case State::Unavailable:
      core::subWriteConsoleLine(QStringLiteral("The application folder could not be locked (") + lock.error() +
                                QStringLiteral("): another run in it would not be noticed."));
      return true;
    case State::HeldElsewhere:
      break;
  }
  // A holder that no longer answers has begun to end (or could not listen): the folder is
  // waited for a while, so that a start just after a close is not refused.
  if (!lock.askHolderForward() && lock.waitForFolder(kHolderEndingWaitMs)) {
    return holdsApplicationFolder(lock);
  }
  const QString message = alreadyRunningText(folder);
  core::subWriteConsoleLine(message);
  showMessageBox({message, {}, MessageIcon::Information, MessageButtons::Ok});
  return false;
}

bool isDebugMode() {
#ifdef NDEBUG
  return false;
#else
  return true;
#endif
}

bool subStartUp(frmMain& window, const QString& executableFolder, const QString& commandLine) {
  const QString error = QStringLiteral("Error");
  createShellObject();

  // The file-system object, and the application folder every file is found in.
  createFileSystemObject();
  gAppFolder = core::fnctRemoveTrailingBackslash(executableFolder);
  // Held for the whole run (already since the lock was taken through it, in a run of the
  // program): the shares tell the application's own files by this folder's identity, and
  // every file the program keeps is written through it, wherever it is moved later.
  core::holdApplicationFolder();

  // The list of installed language files; without any there is nothing to show.
  core::gLanguagesList = core::fnctGetLanguagesList(core::applicationSubfolder(QStringLiteral("lang")));
  if (core::gLanguagesList.colFileName.count() == 0) {
    return failStartUp(kNoFileLanguageFound, error);
  }

  // Reading the configuration. A file that could not be read is kept aside by the reader; the
  // user is told which file and line, and the run goes on with the defaults.
  std::optional<core::tConfigurationReadFault> configFault;
  gConfiguration = core::fnctLoadConfiguration(appFile(QStringLiteral("config.xml")), &configFault);
  if (configFault) {
    showMessageBox({configFault->message(), {}, MessageIcon::Exclamation, MessageButtons::Ok});
  }

  // Loading the configured language, else English; the change of file name stays in memory
  // until the configuration is next saved.
  const QString lang = QStringLiteral("lang");
  core::tLanguage language =
      core::fnctLoadLanguage(core::applicationSubfolderFile(lang, gConfiguration.Language.FILENAME));
  if (!language.blnLoaded) {
    const QString english = QStringLiteral("english.xml");
    gConfiguration.Language.FILENAME = english;
    gConfiguration.Language.strLanguageFilePath = gAppFolder + QStringLiteral("/lang/") + english;
    language = core::fnctLoadLanguage(core::applicationSubfolderFile(lang, english));
    if (!language.blnLoaded) {
      return failStartUp(kNoLanguageFileFound, error);
    }
  }
  core::gLanguage = std::move(language);

  // Reading the stores of sent files, events and miniatures; the history reads MAX_ENTRY
  // from the configuration.
  core::gUploadedLists = core::fnctLoadUploadedLists(appFile(QStringLiteral("uploaded.xml")));
  core::gHistoryLists = core::fnctLoadHistory(appFile(QStringLiteral("history.xml")));
  content::gMiniaturesCache = content::fnctLoadMiniaturesCache();

  // The language file must know this version. A file that is not listed, or whose
  // version text is not a number, cannot say so and counts as out of date.
  const QString* maxAppVersion = core::gLanguagesList.colMaxAppVersion.find(gConfiguration.Language.FILENAME);
  // The numbers are compared one by one, as the General category's Save compares them.
  if (maxAppVersion == nullptr || !isLanguageVersionCompatible(*maxAppVersion)) {
    return failStartUp(kLanguageFileOutOfDate, {});
  }

  // Building the sort and group stylesheets, and the page stylesheet when the server
  // transforms.
  content::subBuildXslStylesheetDocuments();

  // The caption and the window texts in the language.
  QString caption = core::applicationTitle() + QLatin1Char(' ') + core::displayVersion();
  if (isDebugMode()) {
    caption += QStringLiteral(" [Debug mode]");
  }
  window.setWindowTitle(caption);
  window.RefreshFormLang();

  // Starting the server when configured to; a port in use is not reported here.
  if (gConfiguration.Other.START_SERVER_ON_LOAD) {
    window.StartStopServer(false);
  }

  // Hooking the send-complete message window.
  HookCustWinMsg();

  // Keeping the design size, later the smallest size of the window.
  gConfiguration.AppDisplay.intMainFormWidth = window.width() * kTwipsPerPixel;
  gConfiguration.AppDisplay.intMainFormHeight = window.height() * kTwipsPerPixel;

  // Filling the MPEG bitrate tables.
  content::subInitBitrateTables();

  // The tray's and the system menu's "Debug" items, both always there.
  window.setTrayDebugItemVisible(true);
  subBuildSystemMenu(window, true);

  // Showing the window with its tool bar and last panel, or the tray icon alone. Without a tray
  // to show the icon, the window shows: a program with neither could only be killed.
  if (!window.startsInTray()) {
    window.ShowMenuAndLastChildForm();
    subSubClassMainForm(window, qRound(gConfiguration.AppDisplay.intMainFormWidth / double(kTwipsPerPixel)),
                        qRound(gConfiguration.AppDisplay.intMainFormHeight / double(kTwipsPerPixel)));
  } else {
    window.AddOrRefreshSystrayIcon();
  }

  // Applying the font character sets to the hidden windows.
  subApplyFontCharsetToHiddenForms();

  // Opening the debug window, for "/debug" alone on the command line.
  if (commandLine.compare(QLatin1String("/debug"), Qt::CaseInsensitive) == 0) {
    window.showDebugForm();
  }
  return true;
}

QByteArray fnctWindowlessPlatform(const QByteArray& display, const QByteArray& waylandDisplay,
                                  const QByteArray& chosenPlatform) {
  // Qt itself takes an empty QT_QPA_PLATFORM for none.
  if (!chosenPlatform.isEmpty() || !display.isEmpty() || !waylandDisplay.isEmpty()) {
    return {};
  }
  return QByteArrayLiteral("offscreen");
}

void subSelectWindowlessPlatform() {
  const QByteArray platform =
      fnctWindowlessPlatform(qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"), qgetenv("QT_QPA_PLATFORM"));
  if (!platform.isEmpty()) {
    qputenv("QT_QPA_PLATFORM", platform);
  }
}

QStringList fnctWindowlessRunRefusal(const frmMain& window) {
  if (hasScreen() || window.server().isServerRunning()) {
    return {};
  }
  const QString title = core::applicationTitle();
  const QString configPath = appFile(QStringLiteral("config.xml")).path();
  if (gConfiguration.Other.START_SERVER_ON_LOAD) {
    // The start on load failed and said why: what is left is where to choose another port.
    QString advice =
        u"Without a display there is no window to choose another port in: change <LOCAL_PORT> in the "
        u"<PROTOCOL> of "_s +
        configPath;
    const QString port = gConfiguration.Protocol.LOCAL_PORT.trimmed();
    const int errorNumber = window.server().lastStartErrorNumber();
    if (errorNumber == platform::kWsaEaddrinuse) {
      advice += u", or stop the program that uses port "_s + port;
    } else if (errorNumber == platform::kWsaEacces && port.toInt() > 0 && port.toInt() < 1024) {
      advice += u" to a port from 1024 up, which needs no administrator rights"_s;
    }
    return {advice + QLatin1Char('.')};
  }
  // Nothing asked for the server: say which settings file, if any, left it off.
  const std::optional<platform::PathStatus> config = platform::statPath(configPath);
  const QString notStarted = title + u": the server does not start with the program: "_s;
  QStringList lines;
  if (!config || !config->isRegularFile) {
    lines << notStarted + u"there is no config.xml in "_s + gAppFolder + QLatin1Char('.')
          << u"Without a display "_s + title +
                 u" has no window to start it from, and runs only to serve: write a config.xml there whose <OTHER> "
                 u"holds <START_SERVER_ON_LOAD>true</START_SERVER_ON_LOAD> (scripts/run writes one), or start "_s +
                 title + u" on a desktop."_s;
    return lines;
  }
  if (gConfiguration.AppState.blnUnreadConfigNotKept) {
    lines << notStarted + configPath + u" could not be read, and the default settings do not start it."_s;
  } else {
    lines << notStarted + u"<START_SERVER_ON_LOAD> in the <OTHER> of "_s + configPath + u" is not true."_s;
  }
  lines << u"Without a display "_s + title +
               u" has no window to start it from, and runs only to serve: set <START_SERVER_ON_LOAD>true"
               u"</START_SERVER_ON_LOAD> in the <OTHER> of config.xml, or start "_s +
               title + u" on a desktop."_s;
  return lines;
}

void subShutDown(frmMain& window) {
  // Closing the listener and every connection: none may be alive when the stores are
  // written. They close through the per-connection clean-up, which records interrupted
  // uploads.
  window.server().closeListenerAndConnections();

  // The window keeps its size limits: it goes with the process, and a change at shut-down
  // would only reach the windowing system (which may not support it) for nothing.
  // Removing the tray icon and unhooking the send-complete message window.
  window.RemoveSystrayIcon();
  UnhookCustWinMsg();

  // Writing each modified store; a save that fails reports itself and the others are
  // still written.
  const core::tAppState& state = gConfiguration.AppState;
  // They go to the folder held since start-up: once it is removed nothing can be saved, which
  // is said once here and by each store as it fails.
  if (state.blnConfigModified || state.blnHistoryModified || state.blnUploadedModified || state.blnCacheModified) {
    core::noteApplicationFolderRemoved();
  }
  if (state.blnConfigModified) {
    core::subSaveConfiguration(appFile(QStringLiteral("config.xml")));
  }
  if (state.blnHistoryModified) {
    core::subSaveHistory(appFile(QStringLiteral("history.xml")), !gConfiguration.History.KEEP_HISTORY);
  }
  if (state.blnUploadedModified) {
    core::subSaveUploadedLists(appFile(QStringLiteral("uploaded.xml")));
  }
  if (state.blnCacheModified) {
    content::subSaveMiniaturesCache();
  }

  // Resetting the system menu and releasing the platform objects.
  subResetSystemMenu(window);
  releasePlatformObjects();
}

}  // namespace orv::desktop
