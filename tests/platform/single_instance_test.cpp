#include "platform/single_instance.h"

#include "platform/file_system.h"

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

// The lock taken through a handle of the folder, as the program takes it: the folder renamed
// and then moved while it is held, a later run in its new place still finds it held, no lock
// file is made at the old place, and the end of the run removes the one in the new place.
TEST(ApplicationFolderLock, TheLockFollowsTheFolderItWasTakenThrough) {
  TempFolder tmp;
  const QString name = QLatin1String(ApplicationFolderLock::kLockFileName);
  const int handle = orv::platform::openFolderHandle(tmp.makeFolder(QStringLiteral("app")));
  ASSERT_NE(handle, orv::platform::kInvalidFileHandle);
  auto first = std::make_unique<ApplicationFolderLock>(handle);
  orv::platform::closeFile(handle);  // the lock keeps a handle of its own
  ASSERT_EQ(first->state(), State::Held) << first->error().toStdString();
  for (const char* place : {"app2", "other/app3"}) {
    SCOPED_TRACE(place);
    const QString before =
        QFile::exists(tmp.file(QStringLiteral("app2"))) ? QStringLiteral("app2") : QStringLiteral("app");
    tmp.makeFolder(QStringLiteral("other"));
    ASSERT_TRUE(QFile::rename(tmp.file(before), tmp.file(QLatin1String(place))));
    EXPECT_EQ(ApplicationFolderLock(tmp.file(QLatin1String(place))).state(), State::HeldElsewhere);
    EXPECT_FALSE(QFile::exists(tmp.file(before)));
  }
  first.reset();
  EXPECT_FALSE(QFile::exists(tmp.file(QStringLiteral("other/app3/") + name)));
  EXPECT_FALSE(QFile::exists(tmp.file(QStringLiteral("app"))));
}

// A later run in the folder of the holder asks it to come forward, and the holder hears it.
void expectTheHolderIsAsked(const TempFolder& app, ApplicationFolderLock& holder) {
  int asked = 0;
  holder.setOnAskedForward([&asked] { ++asked; });
  const ApplicationFolderLock second(app.path());
  ASSERT_EQ(second.state(), State::HeldElsewhere);
  EXPECT_TRUE(second.askHolderForward());
  EXPECT_TRUE(processEventsUntil([&] { return asked == 1; }));
  holder.setOnAskedForward({});
}

TEST(ApplicationFolderLock, TheHolderIsAskedToComeForward) {
  TempFolder app;
  ApplicationFolderLock holder(app.path());
  ASSERT_EQ(holder.state(), State::Held);
  expectTheHolderIsAsked(app, holder);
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

QByteArray lockFileText(const TempFolder& app) {
  QFile file(app.file(QLatin1String(ApplicationFolderLock::kLockFileName)));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeLockFileText(const TempFolder& app, const QByteArray& text) {
  QFile file(app.file(QLatin1String(ApplicationFolderLock::kLockFileName)));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(text), text.size());
}

socklen_t abstractAddress(const QByteArray& name, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.constData(), static_cast<std::size_t>(name.size()));
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// A listening socket of the abstract name, as any local program can make one.
int listenAt(const QByteArray& name) {
  sockaddr_un address{};
  const socklen_t length = abstractAddress(name, address);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      ::listen(listener, 8) != 0) {
    ::close(listener);
    return -1;
  }
  return listener;
}

