/*
 * Tests the functions that open files and folders: openBeneath walks below a folder handle,
 * openFileOnMount takes a whole path in one call, openPlace and openPlaceBelow follow links and
 * report the folders holding the target, and reopenForReading and openForReadingAt reopen what a
 * handle or name leads to. The FilePlaces fixture builds a share folder in a temporary folder,
 * holding a file, links that stay inside, leave, are relative or loop, and a FIFO, and keeps a
 * handle to that share. Inotify watches on the share record which of its entries were opened, so a
 * test can show a pipe was never opened. Counting open descriptors before and after each call
 * shows that no handle is left open on the way.
 */
#include "platform/file_places.h"

#include "support/bind_mount.h"
#include "support/file_permissions.h"
#include "support/temp_folder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <ostream>

namespace {

using orv::platform::BeneathPlace;
using orv::platform::FileIdentity;
using orv::platform::kInvalidFileHandle;
using orv::platform::nativePath;
using orv::platform::openBeneath;
using orv::platform::openDescriptorCount;
using orv::platform::OpenedPlace;
using orv::platform::openFolderHandle;
using orv::platform::openPlace;
using orv::platform::ScopedFileHandle;

// Uses lstat, so a link is identified as itself, not as its target; a missing name gives nullopt.
std::optional<FileIdentity> identityOf(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
    return std::nullopt;
  }
  return FileIdentity{static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)};
}

// The identities of "/" and of each folder of a path without links, as the names reach them.
std::vector<FileIdentity> identitiesAlong(const QString& path) {
  // Starting the search at index 1 skips the leading slash. Example: "/tmp/x/share/a.txt" finds
  // slashes at 4, 6 and 12, giving "/", "/tmp", "/tmp/x" and "/tmp/x/share". The last name is
  // never included. Each prefix is dereferenced, so every one must exist.
  std::vector<FileIdentity> along{*identityOf(QStringLiteral("/"))};
  for (qsizetype slash = path.indexOf(QLatin1Char('/'), 1); slash > 0;
       slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
    along.push_back(*identityOf(path.left(slash)));
  }
  return along;
}

// Makes a symbolic link called name that points at target. An ASSERT in a helper returns only from
// the helper, so the calling test keeps running after a failure here.
void link(const QString& target, const QString& name) {
  ASSERT_TRUE(QFile::link(target, name)) << name.toStdString();
}

// Each test gets a fresh temporary tree and a handle to its share folder.
class FilePlaces : public testing::Test {
 protected:
  void SetUp() override {
    // a.txt holds five bytes; the later checks of size 5 and of five bytes read depend on this.
    tmp.write(QStringLiteral("share/docs/a.txt"), "12345");
    tmp.write(QStringLiteral("outside.txt"), "SECRET");
    tmp.makeFolder(QStringLiteral("share/empty"));
    // inner and out are absolute links, to a file inside the share and to one beside it.
    link(tmp.file(QStringLiteral("share/docs/a.txt")), tmp.file(QStringLiteral("share/inner")));
    link(tmp.file(QStringLiteral("outside.txt")), tmp.file(QStringLiteral("share/out")));
    link(tmp.file(QStringLiteral("share/docs")), tmp.file(QStringLiteral("share/docs-link")));
    // relative resolves from share, and up climbs two levels from docs to outside.txt; loop1 and
    // loop2 point at each other, so following them never ends.
    link(QStringLiteral("docs/a.txt"), tmp.file(QStringLiteral("share/relative")));
    link(QStringLiteral("../../outside.txt"), tmp.file(QStringLiteral("share/docs/up")));
    link(QStringLiteral("loop2"), tmp.file(QStringLiteral("share/loop1")));
    link(QStringLiteral("loop1"), tmp.file(QStringLiteral("share/loop2")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(tmp.file(QStringLiteral("share/pipe"))).constData(), 0600), 0);
    // Every openBeneath and openForReadingAt call in the tests starts from this handle.
    folder.reset(openFolderHandle(tmp.file(QStringLiteral("share"))));
    ASSERT_TRUE(folder.isValid());
  }
  void TearDown() override {
    // The three test hooks are global; resetting them after each test keeps one test's setting
    // from carrying into the next.
    orv::platform::setBeneathOpenUnsupportedForTest(false);
    orv::platform::setProcFoldersUnavailableForTest(false);
    orv::platform::setBetweenLookAndOpenForTest({});
  }

