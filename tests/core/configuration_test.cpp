/*
 * Exercises fnctCheckConfiguration and the tShares and tConfUsers stores. fnctCheckConfiguration
 * takes a configuration record and returns a copy in which unusable fields are replaced by
 * defaults. tShares and tConfUsers keep one list per field of an entry. The fixture points the
 * global gAppFolder at a temporary folder that holds an English language file and the
 * classic-full.xsl stylesheet, because the language and stylesheet checks fall back to those
 * files. Most tests walk a table of Row values: they set one field, run the check and compare that
 * field afterwards, streaming the input so a failure names its row.
 */
#include "core/configuration.h"

#include "support/qt_printers.h"
#include "support/temp_folder.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using orv::core::fnctCheckConfiguration;
using orv::core::gAppFolder;
using orv::core::ShareEntry;
using orv::core::tConfiguration;

// An application folder with an English language file and the default page stylesheet.
class CheckConfiguration : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before overwriting because gAppFolder is global, so TearDown can hand the old value
    // back to later tests.
    previousAppFolder_ = gAppFolder;
    gAppFolder = app_.path();
    // These are the fallback targets: the language check falls back to english.xml and the
    // stylesheet check to classic-full.xsl, so both must exist before each test.
    app_.write(QStringLiteral("lang/english.xml"), "<LANGUAGE/>");
    app_.write(QStringLiteral("resources/classic-full.xsl"), "<xsl/>");
  }
  void TearDown() override { gAppFolder = previousAppFolder_; }

  // A fresh temporary folder serves as gAppFolder for each test, and write, file and makeFolder
  // all work relative to it.
  TempFolder app_;
  QString previousAppFolder_;
};

// Each row: a field's value before the check -> after it.
template <typename T>
struct Row {
  T before;
  T after;
};

TEST_F(CheckConfiguration, PortMustBeANumberFrom1To65535) {
  // Only whole numbers from 1 to 65535 survive. Anything else becomes 80: 65536, 0, negatives,
  // text, empty and a decimal such as 0.4.
  const Row<const char*> rows[] = {{"40000", "40000"}, {"1", "1"},    {"65535", "65535"}, {"65536", "80"}, {"0", "80"},
                                   {"-5", "80"},       {"abc", "80"}, {"", "80"},         {"0.4", "80"}};
  for (const auto& row : rows) {
    tConfiguration record;
    record.Protocol.LOCAL_PORT = QLatin1String(row.before);
    EXPECT_EQ(fnctCheckConfiguration(record).Protocol.LOCAL_PORT, QLatin1String(row.after)) << row.before;
  }
}

TEST_F(CheckConfiguration, NumbersOutOfTheirRangeTakeTheirDefault) {
  // 1 through 86400 are kept, while 86401, 0 and -3 become 240.
  const Row<int> banDurations[] = {{86400, 86400}, {1, 1}, {86401, 240}, {0, 240}, {-3, 240}};
  // -1 is kept alongside positive counts, while -2 and 0 become 20. MAX_ENTRY on the next line
  // follows the same pattern with 150.
  const Row<int> identificationErrors[] = {{-1, -1}, {5, 5}, {-2, 20}, {0, 20}};
  const Row<int> maxEntries[] = {{-1, -1}, {1, 1}, {-2, 150}, {0, 150}};
  // 10 is kept while 9 and -4 become 96, so the lower bound is 10.
  const Row<int> dimensions[] = {{9, 96}, {10, 10}, {-4, 96}};
  // Only 0 is replaced here; -5 and 1 pass through unchanged.
  const Row<int> cacheSizes[] = {{0, 10000000}, {-5, -5}, {1, 1}};
  // 1 and 2 are accepted, while 0 and 3 become 2.
  const Row<int> methods[] = {{1, 1}, {2, 2}, {0, 2}, {3, 2}};
  // Each row gets a fresh record, so only the field under test differs from the defaults.
  for (const auto& row : banDurations) {
    tConfiguration record;
    record.Protocol.BAN_DURATION = row.before;
    EXPECT_EQ(fnctCheckConfiguration(record).Protocol.BAN_DURATION, row.after) << row.before;
  }
  for (const auto& row : identificationErrors) {
    tConfiguration record;
    record.Protocol.MAX_IDENTIFICATION_ERROR = row.before;
    EXPECT_EQ(fnctCheckConfiguration(record).Protocol.MAX_IDENTIFICATION_ERROR, row.after) << row.before;
  }
  for (const auto& row : maxEntries) {
    tConfiguration record;
    record.History.MAX_ENTRY = row.before;
    EXPECT_EQ(fnctCheckConfiguration(record).History.MAX_ENTRY, row.after) << row.before;
  }
  for (const auto& row : dimensions) {
    tConfiguration record;
    record.HtmlDisplay.MINATURE_DIMENSION = row.before;
    EXPECT_EQ(fnctCheckConfiguration(record).HtmlDisplay.MINATURE_DIMENSION, row.after) << row.before;
  }
  for (const auto& row : cacheSizes) {
    tConfiguration record;
    record.Other.MINATURE_CACHE_SIZE_MAX = row.before;
    EXPECT_EQ(fnctCheckConfiguration(record).Other.MINATURE_CACHE_SIZE_MAX, row.after) << row.before;
  }
  for (const auto& row : methods) {
    tConfiguration record;
    record.Protocol.IDENTIFICATION_METHOD = row.before;
    EXPECT_EQ(fnctCheckConfiguration(record).Protocol.IDENTIFICATION_METHOD, row.after) << row.before;
  }
}

