/*
 * Checks that a folder listing leaves out the files and folders the program keeps in its
 * application folder, while still listing the user's files beside them, including names that
 * differ only by case, extension or a space. SetUp points gAppFolder at app inside a temporary
 * share, writes the program's files and the lookalikes, and only then calls holdApplicationFolder.
 * listed() opens a folder, reads one snapshot and keeps each entry that still passes its check.
 * Each test then reaches those files by a different route: from the share root, through links,
 * after a rename, or through a bind mount.
 */
#include "content/folder_enumeration.h"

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

// What a page of the folder lists: the entries of the snapshot still there when their turn
// comes.
struct Listing {
  QStringList folders;
  QStringList files;
};

// A share over a folder that holds the application folder "app", with the files the program
// keeps there beside others of the user's.
class ListingOwnFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The global is restored in TearDown, so a value set here or by a test never carries over into
    // the next test.
    savedAppFolder_ = orv::core::gAppFolder;
    orv::core::gAppFolder = share_.path() + QStringLiteral("/app");
    // Of these eleven names, TheApplicationFolderListsNoneOfItsOwnFiles expects only config.txt,
    // my config.xml, notes.txt and orvendale to be listed. Config.XML and history.xml.tmp-a1B2c3
    // are left out with the rest, while the near names are kept.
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
    // Called after every file and folder is written, and before any test renames app or links to
    // it.
    orv::core::holdApplicationFolder();
  }
  void TearDown() override { orv::core::gAppFolder = savedAppFolder_; }

  Listing listed(const QString& folder) {
    const std::optional<orv::content::ListedFolder> opened = orv::content::fnctOpenListedFolder(folder, share_.path());
    // A folder that cannot be opened yields no snapshot, which fails the expectation below. An
    // empty Listing is then returned, so the test reports mismatches instead of dereferencing an
    // empty optional.
    const std::optional<FolderSnapshot> snapshot = opened ? fnctReadFolderSnapshot(*opened) : std::nullopt;
    EXPECT_TRUE(snapshot.has_value());
    Listing listing;
    if (!snapshot) {
      return listing;
    }
    // Folders and files use separate still-there checks against the same snapshot, and only
    // entries that pass are named in the Listing.
    for (const orv::content::ListedEntry& entry : snapshot->folders) {
      if (orv::content::isListedFolderStillThere(*snapshot, entry)) {
        listing.folders << entry.name;
      }
    }
    for (const orv::content::ListedEntry& entry : snapshot->files) {
      if (orv::content::isListedFileStillThere(*snapshot, entry)) {
        listing.files << entry.name;
      }
    }
    return listing;
  }

  TempFolder share_;
  QString savedAppFolder_;
};

// Three folders and eleven files are written into app. The cache folder and seven files are left
// out, and the rest come back in name order.
TEST_F(ListingOwnFiles, TheApplicationFolderListsNoneOfItsOwnFiles) {
  const Listing snapshot = listed(share_.path() + QStringLiteral("/app"));
  EXPECT_EQ(snapshot.folders, (QStringList{QStringLiteral("lang"), QStringLiteral("resources")}));
  EXPECT_EQ(snapshot.files, (QStringList{QStringLiteral("config.txt"), QStringLiteral("my config.xml"),
                                         QStringLiteral("notes.txt"), QStringLiteral("orvendale")}));
}

// readme.txt and the user's config.xml at the share root are listed, as is app itself, even though
// the application folder holds a file of the same name.
TEST_F(ListingOwnFiles, AFolderAboveItListsItAndTheUsersFilesOfTheSameNames) {
  const Listing snapshot = listed(share_.path());
  EXPECT_EQ(snapshot.folders, QStringList{QStringLiteral("app")});
  EXPECT_EQ(snapshot.files, (QStringList{QStringLiteral("config.xml"), QStringLiteral("readme.txt")}));
}

// settings points at app/config.xml and pictures at app/cache, so both are dropped. notes points
// at app/notes.txt, a user's file, so it stays.
TEST_F(ListingOwnFiles, ALinkIsJudgedByWhatItLeadsTo) {
  const QString folder = share_.makeFolder(QStringLiteral("links"));
  ASSERT_TRUE(QFile::link(share_.path() + QStringLiteral("/app/config.xml"), folder + QStringLiteral("/settings")));
  ASSERT_TRUE(QFile::link(share_.path() + QStringLiteral("/app/cache"), folder + QStringLiteral("/pictures")));
  ASSERT_TRUE(QFile::link(share_.path() + QStringLiteral("/app/notes.txt"), folder + QStringLiteral("/notes")));
  const Listing snapshot = listed(folder);
  EXPECT_TRUE(snapshot.folders.empty());
  EXPECT_EQ(snapshot.files, QStringList{QStringLiteral("notes")});
}

// The application folder outside the share: nothing is left out, whatever the names.
TEST_F(ListingOwnFiles, AShareThatDoesNotHoldTheApplicationFolderListsEverything) {
  TempFolder elsewhere;
  // Pointing gAppFolder elsewhere after SetUp's hold, with a config.xml there, leaves every one of
  // app's eleven files and three folders listed.
  orv::core::gAppFolder = elsewhere.path();
  elsewhere.write(QStringLiteral("config.xml"), "x");
  const Listing snapshot = listed(share_.path() + QStringLiteral("/app"));
  EXPECT_EQ(snapshot.files.size(), 11);
  EXPECT_EQ(snapshot.folders.size(), 3);
}

// The application folder renamed while the program runs, or its cache folder bind-mounted
// at another name: the folder that reaches them lists none of the program's own files.
TEST_F(ListingOwnFiles, TheApplicationFolderAtAnotherPathListsNoneOfItsOwnFiles) {
  // app is renamed after SetUp held it, while gAppFolder still names the old path, so the
  // exclusion cannot rest on that path string.
  ASSERT_TRUE(QDir().rename(share_.path() + QStringLiteral("/app"), share_.path() + QStringLiteral("/app2")));
  const Listing snapshot = listed(share_.path() + QStringLiteral("/app2"));
  EXPECT_EQ(snapshot.folders, (QStringList{QStringLiteral("lang"), QStringLiteral("resources")}));
  EXPECT_EQ(snapshot.files, (QStringList{QStringLiteral("config.txt"), QStringLiteral("my config.xml"),
                                         QStringLiteral("notes.txt"), QStringLiteral("orvendale")}));
}

TEST_F(ListingOwnFiles, ACacheFolderBindMountedAtAnotherNameIsNotListed) {
  const BindMount cache(share_.path() + QStringLiteral("/app/cache"), share_.makeFolder(QStringLiteral("thumbs")));
  // Without a working bind mount the test is skipped rather than failed.
  if (!cache.mounted()) {
    GTEST_SKIP() << "mount --bind needs root and a system that allows it";
  }
  // thumbs shows the cache folder's content under another name. Only app is expected, so thumbs is
  // left out just as cache itself is.
  EXPECT_EQ(listed(share_.path()).folders, QStringList{QStringLiteral("app")});
}

}  // namespace