  // The share folder's device: a file on it may be reached in one call, its folders unseen.
  std::optional<quint64> shareDevice() const { return identityOf(tmp.file(QStringLiteral("share")))->device; }

  // Opens a name relative to the temporary folder, passed in the system's encoding.
  std::optional<OpenedPlace> place(const QString& name) const { return openPlace(nativePath(tmp.file(name))); }

  TempFolder tmp;
  ScopedFileHandle folder;
  // The folders the walks below the share pass.
  std::vector<FileIdentity> passed;
};

// Sorts a result into what the case tables expect.
enum class Reached { File, Folder, Nothing };

// Lets gtest print a Reached value in failure messages.
std::ostream& operator<<(std::ostream& out, Reached reached) {
  return out << (reached == Reached::File ? "a file" : reached == Reached::Folder ? "a folder" : "nothing");
}

// The names of the folder's entries that were opened (not as a path) since the watch began.
QStringList openedSince(int watch) {
  // Reads the non-blocking watch until read returns nothing, which ends the loop once the queue is
  // empty.
  QStringList opened;
  // Aligned so the casts below land on properly aligned headers.
  alignas(inotify_event) char events[4096];
  for (ssize_t length; (length = ::read(watch, events, sizeof events)) > 0;) {
    for (const char* at = events; at < events + length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      // An event with no name concerns the watched folder itself.
      opened << (event->len > 0 ? QString::fromUtf8(event->name) : QStringLiteral("(the folder)"));
      // Each event is a header followed by len bytes of padded name, so the next event starts
      // after both.
      at += sizeof(inotify_event) + event->len;
    }
  }
  return opened;
}

TEST_F(FilePlaces, BelowAFolderOnlyWhatIsReachedWithoutLinksOpens) {
  const struct {
    const char* relative;
    Reached reached;
  } cases[] = {
      {"docs/a.txt", Reached::File},
      {"docs", Reached::Folder},
      {"docs/", Reached::Folder},
      {"empty", Reached::Folder},
      {"", Reached::Folder},
      // Links are left to the full road, wherever they lead.
      {"inner", Reached::Nothing},
      {"out", Reached::Nothing},
      {"docs-link/a.txt", Reached::Nothing},
      {"relative", Reached::Nothing},
      // No way out of the folder, whatever the spelling.
      {"../outside.txt", Reached::Nothing},
      {"docs/../../outside.txt", Reached::Nothing},
      {"docs/./a.txt", Reached::Nothing},
      {"/etc/passwd", Reached::Nothing},
      // A pipe is not waited on; nothing at all, or a file asked for as a folder.
      {"pipe", Reached::Nothing},
      {"missing.txt", Reached::Nothing},
      {"docs/a.txt/", Reached::Nothing},
      {"docs//a.txt", Reached::Nothing},
      {"docs/missing/a.txt", Reached::Nothing},
      {"docs/a.txt/more", Reached::Nothing},
  };
  // A name at a time, and in one call where the folders are not needed.
  for (const std::optional<quint64> device : {std::optional<quint64>(), shareDevice()}) {
    // Runs every case twice: once with no device, walking a name at a time, and once with the
    // share's device, allowing a single call.
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.relative) + (device ? " (one call)" : " (a name at a time)"));
      const int before = openDescriptorCount();
      {
        // A reached place keeps exactly one descriptor open while it is in scope.
        const std::optional<BeneathPlace> reached = openBeneath(folder.get(), QByteArray(c.relative), passed, device);
        const Reached got = !reached ? Reached::Nothing : reached->status.isDirectory ? Reached::Folder : Reached::File;
        EXPECT_EQ(got, c.reached);
        EXPECT_EQ(openDescriptorCount(), before + (reached ? 1 : 0)) << "a folder on the way stayed open";
      }
      // Once the result leaves scope, the count is back to where it started, whether or not
      // something was reached.
      EXPECT_EQ(openDescriptorCount(), before);
    }
    // The explicit length 15 keeps the embedded NUL: ten bytes of "docs/a.txt", the NUL, then
    // ".jpg". The call must refuse the name rather than stop at the NUL.
    EXPECT_FALSE(openBeneath(folder.get(), QByteArray("docs/a.txt\0.jpg", 15), passed, device))
        << "a NUL never opens a shorter name";
  }
}