TEST_F(CheckConfiguration, ZeroMethodsBecomeTwoAndOthersStay) {
  tConfiguration record;
  // 0 is replaced by 2 for both fields and 1 is kept. The record is reused, so the second call
  // sees only these two fields changed.
  record.IpFilters.bytMethod = 0;
  record.HtmlDisplay.PAGE_BUILD_METHOD = 0;
  tConfiguration checked = fnctCheckConfiguration(record);
  EXPECT_EQ(checked.IpFilters.bytMethod, 2);
  EXPECT_EQ(checked.HtmlDisplay.PAGE_BUILD_METHOD, 2);
  record.IpFilters.bytMethod = 1;
  record.HtmlDisplay.PAGE_BUILD_METHOD = 1;
  checked = fnctCheckConfiguration(record);
  EXPECT_EQ(checked.IpFilters.bytMethod, 1);
  EXPECT_EQ(checked.HtmlDisplay.PAGE_BUILD_METHOD, 1);
}

TEST_F(CheckConfiguration, ShareListDisplayCodesOutsideTheirChoicesTakeTheirDefault) {
  tConfiguration record;
  // 3, 0 and 4 lie outside the accepted codes and come back as 1, 2 and 1. The values 2, 1 and 3
  // set further down are accepted unchanged.
  record.AppDisplay.SHARES_LIST_SHOW_BY = 3;
  record.AppDisplay.SHARES_LIST_SORT_BY = 0;
  record.AppDisplay.SHARES_LIST_ITEMS_TEXT = 4;
  tConfiguration checked = fnctCheckConfiguration(record);
  EXPECT_EQ(checked.AppDisplay.SHARES_LIST_SHOW_BY, 1);
  EXPECT_EQ(checked.AppDisplay.SHARES_LIST_SORT_BY, 2);
  EXPECT_EQ(checked.AppDisplay.SHARES_LIST_ITEMS_TEXT, 1);
  record.AppDisplay.SHARES_LIST_SHOW_BY = 2;
  record.AppDisplay.SHARES_LIST_SORT_BY = 1;
  record.AppDisplay.SHARES_LIST_ITEMS_TEXT = 3;
  checked = fnctCheckConfiguration(record);
  EXPECT_EQ(checked.AppDisplay.SHARES_LIST_SHOW_BY, 2);
  EXPECT_EQ(checked.AppDisplay.SHARES_LIST_SORT_BY, 1);
  EXPECT_EQ(checked.AppDisplay.SHARES_LIST_ITEMS_TEXT, 3);
}

