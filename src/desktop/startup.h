#pragma once

#include <QString>
#include <QStringList>

// The start-up and shut-down sequences of the application, run by the main window's load
// and close. Both are strictly ordered: later steps read what earlier steps loaded, and
// shut-down closes every connection before any store is written.
namespace orv::platform {
class ApplicationFolderLock;
}

namespace orv::desktop {

class frmMain;

// The fixed English texts of the three start-up failures.
inline constexpr char kNoFileLanguageFound[] = "No file language found";
inline constexpr char kNoLanguageFileFound[] = "No language file found";
inline constexpr char kLanguageFileOutOfDate[] = "Language file version out of date";

// The exit code of a run that ended on one of them.
inline constexpr int kStartupFailureExitCode = 1;

// The exit code of a second start in an application folder that another run holds.
inline constexpr int kAlreadyRunningExitCode = 3;

// What a second start in a held application folder says.
QString alreadyRunningText(const QString& folder);

// Claims the application folder for this run before anything of it is read. True when the
// run may go on: it holds the folder, or the folder cannot be locked at all (a read-only
// folder, say: then said on standard error). False when another run holds it: that run is
// asked to come forward, the user is told (a message box on a desktop, standard error
// always), and the caller ends with kAlreadyRunningExitCode. A holder that cannot be asked
// (it is ending) is waited for kHolderEndingWaitMs; the run goes on once it has gone. A run
// that holds the folder but cannot be asked to come forward says why in the debug log and
// on standard error.
bool subClaimApplicationFolder(platform::ApplicationFolderLock& lock, const QString& folder);

// How long a start waits for a holder that no longer answers (one that is ending) to let
// the folder go.
inline constexpr int kHolderEndingWaitMs = 10000;

// The whole command-line argument text: the arguments after the program's name, joined by
// blanks. Start-up opens the debug window when it equals "/debug", case ignored.
QString commandLineText(const QStringList& arguments);

// True for a development build (without NDEBUG): the caption then ends in " [Debug mode]".
bool isDebugMode();

// Runs the start-up sequence for the window in the application folder given. False after
// one of the three failures, which is shown in a message box and written to standard error;
// the caller then ends the program with kStartupFailureExitCode without saving anything.
bool subStartUp(frmMain& window, const QString& executableFolder, const QString& commandLine);

// True when nobody could mend a start on load that left nothing listening: the run has no
// screen (so no window where another port could be chosen) and START_SERVER_ON_LOAD asked
// for a server that does not run. The caller then ends the run as a stop would, with
// kStartupFailureExitCode, so that whoever started it (a script, a service manager)
// learns so, rather than leaving a program with nothing to serve.
bool isHeadlessRunWithoutListener(const frmMain& window);

// Runs the shut-down sequence: closes every connection, then writes each store whose
// modified flag is set. A store that cannot be written is reported in the debug log and on
// standard error, and the remaining ones are still written.
void subShutDown(frmMain& window);

}  // namespace orv::desktop
