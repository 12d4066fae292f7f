// Files written, kept aside, read and removed through a folder held by its handle: the folder
// renamed, moved or removed between two calls takes its files along, or makes the call fail,
// and nothing is ever made at the place its path named.

#include "platform/folder_files.h"
#include "platform/atomic_file.h"
#include "platform/set_aside.h"
#include "platform/xml.h"

#include "support/qt_printers.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Qt::StringLiterals;
using orv::platform::FileInFolder;
using orv::platform::SharedFolder;

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// A folder "app" held as start-up holds the application folder, beside a folder "other".
class HeldFolderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.makeFolder(u"other"_s);
    held_ = orv::platform::holdFolder(tmp_.makeFolder(u"app"_s));
    ASSERT_NE(held_, nullptr);
  }

  FileInFolder file(const QString& name) const { return {held_, name}; }
  QString path(const QString& name) const { return tmp_.file(name); }
  void move(const QString& from, const QString& to) const { ASSERT_TRUE(QDir().rename(path(from), path(to))); }

  TempFolder tmp_;
  SharedFolder held_;
};

// Each row: the first save, a move of the held folder, the second save; the second lands in
// the folder where it is now, and nothing is made where it was.
TEST_F(HeldFolderFiles, ASaveAfterTheFolderIsRenamedOrMovedLandsInItsNewPlace) {
  const struct {
    const char* change;
    const char* from;
    const char* to;
  } rows[] = {
      {"renamed", "app", "app2"},
      {"renamed back", "app2", "app"},
      {"moved under another folder", "app", "other/app3"},
  };
  ASSERT_TRUE(orv::platform::writeFileAtomically(file(u"store.xml"_s), "first").ok);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.change);
    move(QLatin1String(row.from), QLatin1String(row.to));
    const orv::platform::WriteResult written = orv::platform::writeFileAtomically(file(u"store.xml"_s), row.change);
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    EXPECT_EQ(readAll(path(QLatin1String(row.to) + u"/store.xml"_s)), row.change);
    EXPECT_EQ(entries(path(QLatin1String(row.to))), QStringList{u"store.xml"_s});
    EXPECT_FALSE(QFileInfo::exists(path(QLatin1String(row.from))));
    EXPECT_EQ(file(u"store.xml"_s).path(), path(QLatin1String(row.to) + u"/store.xml"_s));
  }
}