TEST_F(CheckConfiguration, ExtensionTextWithoutSemicolonOrDotIsReplacedByTheBuiltInList) {
  // Text needs both a dot and a semicolon to be kept: ".mp3;" survives, while "mp3", ".mp3",
  // "mp3;" and empty are replaced. A null after marks the rows that expect the built-in list.
  const Row<const char*> rows[] = {
      {".mp3;", ".mp3;"}, {"mp3", nullptr}, {".mp3", nullptr}, {"mp3;", nullptr}, {"", nullptr}};
  for (const auto& row : rows) {
    tConfiguration record;
    record.ShellExtension.SOUND = QLatin1String(row.before);
    record.ShellExtension.IMAGE = QLatin1String(row.before);
    record.ShellExtension.VIDEO = QLatin1String(row.before);
    const tConfiguration checked = fnctCheckConfiguration(record);
    const bool kept = row.after != nullptr;
    // Each of the three fields is compared with its own built-in list.
    EXPECT_EQ(checked.ShellExtension.SOUND, kept ? QLatin1String(row.after) : orv::core::defaultSoundExtensions());
    EXPECT_EQ(checked.ShellExtension.IMAGE, kept ? QLatin1String(row.after) : orv::core::defaultImageExtensions());
    EXPECT_EQ(checked.ShellExtension.VIDEO, kept ? QLatin1String(row.after) : orv::core::defaultVideoExtensions());
  }
  // These spot-check the format of the built-in lists: dotted extensions, each followed by a
  // semicolon.
  EXPECT_TRUE(orv::core::defaultSoundExtensions().startsWith(QLatin1String(".pls;.m3u;")));
  EXPECT_TRUE(orv::core::defaultVideoExtensions().endsWith(QLatin1String(".ogm;.m4v;.webm;")));
}

TEST_F(CheckConfiguration, MissingLanguageFileFallsBackToEnglishThenToNothing) {
  // french.xml shows that an existing file is kept. outside.xml sits beside lang, so the
  // "../outside.xml" row checks that a file reached by climbing out of lang is still refused.
  app_.write(QStringLiteral("lang/french.xml"), "<LANGUAGE/>");
  app_.write(QStringLiteral("outside.xml"), "<LANGUAGE/>");
  struct Case {
    const char* fileName;
    const char* expected;
  };
  const Case cases[] = {
      {"french.xml", "french.xml"},
      {"german.xml", "english.xml"},
      {"", "english.xml"},
      {"../outside.xml", "english.xml"},  // names only files of the folder "lang"
  };
  for (const Case& c : cases) {
    tConfiguration record;
    record.Language.FILENAME = QLatin1String(c.fileName);
    // The path is built from FILENAME so the test can confirm that the check rewrites both fields
    // together.
    record.Language.strLanguageFilePath = gAppFolder + QStringLiteral("/lang/") + record.Language.FILENAME;
    const tConfiguration checked = fnctCheckConfiguration(record);
    EXPECT_EQ(checked.Language.FILENAME, QLatin1String(c.expected)) << c.fileName;
    EXPECT_EQ(checked.Language.strLanguageFilePath, gAppFolder + QStringLiteral("/lang/") + QLatin1String(c.expected));
  }
  // With english.xml gone there is nothing to fall back to, so both FILENAME and the path come
  // back empty.
  QFile::remove(app_.file(QStringLiteral("lang/english.xml")));
  tConfiguration record;
  record.Language.FILENAME = QStringLiteral("german.xml");
  const tConfiguration checked = fnctCheckConfiguration(record);
  EXPECT_EQ(checked.Language.FILENAME, QString());
  EXPECT_EQ(checked.Language.strLanguageFilePath, QString());
}

