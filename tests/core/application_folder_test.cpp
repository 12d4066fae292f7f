#include "core/application_folder.h"

#include "core/config_file.h"
#include "core/configuration.h"
#include "core/debug_log.h"
#include "core/history_store.h"
#include "core/uploaded_store.h"
#include "platform/file_places.h"
#include "platform/file_system.h"
#include "support/bind_mount.h"
#include "support/qt_printers.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>

namespace {

using orv::core::applicationFolderIdentities;

// The one test every road asks of what it opened.
bool isOwnPlace(const QString& path) {
  const std::optional<orv::platform::OpenedPlace> place = orv::platform::openPlace(orv::platform::nativePath(path));
  if (!place) {
    return false;
  }
  const QString name = path.sliced(path.lastIndexOf(QLatin1Char('/')) + 1);
  return applicationFolderIdentities().isOwnPlace(place->holders, name, place->identity, place->status.size,
                                                  place->status.lastWriteUtc.toSecsSinceEpoch());
}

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

  bool isOwn(const QString& name) const { return isOwnPlace(tmp.file(name)); }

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

// Each row reads: once the change is made, the next look knows the first path as own and the
// second as not. The rows follow each other in the one application folder.
TEST_F(ApplicationFolder, ACacheFolderMadeOrReplacedAfterALookIsKnownAtTheNext) {
  const auto rename = [this](const char* from, const char* to) {
    ASSERT_TRUE(QDir().rename(tmp.file(QLatin1String(from)), tmp.file(QLatin1String(to))));
  };
  const auto setTimeAhead = [this] {
    const timespec aDayAhead[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 86'400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(tmp.file(QStringLiteral("app"))).constData(), aDayAhead, 0), 0);
  };
  const struct {
    const char* change;
    std::function<void()> make;
    const char* own;
    const char* notOwn;
  } rows[] = {
      {"the cache folder renamed away and another made at its name",
       [&] {
         rename("app/cache", "app/old1");
         tmp.write(QStringLiteral("app/cache/a.bmp"), "x");
       },
       "app/cache/a.bmp", "app/lang/config.xml"},
      {"the folder made at the cache folder's name renamed away, and a folder of the user's renamed to it",
       [&] {
         rename("app/cache", "app/old2");
         rename("app/lang", "app/cache");
       },
       "app/cache/config.xml", "app/old2/a.bmp"},
      {"the cache folder removed and made again",
       [&] {
         ASSERT_TRUE(QDir(tmp.file(QStringLiteral("app/cache"))).removeRecursively());
         tmp.write(QStringLiteral("app/cache/b.bmp"), "x");
       },
       "app/cache/b.bmp", "app/old2/a.bmp"},
      {"the application folder's time set a day ahead of the clock, then its cache folder replaced",
       [&] {
         setTimeAhead();
         rename("app/cache", "app/old3");
         setTimeAhead();
         tmp.write(QStringLiteral("app/cache/c.bmp"), "x");
         setTimeAhead();
       },
       "app/cache/c.bmp", "app/old3/b.bmp"},
  };
  ASSERT_TRUE(isOwn(QStringLiteral("app/cache/cache.xml")));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.change);
    row.make();
    EXPECT_TRUE(isOwn(QLatin1String(row.own)));
    EXPECT_FALSE(isOwn(QLatin1String(row.notOwn)));
    EXPECT_EQ(applicationFolderIdentities().cacheFolders.size(), 1u);
  }
}

// The cache folder held since start-up keeps the thumbnails wherever it is renamed or moved:
// it stays the cache there, as the folder a cache link named when it was taken does.
TEST_F(ApplicationFolder, TheHeldCacheFolderStaysTheCacheWhereverItGoes) {
  ASSERT_TRUE(QDir().rename(tmp.file(QStringLiteral("app/cache")), tmp.file(QStringLiteral("pub/kept"))));
  EXPECT_TRUE(isOwn(QStringLiteral("pub/kept")));
  EXPECT_TRUE(isOwn(QStringLiteral("pub/kept/cache.xml")));
  EXPECT_TRUE(isOwn(QStringLiteral("pub/kept/deep/x.bmp")));
  EXPECT_TRUE(applicationFolderIdentities().cacheFolders.empty());

  tmp.write(QStringLiteral("elsewhere/1"), "x");
  tmp.write(QStringLiteral("app2/config.xml"), "x");
  ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("elsewhere")), tmp.file(QStringLiteral("app2/cache"))));
  orv::core::gAppFolder = tmp.file(QStringLiteral("app2"));
  orv::core::holdApplicationFolder();
  ASSERT_TRUE(QDir().rename(tmp.file(QStringLiteral("elsewhere")), tmp.file(QStringLiteral("pub/linked-before"))));
  tmp.makeFolder(QStringLiteral("elsewhere"));
  EXPECT_TRUE(isOwn(QStringLiteral("pub/linked-before/1")));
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

