// The Save that every configuration category shares: the whole record written, private
// and atomic, and a failed write that leaves memory as the disk has it.

#include "editors/config_category_save.h"
#include "editors_fixture.h"
#include "support/file_permissions.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

using namespace orv::editors;
using orv::core::gConfiguration;

// Tests of subSaveCategory. Each one edits gConfiguration or the record handed to the lambda, then
// checks config.xml on disk, the messages shown and the record in memory.
class CategorySave : public EditorsTest {
 protected:
  void addShareEditedSinceTheLastWrite() {
    gConfiguration.Shared.add({QStringLiteral("id1"), QStringLiteral("/films/"),
                               app_.makeFolder(QStringLiteral("films")), QStringLiteral("amy"), true, true, true, true,
                               true, true, true});
    gConfiguration.Users.add({QStringLiteral("id1"), QStringLiteral("amy"), QStringLiteral("pw"), {}, {}});
    // Marks the in-memory record as edited, so the test can check that a successful save clears
    // the flag.
    gConfiguration.AppState.blnConfigModified = true;
  }
};

TEST_F(CategorySave, WritesTheWholeRecordPrivatelyAndClearsTheModifiedFlag) {
  addShareEditedSinceTheLastWrite();
  // The lambda changes only BAN_DURATION. The share and user added beforehand must still reach the
  // file, showing that the whole record is written and not just the category.
  ASSERT_TRUE(subSaveCategory([](orv::core::tConfiguration& record) { record.Protocol.BAN_DURATION = 77; }));
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_FALSE(gConfiguration.AppState.blnConfigModified);
  struct stat status {};
  ASSERT_EQ(::stat(configPath().toLocal8Bit().constData(), &status), 0);
  // Only the owner's read and write bits may be set (0600), with nothing for group or others.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  const orv::core::tConfiguration reloaded = reload();
  EXPECT_EQ(reloaded.Protocol.BAN_DURATION, 77);
  ASSERT_EQ(reloaded.Shared.count(), 1);
  // Entries are read from index 1, the only one when count is 1.
  EXPECT_EQ(reloaded.Shared.entryAt(1).serverPath, QStringLiteral("/films/"));
  EXPECT_EQ(reloaded.Shared.entryAt(1).users, QStringLiteral("amy"));
}

TEST_F(CategorySave, AFailedWriteSaysSoAndPutsTheRecordBackAsTheDiskHasIt) {
  // The file's bytes before the failed save, to check afterwards that the file was not touched.
  const QByteArray before = configBytes();
  gConfiguration.Protocol.BAN_DURATION = 300;
  gConfiguration.AppState.colIpIdentificationErrors.add(2, QStringLiteral("10.0.0.9"));
  // Removes the owner's write bit on the application folder, so no file can be created in it.
  ASSERT_TRUE(QFile::setPermissions(app_.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  {
    // Held only around the save and dropped before write access comes back. binding() must hold or
    // the test stops.
    const ObeyFilePermissions obey;
    ASSERT_TRUE(obey.binding());
    EXPECT_FALSE(subSaveCategory([](orv::core::tConfiguration& record) {
      record.Protocol.BAN_DURATION = 77;
      record.Users.add({QStringLiteral("id1"), QStringLiteral("amy"), QStringLiteral("pw"), {}, {}});
    }));
  }
  // Write access comes back before any expectation runs, so a failing check still leaves the
  // folder removable.
  ASSERT_TRUE(
      QFile::setPermissions(app_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].startsWith(QStringLiteral("The configuration could not be saved: ")))
      << messages_[0].toStdString();
  EXPECT_TRUE(messages_[0].contains(app_.path())) << messages_[0].toStdString();
  EXPECT_EQ(icons_[0], orv::desktop::MessageIcon::Critical);
  // These values were set in memory before the save, and the lambda's changes must not survive it.
  // The expected 300, zero users, the flag still set and the error count of 2 are those values.
  EXPECT_EQ(gConfiguration.Protocol.BAN_DURATION, 300);
  EXPECT_EQ(gConfiguration.Users.count(), 0);
  EXPECT_TRUE(gConfiguration.AppState.blnConfigModified);
  EXPECT_EQ(gConfiguration.AppState.colIpIdentificationErrors.value(QStringLiteral("10.0.0.9")), 2);
  EXPECT_EQ(configBytes(), before);
  // Only config.xml remains: a failed atomic write leaves no temporary file beside it.
  EXPECT_EQ(QDir(app_.path()).entryList(QDir::Files), QStringList{QStringLiteral("config.xml")});
}

// The application folder renamed between two saves of a category: the second lands in the
// folder where it is now, and nothing is made where it was.
TEST_F(CategorySave, ASaveAfterTheApplicationFolderWasRenamedLandsInIt) {
  ASSERT_TRUE(subSaveCategory([](orv::core::tConfiguration& record) { record.Protocol.BAN_DURATION = 11; }));
  const TempFolder other;
  const QString renamed = other.file(QStringLiteral("app2"));
  ASSERT_TRUE(QDir().rename(app_.path(), renamed));
  const bool saved = subSaveCategory([](orv::core::tConfiguration& record) { record.Protocol.BAN_DURATION = 22; });
  // Taken before the folder is renamed back. After that the old path exists again and the check
  // would prove nothing.
  const bool madeAtTheOldPlace = QFileInfo::exists(app_.path());
  const orv::core::tConfiguration reloaded = orv::core::fnctLoadConfiguration(renamed + QStringLiteral("/config.xml"));
  // The results are captured first, so the folder can go back to the fixture's path before any
  // expectation is checked.
  ASSERT_TRUE(QDir().rename(renamed, app_.path()));  // for the clean-up
  EXPECT_TRUE(saved);
  EXPECT_FALSE(madeAtTheOldPlace);
  EXPECT_EQ(reloaded.Protocol.BAN_DURATION, 22);
  EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(CategorySave, TheFileIsTheApplicationFoldersConfig) {
  EXPECT_EQ(fnctConfigFile().path(), app_.path() + QStringLiteral("/config.xml"));
}

}  // namespace