// Each row: one way of reaching a file of the held folder once the folder was moved; it
// works in the new place and leaves nothing at the old one.
TEST_F(HeldFolderFiles, EveryCallFollowsTheFolderItHolds) {
  tmp_.write(u"app/kept.xml"_s, "<KEPT/>");
  tmp_.write(u"app/gone.txt"_s, "x");
  tmp_.write(u"app/bad.xml"_s, "bad");
  move(u"app"_s, u"other/moved"_s);
  const struct {
    const char* call;
    std::function<bool()> works;
    const char* made;  // what the call leaves in the moved folder; empty for nothing new
  } rows[] = {
      {"set aside",
       [&] { return orv::platform::setFileAside(file(u"bad.xml"_s), u".bad"_s) == path(u"other/moved/bad.xml.bad"_s); },
       "bad.xml.bad"},
      {"read", [&] { return !orv::xml::Document::fromFile(file(u"kept.xml"_s)).isNull(); }, ""},
      {"status", [&] { return orv::platform::statFile(file(u"kept.xml"_s)).has_value(); }, ""},
      {"remove",
       [&] {
         return orv::platform::removeFile(file(u"gone.txt"_s)) && !QFileInfo::exists(path(u"other/moved/gone.txt"_s));
       },
       ""},
      {"make a folder", [&] { return orv::platform::makeFolder(file(u"cache"_s), 0700); }, "cache"},
      {"save a document",
       [&] { return orv::xml::Document::fromFile(file(u"kept.xml"_s)).saveFile(file(u"saved.xml"_s)).ok; },
       "saved.xml"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    EXPECT_TRUE(row.works());
    if (*row.made != '\0') {
      EXPECT_TRUE(entries(path(u"other/moved"_s)).contains(QLatin1String(row.made)));
    }
    EXPECT_FALSE(QFileInfo::exists(path(u"app"_s)));
  }
}

// The held folder removed: every save fails and says why, the place its path named stays
// empty, and nothing is made anywhere.
TEST_F(HeldFolderFiles, ASaveInARemovedFolderFailsClearlyAndMakesNoFolder) {
  ASSERT_TRUE(orv::platform::writeFileAtomically(file(u"history.xml"_s), "first").ok);
  ASSERT_TRUE(QDir(path(u"app"_s)).removeRecursively());
  EXPECT_TRUE(held_->isRemoved());

  const orv::platform::WriteResult written = orv::platform::writeFileAtomically(file(u"history.xml"_s), "second");
  EXPECT_FALSE(written.ok);
  EXPECT_TRUE(written.error.startsWith(u"Creating a temporary file beside '"_s)) << written.error.toStdString();
  EXPECT_TRUE(written.error.contains(u"history.xml' failed: No such file or directory"_s))
      << written.error.toStdString();
  EXPECT_FALSE(orv::platform::makeFolder(file(u"cache"_s), 0700));
  QString error;
  EXPECT_TRUE(orv::platform::setFileAside(file(u"history.xml"_s), u".bad"_s, &error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(path(u"app"_s)));
  EXPECT_EQ(entries(tmp_.path()), QStringList{u"other"_s});
}

// A failed save says what failed, where the user knows the folder now and why: the folder
// renamed before the save (a look at its old place fails on its own), or removed.
TEST_F(HeldFolderFiles, AFailedSaveNamesTheFolderWhereItIsAndTheCauseOfTheFailure) {
  const QString longName = QString(250, u'n');
  const struct {
    const char* change;
    std::function<void()> make;
    QString name;
    QString message;  // %1 is the temporary folder
  } rows[] = {
      {"a name too long for the temporary file, the folder renamed", [&] { move(u"app"_s, u"app2"_s); }, longName,
       u"Creating a temporary file beside '%1/app2/"_s + longName + u"' failed: File name too long"_s},
      {"a folder where the file goes, the folder moved",
       [&] {
         move(u"app2"_s, u"other/app3"_s);
         tmp_.makeFolder(u"other/app3/store.xml/inside"_s);
       },
       u"store.xml"_s, u"Replacing '%1/other/app3/store.xml' failed: Is a directory"_s},
      {"the folder removed", [&] { ASSERT_TRUE(QDir(path(u"other/app3"_s)).removeRecursively()); }, u"history.xml"_s,
       u"Creating a temporary file beside '%1/other/app3/history.xml' failed: No such file or directory"_s},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.change);
    row.make();
    const orv::platform::WriteResult written = orv::platform::writeFileAtomically(file(row.name), "saved");
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.error, row.message.arg(tmp_.path()));
  }
}

// A file named by its path holds the folder its text names when it is made: a folder that
// is not there makes the save fail and is not made.
TEST_F(HeldFolderFiles, AFileNamedByItsPathInAMissingFolderIsAnErrorAndMakesNothing) {
  const orv::platform::WriteResult written =
      orv::platform::writeFileAtomically(FileInFolder(path(u"none/x.xml"_s)), "x");
  EXPECT_FALSE(written.ok);
  EXPECT_TRUE(written.error.contains(path(u"none/x.xml"_s))) << written.error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(path(u"none"_s)));
}

TEST_F(HeldFolderFiles, NamesThatLeaveTheFolderReachNothing) {
  tmp_.write(u"other/secret"_s, "secret");
  for (const QString& name : {u""_s, u"."_s, u".."_s, u"../other/secret"_s, u"sub/x"_s}) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_FALSE(file(name).isValid());
    qint64 size = 0;
    EXPECT_EQ(orv::platform::openRegularFileForRead(file(name), size), orv::platform::kInvalidFileHandle);
    EXPECT_FALSE(orv::platform::removeFile(file(name)));
    EXPECT_FALSE(orv::platform::writeFileAtomically(file(name), "x").ok);
  }
  EXPECT_EQ(readAll(path(u"other/secret"_s)), "secret");
  EXPECT_EQ(entries(path(u"app"_s)), QStringList{});
}

}  // namespace
