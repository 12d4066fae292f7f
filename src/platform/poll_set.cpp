#include "platform/poll_set.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <sys/epoll.h>
#include <unistd.h>
#include <cerrno>
#include <utility>

namespace orv::platform {

struct PollSet::Entry {
  PollWatcher* watcher = nullptr;
  quint32 wanted = 0;    // EPOLLIN and EPOLLOUT, as the watcher asked
  quint32 inKernel = 0;  // what the kernel's set holds for the descriptor
  quint32 serial = 0;    // of the kernel's registration: tells its reports from older ones
  bool added = false;
  bool announcedWrite = false;      // a writable announcement waits for the end of the pass
  bool announcedRead = false;       // so does a look at the input
  bool announcedReadAtEnd = false;  // a look at the input when the rest of the pass is done
  bool pending = false;             // first wanted during a pass: the kernel hears of it at the pass's end
  // Reports in a row of nothing wanted: the kernel hears of it only at the second, since
  // a write given up on is nearly always wanted again in the loop's next pass.
  int idleReports = 0;

  // What the kernel is to watch: an announced write needs nothing of it until the
  // announcement is delivered.
  quint32 neededOfKernel() const { return wanted & ~(announcedWrite ? EPOLLOUT : 0U); }
};

// The loop's notice of the set's readiness goes straight to the set: through the notifier's
// signals (Qt emits two for each notice) it would cost about 400 instructions a pass, 2 % of
// a request on a kept connection.
class PollSet::Notifier final : public QSocketNotifier {
 public:
  Notifier(int descriptor, PollSet* set) : QSocketNotifier(descriptor, QSocketNotifier::Read), set_(set) {}

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::SockAct || event->type() == QEvent::SockClose) {
      set_->deliver();
      return true;
    }
    return QSocketNotifier::event(event);
  }

 private:
  PollSet* set_;
};

namespace {

PollSet* gCurrent = nullptr;

// Enough reports for one pass; more wait in the kernel for the next.
constexpr int kMostReports = 128;

constexpr quint32 kReadable = EPOLLIN | EPOLLHUP | EPOLLERR;
constexpr quint32 kWritable = EPOLLOUT | EPOLLHUP | EPOLLERR;

quint64 keyOf(int descriptor, quint32 serial) {
  return static_cast<quint64>(static_cast<quint32>(descriptor)) | (static_cast<quint64>(serial) << 32);
}

}  // namespace

PollSet* PollSet::instance() {
  if (gCurrent != nullptr) {
    return gCurrent;
  }
  QCoreApplication* loop = QCoreApplication::instance();
  if (loop == nullptr) {
    return nullptr;
  }
  const int descriptor = ::epoll_create1(EPOLL_CLOEXEC);
  if (descriptor < 0) {
    return nullptr;
  }
  gCurrent = new PollSet(descriptor, loop);
  return gCurrent;
}

PollSet* PollSet::existing() {
  return gCurrent;
}

PollSet::PollSet(int descriptor, QObject* loop)
    : QObject(loop), descriptor_(descriptor), notifier_(std::make_unique<Notifier>(descriptor, this)) {
  // A loop run again from a watcher's call (a yield, a dialog) may poll or wait before the
  // pass ends: what the pass wanted so far is the kernel's to watch from then on.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
      if (!pending_.empty()) {
        registerPending();
      }
    });
  }
}

PollSet::~PollSet() {
  notifier_.reset();
  ::close(descriptor_);
  if (gCurrent == this) {
    gCurrent = nullptr;
  }
}

PollSet::Entry* PollSet::entry(int descriptor) {
  return descriptor >= 0 && static_cast<std::size_t>(descriptor) < entries_.size() ? &entries_[descriptor] : nullptr;
}

PollSet::Entry& PollSet::grow(int descriptor) {
  if (static_cast<std::size_t>(descriptor) >= entries_.size()) {
    entries_.resize(static_cast<std::size_t>(descriptor) + 1);
  }
  return entries_[descriptor];
}

void PollSet::attach(int descriptor, PollWatcher* watcher) {
  if (descriptor < 0) {
    return;
  }
  Entry& state = grow(descriptor);
  state.watcher = watcher;
  state.wanted = 0;
  state.announcedWrite = false;
  state.announcedRead = false;
  state.announcedReadAtEnd = false;
}