// A device or a pipe may act when it is opened (a watchdog armed, a writer let through): the
// walk looks at what a name is before anything opens it for reading, and opens neither.
TEST_F(FilePlaces, BelowAFolderNothingButAFileOrAFolderIsEverOpenedForReading) {
  // An IN_OPEN watch on a folder reports only opens of its direct entries, which is why the file
  // below is written straight into the share.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(tmp.file(QStringLiteral("share"))).constData(), IN_OPEN), 0);
  tmp.write(QStringLiteral("share/top.txt"), "top");
  // The pipe is tried by both roads.
  EXPECT_FALSE(openBeneath(folder.get(), "pipe", passed));
  EXPECT_FALSE(openBeneath(folder.get(), "pipe", passed, shareDevice()));
  EXPECT_TRUE(openBeneath(folder.get(), "top.txt", passed));
  const QStringList opened = openedSince(watch);
  ::close(watch);
  EXPECT_FALSE(opened.contains(QStringLiteral("pipe"))) << opened.join(u' ').toStdString();
  // Hearing top.txt shows that the watch works, so the missing pipe event means something.
  EXPECT_TRUE(opened.contains(QStringLiteral("top.txt"))) << "an open for reading is heard";
}

// A whole path opens in one call only a regular file on the mount and the device named, with
// no link anywhere on its way; a pipe there is never opened.
TEST_F(FilePlaces, AWholePathOpensOnlyAFileOfItsMountReachedWithoutLinks) {
  // A mount id of zero would make the later mismatch checks meaningless.
  const quint64 mount = orv::platform::mountOf(folder.get());
  ASSERT_NE(mount, 0U);
  const quint64 device = *shareDevice();
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(tmp.file(QStringLiteral("share"))).constData(), IN_OPEN), 0);
  const struct {
    const char* relative;
    bool opens;
  } cases[] = {
      {"docs/a.txt", true}, {"docs", false},     {"docs/", false},           {"inner", false},
      {"out", false},       {"relative", false}, {"docs-link/a.txt", false}, {"docs/up", false},
      {"loop1", false},     {"pipe", false},     {"missing.txt", false},     {"docs/a.txt/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    // The relative case is appended to the share's path, which ends in a slash.
    const QByteArray whole = nativePath(tmp.file(QStringLiteral("share/"))) + c.relative;
    const int before = openDescriptorCount();
    {
      const std::optional<BeneathPlace> reached = orv::platform::openFileOnMount(whole.constData(), device, mount);
      // ASSERT, so a wrong result stops the test before a missing value is dereferenced.
      ASSERT_EQ(reached.has_value(), c.opens);
      if (reached) {
        EXPECT_EQ(reached->identity, *identityOf(tmp.file(QStringLiteral("share/docs/a.txt"))));
        EXPECT_EQ(reached->status.size, 5);
        char bytes[8] = {};
        // An eight-byte buffer reads back only the five bytes the file holds.
        EXPECT_EQ(orv::platform::readFileAt(reached->handle.get(), 0, bytes, sizeof bytes), 5);
      }
    }
    // Checked for successes and failures alike.
    EXPECT_EQ(openDescriptorCount(), before);
  }
  const QByteArray file = nativePath(tmp.file(QStringLiteral("share/docs/a.txt")));
  // A mount or device one off from the real one is refused, and so is a relative path.
  EXPECT_FALSE(orv::platform::openFileOnMount(file.constData(), device, mount + 1)) << "another mount";
  EXPECT_FALSE(orv::platform::openFileOnMount(file.constData(), device + 1, mount)) << "another device";
  EXPECT_FALSE(orv::platform::openFileOnMount("share/docs/a.txt", device, mount)) << "a relative path";
  // A link in the folders above counts as one below.
  const QString linkedShare = tmp.file(QStringLiteral("linked-share"));
  link(tmp.file(QStringLiteral("share")), linkedShare);
  // linked-share sits outside the share and points at it; the path is refused even though
  // everything below it has no links.
  EXPECT_FALSE(orv::platform::openFileOnMount((nativePath(linkedShare) + "/docs/a.txt").constData(), device, mount));
  const QStringList opened = openedSince(watch);
  ::close(watch);
  EXPECT_FALSE(opened.contains(QStringLiteral("pipe"))) << opened.join(u' ').toStdString();
  // Once the hook is set, even the file that opened above is refused.
  orv::platform::setBeneathOpenUnsupportedForTest(true);
  EXPECT_FALSE(orv::platform::openFileOnMount(file.constData(), device, mount));
}

