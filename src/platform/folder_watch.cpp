#include "platform/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace orv::platform {
namespace {

// Every change of an entry's bytes, rights, times or name, and the folder's own end.
constexpr std::uint32_t kWatchedEvents = IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                         IN_MODIFY | IN_MOVE_SELF | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
// After these the watch no longer describes the folder at its path.
constexpr std::uint32_t kEndingEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT | IN_Q_OVERFLOW;

}  // namespace

FolderWatch::FolderWatch(const QByteArray& nativePath) {
  queue_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (queue_ < 0) {
    return;
  }
  if (::inotify_add_watch(queue_, nativePath.constData(), kWatchedEvents) < 0) {
    ::close(queue_);
    queue_ = -1;
  }
}

FolderWatch::~FolderWatch() {
  if (queue_ >= 0) {
    ::close(queue_);
  }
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
      lost_ = lost_ || (got < 0 && errno != EAGAIN);
      return changed || lost_;
    }
    changed = true;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      lost_ = lost_ || (event->mask & kEndingEvents) != 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace orv::platform
