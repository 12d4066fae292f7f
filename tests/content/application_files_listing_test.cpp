/*
 * Checks that subLeaveOutApplicationFiles removes from a folder snapshot exactly the program's own
 * files and folders, and nothing else of the user's. The fixture points gAppFolder at "app" inside
 * a temporary share and fills it with the program's files, near-miss names and three sub-folders.
 * It then calls holdApplicationFolder and restores gAppFolder when the test ends. The cases show
 * that the judgement follows what an entry is, not its path or name: a link is judged by its
 * target, and a renamed folder or a bind mount still counts. A share that does not hold the
 * application folder loses nothing.
 */
#include "content/application_files_listing.h"

#include "core/application_folder.h"
#include "core/configuration.h"
#include "support/bind_mount.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using orv::content::fnctReadFolderSnapshot;
using orv::content::FolderSnapshot;
using orv::content::subLeaveOutApplicationFiles;

// Keeps the listing order, so the comparisons below also check the order of the entries.
QStringList namesOf(const std::vector<orv::content::ListedEntry>& entries) {
  QStringList names;
  for (const orv::content::ListedEntry& entry : entries) {
    names << entry.name;
  }
  return names;
}

// A share over a folder that holds the application folder "app", with the files the program
// keeps there beside others of the user's.
class ApplicationFilesListing : public testing::Test {
 protected:
  // Every file holds "x". Only the names and places matter to the listing.
  void SetUp() override {
    savedAppFolder_ = orv::core::gAppFolder;
    orv::core::gAppFolder = share_.path() + QStringLiteral("/app");
    for (const char* name :
         {"config.xml", "config.xml.previous", "Config.XML", "login.key", "uploaded.xml", "history.xml",
          "history.xml.tmp-a1B2c3", "orvendale", "notes.txt", "config.txt", "my config.xml"}) {
      share_.write(QStringLiteral("app/") + QLatin1String(name), "x");
    }
    share_.write(QStringLiteral("app/cache/cache.xml"), "x");
    share_.write(QStringLiteral("app/resources/style.css"), "x");
    share_.write(QStringLiteral("app/lang/english.xml"), "x");
    share_.write(QStringLiteral("readme.txt"), "x");
    share_.write(QStringLiteral("config.xml"), "x");  // the user's own, outside the application folder
    // Called once the folder and its files exist and gAppFolder points at the share's "app".
    orv::core::holdApplicationFolder();
  }
  // Restores the global so a later test does not see a temporary folder that no longer exists.
  void TearDown() override { orv::core::gAppFolder = savedAppFolder_; }

  // Reads the snapshot with the share's root as the second argument, then filters it for folder.
  // On a failed read the test is marked failed and an empty snapshot is returned, so the
  // comparisons after it fail too instead of crashing.
  FolderSnapshot listed(const QString& folder) {
    std::optional<FolderSnapshot> snapshot = fnctReadFolderSnapshot(folder, share_.path());
    EXPECT_TRUE(snapshot.has_value());
    if (!snapshot) {
      return {};
    }
    subLeaveOutApplicationFiles(*snapshot, folder);
    return std::move(*snapshot);
  }

  TempFolder share_;
  QString savedAppFolder_;
};

// Expects cache to go while lang and resources stay. config.xml, its backup, the "Config.XML" case
// variant, login.key, uploaded.xml, history.xml and its temporary file all go, while "config.txt",
// "my config.xml", notes.txt and orvendale stay.
TEST_F(ApplicationFilesListing, TheApplicationFolderListsNoneOfItsOwnFiles) {
  const FolderSnapshot snapshot = listed(share_.path() + QStringLiteral("/app"));
  EXPECT_EQ(namesOf(snapshot.folders), (QStringList{QStringLiteral("lang"), QStringLiteral("resources")}));
  EXPECT_EQ(namesOf(snapshot.files), (QStringList{QStringLiteral("config.txt"), QStringLiteral("my config.xml"),
                                                  QStringLiteral("notes.txt"), QStringLiteral("orvendale")}));
}