// A file under a mount point met on the way lies on another mount: it is never taken for one
// of the folder's own mount.
TEST_F(FilePlaces, AWholePathThroughAMountPointDoesNotOpen) {
  // Binds docs onto a new share/bound folder.
  const BindMount mounted(tmp.file(QStringLiteral("share/docs")), tmp.makeFolder(QStringLiteral("share/bound")));
  if (!mounted.mounted()) {
    GTEST_SKIP() << "bind mounts are not allowed here";
  }
  const QByteArray through = nativePath(tmp.file(QStringLiteral("share/bound/a.txt")));
  const quint64 mount = orv::platform::mountOf(folder.get());
  // A bind mount keeps the device of what it binds, so only the mount id tells this path apart
  // from the folder's own mount.
  EXPECT_FALSE(orv::platform::openFileOnMount(through.constData(), *shareDevice(), mount));
  // The same file by its own path still opens.
  EXPECT_TRUE(orv::platform::openFileOnMount(nativePath(tmp.file(QStringLiteral("share/docs/a.txt"))).constData(),
                                             *shareDevice(), mount));
}

TEST_F(FilePlaces, BelowAFolderTheFoldersPassedAreTheOnesTheFileWasOpenedThrough) {
  tmp.write(QStringLiteral("share/one/two/b.txt"), "bb");
  const std::optional<BeneathPlace> reached = openBeneath(folder.get(), "one/two/b.txt", passed);
  ASSERT_TRUE(reached);
  // Only the folders passed through are listed: neither the share the walk started from nor the
  // file itself.
  EXPECT_EQ(passed, (std::vector<FileIdentity>{*identityOf(tmp.file(QStringLiteral("share/one"))),
                                               *identityOf(tmp.file(QStringLiteral("share/one/two")))}));
  EXPECT_EQ(reached->identity, *identityOf(tmp.file(QStringLiteral("share/one/two/b.txt"))));
  EXPECT_EQ(reached->status.size, 2);
  char bytes[4] = {};
  // Two bytes come back, so the handle was opened for reading.
  EXPECT_EQ(orv::platform::readFileAt(reached->handle.get(), 0, bytes, sizeof bytes), 2) << "open for reading";
}

// Where the caller needs no folder of the way, a file is reached in one call and no folder is
// looked at; a folder, whose page lists with them, is reached a name at a time.
TEST_F(FilePlaces, BelowAFolderOneCallLooksAtNoFolderOnTheWay) {
  tmp.write(QStringLiteral("share/one/two/b.txt"), "bb");
  const std::optional<BeneathPlace> file = openBeneath(folder.get(), "one/two/b.txt", passed, shareDevice());
  ASSERT_TRUE(file);
  // A single call records no folders.
  EXPECT_TRUE(passed.empty());
  EXPECT_EQ(file->identity, *identityOf(tmp.file(QStringLiteral("share/one/two/b.txt"))));
  const std::optional<BeneathPlace> two = openBeneath(folder.get(), "one/two", passed, shareDevice());
  ASSERT_TRUE(two);
  // A folder target is walked a name at a time; passed lists the folder above it, not the target.
  EXPECT_EQ(passed, std::vector<FileIdentity>{*identityOf(tmp.file(QStringLiteral("share/one")))});
  // Cleared so that the count below reflects only the next call.
  passed.clear();
  // Device 0 matches no file, so the one-call road is declined and the walk records both folders.
  const std::optional<BeneathPlace> elsewhere = openBeneath(folder.get(), "one/two/b.txt", passed, 0);
  ASSERT_TRUE(elsewhere) << "a file on another device than the one named takes the walk";
  EXPECT_EQ(passed.size(), 2U);
}

// Where /proc is not mounted, a file is opened again by the name it was looked at by, and
// plain files and folders are still reached.
TEST_F(FilePlaces, BelowAFolderFilesAndFoldersOpenWithoutProc) {
  // Both roads still open a file and a folder with the /proc hook set, and still refuse the pipe.
  orv::platform::setProcFoldersUnavailableForTest(true);
  for (const std::optional<quint64> device : {std::optional<quint64>(), shareDevice()}) {
    const std::optional<BeneathPlace> file = openBeneath(folder.get(), "docs/a.txt", passed, device);
    ASSERT_TRUE(file);
    char bytes[8] = {};
    EXPECT_EQ(orv::platform::readFileAt(file->handle.get(), 0, bytes, sizeof bytes), 5);
    const std::optional<BeneathPlace> docs = openBeneath(folder.get(), "docs/", passed, device);
    ASSERT_TRUE(docs);
    EXPECT_TRUE(docs->status.isDirectory);
    EXPECT_FALSE(openBeneath(folder.get(), "pipe", passed, device));
  }
}

