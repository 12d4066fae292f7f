#include "server/serving_folders.h"

#include "road_fixture.h"

#include "platform/folder_watch.h"

#include "support/bind_mount.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <functional>

namespace {

using orv::platform::FileIdentity;
using orv::server::JudgedTarget;
using orv::server::judgeLocalPath;
using orv::server::vouchedServingFolder;

std::optional<FileIdentity> identityOf(const QString& path) {
  return orv::platform::identityOfNativePath(orv::platform::nativePath(path));
}

QByteArray contentsOf(const JudgedTarget& target) {
  QByteArray bytes(64, '\0');
  if (!target.file) {
    return {};
  }
  bytes.truncate(orv::platform::readFileAt(target.file->handle(), 0, bytes.data(), bytes.size()));
  return bytes;
}

// A share's folder is known without an open while the application folder's watch hears
// nothing of its way; once the folder or one above it moves, or a drive is mounted on its
// way, the next request learns what the share's path names now, and serves only that.
class KeptShareFolder : public RoadFixture {
 protected:
  void SetUp() override {
    RoadFixture::SetUp();
    text = tmp.makeFolder(QStringLiteral("outer/share"));
    tmp.write(QStringLiteral("outer/share/a.txt"), "first");
    const orv::platform::ScopedFileHandle folder(orv::platform::openFolderHandle(text));
    if (!orv::platform::isOnLocalFileSystem(folder.get())) {
      GTEST_SKIP() << "the system does not watch the file system of " << text.toStdString();
    }
  }

  // What a request for the file finds, after the one look at the watch that every request
  // makes before it.
  JudgedTarget request() const { return judgeLocalPath(text + QStringLiteral("/a.txt"), text); }

  QString text;
};

TEST_F(KeptShareFolder, WhatTheSharesPathNamesNowIsServedAfterAnyChangeOfItsWay) {
  const auto rename = [this](const char* from, const char* to) {
    ASSERT_EQ(::rename(QFile::encodeName(tmp.file(QLatin1String(from))).constData(),
                       QFile::encodeName(tmp.file(QLatin1String(to))).constData()),
              0);
  };
  const struct {
    const char* change;
    std::function<void()> make;
  } rows[] = {
      {"the share's folder renamed, another made in its place",
       [&] {
         rename("outer/share", "outer/share-old");
         tmp.write(QStringLiteral("outer/share/a.txt"), "second");
       }},
      {"the folder above renamed, another made in its place",
       [&] {
         rename("outer", "outer-old");
         tmp.write(QStringLiteral("outer/share/a.txt"), "second");
       }},
      {"the share's folder exchanged with another",
       [&] {
         tmp.write(QStringLiteral("other/a.txt"), "second");
         ASSERT_EQ(::renameat2(AT_FDCWD, QFile::encodeName(tmp.file(QStringLiteral("other"))).constData(), AT_FDCWD,
                               QFile::encodeName(text).constData(), RENAME_EXCHANGE),
                   0);
       }},
      {"the share's folder removed and made again",
       [&] {
         ASSERT_TRUE(QDir(text).removeRecursively());
         tmp.write(QStringLiteral("outer/share/a.txt"), "second");
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.change);
    QDir(tmp.file(QStringLiteral("outer-old"))).removeRecursively();
    QDir(tmp.file(QStringLiteral("other"))).removeRecursively();
    QDir(tmp.file(QStringLiteral("outer"))).removeRecursively();
    tmp.write(QStringLiteral("outer/share/a.txt"), "first");
    orv::server::forgetServingFolders();
    const std::optional<FileIdentity> before = identityOf(text);
    ASSERT_EQ(contentsOf(request()), "first");
    ASSERT_TRUE(vouchedServingFolder(text)) << "kept from the first request";
    ASSERT_EQ(request().servingFolder, before);
    row.make();
    orv::core::applicationFolderIdentities();
    EXPECT_FALSE(vouchedServingFolder(text)) << "a change of the way unheard";
    const JudgedTarget after = request();
    EXPECT_EQ(contentsOf(after), "second");
    EXPECT_EQ(after.servingFolder, identityOf(text));
    EXPECT_TRUE(vouchedServingFolder(text)) << "kept again from the request that learnt it";
    EXPECT_EQ(contentsOf(request()), "second");
  }
}

// The application folder put in the share folder's place after a request's look at the
// watch and before the file's open: the look that follows the open hears it, and the
// cache's file reached through the share's path is refused as the program's own.
TEST_F(KeptShareFolder, AFolderMovedInPlaceBeforeTheOpenIsHeardBeforeTheFileIsKept) {
  tmp.write(QStringLiteral("app/cache/x.bmp"), "CACHED");
  ASSERT_GE(orv::core::cacheFolderHandle(), 0) << "the cache folder held, as once a thumbnail is kept";
  orv::core::applicationFolderIdentities();
  ASSERT_EQ(contentsOf(request()), "first");
  ASSERT_TRUE(vouchedServingFolder(text)) << "kept from the first request";
  const auto exchange = [this] {
    return ::renameat2(AT_FDCWD, QFile::encodeName(tmp.file(QStringLiteral("app"))).constData(), AT_FDCWD,
                       QFile::encodeName(text).constData(), RENAME_EXCHANGE) == 0;
  };
  bool exchanged = false;
  orv::core::setAfterLookForTest([&] { exchanged = exchanged || exchange(); });
  const JudgedTarget cached = judgeLocalPath(text + QStringLiteral("/cache/x.bmp"), text);
  orv::core::setAfterLookForTest({});
  ASSERT_TRUE(exchanged);
  EXPECT_FALSE(cached.isFound()) << contentsOf(cached).constData();
  EXPECT_TRUE(exchange()) << "the folders are put back";
}

// A mount is heard by no watch: a drive mounted on the share's folder serves its own files,
// learnt by the request that finds its file on another mount.
TEST_F(KeptShareFolder, ADriveMountedOnTheSharesFolderIsServedFrom) {
  ASSERT_EQ(contentsOf(request()), "first");
  ASSERT_TRUE(vouchedServingFolder(text)) << "kept from the first request";
  tmp.write(QStringLiteral("drive/a.txt"), "on the drive");
  const BindMount drive(tmp.file(QStringLiteral("drive")), text);
  if (!drive.mounted()) {
    GTEST_SKIP() << "bind mounts are not allowed here";
  }
  orv::core::applicationFolderIdentities();
  const JudgedTarget mounted = request();
  EXPECT_EQ(contentsOf(mounted), "on the drive");
  EXPECT_EQ(mounted.servingFolder, identityOf(text));
}

// A text with "." or "..", or a link on its way, is opened for every request.
TEST_F(KeptShareFolder, OnlyATextOfPlainNamesIsKept) {
  link(tmp.file(QStringLiteral("outer")), QStringLiteral("outer-link"));
  for (const QString& spelled :
       {tmp.file(QStringLiteral("outer/./share")), tmp.file(QStringLiteral("outer/../outer/share")),
        tmp.file(QStringLiteral("outer-link/share"))}) {
    SCOPED_TRACE(spelled.toStdString());
    const JudgedTarget target = judgeLocalPath(spelled + QStringLiteral("/a.txt"), spelled);
    EXPECT_EQ(contentsOf(target), "first");
    EXPECT_FALSE(vouchedServingFolder(spelled));
  }
}

}  // namespace