// A file of the user's named like an own file is no own file; a hard link made of an own
// file is, under any name and wherever it lies, also once a save has replaced the file it
// was made of; and so is an own file bind-mounted over a file of a share.
TEST_F(ApplicationFolder, ItsOwnFilesAreKnownByWhatTheyAreUnderAnyName) {
  const QString copy = tmp.file(QStringLiteral("pub/settings.txt"));
  ASSERT_EQ(::link(QFile::encodeName(tmp.file(QStringLiteral("app/config.xml"))).constData(),
                   QFile::encodeName(copy).constData()),
            0);
  tmp.write(QStringLiteral("pub/config.xml"), "x");
  EXPECT_TRUE(isOwn(QStringLiteral("pub/settings.txt")));
  EXPECT_FALSE(isOwn(QStringLiteral("pub/config.xml")));

  // A save writes a new file and renames it over the old one.
  tmp.write(QStringLiteral("app/config.xml.tmp-zz"), "new settings");
  ASSERT_TRUE(QDir().rename(tmp.file(QStringLiteral("app/config.xml")), tmp.file(QStringLiteral("app/gone"))));
  ASSERT_TRUE(QFile::remove(tmp.file(QStringLiteral("app/gone"))));
  ASSERT_TRUE(
      QDir().rename(tmp.file(QStringLiteral("app/config.xml.tmp-zz")), tmp.file(QStringLiteral("app/config.xml"))));
  EXPECT_TRUE(isOwn(QStringLiteral("pub/settings.txt"))) << "the old settings, still held by the link";
  EXPECT_TRUE(isOwn(QStringLiteral("app/config.xml")));
  EXPECT_FALSE(isOwn(QStringLiteral("pub/config.xml")));

  tmp.write(QStringLiteral("pub/shown.txt"), "x");
  const BindMount mount(tmp.file(QStringLiteral("app/config.xml")), tmp.file(QStringLiteral("pub/shown.txt")));
  if (!mount.mounted()) {
    GTEST_SKIP() << "mount --bind needs root and a system that allows it";
  }
  EXPECT_TRUE(isOwn(QStringLiteral("pub/shown.txt")));
}

// The stores saved through the held folder, the folder renamed or moved between two saves:
// each save lands where the folder is now, the place its path named stays empty, and the
// own-file checks know every file there.
TEST_F(ApplicationFolder, TheStoresFollowTheFolderBetweenTwoSaves) {
  const auto saveAll = [] {
    orv::core::gConfiguration.AppState = {};
    EXPECT_TRUE(orv::core::subSaveConfiguration(orv::core::applicationFile(QStringLiteral("config.xml"))).ok);
    EXPECT_TRUE(orv::core::subSaveHistory(orv::core::applicationFile(QStringLiteral("history.xml")), false).ok);
    EXPECT_TRUE(orv::core::subSaveUploadedLists(orv::core::applicationFile(QStringLiteral("uploaded.xml"))).ok);
  };
  orv::core::gHistoryLists = {};
  orv::core::gUploadedLists = {};
  saveAll();
  for (const char* place : {"app2", "pub/app3"}) {
    SCOPED_TRACE(place);
    const QString before =
        QDir(tmp.file(QStringLiteral("app2"))).exists() ? QStringLiteral("app2") : QStringLiteral("app");
    ASSERT_TRUE(QDir().rename(tmp.file(before), tmp.file(QLatin1String(place))));
    for (const char* name : {"config.xml", "history.xml", "uploaded.xml"}) {
      ASSERT_TRUE(QFile::remove(tmp.file(QLatin1String(place) + QLatin1Char('/') + QLatin1String(name))));
    }
    orv::core::subAddEntryInHistory(orv::core::HistoryEventType::NOT_FOUND, QStringLiteral("10.0.0.1"),
                                    QLatin1String(place));
    saveAll();
    for (const char* name : {"config.xml", "history.xml", "uploaded.xml"}) {
      const QString saved = QLatin1String(place) + QLatin1Char('/') + QLatin1String(name);
      EXPECT_TRUE(QFile::exists(tmp.file(saved))) << name;
      EXPECT_TRUE(isOwn(saved)) << name;
    }
    EXPECT_EQ(orv::core::fnctLoadHistory(tmp.file(QLatin1String(place) + QStringLiteral("/history.xml"))).count(),
              orv::core::gHistoryLists.count());
    EXPECT_FALSE(QFileInfo::exists(tmp.file(before)));
  }
  orv::core::gHistoryLists = {};
}