// A name exchanged between the look and the open changes nothing of what is opened: with
// /proc, the very file looked at is opened through its own handle, and a pipe given its name
// is never opened; without /proc, it is opened again by its name only to be refused, since
// it is not the file that was looked at.
TEST_F(FilePlaces, AFileSwappedBetweenTheLookAndTheOpenIsNeverTakenForIt) {
  // Each road is a different function that opens docs/a.txt.
  enum class Road { NameAtATime, OneCall, ByName, WholePath };
  const QString shared = tmp.file(QStringLiteral("share/docs/a.txt"));
  const QString swapIn = tmp.file(QStringLiteral("share/swap-in"));
  // Returns whether a handle was obtained and leaves in bytes what the first 16 bytes of a read
  // returned.
  const auto open = [&](Road road, QByteArray& bytes) {
    ScopedFileHandle handle;
    qint64 size = 0;
    switch (road) {
      case Road::NameAtATime:
      case Road::OneCall:
        if (std::optional<BeneathPlace> reached =
                openBeneath(folder.get(), "docs/a.txt", passed, road == Road::OneCall ? shareDevice() : std::nullopt)) {
          handle = std::move(reached->handle);
        }
        break;
      case Road::ByName:
        handle.reset(orv::platform::openForReadingAt(folder.get(), "docs/a.txt", false, false, &size));
        break;
      case Road::WholePath:
        if (std::optional<BeneathPlace> reached = orv::platform::openFileOnMount(
                nativePath(shared).constData(), *shareDevice(), orv::platform::mountOf(folder.get()))) {
          handle = std::move(reached->handle);
        }
        break;
    }
    bytes.fill('\0', 16);
    // Truncating to the read count makes bytes hold exactly what was read; it is empty when
    // nothing opened.
    bytes.truncate(handle.isValid() ? orv::platform::readFileAt(handle.get(), 0, bytes.data(), bytes.size()) : 0);
    return handle.isValid();
  };
  // 4 roads × 2 /proc states × 2 kinds of swap: 16 rounds.
  for (const Road road : {Road::NameAtATime, Road::OneCall, Road::ByName, Road::WholePath}) {
    for (const bool proc : {true, false}) {
      for (const bool pipe : {false, true}) {
        SCOPED_TRACE(testing::Message() << "road " << static_cast<int>(road) << (proc ? ", /proc" : ", no /proc")
                                        << (pipe ? ", a pipe swapped in" : ", a file swapped in"));
        // The last round removed a.txt, so each round writes it again.
        tmp.write(QStringLiteral("share/docs/a.txt"), "12345");
        if (pipe) {
          ASSERT_EQ(::mkfifo(QFile::encodeName(swapIn).constData(), 0600), 0);
        } else {
          tmp.write(QStringLiteral("share/swap-in"), "SECRET");
        }
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // This watch is on swap-in itself, so any open of what gets swapped in shows up here.
        ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(swapIn).constData(), IN_OPEN), 0);
        orv::platform::setProcFoldersUnavailableForTest(!proc);
        // The hook renames swap-in over a.txt between the look at the name and the open, replacing
        // the name in one step.
        orv::platform::setBetweenLookAndOpenForTest([&] {
          ASSERT_EQ(::rename(QFile::encodeName(swapIn).constData(), QFile::encodeName(shared).constData()), 0);
        });
        QByteArray bytes;
        const bool opened = open(road, bytes);
        // Cleared at once so the checks below cannot trigger it.
        orv::platform::setBetweenLookAndOpenForTest({});
        alignas(inotify_event) char events[256];
        const bool swappedOpened = ::read(watch, events, sizeof events) > 0;
        ::close(watch);
        ASSERT_FALSE(QFile::exists(swapIn)) << "the swap was made";
        // Only with /proc does the original file still open; without it, the swapped-in object is
        // refused.
        EXPECT_EQ(opened, proc);
        // "12345" means the original file was read; "SECRET" would mean the swapped-in one.
        EXPECT_EQ(bytes, proc ? QByteArray("12345") : QByteArray());
        if (proc) {
          // Without /proc, the swapped-in object is opened by name before being refused, so its
          // open is not checked there.
          EXPECT_FALSE(swappedOpened) << "what took the name was opened";
        }
        // Removes what now holds the name, so the next round starts clean and swap-in is free
        // again.
        ASSERT_TRUE(QFile::remove(shared));
      }
    }
  }
}