TEST_F(CheckConfiguration, RootShareOfAMissingFolderComesBackShowingEveryKind) {
  ShareEntry root;
  // The path points at a folder that was never created inside the temporary folder.
  root.localPath = app_.file(QStringLiteral("deleted"));
  root.users = QStringLiteral("amy");
  root.restricted = true;
  tConfiguration record;
  record.Shared.RootShare = root;

  // A missing local folder resets the path to gAppFolder and turns on every share kind, but users
  // and restricted are kept.
  ShareEntry checked = fnctCheckConfiguration(record).Shared.RootShare;
  EXPECT_EQ(checked.localPath, gAppFolder);
  EXPECT_TRUE(checked.sharePhysicalFolder && checked.shareVirtualFolder && checked.shareOther && checked.shareSound &&
              checked.shareImage && checked.shareVideo);
  EXPECT_EQ(checked.users, QStringLiteral("amy"));
  EXPECT_TRUE(checked.restricted);

  // Once "my shared folder" exists in the application folder, the fallback uses it instead of the
  // bare application folder.
  app_.makeFolder(QStringLiteral("my shared folder"));
  EXPECT_EQ(fnctCheckConfiguration(record).Shared.RootShare.localPath,
            gAppFolder + QStringLiteral("/my shared folder"));
}

TEST_F(CheckConfiguration, RootShareOfAnExistingFolderKeepsItsKinds) {
  ShareEntry root;
  // makeFolder creates the folder and returns its path, so this entry points at an existing
  // folder.
  root.localPath = app_.makeFolder(QStringLiteral("public"));
  root.shareImage = true;
  tConfiguration record;
  record.Shared.RootShare = root;
  // With an existing path the kinds are left as given: sharePhysicalFolder stays false and
  // shareImage stays true.
  const ShareEntry checked = fnctCheckConfiguration(record).Shared.RootShare;
  EXPECT_EQ(checked.localPath, root.localPath);
  EXPECT_FALSE(checked.sharePhysicalFolder);
  EXPECT_TRUE(checked.shareImage);
}

TEST_F(CheckConfiguration, PageStylesheetMustBeAFileOfTheResourcesFolder) {
  // Only a file name is stored, and it must exist under resources; otherwise the check uses
  // classic-full.xsl.
  app_.write(QStringLiteral("resources/mine.xsl"), "<xsl/>");
  const Row<const char*> rows[] = {
      {"mine.xsl", "mine.xsl"}, {"gone.xsl", "classic-full.xsl"}, {"", "classic-full.xsl"}};
  for (const auto& row : rows) {
    tConfiguration record;
    record.HtmlDisplay.XSL_FILE = QLatin1String(row.before);
    EXPECT_EQ(fnctCheckConfiguration(record).HtmlDisplay.XSL_FILE, QLatin1String(row.after)) << row.before;
  }
}

TEST_F(CheckConfiguration, KeywordAndDomainLists) {
  tConfiguration record;
  // An emptied audio-player list is refilled with built-in keywords that end with an empty string,
  // while the banned-clients list stays empty.
  record.AppsNameManagement.AUDIO_PLAYERS_KEYWORDS.clear();
  // The flag is switched off when the domain list is left at its default.
  record.Protocol.ALLOW_ONLY_DOMAINS = true;
  tConfiguration checked = fnctCheckConfiguration(record);
  EXPECT_EQ(checked.AppsNameManagement.AUDIO_PLAYERS_KEYWORDS,
            (QStringList{QStringLiteral("winamp"), QStringLiteral("nsplayer"), QStringLiteral("foobar"),
                         QStringLiteral("itunes"), QString()}));
  EXPECT_TRUE(checked.AppsNameManagement.BANNED_CLIENTS_KEYWORDS.isEmpty());
  EXPECT_FALSE(checked.Protocol.ALLOW_ONLY_DOMAINS);

  // A domain list holding one name lets the flag stay on. A non-empty keyword list is kept exactly
  // as given, trailing empty string included.
  record.Protocol.DOMAINS_LIST = QStringList{QStringLiteral("a.org"), QString()};
  record.AppsNameManagement.AUDIO_PLAYERS_KEYWORDS = QStringList{QStringLiteral("vlc"), QString()};
  checked = fnctCheckConfiguration(record);
  EXPECT_TRUE(checked.Protocol.ALLOW_ONLY_DOMAINS);
  EXPECT_EQ(checked.AppsNameManagement.AUDIO_PLAYERS_KEYWORDS, record.AppsNameManagement.AUDIO_PLAYERS_KEYWORDS);
}

