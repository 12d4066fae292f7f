#include "platform/poll_set.h"

#include "support/event_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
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
  int refusedCalls = 0;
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
  void refused() override { ++refusedCalls; }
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

// A connection accepted, answered and closed in one pass never waits for the kernel: the
// set tells the kernel of a descriptor first wanted during a pass only when the pass ends.
TEST_F(PollSetTest, ADescriptorFirstWantedWhileDeliveringReachesTheKernelOnlyIfStillOpenAtThePassEnd) {
  auto closedInPass = std::make_unique<SocketPair>();
  SocketPair keptOpen;
  CountingWatcher closedWatcher;
  CountingWatcher keptWatcher;
  keptWatcher.onReadable = [&] { keptOpen.drain(); };
  quint64 before = 0;
  quint64 atPassEnd = 0;
  insideADelivery([&] {
    before = set.changeCount();
    for (auto [descriptor, watcher] :
         {std::pair{closedInPass->watched, &closedWatcher}, {keptOpen.watched, &keptWatcher}}) {
      set.attach(descriptor, watcher);
      EXPECT_TRUE(set.want(descriptor, true, false));
    }
    closedInPass->closeWatched();
    EXPECT_EQ(set.changeCount(), before) << "nothing asked of the kernel inside the pass";
  });
  atPassEnd = set.changeCount();
  EXPECT_EQ(atPassEnd, before + 1) << "only the descriptor still open";

  keptOpen.sendFromPeer();
  ASSERT_TRUE(processEventsUntil([&] { return keptWatcher.readableCalls > 0; }));
  EXPECT_EQ(closedWatcher.readableCalls, 0);
  set.detach(keptOpen.watched, &keptWatcher);
}

// A watcher that runs the loop again, waiting (a dialog) or not (a yield), must not leave a
// descriptor of its pass unknown to the kernel meanwhile.
TEST_F(PollSetTest, ADescriptorWantedBeforeANestedLoopIsHeardInsideThatLoop) {
  SocketPair waited;
  SocketPair yielded;
  CountingWatcher waitedWatcher;
  CountingWatcher yieldedWatcher;
  QEventLoop nested;
  waitedWatcher.onReadable = [&] {
    waited.drain();
    nested.quit();
  };
  yieldedWatcher.onReadable = [&] { yielded.drain(); };
  insideADelivery([&] {
    set.attach(waited.watched, &waitedWatcher);
    EXPECT_TRUE(set.want(waited.watched, true, false));
    waited.sendFromPeer();
    // Only a timer ends the loop otherwise: a fault costs the test two seconds, not a hang.
    QTimer::singleShot(2000, &nested, &QEventLoop::quit);
    nested.exec();
    EXPECT_EQ(waitedWatcher.readableCalls, 1) << "heard inside the waiting loop";

    // Yields poll without waiting, and no other descriptor of the set is ready.
    set.attach(yielded.watched, &yieldedWatcher);
    EXPECT_TRUE(set.want(yielded.watched, true, false));
    yielded.sendFromPeer();
    for (int round = 0; round < 1000 && yieldedWatcher.readableCalls == 0; ++round) {
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(yieldedWatcher.readableCalls, 1) << "heard inside a yield";
  });
  set.detach(waited.watched, &waitedWatcher);
  set.detach(yielded.watched, &yieldedWatcher);
}

// An input announced for the end is looked at once everything else of the pass was
// delivered, announcements made after it included.
TEST_F(PollSetTest, AnInputAnnouncedForTheEndIsLookedAtAfterTheRestOfThePass) {
  SocketPair atEnd;
  SocketPair early;
  std::string order;
  CountingWatcher atEndWatcher;
  CountingWatcher earlyWatcher;
  atEndWatcher.onReadable = [&] { order += 'e'; };
  earlyWatcher.onReadable = [&] { order += 'a'; };
  insideADelivery([&] {
    set.attach(atEnd.watched, &atEndWatcher);
    set.attach(early.watched, &earlyWatcher);
    set.want(atEnd.watched, true, false);
    set.want(early.watched, true, false);
    EXPECT_TRUE(set.announceReadableAtEnd(atEnd.watched));
    EXPECT_TRUE(set.announceReadable(early.watched));
    EXPECT_EQ(order, "");
  });
  EXPECT_EQ(order, "ae");
  processPendingEvents();
  EXPECT_EQ(order, "ae") << "nothing to read: heard of once, then only at the kernel's report";

  // Outside a delivery there is no end of a pass to wait for.
  EXPECT_FALSE(set.announceReadableAtEnd(atEnd.watched));
  set.detach(atEnd.watched, &atEndWatcher);
  set.detach(early.watched, &earlyWatcher);
}

// The kernel watches no regular file: wanted outside a pass it is refused at once, wanted
// inside one its watcher hears of the refusal when the pass ends.
TEST_F(PollSetTest, ADescriptorTheKernelWillNotWatchIsRefusedAtOnceOrAtThePassEnd) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int descriptor = ::fileno(file);
  CountingWatcher watcher;
  set.attach(descriptor, &watcher);
  EXPECT_FALSE(set.want(descriptor, true, false));
  EXPECT_EQ(watcher.refusedCalls, 0) << "told by the answer, not by a call";
  set.forget(descriptor);

  insideADelivery([&] {
    set.attach(descriptor, &watcher);
    EXPECT_TRUE(set.want(descriptor, true, false));
    EXPECT_EQ(watcher.refusedCalls, 0);
  });
  EXPECT_EQ(watcher.refusedCalls, 1);
  set.forget(descriptor);
  std::fclose(file);
}

}  // namespace