TEST_F(FilePlaces, BelowAFolderAFileWithoutReadPermissionDoesNotOpen) {
  const QString file = tmp.write(QStringLiteral("share/locked.txt"), "x");
  // Leaves only write permission for the owner.
  ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
  const ObeyFilePermissions obey;
  // When the helper reports that permissions are not binding, the refusal cannot be observed and
  // the test is skipped.
  if (!obey.binding()) {
    GTEST_SKIP() << "permissions cannot be made binding here";
  }
  EXPECT_FALSE(openBeneath(folder.get(), "locked.txt", passed));
}

TEST_F(FilePlaces, ForTestsNothingOpensBelowAFolder) {
  // With the hook set, even a plain file below the share is refused.
  orv::platform::setBeneathOpenUnsupportedForTest(true);
  EXPECT_FALSE(openBeneath(folder.get(), "docs/a.txt", passed));
}

TEST_F(FilePlaces, APathIsOpenedWhereItsLinksLeadAndKnowsTheFoldersThatHoldIt) {
  const QString realA = tmp.file(QStringLiteral("share/docs/a.txt"));
  const QString outside = tmp.file(QStringLiteral("outside.txt"));
  const struct {
    const char* name;
    // An empty lands means the path must not open.
    QString lands;  // empty: nothing
  } cases[] = {
      {"share/docs/a.txt", realA},
      {"share/inner", realA},
      {"share/relative", realA},
      {"share/docs-link/a.txt", realA},
      {"share/docs-link/../docs/a.txt", realA},
      {"share/out", outside},
      {"share/docs/up", outside},
      {"share/docs/", tmp.file(QStringLiteral("share/docs"))},
      {"share/docs-link/", tmp.file(QStringLiteral("share/docs"))},
      {"share/docs/..", tmp.file(QStringLiteral("share"))},
      {"share/pipe", tmp.file(QStringLiteral("share/pipe"))},
      {"share/loop1", {}},
      {"share/missing", {}},
      {"share/docs/a.txt/", {}},
      {"share/inner/", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = openDescriptorCount();
    {
      const std::optional<OpenedPlace> opened = place(QString::fromLatin1(c.name));
      ASSERT_EQ(opened.has_value(), !c.lands.isEmpty());
      if (opened) {
        // The temporary folder may itself lie under a link, so expectations use the resolved path.
        const QString real = orv::platform::canonicalPath(c.lands);
        EXPECT_EQ(opened->identity, *identityOf(real));
        // The holders are every folder from "/" down to the one containing the target.
        EXPECT_EQ(opened->holders, identitiesAlong(real));
        EXPECT_EQ(opened->systemName, nativePath(real));
        // One descriptor stays open while the result lives.
        EXPECT_EQ(openDescriptorCount(), before + 1);
      }
    }
    EXPECT_EQ(openDescriptorCount(), before);
  }
}

// Unlike openBeneath, openPlace opens a pipe; the pipe case in the table above expects it.
TEST_F(FilePlaces, TheRootIsHeldByNothing) {
  const std::optional<OpenedPlace> root = openPlace("/");
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->holders.empty());
  EXPECT_EQ(root->systemName, "/");
  // Relative and empty paths are refused.
  EXPECT_FALSE(openPlace("relative/path"));
  EXPECT_FALSE(openPlace(""));
}

