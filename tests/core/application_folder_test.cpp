#include "core/application_folder.h"

#include "core/configuration.h"
#include "platform/file_system.h"
#include "support/bind_mount.h"
#include "support/qt_printers.h"
#include "support/temp_folder.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using orv::core::applicationFolderIdentities;
using orv::core::isApplicationOwnResolvedPath;

// An application folder "app" with its own files and others of the user's, held as start-up
// holds it, beside a shared folder "pub".
class ApplicationFolder : public testing::Test {
 protected:
  void SetUp() override {
    savedAppFolder_ = orv::core::gAppFolder;
    for (const char* name :
         {"config.xml", "config.xml.previous", "Login.KEY", "orvendale.lock", "uploaded.xml", "history.xml.tmp-a1B2c3",
          "notes.txt", "cache/cache.xml", "cache/deep/x.bmp", "lang/config.xml", "cached/x.bmp"}) {
      tmp.write(QStringLiteral("app/") + QLatin1String(name), "x");
    }
    tmp.makeFolder(QStringLiteral("pub"));
    orv::core::gAppFolder = tmp.file(QStringLiteral("app"));
    orv::core::holdApplicationFolder();
  }
  void TearDown() override { orv::core::gAppFolder = savedAppFolder_; }

  bool isOwn(const QString& name) const { return isApplicationOwnResolvedPath(tmp.file(name)); }

  // Each row reads: below the application folder's new place, the entry is (or is not) one
  // of its own files.
  void expectOwnBelow(const QString& place) const {
    const struct {
      const char* name;
      bool own;
    } rows[] = {
        {"config.xml", true},     {"config.xml.previous", true}, {"Login.KEY", true},
        {"orvendale.lock", true}, {"uploaded.xml", true},        {"history.xml.tmp-a1B2c3", true},
        {"cache", true},          {"cache/cache.xml", true},     {"cache/deep/x.bmp", true},
        {"notes.txt", false},     {"lang/config.xml", false},    {"cached/x.bmp", false},
        {"missing.txt", false},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE((place + QLatin1Char('/') + QLatin1String(row.name)).toStdString());
      EXPECT_EQ(isOwn(place + QLatin1Char('/') + QLatin1String(row.name)), row.own);
    }
  }

  TempFolder tmp;

 private:
  QString savedAppFolder_;
};

TEST_F(ApplicationFolder, ItsOwnFilesAreKnownWhereItLies) {
  expectOwnBelow(QStringLiteral("app"));
}

TEST_F(ApplicationFolder, ItsOwnFilesAreKnownWhereverItIsRenamedOrMoved) {
  ASSERT_TRUE(QDir().rename(tmp.file(QStringLiteral("app")), tmp.file(QStringLiteral("app2"))));
  expectOwnBelow(QStringLiteral("app2"));
  ASSERT_TRUE(QDir().rename(tmp.file(QStringLiteral("app2")), tmp.file(QStringLiteral("pub/app3"))));
  expectOwnBelow(QStringLiteral("pub/app3"));
  // Another folder made at the old place holds none of them.
  tmp.write(QStringLiteral("app/config.xml"), "x");
  tmp.write(QStringLiteral("app/cache/cache.xml"), "x");
  EXPECT_FALSE(isOwn(QStringLiteral("app/config.xml")));
  EXPECT_FALSE(isOwn(QStringLiteral("app/cache/cache.xml")));
}

TEST_F(ApplicationFolder, ACacheFolderMadeLaterIsKnownWhateverTheCaseOfItsName) {
  EXPECT_FALSE(isOwn(QStringLiteral("app/CACHE/y.bmp")));
  tmp.write(QStringLiteral("app/CACHE/y.bmp"), "x");
  EXPECT_TRUE(isOwn(QStringLiteral("app/CACHE/y.bmp")));
  ASSERT_TRUE(QDir().rename(tmp.file(QStringLiteral("app/CACHE")), tmp.file(QStringLiteral("app/old"))));
  EXPECT_FALSE(isOwn(QStringLiteral("app/old/y.bmp")));
  EXPECT_EQ(applicationFolderIdentities().cacheFolders.size(), 1u);
}

TEST_F(ApplicationFolder, ItsOwnFilesAreKnownThroughABindMount) {
  const BindMount application(tmp.file(QStringLiteral("app")), tmp.makeFolder(QStringLiteral("pub/appb")));
  if (!application.mounted()) {
    GTEST_SKIP() << "mount --bind needs root and a system that allows it";
  }
  expectOwnBelow(QStringLiteral("pub/appb"));
  const BindMount cache(tmp.file(QStringLiteral("app/cache")), tmp.makeFolder(QStringLiteral("pub/thumbs")));
  ASSERT_TRUE(cache.mounted());
  EXPECT_TRUE(isOwn(QStringLiteral("pub/thumbs")));
  EXPECT_TRUE(isOwn(QStringLiteral("pub/thumbs/deep/x.bmp")));
  EXPECT_FALSE(isOwn(QStringLiteral("pub")));
}

TEST_F(ApplicationFolder, WithoutAnApplicationFolderNothingIsOwn) {
  orv::core::gAppFolder = tmp.file(QStringLiteral("nowhere"));
  EXPECT_FALSE(applicationFolderIdentities().folder);
  EXPECT_FALSE(isOwn(QStringLiteral("app/config.xml")));
}

}  // namespace
