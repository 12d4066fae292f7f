#pragma once

#include <QByteArray>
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

// The platform a run must take to start at all, given the session's DISPLAY,
// WAYLAND_DISPLAY and QT_QPA_PLATFORM: "offscreen" (no window) when the session has no
// display and nobody chose a platform; empty when the platform is left to Qt. The windowing
// platforms cannot start without a display, and Qt then aborts the program.
QByteArray fnctWindowlessPlatform(const QByteArray& display, const QByteArray& waylandDisplay,
                                  const QByteArray& chosenPlatform);

// Sets the platform of fnctWindowlessPlatform for this run, before the application object
// is made: a start over ssh or by a service then runs without a window.
void subSelectWindowlessPlatform();

// Why a run that no user can see will not serve: without a screen there is no window to
// start the server from or to choose another port in, so such a run exists only to serve.
// Empty when the run has a screen or its server listens. Otherwise the lines that tell a
// person at a terminal what stops it and what to change in config.xml: the server is not
// started on load (no config.xml, one that could not be read, or START_SERVER_ON_LOAD
// off), or its start on load failed (the reason of that failure was said already). The
// caller then says them on standard error and ends the run as a stop would, with
// kStartupFailureExitCode, so that whoever started it (a script, a service manager) learns
// so.
QStringList fnctWindowlessRunRefusal(const frmMain& window);

// Runs the shut-down sequence: closes every connection, then writes each store whose
// modified flag is set. A store that cannot be written is reported in the debug log and on
// standard error, and the remaining ones are still written.
void subShutDown(frmMain& window);

}  // namespace orv::desktop
