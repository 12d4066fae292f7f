#include "platform/folder_watch.h"

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

namespace orv::platform {
namespace {

// Every change of an entry's bytes, rights, times or name, and the folder's own end.
constexpr std::uint32_t kFolderEvents = IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                        IN_MODIFY | IN_MOVE_SELF | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
// After these the folder's watch no longer describes the folder at its path.
constexpr std::uint32_t kFolderEndingEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
constexpr std::uint32_t kFileEvents = IN_ATTRIB | IN_CLOSE_WRITE | IN_MODIFY;
// Added to what a folder watched already hears (the watched folder itself on its own way).
constexpr std::uint32_t kMoveEvents = IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_MASK_ADD;

// The file systems whose every change passes through this machine's kernel, which then
// reports it. Network and user-space file systems are left out.
constexpr std::array<std::int64_t, 11> kLocalFileSystems = {
    EXT4_SUPER_MAGIC,     XFS_SUPER_MAGIC,           BTRFS_SUPER_MAGIC,     TMPFS_MAGIC,
    RAMFS_MAGIC,          F2FS_SUPER_MAGIC,          OVERLAYFS_SUPER_MAGIC, REISERFS_SUPER_MAGIC,
    0x2FC12FC1 /* zfs */, 0xCA451A4E /* bcachefs */, 0x3153464A /* jfs */,
};

bool isLocal(const struct statfs& info) {
  return std::find(kLocalFileSystems.begin(), kLocalFileSystems.end(), static_cast<std::int64_t>(info.f_type)) !=
         kLocalFileSystems.end();
}

bool isLocalFileSystem(const QByteArray& nativePath) {
  struct statfs info {};
  return ::statfs(nativePath.constData(), &info) == 0 && isLocal(info);
}

// Counts the marks of every watch, so that no two are ever the same.
std::uint64_t& lastMark() {
  static std::uint64_t mark = 0;
  return mark;
}

}  // namespace

bool isOnLocalFileSystem(int handle) {
  struct statfs info {};
  return handle >= 0 && ::fstatfs(handle, &info) == 0 && isLocal(info);
}

void FolderWatch::renewMark() {
  mark_ = ++lastMark();
}

FolderWatch::FolderWatch(const QByteArray& nativePath) {
  renewMark();
  if (!isLocalFileSystem(nativePath)) {
    return;
  }
  queue_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (queue_ < 0) {
    return;
  }
  folder_ = ::inotify_add_watch(queue_, nativePath.constData(), kFolderEvents);
  if (folder_ < 0) {
    ::close(queue_);
    queue_ = -1;
  }
}

FolderWatch::~FolderWatch() {
  if (queue_ >= 0) {
    ::close(queue_);
  }
}

bool FolderWatch::watchFile(const QByteArray& nativePath) {
  return watch(nativePath, kFileEvents);
}

bool FolderWatch::watchMoves(const QByteArray& nativePath) {
  return watch(nativePath, kMoveEvents);
}

bool FolderWatch::takeMoved() {
  const bool moved = moved_ || !isWatching();
  moved_ = false;
  return moved;
}

bool FolderWatch::watch(const QByteArray& nativePath, std::uint32_t events) {
  if (!isWatching()) {
    return false;
  }
  const int file = ::inotify_add_watch(queue_, nativePath.constData(), events);
  if (file < 0) {
    return false;
  }
  // A file watched again keeps its number.
  if (file != folder_ && std::find(files_.begin(), files_.end(), file) == files_.end()) {
    files_.push_back(file);
  }
  return true;
}

void FolderWatch::forgetFiles() {
  for (const int file : files_) {
    ::inotify_rm_watch(queue_, file);
  }
  files_.clear();
  renewMark();
}

bool FolderWatch::changedSinceLastLook() {
  if (!isWatching()) {
    return true;
  }
  alignas(inotify_event) char events[4096];
  bool changed = false;
  for (;;) {
    const ssize_t got = ::read(queue_, events, sizeof events);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      // EAGAIN: the queue is empty. Any other failure leaves the watch blind.
      if (got < 0 && errno != EAGAIN && !lost_) {
        lost_ = true;
        renewMark();
      }
      return changed || lost_;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      moved_ = moved_ || (event->mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_Q_OVERFLOW)) != 0;
      // A watch's end (IN_IGNORED) follows one of these, or a forgetting that renewed the
      // mark already.
      if ((event->mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_Q_OVERFLOW | IN_UNMOUNT)) != 0) {
        renewMark();
      }
      if (event->wd == folder_ || (event->mask & IN_Q_OVERFLOW) != 0) {
        lost_ = lost_ || (event->mask & (kFolderEndingEvents | IN_Q_OVERFLOW)) != 0;
        changed = true;
      } else {
        // A file's watch ends (IN_IGNORED) when it is forgotten or its last name removed;
        // the removal itself came as a change of the folder.
        changed = changed || (event->mask & IN_IGNORED) == 0;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace orv::platform