TEST_F(FilePlaces, AnEntryOfAFolderIsOpenedFromThatFolderWhateverItsPathNamesNow) {
  const ScopedFileHandle docs(openFolderHandle(tmp.file(QStringLiteral("share/docs"))));
  // Renames share while the docs handle is held.
  ASSERT_TRUE(QFile::rename(tmp.file(QStringLiteral("share")), tmp.file(QStringLiteral("moved"))));
  // The relative link is followed from the folder that holds it, where it lies now.
  const std::optional<OpenedPlace> up = orv::platform::openPlaceBelow(docs.get(), "up");
  ASSERT_TRUE(up);
  EXPECT_EQ(up->identity, *identityOf(tmp.file(QStringLiteral("outside.txt"))));
  const std::optional<OpenedPlace> a = orv::platform::openPlaceBelow(docs.get(), "a.txt");
  ASSERT_TRUE(a);
  // The system name reports where the file lies now.
  EXPECT_EQ(a->systemName, nativePath(orv::platform::canonicalPath(tmp.file(QStringLiteral("moved/docs/a.txt")))));
  EXPECT_FALSE(orv::platform::openPlaceBelow(docs.get(), "missing"));
  // Only a single name is accepted below the handle.
  EXPECT_FALSE(orv::platform::openPlaceBelow(docs.get(), "../outside.txt")) << "one name only";
}

