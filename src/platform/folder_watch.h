#pragma once

#include <QByteArray>

namespace orv::platform {

// Tells whether anything in one folder may have changed: an entry made, removed, renamed,
// written or given other rights, or the folder itself removed or moved. The folder's
// subfolders are not watched. The system queues what happens as it happens, so a change
// made before a look is seen by that look; a look reads the queue and costs one call.
class FolderWatch {
 public:
  // A watch the system refuses (no such folder, no watches left) is not watching.
  explicit FolderWatch(const QByteArray& nativePath);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // False once the folder is gone or moved, or the system lost track of what happened:
  // nothing it says is then worth trusting, and a new watch is needed.
  bool isWatching() const { return queue_ >= 0 && !lost_; }
  // Whether anything happened since the watch was made or since the last look. Once the
  // watch stops watching, every look answers true.
  bool changedSinceLastLook();

 private:
  int queue_ = -1;
  bool lost_ = false;
};

}  // namespace orv::platform