// tShares keeps each entry field in its own store, so add and remove must change all of them
// together.
TEST(ShareStore, ElevenListsStayInStep) {
  orv::core::tShares shares;
  // Positional fields run id, server path, local path and users, then restricted, then the
  // share-kind flags.
  ShareEntry music{QStringLiteral("id1"),
                   QStringLiteral("/music/"),
                   QStringLiteral("/srv/music"),
                   QString(),
                   false,
                   true,
                   true,
                   false,
                   true,
                   false,
                   false};
  ShareEntry photos{QStringLiteral("id2"),
                    QStringLiteral("/photos/"),
                    QStringLiteral("/srv/photos"),
                    QStringLiteral("amy"),
                    true,
                    false,
                    false,
                    false,
                    false,
                    true,
                    false};
  EXPECT_TRUE(shares.add(music));
  EXPECT_TRUE(shares.add(photos));
  ShareEntry sameKey = photos;
  // A copy of the second entry, with an id matching the first apart from case, is refused. So is
  // the empty entry below, and neither changes the count.
  sameKey.id = QStringLiteral("ID1");
  EXPECT_FALSE(shares.add(sameKey));
  EXPECT_FALSE(shares.add(ShareEntry{}));
  ASSERT_EQ(shares.count(), 2);
  // The per-field stores are looked up by id. entryAt counts from 1, so position 2 is the second
  // entry added.
  EXPECT_EQ(shares.ids.value(QStringLiteral("id2")), QStringLiteral("id2"));
  EXPECT_EQ(shares.users.value(QStringLiteral("id2")), QStringLiteral("amy"));
  EXPECT_EQ(shares.entryAt(2).serverPath, QStringLiteral("/photos/"));

  EXPECT_TRUE(shares.remove(QStringLiteral("id1")));
  // Removing an id that is no longer present reports false.
  EXPECT_FALSE(shares.remove(QStringLiteral("id1")));
  ASSERT_EQ(shares.count(), 1);
  // After the removal every per-field store shrinks to one element, which shows the lists stayed
  // in step.
  for (qsizetype count : {shares.serverPath.count(), shares.localPath.count(), shares.restricted.count(),
                          shares.shareVideo.count(), shares.sharePhysicalFolder.count()}) {
    EXPECT_EQ(count, 1);
  }
  const ShareEntry left = shares.entryAt(1);
  EXPECT_EQ(left.id, QStringLiteral("id2"));
  EXPECT_TRUE(left.restricted);
  EXPECT_TRUE(left.shareImage);
  // RootShare lives outside the lists with its own id0 and "/" server path, so it is not counted.
  EXPECT_EQ(shares.RootShare.id, QStringLiteral("id0"));
  EXPECT_EQ(shares.RootShare.serverPath, QStringLiteral("/"));
}

// tConfUsers follows the same pattern with per-field lists kept in step by add and remove.
TEST(UserAccounts, FiveListsStayInStep) {
  orv::core::tConfUsers users;
  EXPECT_TRUE(users.add(
      {QStringLiteral("id1"), QStringLiteral("amy"), QStringLiteral("pw"), QStringLiteral("a.png"), QString()}));
  EXPECT_TRUE(users.add(
      {QStringLiteral("id2"), QStringLiteral("bob"), QStringLiteral("pw2"), QString(), QStringLiteral("b.gif")}));
  orv::core::UserAccount sameKey;
  sameKey.id = QStringLiteral("Id2");
  // An id matching "id2" apart from case is refused, as in the share store.
  EXPECT_FALSE(users.add(sameKey));
  EXPECT_TRUE(users.remove(QStringLiteral("id1")));
  ASSERT_EQ(users.count(), 1);
  EXPECT_EQ(users.login.count(), 1);
  EXPECT_EQ(users.urlsicon.count(), 1);
  // accountAt also counts from 1. The remaining account keeps its own urlsicon, so removal did not
  // shift fields between entries.
  EXPECT_EQ(users.accountAt(1).login, QStringLiteral("bob"));
  EXPECT_EQ(users.accountAt(1).urlsicon, QStringLiteral("b.gif"));
}

}  // namespace