// The held folder removed: each save fails and says why, the history and the configuration
// stay in memory as they were, and nothing is made where the folder was.
TEST_F(ApplicationFolder, SavesInARemovedFolderFailAndMakeNothing) {
  orv::core::gHistoryLists = {};
  orv::core::subAddEntryInHistory(orv::core::HistoryEventType::NOT_FOUND, QStringLiteral("10.0.0.1"),
                                  QStringLiteral("/x"));
  orv::core::gConfiguration.AppState.blnConfigModified = true;
  ASSERT_TRUE(QDir(tmp.file(QStringLiteral("app"))).removeRecursively());
  orv::core::gConfiguration.AppState.blnDebugFormLoaded = true;
  orv::core::debugEventLog().clear();

  EXPECT_TRUE(orv::core::noteApplicationFolderRemoved());
  EXPECT_TRUE(orv::core::noteApplicationFolderRemoved());
  const orv::platform::WriteResult history =
      orv::core::subSaveHistory(orv::core::applicationFile(QStringLiteral("history.xml")), false);
  const orv::platform::WriteResult config =
      orv::core::subSaveConfiguration(orv::core::applicationFile(QStringLiteral("config.xml")));
  EXPECT_FALSE(history.ok);
  EXPECT_FALSE(config.ok);
  EXPECT_TRUE(history.error.contains(QStringLiteral("history.xml' failed: No such file or directory")))
      << history.error.toStdString();
  EXPECT_EQ(orv::core::gHistoryLists.count(), 1);
  EXPECT_TRUE(orv::core::gConfiguration.AppState.blnHistoryModified);
  EXPECT_TRUE(orv::core::gConfiguration.AppState.blnConfigModified);
  EXPECT_FALSE(orv::core::renewCacheFolder());
  EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("app"))));
  QStringList said;
  for (qsizetype k = 0; k < orv::core::debugEventLog().count(); ++k) {
    said << orv::core::debugEventLog().line(k).text;
  }
  EXPECT_EQ(said.filter(QStringLiteral("was removed while Orvendale runs")).size(), 1)
      << said.join(u'\n').toStdString();
  EXPECT_EQ(said.filter(QStringLiteral("Unable to save the history: Creating a temporary file beside")).size(), 1);
  EXPECT_EQ(said.filter(QStringLiteral("Unable to save the configuration: Creating a temporary file beside")).size(),
            1);
  orv::core::gHistoryLists = {};
  orv::core::gConfiguration = {};
}

// The cache folder of the application folder's own removed while the program runs is made
// again in the held folder, wherever it lies now; the folder a cache link named when it was
// taken is never looked for through the link again.
TEST_F(ApplicationFolder, ARemovedCacheFolderIsMadeAgainInTheHeldFolderOnly) {
  ASSERT_TRUE(QDir().rename(tmp.file(QStringLiteral("app")), tmp.file(QStringLiteral("pub/app2"))));
  ASSERT_TRUE(QDir(tmp.file(QStringLiteral("pub/app2/cache"))).removeRecursively());
  EXPECT_TRUE(orv::core::renewCacheFolder());
  EXPECT_FALSE(orv::core::renewCacheFolder());
  EXPECT_TRUE(QDir(tmp.file(QStringLiteral("pub/app2/cache"))).exists());
  EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("app"))));
  EXPECT_TRUE(isOwn(QStringLiteral("pub/app2/cache")));
  EXPECT_EQ(orv::platform::identityOfHandle(orv::core::cacheFolderHandle()),
            orv::platform::identityOfNativePath(QFile::encodeName(tmp.file(QStringLiteral("pub/app2/cache")))));

  tmp.write(QStringLiteral("elsewhere/1"), "x");
  tmp.write(QStringLiteral("app4/config.xml"), "x");
  ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("elsewhere")), tmp.file(QStringLiteral("app4/cache"))));
  orv::core::gAppFolder = tmp.file(QStringLiteral("app4"));
  orv::core::holdApplicationFolder();
  EXPECT_TRUE(orv::core::isCacheFolderLinked());
  ASSERT_TRUE(QDir(tmp.file(QStringLiteral("elsewhere"))).removeRecursively());
  EXPECT_FALSE(orv::core::renewCacheFolder());
  EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("elsewhere"))));
}

TEST_F(ApplicationFolder, WithoutAnApplicationFolderNothingIsOwn) {
  orv::core::gAppFolder = tmp.file(QStringLiteral("nowhere"));
  EXPECT_FALSE(applicationFolderIdentities().folder);
  EXPECT_FALSE(isOwn(QStringLiteral("app/config.xml")));
}

}  // namespace