void PollSet::detach(int descriptor, const PollWatcher* watcher) {
  Entry* state = entry(descriptor);
  if (state == nullptr || state->watcher != watcher) {
    return;
  }
  state->watcher = nullptr;
  state->wanted = 0;
  state->announcedWrite = false;
  state->announcedRead = false;
  state->announcedReadAtEnd = false;
}

bool PollSet::want(int descriptor, bool read, bool write) {
  if (descriptor < 0) {
    return false;
  }
  Entry& state = grow(descriptor);
  state.wanted = (read ? EPOLLIN : 0U) | (write ? EPOLLOUT : 0U);
  const quint32 needed = state.neededOfKernel();
  if ((needed & ~state.inKernel) == 0) {
    return true;
  }
  if (!state.added && delivering_ > 0) {
    // Often closed before the pass ends (a connection served at once): then never told.
    if (!state.pending) {
      state.pending = true;
      pending_.push_back(descriptor);
    }
    return true;
  }
  return tellKernel(descriptor, state, needed);
}

void PollSet::registerPending() {
  // By index: a watcher told of a refusal may close or want other descriptors.
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const int descriptor = pending_[i];
    Entry* state = entry(descriptor);
    if (state == nullptr || !std::exchange(state->pending, false) || state->watcher == nullptr) {
      continue;
    }
    const quint32 needed = state->neededOfKernel();
    if ((needed & ~state->inKernel) != 0 && !tellKernel(descriptor, *state, needed)) {
      state->watcher->refused();
    }
  }
  pending_.clear();
}

bool PollSet::tellKernel(int descriptor, Entry& state, quint32 events) {
  epoll_event change{};
  change.events = events;
  if (state.added && events == 0) {
    ++changes_;
    ::epoll_ctl(descriptor_, EPOLL_CTL_DEL, descriptor, &change);
    state.added = false;
    state.inKernel = 0;
    return true;
  }
  quint32 serial = state.serial;
  int operation = EPOLL_CTL_MOD;
  if (!state.added) {
    serial = ++lastSerial_;
    operation = EPOLL_CTL_ADD;
  }
  change.data.u64 = keyOf(descriptor, serial);
  ++changes_;
  int result = ::epoll_ctl(descriptor_, operation, descriptor, &change);
  if (result != 0 && operation == EPOLL_CTL_ADD && errno == EEXIST) {
    // The set forgot a descriptor that never closed: it is still registered.
    ++changes_;
    result = ::epoll_ctl(descriptor_, EPOLL_CTL_MOD, descriptor, &change);
  } else if (result != 0 && operation == EPOLL_CTL_MOD && errno == ENOENT) {
    // Closed and opened again behind the set's back: the kernel dropped the old one.
    serial = ++lastSerial_;
    change.data.u64 = keyOf(descriptor, serial);
    ++changes_;
    result = ::epoll_ctl(descriptor_, EPOLL_CTL_ADD, descriptor, &change);
  }
  if (result != 0) {
    state.added = false;
    state.inKernel = 0;
    return false;
  }
  state.added = true;
  state.serial = serial;
  state.inKernel = events;
  state.idleReports = 0;
  return true;
}

PollSet::Entry* PollSet::announcement(int descriptor) {
  if (descriptor < 0 || delivering_ == 0) {
    return nullptr;
  }
  Entry& state = grow(descriptor);
  if (!state.announcedWrite && !state.announcedRead) {
    announced_.push_back(descriptor);
  }
  return &state;
}

void PollSet::announceWritable(int descriptor) {
  if (Entry* state = announcement(descriptor)) {
    state->announcedWrite = true;
  }
}

bool PollSet::announceReadable(int descriptor) {
  Entry* state = announcement(descriptor);
  if (state == nullptr) {
    return false;
  }
  state->announcedRead = true;
  return true;
}

bool PollSet::announceReadableAtEnd(int descriptor) {
  if (descriptor < 0 || delivering_ == 0) {
    return false;
  }
  Entry& state = grow(descriptor);
  if (!state.announcedReadAtEnd) {
    state.announcedReadAtEnd = true;
    announcedAtEnd_.push_back(descriptor);
  }
  return true;
}

void PollSet::forget(int descriptor) {
  if (Entry* state = entry(descriptor)) {
    *state = Entry();
  }
}