// The share's root keeps "app" itself and the user's own config.xml, though a file of that name
// inside "app" is left out.
TEST_F(ApplicationFilesListing, AFolderAboveItListsItAndTheUsersFilesOfTheSameNames) {
  const FolderSnapshot snapshot = listed(share_.path());
  EXPECT_EQ(namesOf(snapshot.folders), QStringList{QStringLiteral("app")});
  EXPECT_EQ(namesOf(snapshot.files), (QStringList{QStringLiteral("config.xml"), QStringLiteral("readme.txt")}));
}

// "settings" leads to app/config.xml and "pictures" to app/cache, so both go. "notes" leads to
// app/notes.txt, a user file, so it stays.
TEST_F(ApplicationFilesListing, ALinkIsJudgedByWhatItLeadsTo) {
  const QString folder = share_.makeFolder(QStringLiteral("links"));
  ASSERT_TRUE(QFile::link(share_.path() + QStringLiteral("/app/config.xml"), folder + QStringLiteral("/settings")));
  ASSERT_TRUE(QFile::link(share_.path() + QStringLiteral("/app/cache"), folder + QStringLiteral("/pictures")));
  ASSERT_TRUE(QFile::link(share_.path() + QStringLiteral("/app/notes.txt"), folder + QStringLiteral("/notes")));
  const FolderSnapshot snapshot = listed(folder);
  EXPECT_TRUE(snapshot.folders.empty());
  EXPECT_EQ(namesOf(snapshot.files), QStringList{QStringLiteral("notes")});
}

// The application folder outside the share: nothing is left out, whatever the names.
TEST_F(ApplicationFilesListing, AShareThatDoesNotHoldTheApplicationFolderListsEverything) {
  // With gAppFolder elsewhere, "app" is an ordinary folder. All 11 names written in SetUp and its
  // 3 folders (cache, resources, lang) stay.
  TempFolder elsewhere;
  orv::core::gAppFolder = elsewhere.path();
  elsewhere.write(QStringLiteral("config.xml"), "x");
  const FolderSnapshot snapshot = listed(share_.path() + QStringLiteral("/app"));
  EXPECT_EQ(snapshot.files.size(), 11u);
  EXPECT_EQ(snapshot.folders.size(), 3u);
}

// The application folder renamed while the program runs, or its cache folder bind-mounted
// at another name: the folder that reaches them lists none of the program's own files.
TEST_F(ApplicationFilesListing, TheApplicationFolderAtAnotherPathListsNoneOfItsOwnFiles) {
  // Renamed after holdApplicationFolder ran in SetUp, so a listing that matched only the old path
  // would leave everything in.
  ASSERT_TRUE(QDir().rename(share_.path() + QStringLiteral("/app"), share_.path() + QStringLiteral("/app2")));
  const FolderSnapshot snapshot = listed(share_.path() + QStringLiteral("/app2"));
  EXPECT_EQ(namesOf(snapshot.folders), (QStringList{QStringLiteral("lang"), QStringLiteral("resources")}));
  EXPECT_EQ(namesOf(snapshot.files), (QStringList{QStringLiteral("config.txt"), QStringLiteral("my config.xml"),
                                                  QStringLiteral("notes.txt"), QStringLiteral("orvendale")}));
}

TEST_F(ApplicationFilesListing, ACacheFolderBindMountedAtAnotherNameIsNotListed) {
  // Makes "thumbs" in the share show app/cache. The share's root must then list only "app", so
  // "thumbs" is left out though its name is not the cache folder's.
  const BindMount cache(share_.path() + QStringLiteral("/app/cache"), share_.makeFolder(QStringLiteral("thumbs")));
  if (!cache.mounted()) {
    GTEST_SKIP() << "mount --bind needs root and a system that allows it";
  }
  EXPECT_EQ(namesOf(listed(share_.path()).folders), QStringList{QStringLiteral("app")});
}

}  // namespace
