#include "platform/poll_set.h"

#include "support/event_loop.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>
#include <array>
#include <functional>
#include <string>
#include <utility>

namespace {

using orv::platform::PollSet;
using orv::platform::PollWatcher;

// Counts what it hears; an action may run inside each call.
class CountingWatcher : public PollWatcher {
 public:
  int readableCalls = 0;
  int writableCalls = 0;
  std::string heard;  // 'r' and 'w', in the order heard
  std::function<void()> onReadable;
  std::function<void()> onWritable;

  void readable() override {
    ++readableCalls;
    heard += 'r';
    if (onReadable) {
      onReadable();
    }
  }
  void writable() override {
    ++writableCalls;
    heard += 'w';
    if (onWritable) {
      onWritable();
    }
  }
};

// Two connected ends; the set forgets both numbers before they close.
class SocketPair {
 public:
  SocketPair() {
    std::array<int, 2> ends{-1, -1};
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends.data()), 0);
    watched = ends[0];
    peer = ends[1];
  }
  ~SocketPair() {
    closeWatched();
    ::close(peer);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;

  void closeWatched() {
    if (watched >= 0) {
      PollSet::instance()->forget(watched);
      ::close(watched);
      watched = -1;
    }
  }
  void sendFromPeer() const { ASSERT_EQ(::write(peer, "x", 1), 1); }
  void drain() const {
    char sink[64];
    while (::read(watched, sink, sizeof sink) > 0) {
    }
  }

  int watched = -1;
  int peer = -1;
};

class PollSetTest : public ::testing::Test {
 protected:
  // Runs the action inside a delivery of the set, as a watcher's own call.
  void insideADelivery(const std::function<void()>& action) {
    SocketPair trigger;
    CountingWatcher watcher;
    watcher.onReadable = [&] {
      trigger.drain();
      action();
    };
    set.attach(trigger.watched, &watcher);
    ASSERT_TRUE(set.want(trigger.watched, true, false));
    trigger.sendFromPeer();
    ASSERT_TRUE(processEventsUntil([&] { return watcher.readableCalls > 0; }));
    set.detach(trigger.watched, &watcher);
  }

  PollSet& set = *PollSet::instance();
};

TEST_F(PollSetTest, AReadTurnedOffAndOnAgainCostsTheKernelNothingAndIsThenDelivered) {
  SocketPair pair;
  CountingWatcher watcher;
  const quint64 before = set.changeCount();
  set.attach(pair.watched, &watcher);
  ASSERT_TRUE(set.want(pair.watched, true, false));
  EXPECT_EQ(set.changeCount(), before + 1);
  set.want(pair.watched, false, false);
  set.want(pair.watched, true, false);
  EXPECT_EQ(set.changeCount(), before + 1);

  watcher.onReadable = [&] { pair.drain(); };
  pair.sendFromPeer();
  ASSERT_TRUE(processEventsUntil([&] { return watcher.readableCalls > 0; }));
  processPendingEvents();
  EXPECT_EQ(watcher.readableCalls, 1);
  EXPECT_EQ(watcher.writableCalls, 0);
  set.detach(pair.watched, &watcher);
}

TEST_F(PollSetTest, AReadinessNoLongerWantedReachesTheKernelOnceAndIsNotDeliveredAgain) {
  SocketPair pair;
  CountingWatcher watcher;
  set.attach(pair.watched, &watcher);
  // The write is wanted until it is heard of once; the socket stays writable after that.
  watcher.onWritable = [&] { set.want(pair.watched, false, false); };
  const quint64 before = set.changeCount();
  ASSERT_TRUE(set.want(pair.watched, false, true));
  ASSERT_TRUE(processEventsUntil([&] { return watcher.writableCalls > 0; }));
  processPendingEvents(6);
  EXPECT_EQ(watcher.writableCalls, 1);
  // Added once, then removed once when it was reported without being wanted.
  EXPECT_EQ(set.changeCount(), before + 2);

  // Wanted again, it is added again and heard of.
  ASSERT_TRUE(set.want(pair.watched, false, true));
  ASSERT_TRUE(processEventsUntil([&] { return watcher.writableCalls > 1; }));
  set.detach(pair.watched, &watcher);
}

