#include "core/application_folder.h"
#include "core/configuration.h"
#include "core/debug_log.h"
#include "core/local_paths.h"
#include "desktop/child_panel.h"
#include "desktop/frm_history.h"
#include "desktop/frm_main.h"
#include "desktop/frm_uploads.h"
#include "desktop/startup.h"
#include "desktop/termination_signals.h"
#include "editors/frm_config_main_list.h"
#include "editors/frm_shares.h"
#include "platform/message_loop.h"
#include "platform/single_instance.h"

#include <QApplication>

int main(int argc, char** argv) {
  orv::platform::selectMessageLoop();
  // Started over ssh or by a service, the program runs without a window rather than abort.
  orv::desktop::subSelectWindowlessPlatform();
  QApplication application(argc, argv);
  // One run per application folder: a second one would write its stores over this one's. The
  // folder is held from here on, and its lock taken through it, so that the lock and every
  // file of the run follow the folder wherever it is moved.
  const QString appFolder = QCoreApplication::applicationDirPath();
  orv::core::gAppFolder = orv::core::fnctRemoveTrailingBackslash(appFolder);
  orv::core::holdApplicationFolder();
  orv::platform::ApplicationFolderLock folderLock(orv::core::applicationFolderHandle());
  if (!orv::desktop::subClaimApplicationFolder(folderLock, appFolder)) {
    return orv::desktop::kAlreadyRunningExitCode;
  }
  orv::desktop::setChildPanelMaker(orv::desktop::MainPanel::History,
                                   [](QWidget* parent) { return new orv::desktop::frmHistory(parent); });
  orv::desktop::setChildPanelMaker(orv::desktop::MainPanel::Config,
                                   [](QWidget* parent) { return new orv::editors::frmConfig_MainList(parent); });
  orv::desktop::frmMain window(appFolder, orv::desktop::commandLineText(QCoreApplication::arguments()));
  orv::desktop::setChildPanelMaker(orv::desktop::MainPanel::Shares, orv::editors::sharesPanelMaker(window));
  orv::desktop::setChildPanelMaker(orv::desktop::MainPanel::Uploads, [&window](QWidget* parent) {
    return new orv::desktop::frmUploads(window.server(), parent);
  });
  folderLock.setOnAskedForward([&window] { window.bringForward(); });
  // A start while this run ends finds no one to ask, waits for the folder and serves.
  window.setOnUnloading([&folderLock] { folderLock.stopAnswering(); });
  // A stop from the session or a terminal closes the window as the user would.
  const orv::desktop::TerminationSignalWatcher stopWatcher([&window] { window.close(); });
  if (!window.MDIForm_Load()) {
    return orv::desktop::kStartupFailureExitCode;
  }
  // A run nobody sees exists only to serve: one that does not says why and ends.
  if (const QStringList refusal = orv::desktop::fnctWindowlessRunRefusal(window); !refusal.isEmpty()) {
    for (const QString& line : refusal) {
      orv::core::subWriteConsoleLine(line);
    }
    window.close();
    return orv::desktop::kStartupFailureExitCode;
  }
  return QApplication::exec();
}
