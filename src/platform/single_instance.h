#pragma once

#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

// One program per application folder: two runs over the same stores would each write its own
// accounts and shares over the other's. The run that holds the folder's lock file serves;
// a later one finds it held, asks the holder to come forward, and ends. The lock is the
// kernel's (flock), so a run that crashed or was killed leaves nothing that stops the next;
// a run that ends cleanly removes the lock file when the name is still its own. The holder
// listens for the asks on a local socket of a random name, which it writes in the lock
// file (mode 0600) once bound; a later run connects only to that name, and only to a
// listener of its own user.
namespace orv::platform {

class ApplicationFolderLock {
 public:
  enum class State {
    Held,           // this run holds the folder
    HeldElsewhere,  // another run holds it
    Unavailable,    // the lock file could not be opened or locked (read-only folder, say)
  };

  // The name of the lock file in the application folder.
  static constexpr char kLockFileName[] = "orvendale.lock";

  // Takes the lock of the lock file of the folder held by folderHandle (a handle of its
  // own is kept), creating the file when needed, through the handle: the lock follows the
  // folder wherever it is moved. A run that holds it also listens for the asks of later
  // runs, and removes the file when it ends.
  explicit ApplicationFolderLock(int folderHandle);
  // The same for the folder the path names now.
  explicit ApplicationFolderLock(const QString& folder);
  ~ApplicationFolderLock();
  ApplicationFolderLock(const ApplicationFolderLock&) = delete;
  ApplicationFolderLock& operator=(const ApplicationFolderLock&) = delete;

  State state() const { return state_; }
  // Why the lock is Unavailable.
  const QString& error() const { return error_; }
  // Held: why later runs cannot ask this one to come forward; empty when they can.
  const QString& askError() const { return askError_; }

  // Held: onAsked runs on the event loop each time a later run asks to come forward.
  void setOnAskedForward(std::function<void()> onAsked);

  // HeldElsewhere: asks the holder to come forward; false when it could not be reached.
  bool askHolderForward() const;

  // Held: a run that has begun to end stops answering the asks at once, so that a start
  // meanwhile finds it unreachable and waits for the folder (waitForFolder) instead of
  // ending on the word of a run that is about to go.
  void stopAnswering();

  // HeldElsewhere: tries to take the folder again until the deadline, in milliseconds, for
  // a holder that is ending. True once this run holds it (and answers the asks).
  bool waitForFolder(int milliseconds);

 private:
  enum class LockOutcome { Done, Stale };
  LockOutcome tryLock();
  void lockFolder();
  void listen();
  void acceptAsks();

  int folder_ = -1;
  State state_ = State::Unavailable;
  QString error_;
  int lockFile_ = -1;
  QString askError_;
  int listener_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> onAsked_;
};

}  // namespace orv::platform