TEST_F(PollSetTest, ADescriptorHandedOverKeepsItsRegistrationAndReportsToItsNewWatcherOnly) {
  SocketPair pair;
  CountingWatcher first;
  CountingWatcher second;
  second.onReadable = [&] { pair.drain(); };
  set.attach(pair.watched, &first);
  ASSERT_TRUE(set.want(pair.watched, true, false));
  const quint64 before = set.changeCount();
  set.detach(pair.watched, &first);
  set.attach(pair.watched, &second);
  ASSERT_TRUE(set.want(pair.watched, true, false));
  EXPECT_EQ(set.changeCount(), before);
  // The first watcher letting go late changes nothing of the second's.
  set.detach(pair.watched, &first);

  pair.sendFromPeer();
  ASSERT_TRUE(processEventsUntil([&] { return second.readableCalls > 0; }));
  EXPECT_EQ(first.readableCalls, 0);
  set.detach(pair.watched, &second);
}

TEST_F(PollSetTest, ANumberClosedAndTakenAgainReportsToItsNewDescriptorOnly) {
  auto old = std::make_unique<SocketPair>();
  CountingWatcher oldWatcher;
  set.attach(old->watched, &oldWatcher);
  ASSERT_TRUE(set.want(old->watched, true, false));
  const int number = old->watched;
  old->sendFromPeer();
  old->closeWatched();

  SocketPair fresh;
  // The new descriptor takes the old one's number (the system gives the lowest free one,
  // which it may be already).
  if (fresh.watched != number) {
    ASSERT_EQ(::dup2(fresh.watched, number), number);
    ::close(fresh.watched);
    fresh.watched = number;
  }
  CountingWatcher newWatcher;
  newWatcher.onReadable = [&] { fresh.drain(); };
  set.attach(number, &newWatcher);
  ASSERT_TRUE(set.want(number, true, false));
  fresh.sendFromPeer();
  ASSERT_TRUE(processEventsUntil([&] { return newWatcher.readableCalls > 0; }));
  processPendingEvents();
  EXPECT_EQ(oldWatcher.readableCalls, 0);
  EXPECT_EQ(newWatcher.readableCalls, 1);
  set.detach(number, &newWatcher);
}

TEST_F(PollSetTest, AWatcherThatYieldsLetsTheOthersOfItsPassBeDeliveredOnceEach) {
  SocketPair yielding;
  SocketPair other;
  CountingWatcher yielder;
  CountingWatcher plain;
  bool inside = false;
  yielder.onReadable = [&] {
    if (inside) {
      return;  // its read is still on the way: as a socket's own watch, it waits for it
    }
    inside = true;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    yielding.drain();
    inside = false;
  };
  plain.onReadable = [&] { other.drain(); };
  set.attach(yielding.watched, &yielder);
  set.attach(other.watched, &plain);
  ASSERT_TRUE(set.want(yielding.watched, true, false));
  ASSERT_TRUE(set.want(other.watched, true, false));
  yielding.sendFromPeer();
  other.sendFromPeer();
  ASSERT_TRUE(processEventsUntil([&] { return yielder.readableCalls > 0 && plain.readableCalls > 0 && !inside; }));
  processPendingEvents();
  EXPECT_EQ(plain.readableCalls, 1);
  set.detach(yielding.watched, &yielder);
  set.detach(other.watched, &plain);
}

TEST_F(PollSetTest, AWriteAnnouncedWhileDeliveringArrivesBeforeThePassEndsWithoutTheKernel) {
  SocketPair announced;
  CountingWatcher announcedWatcher;
  announcedWatcher.onWritable = [&] { set.want(announced.watched, true, false); };
  set.attach(announced.watched, &announcedWatcher);
  ASSERT_TRUE(set.want(announced.watched, true, false));
  quint64 before = 0;
  insideADelivery([&] {
    before = set.changeCount();
    set.announceWritable(announced.watched);
    set.want(announced.watched, true, true);
    EXPECT_EQ(announcedWatcher.writableCalls, 0);
  });
  EXPECT_EQ(announcedWatcher.writableCalls, 1);
  EXPECT_EQ(set.changeCount(), before);

  // Outside a delivery there is no pass to end: the kernel is asked, and tells.
  announcedWatcher.onWritable = [&] { set.want(announced.watched, true, false); };
  set.announceWritable(announced.watched);
  set.want(announced.watched, true, true);
  EXPECT_EQ(set.changeCount(), before + 1);
  ASSERT_TRUE(processEventsUntil([&] { return announcedWatcher.writableCalls > 1; }));
  set.detach(announced.watched, &announcedWatcher);
}

