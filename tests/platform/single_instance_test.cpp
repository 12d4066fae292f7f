#include "platform/single_instance.h"

#include "support/event_loop.h"
#include "support/temp_folder.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstddef>
#include <cstring>

namespace {

using orv::platform::ApplicationFolderLock;
using State = ApplicationFolderLock::State;

TEST(ApplicationFolderLock, TheFirstRunHoldsTheFolderAndASecondIsRefusedUntilItEnds) {
  TempFolder app;
  auto first = std::make_unique<ApplicationFolderLock>(app.path());
  ASSERT_EQ(first->state(), State::Held) << first->error().toStdString();
  EXPECT_TRUE(QFile::exists(app.file(QLatin1String(ApplicationFolderLock::kLockFileName))));
  {
    const ApplicationFolderLock second(app.path());
    EXPECT_EQ(second.state(), State::HeldElsewhere);
  }
  first.reset();
  // A clean end leaves nothing behind.
  EXPECT_FALSE(QFile::exists(app.file(QLatin1String(ApplicationFolderLock::kLockFileName))));
  EXPECT_EQ(ApplicationFolderLock(app.path()).state(), State::Held);
}

// The lock file removed by hand while a run holds it: a later run takes a new file of the
// name, and the first, ending, must not remove the file that the later one holds.
TEST(ApplicationFolderLock, AnEndingRunLeavesAFileOfTheNameThatAnotherHolds) {
  TempFolder app;
  const QString path = app.file(QLatin1String(ApplicationFolderLock::kLockFileName));
  auto first = std::make_unique<ApplicationFolderLock>(app.path());
  ASSERT_EQ(first->state(), State::Held);
  ASSERT_TRUE(QFile::remove(path));
  const ApplicationFolderLock second(app.path());
  ASSERT_EQ(second.state(), State::Held);
  first.reset();
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_EQ(ApplicationFolderLock(app.path()).state(), State::HeldElsewhere);
}

TEST(ApplicationFolderLock, AnotherFolderIsNotHeld) {
  TempFolder one;
  TempFolder other;
  const ApplicationFolderLock first(one.path());
  EXPECT_EQ(ApplicationFolderLock(other.path()).state(), State::Held);
}

TEST(ApplicationFolderLock, TheHolderIsAskedToComeForward) {
  TempFolder app;
  ApplicationFolderLock holder(app.path());
  ASSERT_EQ(holder.state(), State::Held);
  int asked = 0;
  holder.setOnAskedForward([&asked] { ++asked; });
  const ApplicationFolderLock second(app.path());
  ASSERT_EQ(second.state(), State::HeldElsewhere);
  EXPECT_TRUE(second.askHolderForward());
  EXPECT_TRUE(processEventsUntil([&] { return asked == 1; }));
  EXPECT_FALSE(holder.askHolderForward());  // only a refused run asks
}

TEST(ApplicationFolderLock, AHolderThatStoppedAnsweringIsNotReached) {
  TempFolder app;
  ApplicationFolderLock holder(app.path());
  ASSERT_EQ(holder.state(), State::Held);
  holder.stopAnswering();
  ApplicationFolderLock second(app.path());
  ASSERT_EQ(second.state(), State::HeldElsewhere);
  EXPECT_FALSE(second.askHolderForward());
  EXPECT_FALSE(second.waitForFolder(0));  // still held: no wait past the deadline
  EXPECT_EQ(second.state(), State::HeldElsewhere);
}

// The socket's name is reachable by every local user: another user's connection, with
// whatever bytes it sends, neither brings the window forward nor harms the holder.
TEST(ApplicationFolderLock, AnotherUsersAskIsNotTaken) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root can connect as another user";
  }
  TempFolder app;
  ApplicationFolderLock holder(app.path());
  ASSERT_EQ(holder.state(), State::Held);
  int asked = 0;
  holder.setOnAskedForward([&asked] { ++asked; });
  struct stat file {};
  ASSERT_EQ(::stat(QFile::encodeName(app.file(QLatin1String(ApplicationFolderLock::kLockFileName))).constData(), &file),
            0);
  const QByteArray name = "orvendale/" + QByteArray::number(static_cast<qulonglong>(file.st_dev)) + '/' +
                          QByteArray::number(static_cast<qulonglong>(file.st_ino));
  const pid_t stranger = ::fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      ::_exit(2);
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), static_cast<std::size_t>(name.size()));
    const int connection = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::connect(connection, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
      ::_exit(3);
    }
    const char hostile[] = "\xff\x00raise\r\n\x01\x02";
    (void)!::write(connection, hostile, sizeof hostile);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(stranger, &status, 0), stranger);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the stranger could not connect";
  // Its connection waits to be taken since connect returned: the loop's next look sees it.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(asked, 0);
  // The holder's own user still reaches it.
  const ApplicationFolderLock second(app.path());
  ASSERT_TRUE(second.askHolderForward());
  EXPECT_TRUE(processEventsUntil([&] { return asked == 1; }));
}

// The kernel lets the lock go with the process, however it ends.
TEST(ApplicationFolderLock, ALockLeftByAKilledRunStopsNobody) {
  TempFolder app;
  const QByteArray path = QFile::encodeName(app.file(QLatin1String(ApplicationFolderLock::kLockFileName)));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int file = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
    const bool locked = file >= 0 && ::flock(file, LOCK_EX | LOCK_NB) == 0;
    const char word = locked ? 'y' : 'n';
    (void)!::write(ready[1], &word, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char word = 0;
  ASSERT_EQ(::read(ready[0], &word, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(word, 'y');
  EXPECT_EQ(ApplicationFolderLock(app.path()).state(), State::HeldElsewhere);
  ::kill(child, SIGKILL);
  // The killed run's file stays; it stops nobody.
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(QFile::exists(QFile::decodeName(path)));
  EXPECT_EQ(ApplicationFolderLock(app.path()).state(), State::Held);
}

TEST(ApplicationFolderLock, AFolderThatCannotHoldTheLockSaysWhy) {
  TempFolder app;
  const ApplicationFolderLock lock(app.file(QStringLiteral("missing")));
  EXPECT_EQ(lock.state(), State::Unavailable);
  EXPECT_FALSE(lock.error().isEmpty());
}

}  // namespace