void PollSet::deliver() {
  ++delivering_;
  if (nextReady_ >= readyKeys_.size()) {
    epoll_event reports[kMostReports];
    int count = 0;
    do {
      count = ::epoll_wait(descriptor_, reports, kMostReports, 0);
    } while (count < 0 && errno == EINTR);
    readyKeys_.clear();
    readyEvents_.clear();
    nextReady_ = 0;
    for (int i = 0; i < count; ++i) {
      readyKeys_.push_back(reports[i].data.u64);
      readyEvents_.push_back(reports[i].events);
    }
  }
  // A watcher that yields to the loop runs this again: the nested pass goes on with the
  // same reports, and this one finds them taken.
  while (nextReady_ < readyKeys_.size()) {
    const quint64 key = readyKeys_[nextReady_];
    const quint32 events = readyEvents_[nextReady_];
    ++nextReady_;
    deliverOne(static_cast<int>(key & 0xFFFFFFFFU), static_cast<quint32>(key >> 32), events);
  }
  deliverAnnounced();
  registerPending();
  --delivering_;
}

void PollSet::deliverOne(int descriptor, quint32 serial, quint32 events) {
  Entry* state = entry(descriptor);
  if (state == nullptr || !state->added || state->serial != serial) {
    return;  // the report of a registration since closed
  }
  PollWatcher* watcher = state->watcher;
  const bool readable = watcher != nullptr && (events & kReadable) != 0 && (state->wanted & EPOLLIN) != 0;
  const bool writable = watcher != nullptr && (events & kWritable) != 0 && (state->wanted & EPOLLOUT) != 0;
  if (!readable && !writable) {
    // A readiness no longer wanted: only now does the kernel hear that it is not.
    if (++state->idleReports >= 2) {
      state->idleReports = 0;
      tellKernel(descriptor, *state, state->neededOfKernel());
    }
    return;
  }
  state->idleReports = 0;
  if (readable) {
    state->announcedRead = false;
    watcher->readable();
    // The watcher may have closed the descriptor, or handed it over.
    state = entry(descriptor);
    if (state == nullptr || !state->added || state->serial != serial || state->watcher == nullptr ||
        (events & kWritable) == 0 || (state->wanted & EPOLLOUT) == 0) {
      return;
    }
    watcher = state->watcher;
  }
  state->announcedWrite = false;
  watcher->writable();
}

void PollSet::deliverAnnounced() {
  // Read by index: a watcher may announce more. A nested pass goes on from where this one
  // is, and ends the listing when it reaches its end: what is announced after that starts
  // it again, and this pass delivers it when the watcher returns.
  for (;;) {
    if (nextAnnounced_ >= announced_.size()) {
      if (nextAnnouncedAtEnd_ >= announcedAtEnd_.size()) {
        break;
      }
      deliverAnnouncedAtEnd(announcedAtEnd_[nextAnnouncedAtEnd_++]);
      continue;
    }
    const int descriptor = announced_[nextAnnounced_++];
    Entry* state = entry(descriptor);
    if (state == nullptr) {
      continue;
    }
    // Both are taken now: what the watcher announces again from its call is listed anew.
    const bool write = std::exchange(state->announcedWrite, false);
    const bool read = std::exchange(state->announcedRead, false);
    if (write && state->watcher != nullptr && (state->wanted & EPOLLOUT) != 0) {
      state->watcher->writable();
      // A write still wanted after the announcement is the kernel's to report now.
      if (Entry* after = entry(descriptor); after != nullptr && !after->announcedWrite && after->watcher != nullptr) {
        want(descriptor, (after->wanted & EPOLLIN) != 0, (after->wanted & EPOLLOUT) != 0);
      }
    }
    // The write's watcher may have closed the descriptor: then no one looks at its input.
    state = entry(descriptor);
    if (read && state != nullptr && state->watcher != nullptr && (state->wanted & EPOLLIN) != 0) {
      state->watcher->readable();
    }
  }
  announced_.clear();
  nextAnnounced_ = 0;
  announcedAtEnd_.clear();
  nextAnnouncedAtEnd_ = 0;
}

void PollSet::deliverAnnouncedAtEnd(int descriptor) {
  Entry* state = entry(descriptor);
  if (state != nullptr && std::exchange(state->announcedReadAtEnd, false) && state->watcher != nullptr &&
      (state->wanted & EPOLLIN) != 0) {
    state->watcher->readable();
  }
}

}  // namespace orv::platform