// The name is told in the lock file, which only the program's user may read, and only once
// it is bound.
TEST(ApplicationFolderLock, TheHolderTellsItsNameInAPrivateLockFile) {
  TempFolder app;
  ApplicationFolderLock holder(app.path());
  ASSERT_EQ(holder.state(), State::Held);
  EXPECT_TRUE(holder.askError().isEmpty()) << holder.askError().toStdString();
  const QByteArray name = lockFileText(app);
  EXPECT_TRUE(name.startsWith("orvendale/")) << name.constData();
  EXPECT_EQ(name.size(), 42);
  struct stat file {};
  ASSERT_EQ(::stat(QFile::encodeName(app.file(QLatin1String(ApplicationFolderLock::kLockFileName))).constData(), &file),
            0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  // Each run draws a name of its own.
  holder.stopAnswering();
  EXPECT_EQ(lockFileText(app), QByteArray()) << "a run that stopped answering tells no name";
  TempFolder other;
  const ApplicationFolderLock another(other.path());
  EXPECT_NE(lockFileText(other), name);
}

// Another user binds first the name that anyone could work out from the lock file's device
// and inode: the holder still listens, its own user's ask still reaches it, and the
// squatter hears nothing.
TEST(ApplicationFolderLock, ANameBoundFirstBySomeoneElseTakesNoAsk) {
  TempFolder app;
  const QString path = app.write(QLatin1String(ApplicationFolderLock::kLockFileName), QByteArray());
  struct stat file {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &file), 0);
  const QByteArray guessed = "orvendale/" + QByteArray::number(static_cast<qulonglong>(file.st_dev)) + '/' +
                             QByteArray::number(static_cast<qulonglong>(file.st_ino));
  const int squatter = listenAt(guessed);
  ASSERT_GE(squatter, 0);
  ApplicationFolderLock holder(app.path());
  ASSERT_EQ(holder.state(), State::Held);
  EXPECT_TRUE(holder.askError().isEmpty()) << holder.askError().toStdString();
  expectTheHolderIsAsked(app, holder);
  EXPECT_LT(::accept4(squatter, nullptr, nullptr, SOCK_CLOEXEC), 0) << "the squatter was asked";
  ::close(squatter);
}

// A child of another user: connects to the name and sends hostile bytes (binds == false), or
// listens at it and tells the parent once it does (binds == true), until killed.
pid_t strangerAt(const QByteArray& name, bool binds, int ready) {
  const pid_t stranger = ::fork();
  if (stranger != 0) {
    return stranger;
  }
  if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
    ::_exit(2);
  }
  if (binds) {
    const char word = listenAt(name) >= 0 ? 'y' : 'n';
    (void)!::write(ready, &word, 1);
    ::pause();
    ::_exit(0);
  }
  sockaddr_un address{};
  const socklen_t length = abstractAddress(name, address);
  const int connection = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (::connect(connection, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    ::_exit(3);
  }
  const char hostile[] = "\xff\x00raise\r\n\x01\x02";
  (void)!::write(connection, hostile, sizeof hostile);
  ::_exit(0);
}

// A run that holds its folder, beside a stranger of another user.
class AnotherUser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "only root can act as another user";
    }
    ASSERT_EQ(holder_.state(), State::Held);
  }

  TempFolder app_;
  ApplicationFolderLock holder_{app_.path()};
};

// A user who learns the name (it shows among the system's sockets once bound) may connect:
// its connection, with whatever bytes it sends, neither brings the window forward nor harms
// the holder.
TEST_F(AnotherUser, AnAskOfAnotherUserIsNotTaken) {
  int asked = 0;
  holder_.setOnAskedForward([&asked] { ++asked; });
  const pid_t stranger = strangerAt(lockFileText(app_), false, -1);
  ASSERT_GE(stranger, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(stranger, &status, 0), stranger);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the stranger could not connect";
  // Its connection waits to be taken since connect returned: the loop's next look sees it.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(asked, 0);
  // The holder's own user still reaches it.
  const ApplicationFolderLock second(app_.path());
  ASSERT_TRUE(second.askHolderForward());
  EXPECT_TRUE(processEventsUntil([&] { return asked == 1; }));
}

// The name in the lock file is held by another user (one that took it when a holder let it
// go): a later start is not misled into taking that listener for the holder.
TEST_F(AnotherUser, AListenerOfAnotherUserIsNotTakenForTheHolder) {
  const QByteArray taken = "orvendale/0123456789abcdef0123456789abcdef";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t stranger = strangerAt(taken, true, ready[1]);
  ASSERT_GE(stranger, 0);
  ::close(ready[1]);
  char word = 0;
  ASSERT_EQ(::read(ready[0], &word, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(word, 'y');
  writeLockFileText(app_, taken);
  const ApplicationFolderLock second(app_.path());
  ASSERT_EQ(second.state(), State::HeldElsewhere);
  EXPECT_FALSE(second.askHolderForward());
  ::kill(stranger, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(stranger, &status, 0), stranger);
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
