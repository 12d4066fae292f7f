#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace orv::platform {

// Tells whether anything in one folder may have changed: an entry made, removed, renamed,
// written or given other rights, or the folder itself removed or moved; and, for the files
// of it that are watched too, a write or a change of rights made through any of their
// names, inside the folder or not. The folder's subfolders are not watched. The system
// queues what happens as it happens, so a change made before a look is seen by that look;
// a look reads the queue and costs one call.
//
// Only a local file system is watched: the system hears nothing of what other machines
// change on a network or user-space one.
class FolderWatch {
 public:
  // A watch the system refuses (no such folder, no watches left, a file system not
  // local) is not watching. The path may name an open folder as /proc/self/fd/N.
  explicit FolderWatch(const QByteArray& nativePath);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // False once the folder is gone or moved, or the system lost track of what happened:
  // nothing it says is then worth trusting, and a new watch is needed.
  bool isWatching() const { return queue_ >= 0 && !lost_; }
  // Also hears the writes and changes of rights of one file, through whatever name they
  // are made; false when the system refuses.
  bool watchFile(const QByteArray& nativePath);
  // Also hears one other folder moved or removed (a folder on the watched one's way, say),
  // which counts as a change and as a move; false when the system refuses.
  bool watchMoves(const QByteArray& nativePath);
  // Stops hearing the files and the moves watched so far (the folder stays watched).
  void forgetFiles();
  // Whether anything happened since the watch was made or since the last look. Once the
  // watch stops watching, every look answers true.
  bool changedSinceLastLook();
  // Whether the folder or one whose moves are watched was moved or removed since the last
  // call, as the looks so far heard; true once the watch stops watching.
  bool takeMoved();
  // A mark that stays the same while the looks hear no folder moved or removed, no file
  // system of a watched folder unmounted and no event lost, and the watched files and moves
  // are not forgotten: what was learnt of where the watched folders lie still holds while
  // the mark is the same. No two watches of a run give the same mark.
  std::uint64_t mark() const { return mark_; }

 private:
  bool watch(const QByteArray& nativePath, std::uint32_t events);
  void renewMark();

  int queue_ = -1;
  int folder_ = -1;
  std::vector<int> files_;
  bool lost_ = false;
  bool moved_ = false;
  std::uint64_t mark_ = 0;
};

// True when the folder or file of the handle lies on a file system whose every change passes
// through this machine's kernel, which a watch then hears.
bool isOnLocalFileSystem(int handle);

}  // namespace orv::platform