TEST_F(PollSetTest, AnInputAnnouncedWhileDeliveringIsLookedAtAfterTheWriteBeforeThePassEnds) {
  SocketPair accepted;
  CountingWatcher acceptedWatcher;
  const std::string& heard = acceptedWatcher.heard;
  acceptedWatcher.onWritable = [&] { set.want(accepted.watched, true, false); };
  acceptedWatcher.onReadable = [&] { accepted.drain(); };
  set.attach(accepted.watched, &acceptedWatcher);
  accepted.sendFromPeer();
  insideADelivery([&] {
    set.announceWritable(accepted.watched);
    set.announceReadable(accepted.watched);
    set.want(accepted.watched, true, true);
  });
  EXPECT_EQ(heard, "wr");
  processPendingEvents();
  EXPECT_EQ(heard, "wr");

  // Outside a delivery, the input waits for the kernel's report.
  set.announceReadable(accepted.watched);
  processPendingEvents();
  EXPECT_EQ(heard, "wr");
  accepted.sendFromPeer();
  ASSERT_TRUE(processEventsUntil([&] { return acceptedWatcher.readableCalls > 1; }));
  EXPECT_EQ(heard, "wrr");
  set.detach(accepted.watched, &acceptedWatcher);
}

// A watcher heard of from the pass's announcements runs the loop again, which delivers a
// report of its own and ends its announcements; back in its call, the watcher announces
// another descriptor. That announcement is still delivered before the pass ends, and the
// write it stood for is not left unasked of the kernel.
TEST_F(PollSetTest, AnAnnouncementMadeAfterAYieldFromAnAnnouncedCallIsStillDelivered) {
  SocketPair first;
  SocketPair yielding;
  SocketPair reported;
  SocketPair late;
  CountingWatcher firstWatcher;
  CountingWatcher yieldingWatcher;
  CountingWatcher reportedWatcher;
  CountingWatcher lateWatcher;
  firstWatcher.onWritable = [&] { set.want(first.watched, false, false); };
  reportedWatcher.onReadable = [&] { reported.drain(); };
  lateWatcher.onWritable = [&] { set.want(late.watched, false, false); };
  yieldingWatcher.onWritable = [&] {
    set.want(yielding.watched, false, false);
    reported.sendFromPeer();
    QCoreApplication::processEvents();
    EXPECT_EQ(reportedWatcher.readableCalls, 1) << "the yield delivered the kernel's report";
    set.announceWritable(late.watched);
    set.want(late.watched, false, true);
  };
  set.attach(first.watched, &firstWatcher);
  set.attach(yielding.watched, &yieldingWatcher);
  set.attach(reported.watched, &reportedWatcher);
  set.attach(late.watched, &lateWatcher);
  ASSERT_TRUE(set.want(reported.watched, true, false));
  insideADelivery([&] {
    // Two announcements, so that the yield comes from the second.
    set.announceWritable(first.watched);
    set.want(first.watched, false, true);
    set.announceWritable(yielding.watched);
    set.want(yielding.watched, false, true);
  });
  EXPECT_EQ(firstWatcher.writableCalls, 1);
  EXPECT_EQ(yieldingWatcher.writableCalls, 1);
  EXPECT_EQ(lateWatcher.writableCalls, 1) << "announced inside the pass, heard of before it ended";

  // Wanted again outside a delivery, the write is the kernel's to report.
  lateWatcher.onWritable = [&] { set.want(late.watched, false, false); };
  ASSERT_TRUE(set.want(late.watched, false, true));
  EXPECT_TRUE(processEventsUntil([&] { return lateWatcher.writableCalls > 1; }));
  for (auto [descriptor, watcher] : {std::pair{first.watched, &firstWatcher},
                                     {yielding.watched, &yieldingWatcher},
                                     {reported.watched, &reportedWatcher},
                                     {late.watched, &lateWatcher}}) {
    set.detach(descriptor, watcher);
  }
}

TEST_F(PollSetTest, AWriteAnnouncedAgainFromItsOwnCallIsHeardAgain) {
  SocketPair pair;
  CountingWatcher watcher;
  watcher.onWritable = [&] {
    // The first time, the watcher asks to hear of its write once more.
    const bool again = watcher.writableCalls == 1;
    if (again) {
      set.announceWritable(pair.watched);
    }
    set.want(pair.watched, true, again);
  };
  watcher.onReadable = [&] { pair.drain(); };
  set.attach(pair.watched, &watcher);
  insideADelivery([&] {
    set.announceWritable(pair.watched);
    set.announceReadable(pair.watched);
    set.want(pair.watched, true, true);
  });
  EXPECT_EQ(watcher.heard, "wrw");
  set.detach(pair.watched, &watcher);
}

}  // namespace
