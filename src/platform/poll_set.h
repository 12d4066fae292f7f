#pragma once

#include <QObject>
#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <vector>

namespace orv::platform {

// What hears of one descriptor's readiness. A hang-up or an error counts as both readable
// and writable, as the loop's own notifiers have it.
class PollWatcher {
 public:
  virtual ~PollWatcher() = default;
  virtual void readable() = 0;
  virtual void writable() = 0;
  // The kernel would not watch the descriptor (out of memory, or of its watches), when it was
  // asked at the end of a pass: no readiness will be told.
  virtual void refused() {}
};

// The readiness of the loop's sockets, asked of the kernel through one poll set (epoll)
// that the loop watches as one descriptor. Each pass of the loop then looks at one
// descriptor however many connections are open, and is handed only those that are ready.
//
// An interest costs a system call only when the kernel must hear of a readiness it is not
// asked for yet. One that is dropped stays with the kernel until the kernel next reports it,
// so that a write wanted once per response, or a read paused while its notice is delivered,
// costs nothing to turn off and on again. A descriptor first wanted while the set delivers
// reaches the kernel when the pass ends, or when a watcher runs the loop again: a connection
// accepted, served and closed in one pass costs the kernel's set nothing.
//
// Level-triggered: a wanted readiness is reported on every pass while it lasts. Readiness is
// delivered from the loop, one descriptor at a time; a watcher may close, attach or detach
// any descriptor, and may run the loop again (a yield), from its call.
class PollSet : public QObject {
 public:
  // The set of the running loop, made at the first call; nullptr without a loop, or when the
  // kernel gives no poll set.
  static PollSet* instance();
  // The set when there is one, without making it.
  static PollSet* existing();

  ~PollSet() override;
  PollSet(const PollSet&) = delete;
  PollSet& operator=(const PollSet&) = delete;

  // The watcher of an open descriptor, in place of the one before it (a descriptor handed
  // over keeps what the kernel was told).
  void attach(int descriptor, PollWatcher* watcher);
  // The watcher stops hearing of the descriptor (nothing when another took it over).
  void detach(int descriptor, const PollWatcher* watcher);
  // What the watcher wants to hear of; false when the kernel refused the descriptor. The
  // kernel's refusal of a descriptor first wanted while the set delivers comes later, to the
  // watcher's refused().
  bool want(int descriptor, bool read, bool write);
  // A descriptor known to be writable (a connection just accepted): while the set delivers,
  // its watcher hears so before the pass ends, without asking the kernel; otherwise the
  // write is asked of the kernel as any other.
  void announceWritable(int descriptor);
  // A descriptor that may have input already (a connection just accepted, whose request
  // often comes with it): while the set delivers, its watcher is told it is readable before
  // the pass ends, after any announced write, rather than at the kernel's report in the next
  // pass. A watcher that finds nothing to read then waits for the kernel's report.
  // Whether the announcement was taken (the set is delivering).
  bool announceReadable(int descriptor);
  // As announceReadable, but the watcher is told when the pass has delivered everything else:
  // for input that the other end sends in answer to what this pass did (the end of a
  // connection that was just answered), which the rest of the pass gives it time to send.
  bool announceReadableAtEnd(int descriptor);
  // The descriptor closes now, or its number was closed behind the set's back and comes
  // again: all the set knew of the number goes.
  void forget(int descriptor);

  // How often the kernel's set was changed (added to, changed or removed from): the system
  // calls that the poll set costs beyond its waits.
  quint64 changeCount() const { return changes_; }

 private:
  struct Entry;
  class Notifier;

  explicit PollSet(int descriptor, QObject* loop);

  Entry* entry(int descriptor);
  // The entry to mark with an announcement, listed for the end of the pass; nullptr outside
  // a delivery.
  Entry* announcement(int descriptor);
  Entry& grow(int descriptor);
  bool tellKernel(int descriptor, Entry& entry, quint32 events);
  void deliver();
  void deliverOne(int descriptor, quint32 serial, quint32 events);
  void deliverAnnounced();
  void deliverAnnouncedAtEnd(int descriptor);
  // Tells the kernel of the descriptors first wanted during the pass.
  void registerPending();

  int descriptor_;
  std::unique_ptr<Notifier> notifier_;
  std::vector<Entry> entries_;
  // What the kernel reported and the set has not delivered yet; shared by nested passes of
  // the loop, so that a yield delivers what is left and nothing is delivered twice.
  std::vector<quint64> readyKeys_;
  std::vector<quint32> readyEvents_;
  std::size_t nextReady_ = 0;
  // The descriptors announced in this pass, and the next to deliver: shared by nested
  // passes as the reports are, so that one announced after a yield is not passed over.
  std::vector<int> announced_;
  std::size_t nextAnnounced_ = 0;
  std::vector<int> announcedAtEnd_;
  std::size_t nextAnnouncedAtEnd_ = 0;
  // The descriptors first wanted while the set delivered, for the kernel when the pass ends.
  std::vector<int> pending_;
  int delivering_ = 0;
  quint32 lastSerial_ = 0;
  quint64 changes_ = 0;
};

}  // namespace orv::platform