TEST_F(FilePlaces, AFolderReachedThroughABindMountIsHeldByTheFoldersOfTheMountsPlace) {
  // Binds docs onto share/mounted.
  const QString mountPoint = tmp.makeFolder(QStringLiteral("share/mounted"));
  const BindMount mount(tmp.file(QStringLiteral("share/docs")), mountPoint);
  if (!mount.mounted()) {
    GTEST_SKIP() << "bind mounts are not allowed here";
  }
  const std::optional<OpenedPlace> a = place(QStringLiteral("share/mounted/a.txt"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->identity, *identityOf(tmp.file(QStringLiteral("share/docs/a.txt"))));
  // Appending "/x" makes share itself one of the prefixes identitiesAlong returns.
  std::vector<FileIdentity> holders =
      identitiesAlong(orv::platform::canonicalPath(tmp.file(QStringLiteral("share"))) + QStringLiteral("/x"));
  // The bound folder's own identity comes last; the mount point is listed through it.
  holders.push_back(*identityOf(tmp.file(QStringLiteral("share/docs"))));
  EXPECT_EQ(a->holders, holders) << "the mount's own folder, then the folders above the mount point";
  // The system name keeps the mount point's path.
  EXPECT_EQ(a->systemName, nativePath(orv::platform::canonicalPath(mountPoint) + QStringLiteral("/a.txt")));
  // The same, a name at a time below the share's folder.
  passed.clear();
  const std::optional<BeneathPlace> below = openBeneath(folder.get(), "mounted/a.txt", passed);
  ASSERT_TRUE(below);
  // The walk records the mount point as the identity of docs.
  EXPECT_EQ(passed, std::vector<FileIdentity>{*identityOf(tmp.file(QStringLiteral("share/docs")))});
}

TEST_F(FilePlaces, AnOpenedPlaceIsReopenedForReadingOnlyWhenTheProcessMay) {
  const std::optional<OpenedPlace> file = place(QStringLiteral("share/docs/a.txt"));
  const std::optional<OpenedPlace> docs = place(QStringLiteral("share/docs"));
  const std::optional<OpenedPlace> pipe = place(QStringLiteral("share/pipe"));
  ASSERT_TRUE(file && docs && pipe);
  // The second argument is false for the file and true for the folder; each mismatch below is
  // refused.
  const ScopedFileHandle readable(orv::platform::reopenForReading(file->handle.get(), false));
  char bytes[8] = {};
  EXPECT_EQ(orv::platform::readFileAt(readable.get(), 0, bytes, sizeof bytes), 5);
  EXPECT_TRUE(ScopedFileHandle(orv::platform::reopenForReading(docs->handle.get(), true)).isValid());
  EXPECT_FALSE(ScopedFileHandle(orv::platform::reopenForReading(docs->handle.get(), false)).isValid());
  EXPECT_FALSE(ScopedFileHandle(orv::platform::reopenForReading(file->handle.get(), true)).isValid());
  // A pipe is refused in any case.
  EXPECT_FALSE(ScopedFileHandle(orv::platform::reopenForReading(pipe->handle.get(), false)).isValid());

  ASSERT_TRUE(QFile::setPermissions(tmp.file(QStringLiteral("share/docs/a.txt")), QFileDevice::WriteOwner));
  // docs becomes readable but not searchable.
  ASSERT_TRUE(QFile::setPermissions(tmp.file(QStringLiteral("share/docs")), QFileDevice::ReadOwner));
  const ObeyFilePermissions obey;
  if (!obey.binding()) {
    GTEST_SKIP() << "permissions cannot be made binding here";
  }
  // The file cannot be read, so it cannot be reopened for reading.
  EXPECT_FALSE(ScopedFileHandle(orv::platform::reopenForReading(file->handle.get(), false)).isValid());
  EXPECT_FALSE(ScopedFileHandle(orv::platform::reopenForReading(docs->handle.get(), true)).isValid())
      << "a folder that cannot be searched";
}

TEST_F(FilePlaces, WhatANameLeadsToIsOpenedForReadingOnlyOnceItsHandleShowsAFileOrAFolder) {
  const struct {
    const char* name;
    bool followLinks;
    bool foldersToo;
    Reached reached;
  } cases[] = {
      {"docs/a.txt", true, false, Reached::File}, {"inner", true, false, Reached::File},
      {"inner", false, false, Reached::Nothing},  {"docs", true, false, Reached::Nothing},
      {"docs", true, true, Reached::Folder},      {"docs-link", false, true, Reached::Nothing},
      {"pipe", true, false, Reached::Nothing},    {"pipe", true, true, Reached::Nothing},
      {"missing", true, true, Reached::Nothing},
  };
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(tmp.file(QStringLiteral("share"))).constData(), IN_OPEN), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << (c.followLinks ? " following links" : "")
                                    << (c.foldersToo ? " folders too" : ""));
    const int before = openDescriptorCount();
    // Starts at -1 so that a size the call writes is visible.
    qint64 size = -1;
    const ScopedFileHandle handle(
        orv::platform::openForReadingAt(folder.get(), c.name, c.followLinks, c.foldersToo, &size));
    // An invalid handle has no status and counts as Nothing.
    const std::optional<orv::platform::PathStatus> status = orv::platform::statusOfHandle(handle.get());
    EXPECT_EQ(!status ? Reached::Nothing : status->isDirectory ? Reached::Folder : Reached::File, c.reached);
    // One extra descriptor for a valid handle, none otherwise.
    EXPECT_EQ(openDescriptorCount(), before + (handle.isValid() ? 1 : 0));
    if (c.reached == Reached::File) {
      char bytes[8] = {};
      EXPECT_EQ(size, 5);
      EXPECT_EQ(orv::platform::readFileAt(handle.get(), 0, bytes, sizeof bytes), 5) << "open for reading";
    }
  }
  // AT_FDCWD with an absolute path to the pipe is refused, even with links and folders allowed.
  const ScopedFileHandle absolute(orv::platform::openForReadingAt(
      AT_FDCWD, nativePath(tmp.file(QStringLiteral("share/pipe"))).constData(), true, true));
  EXPECT_FALSE(absolute.isValid());
  // /dev/null, a device, is refused too.
  EXPECT_FALSE(ScopedFileHandle(orv::platform::openForReadingAt(AT_FDCWD, "/dev/null", true, true)).isValid())
      << "a device";
  const QStringList opened = openedSince(watch);
  ::close(watch);
  EXPECT_FALSE(opened.contains(QStringLiteral("pipe"))) << opened.join(u' ').toStdString();
  // docs opened as a folder is heard, so the watch works.
  EXPECT_TRUE(opened.contains(QStringLiteral("docs"))) << "an open for listing is heard";
}

TEST_F(FilePlaces, AFolderHandleFollowsItsFolderWhenItIsMoved) {
  // A missing name or a file gives no folder handle.
  EXPECT_EQ(openFolderHandle(tmp.file(QStringLiteral("missing"))), kInvalidFileHandle);
  EXPECT_EQ(openFolderHandle(tmp.file(QStringLiteral("outside.txt"))), kInvalidFileHandle);
  EXPECT_EQ(orv::platform::systemNameOf(folder.get()),
            nativePath(orv::platform::canonicalPath(tmp.file(QStringLiteral("share")))));
  ASSERT_TRUE(QFile::rename(tmp.file(QStringLiteral("share")), tmp.file(QStringLiteral("moved"))));
  // The held handle still reaches docs/a.txt under the new name.
  EXPECT_TRUE(openBeneath(folder.get(), "docs/a.txt", passed));
  EXPECT_EQ(orv::platform::systemNameOf(folder.get()),
            nativePath(orv::platform::canonicalPath(tmp.file(QStringLiteral("moved")))));
  // An invalid handle has no name.
  EXPECT_TRUE(orv::platform::systemNameOf(kInvalidFileHandle).isEmpty());
}

}  // namespace
