#include "platform/folder_watch.h"

#include "platform/file_system.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>

namespace {

using orv::platform::FolderWatch;

QByteArray native(const QString& path) {
  return QFile::encodeName(path);
}

class FolderWatchTest : public testing::Test {
 protected:
  void SetUp() override {
    folder = tmp.makeFolder(QStringLiteral("watched"));
    tmp.write(QStringLiteral("watched/a.txt"), "a");
    tmp.makeFolder(QStringLiteral("watched/sub"));
    tmp.write(QStringLiteral("outside.txt"), "o");
  }

  TempFolder tmp;
  QString folder;
};

// Each change is seen by the next look, once; a look with nothing new in between says so.
TEST_F(FolderWatchTest, EveryChangeOfAnEntryIsSeenByTheNextLookOnce) {
  FolderWatch watch(native(folder));
  ASSERT_TRUE(watch.isWatching());
  EXPECT_FALSE(watch.changedSinceLastLook());
  const QString a = folder + QStringLiteral("/a.txt");
  const struct {
    const char* change;
    std::function<void()> make;
  } cases[] = {
      {"a file written anew", [&] { tmp.write(QStringLiteral("watched/a.txt"), "rewritten"); }},
      {"a file made", [&] { tmp.write(QStringLiteral("watched/b.txt"), "b"); }},
      {"other rights", [&] { ::chmod(native(a).constData(), 0600); }},
      {"another time of last write", [&] { ::utimes(native(a).constData(), nullptr); }},
      {"a file renamed", [&] { QFile::rename(folder + QStringLiteral("/b.txt"), folder + QStringLiteral("/c.txt")); }},
      {"a file renamed over another",
       [&] {
         ::rename(native(folder + QStringLiteral("/c.txt")).constData(),
                  native(folder + QStringLiteral("/a.txt")).constData());
       }},
      {"a file brought in from outside",
       [&] { QFile::rename(tmp.file(QStringLiteral("outside.txt")), folder + QStringLiteral("/in.txt")); }},
      {"a link made", [&] { QFile::link(tmp.file(QStringLiteral("x")), folder + QStringLiteral("/link")); }},
      {"a file removed", [&] { QFile::remove(folder + QStringLiteral("/in.txt")); }},
      {"a folder made", [&] { tmp.makeFolder(QStringLiteral("watched/sub2")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    c.make();
    EXPECT_TRUE(watch.changedSinceLastLook());
    EXPECT_FALSE(watch.changedSinceLastLook());
    EXPECT_TRUE(watch.isWatching());
  }
}

// A file watched too is heard through any of its names, until the files are forgotten; its
// removal is the folder's change and leaves the watch watching.
TEST_F(FolderWatchTest, AWatchedFileIsHeardThroughAnyOfItsNames) {
  const QString a = folder + QStringLiteral("/a.txt");
  const QString other = tmp.file(QStringLiteral("other-name.txt"));
  ASSERT_EQ(::link(native(a).constData(), native(other).constData()), 0);
  FolderWatch watch(native(folder));
  ASSERT_TRUE(watch.watchFile(native(a)));
  tmp.write(QStringLiteral("other-name.txt"), "written elsewhere");
  EXPECT_TRUE(watch.changedSinceLastLook());
  ::chmod(native(other).constData(), 0600);
  EXPECT_TRUE(watch.changedSinceLastLook());
  EXPECT_FALSE(watch.changedSinceLastLook());

  watch.forgetFiles();
  EXPECT_FALSE(watch.changedSinceLastLook()) << "forgetting a file is no change";
  tmp.write(QStringLiteral("other-name.txt"), "unheard");
  EXPECT_FALSE(watch.changedSinceLastLook());

  ASSERT_TRUE(watch.watchFile(native(a)));
  QFile::remove(a);
  EXPECT_TRUE(watch.changedSinceLastLook());
  EXPECT_TRUE(watch.isWatching());
  EXPECT_FALSE(watch.watchFile(native(a))) << "no such file";
}

// The folder may be named by an open descriptor of it, as the server names it.
TEST_F(FolderWatchTest, AFolderNamedByItsOpenDescriptorIsWatched) {
  const int handle = ::open(native(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(handle, 0);
  FolderWatch watch(orv::platform::descriptorPath(handle).toLatin1());
  ASSERT_TRUE(watch.isWatching());
  tmp.write(QStringLiteral("watched/b.txt"), "b");
  EXPECT_TRUE(watch.changedSinceLastLook());
  ::close(handle);
}

// Only the folder's own entries are watched: the files of its subfolders are not.
TEST_F(FolderWatchTest, TheFilesOfASubfolderAreNotWatched) {
  FolderWatch watch(native(folder));
  tmp.write(QStringLiteral("watched/sub/deep.txt"), "d");
  EXPECT_FALSE(watch.changedSinceLastLook());
}

// Once the folder is gone from its path, the watch says so and every look after says
// changed, whatever then stands at the path.
TEST_F(FolderWatchTest, AFolderMovedOrRemovedEndsTheWatch) {
  const struct {
    const char* change;
    std::function<void()> make;
  } cases[] = {
      {"moved",
       [&] {
         ASSERT_EQ(::rename(native(folder).constData(), native(folder + QStringLiteral("-moved")).constData()), 0);
       }},
      {"removed", [&] { QDir(folder).removeRecursively(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    tmp.makeFolder(QStringLiteral("watched"));
    FolderWatch watch(native(folder));
    ASSERT_TRUE(watch.isWatching());
    c.make();
    tmp.makeFolder(QStringLiteral("watched"));
    EXPECT_TRUE(watch.changedSinceLastLook());
    EXPECT_FALSE(watch.isWatching());
    EXPECT_TRUE(watch.changedSinceLastLook());
    QDir(folder).removeRecursively();
  }
}

TEST_F(FolderWatchTest, WhatIsNoFolderIsNotWatched) {
  for (const QString& path : {tmp.file(QStringLiteral("missing")), folder + QStringLiteral("/a.txt")}) {
    SCOPED_TRACE(path.toStdString());
    FolderWatch watch(native(path));
    EXPECT_FALSE(watch.isWatching());
    EXPECT_TRUE(watch.changedSinceLastLook());
  }
}

}  // namespace
