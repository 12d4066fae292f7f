/*
 * Tests for reading and writing config.xml: fnctLoadConfiguration turns a file's bytes into a
 * tConfiguration record, and subSaveConfiguration writes the global gConfiguration to a path. The
 * ConfigFile fixture points the global gAppFolder at a temporary application folder and clears
 * gConfiguration and the debug event log before and after each test, so every test starts from the
 * same shared state and leaves it as it found it. The cases cover a missing, empty or unreadable
 * file falling back to the defaults, moving an unreadable file aside under a ".bad-" name, how
 * shares, accounts, lists, numbers and booleans are normalised, a byte-for-byte round trip against
 * a golden file, failed writes, and folder names whose bytes are not UTF-8 or cannot stand in XML.
 */
#include "core/config_file.h"

#include "core/debug_log.h"
#include "core/stored_names.h"
#include "platform/surrogate_escape.h"
#include "support/file_permissions.h"
#include "support/qt_printers.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

namespace {

using orv::core::fnctLoadConfiguration;
using orv::core::gAppFolder;
using orv::core::gConfiguration;
using orv::core::ShareEntry;
using orv::core::subSaveConfiguration;
using orv::core::tConfiguration;

// Gives an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one; the tests only compare with non-empty contents, where the two cannot be confused.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An application folder with an English language file, the default page stylesheet and two
// share folders; gAppFolder points at it.
class ConfigFile : public ::testing::Test {
 protected:
  // The old gAppFolder is saved before it is overwritten so TearDown can put it back. The language
  // file and stylesheet are the ones the defaults name (english.xml, classic-full.xsl), and "root"
  // and "music" are the folders that the root-share tests and the golden file point at.
  void SetUp() override {
    previousAppFolder_ = gAppFolder;
    gAppFolder = app_.path();
    app_.write(QStringLiteral("lang/english.xml"), "<LANGUAGE/>");
    app_.write(QStringLiteral("resources/classic-full.xsl"), "<xsl/>");
    app_.makeFolder(QStringLiteral("root"));
    app_.makeFolder(QStringLiteral("music"));
    // subSaveConfiguration writes this global, and some tests set fields on it before loading, so
    // it must start empty for every test.
    gConfiguration = {};
    orv::core::debugEventLog().clear();
  }
  // Clears the same shared state again and restores gAppFolder last, so a later test or suite
  // never sees this test's folder or record.
  void TearDown() override {
    gConfiguration = {};
    orv::core::debugEventLog().clear();
    gAppFolder = previousAppFolder_;
  }

  // Every load and save in the fixture goes through this one path under the temporary application
  // folder.
  QString configPath() const { return app_.file(QStringLiteral("config.xml")); }

  // Loads a config.xml made of the given bytes.
  tConfiguration load(const QByteArray& bytes) const {
    // Each call overwrites the same config.xml, so a loop over cases reuses one file and each load
    // sees only its own bytes.
    app_.write(QStringLiteral("config.xml"), bytes);
    return fnctLoadConfiguration(configPath());
  }

  // Loads a current-format file with these sections inside CONFIGURATION.
  tConfiguration loadSections(const QByteArray& sections, const QByteArray& version = "102") const {
    // The sections are wrapped in an XML declaration and a CONFIGURATION root. The version
    // attribute can be overridden, which the older-format test uses to give "101", "" and "old".
    return load("<?xml version='1.0' encoding='UTF-8'?><CONFIGURATION version='" + version + "'>" + sections +
                "</CONFIGURATION>");
  }

  // Saves a record and loads the file again.
  tConfiguration saveAndReload(const tConfiguration& record) const {
    // subSaveConfiguration takes only a path and writes the global record, so the record is put
    // there first. A failed save is reported through EXPECT_TRUE, but the reload still runs and
    // reads whatever is at the path.
    gConfiguration = record;
    EXPECT_TRUE(subSaveConfiguration(configPath()).ok);
    return fnctLoadConfiguration(configPath());
  }

  // A temporary folder that takes the place of the application folder for the whole test.
  TempFolder app_;
  // Holds gAppFolder as it was before SetUp, for TearDown to restore.
  QString previousAppFolder_;
};

// The record of a run without a usable config.xml.
void expectDefaults(const tConfiguration& c) {
  // The port is kept as text, so the default compares as the string "80" rather than a number.
  EXPECT_EQ(c.Protocol.LOCAL_PORT, QStringLiteral("80"));
  EXPECT_TRUE(c.Protocol.ENABLE_COMPRESSION);  // zlib is always there
  EXPECT_EQ(c.Protocol.MAX_IDENTIFICATION_ERROR, 20);
  EXPECT_EQ(c.Protocol.BAN_DURATION, 240);
  EXPECT_FALSE(c.Protocol.ALLOW_ONLY_DOMAINS);
  EXPECT_TRUE(c.Protocol.DOMAINS_LIST.isEmpty());
  EXPECT_EQ(c.Protocol.IDENTIFICATION_METHOD, 2);
  EXPECT_EQ(c.Language.FILENAME, QStringLiteral("english.xml"));
  // The full path is built from gAppFolder, "/lang/" and FILENAME: with gAppFolder at "/tmp/a" it
  // would be "/tmp/a/lang/english.xml".
  EXPECT_EQ(c.Language.strLanguageFilePath, gAppFolder + QStringLiteral("/lang/english.xml"));
  EXPECT_EQ(c.ShellExtension.SOUND, orv::core::defaultSoundExtensions());
  EXPECT_EQ(c.ShellExtension.IMAGE, orv::core::defaultImageExtensions());
  EXPECT_EQ(c.ShellExtension.VIDEO, orv::core::defaultVideoExtensions());
  EXPECT_FALSE(c.Other.START_IN_TRAY);
  EXPECT_FALSE(c.Other.START_SERVER_ON_LOAD);
  EXPECT_EQ(c.Other.MINATURE_CACHE_SIZE_MAX, 10000000);
  EXPECT_EQ(c.IpFilters.bytMethod, 2);
  EXPECT_EQ(c.IpFilters.colAddresses.count(), 0);
  EXPECT_EQ(c.LocalPaths.colExclusions.count(), 0);
  EXPECT_TRUE(c.History.KEEP_HISTORY);
  EXPECT_EQ(c.History.MAX_ENTRY, 150);
  EXPECT_EQ(c.AppDisplay.SHARES_LIST_SHOW_BY, 1);
  EXPECT_EQ(c.AppDisplay.SHARES_LIST_SORT_BY, 2);
  EXPECT_EQ(c.AppDisplay.SHARES_LIST_ITEMS_TEXT, 1);
  EXPECT_FALSE(c.AppDisplay.SHOW_TRANSFERS_LISTS_INFOS);
  EXPECT_TRUE(c.AppDisplay.SHOW_TRANSFERS_TOOL_TIPS);
  EXPECT_FALSE(c.HtmlDisplay.VIEW_HIDDEN_DISK_ITEMS);
  EXPECT_TRUE(c.HtmlDisplay.ALLOW_MINIATURES);
  EXPECT_TRUE(c.HtmlDisplay.ALLOW_MP3_TAGS);
  EXPECT_FALSE(c.HtmlDisplay.HIDE_EXTENSIONS);
  EXPECT_EQ(c.HtmlDisplay.MINATURE_DIMENSION, 96);
  EXPECT_EQ(c.HtmlDisplay.XSL_FILE, QStringLiteral("classic-full.xsl"));
  EXPECT_EQ(c.HtmlDisplay.PAGE_BUILD_METHOD, 2);
  // The defaults hold five audio player keywords, while the banned client list starts empty.
  EXPECT_EQ(c.AppsNameManagement.AUDIO_PLAYERS_KEYWORDS.size(), 5);
  EXPECT_TRUE(c.AppsNameManagement.BANNED_CLIENTS_KEYWORDS.isEmpty());
  // Both counts leave out the root share, which lives apart from them in RootShare.
  EXPECT_EQ(c.Users.count(), 0);
  EXPECT_EQ(c.Shared.count(), 0);
  // With no usable file the root share serves the application folder itself, open to everyone,
  // with all six kinds of item shown.
  const ShareEntry& root = c.Shared.RootShare;
  EXPECT_EQ(root.localPath, gAppFolder);
  EXPECT_TRUE(root.users.isEmpty());
  EXPECT_FALSE(root.restricted);
  EXPECT_TRUE(root.sharePhysicalFolder && root.shareVirtualFolder && root.shareOther && root.shareSound &&
              root.shareImage && root.shareVideo);
  // Both flags come from the run rather than the file: a record loaded from defaults is not marked
  // modified, so nothing asks to be saved on its own.
  EXPECT_TRUE(c.AppState.blnZlibAvailable);
  EXPECT_FALSE(c.AppState.blnConfigModified);
}

// fnctLoadConfiguration is called without a fault pointer, so a missing file is simply a first
// start.
TEST_F(ConfigFile, MissingFileGivesTheDefaults) {
  expectDefaults(fnctLoadConfiguration(configPath()));
}

// ---- A file that cannot be read is kept, and said where it is wrong ----

// A hand-edited file with one "&" left as it was typed: the third line is wrong.
const QByteArray kHandEditedConfig =
    "<?xml version='1.0' encoding='UTF-8'?>\n"
    "<CONFIGURATION version='102'>\n"
    "<SHARED><SHARE serverPath='/tom & jerry/' localPath='/srv' users=''/></SHARED>\n"
    "<USERS><USER login='amy' password='pwd:eA==' pagesicon='' urlsicon=''/></USERS>\n"
    "</CONFIGURATION>\n";

TEST_F(ConfigFile, UnreadableFileIsKeptByteForByteAndToldWithItsLine) {
  app_.write(QStringLiteral("config.xml"), kHandEditedConfig);
  std::optional<orv::core::tConfigurationReadFault> fault;
  expectDefaults(fnctLoadConfiguration(configPath(), &fault));
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->path, configPath());
  EXPECT_EQ(fault->line, 3);
  ASSERT_FALSE(fault->keptAs.isEmpty()) << fault->keepError.toStdString();
  EXPECT_TRUE(fault->keptAs.startsWith(configPath() + QStringLiteral(".bad-"))) << fault->keptAs.toStdString();
  EXPECT_EQ(readAll(fault->keptAs), kHandEditedConfig);
  EXPECT_FALSE(QFile::exists(configPath()));
  const QString message = fault->message();
  EXPECT_TRUE(message.contains(configPath())) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("line 3"))) << message.toStdString();
  EXPECT_TRUE(message.contains(fault->keptAs)) << message.toStdString();

  // The next save writes the defaults as config.xml; the user's file stays as it was.
  gConfiguration = fnctLoadConfiguration(configPath());
  // The save after the fault writes the defaults to config.xml, and the kept copy must still hold
  // the user's original bytes.
  ASSERT_TRUE(subSaveConfiguration(configPath()).ok);
  EXPECT_EQ(readAll(fault->keptAs), kHandEditedConfig);
}

// Two unreadable files in a row, the second a truncated document. Each load keeps its file aside
// under its own name, so the second never overwrites the first and both keep their own bytes.
TEST_F(ConfigFile, ASecondUnreadableFileNeverReplacesTheOneKeptBefore) {
  std::vector<QString> kept;
  for (const QByteArray& bytes : {kHandEditedConfig, QByteArray("<CONFIGURATION><USERS>")}) {
    app_.write(QStringLiteral("config.xml"), bytes);
    std::optional<orv::core::tConfigurationReadFault> fault;
    fnctLoadConfiguration(configPath(), &fault);
    ASSERT_TRUE(fault.has_value());
    kept.push_back(fault->keptAs);
  }
  ASSERT_NE(kept[0], kept[1]);
  EXPECT_EQ(readAll(kept[0]), kHandEditedConfig);
  EXPECT_EQ(readAll(kept[1]), QByteArray("<CONFIGURATION><USERS>"));
}

// Neither case reports a fault. The empty file also stays where it is, unlike an unreadable one,
// which is moved aside.
TEST_F(ConfigFile, AMissingOrEmptyFileIsAFirstStartAndNoFault) {
  std::optional<orv::core::tConfigurationReadFault> fault;
  expectDefaults(fnctLoadConfiguration(configPath(), &fault));
  EXPECT_FALSE(fault.has_value());
  app_.write(QStringLiteral("config.xml"), "");
  expectDefaults(fnctLoadConfiguration(configPath(), &fault));
  EXPECT_FALSE(fault.has_value());
  EXPECT_TRUE(QFile::exists(configPath()));
}

// "<SETTINGS/>" is well-formed XML with the wrong root element, so there is no parse position: the
// fault's line is 0, and the file is still kept aside.
TEST_F(ConfigFile, AFileOfAnotherRootIsKeptAsideWithoutALine) {
  app_.write(QStringLiteral("config.xml"), "<SETTINGS/>");
  std::optional<orv::core::tConfigurationReadFault> fault;
  expectDefaults(fnctLoadConfiguration(configPath(), &fault));
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->line, 0);
  EXPECT_EQ(readAll(fault->keptAs), QByteArray("<SETTINGS/>"));
}

// ObeyFilePermissions tells whether folder modes take effect here; when they do not, as for root,
// a read-only folder cannot be made and the test is skipped. Mode 0500 leaves the folder readable
// but not writable, so the file inside cannot be renamed.
TEST_F(ConfigFile, AFileThatCannotBeKeptAsideSaysSo) {
  const ObeyFilePermissions obey;
  if (!obey.binding()) {
    GTEST_SKIP() << "root writes into a read-only folder";
  }
  const QString folder = app_.makeFolder(QStringLiteral("locked"));
  const QString path = folder + QStringLiteral("/config.xml");
  app_.write(QStringLiteral("locked/config.xml"), kHandEditedConfig);
  ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0500), 0);
  std::optional<orv::core::tConfigurationReadFault> fault;
  fnctLoadConfiguration(path, &fault);
  ::chmod(folder.toLocal8Bit().constData(), 0700);
  // The folder was made writable again just before, before any ASSERT could return early, so the
  // temporary folder can still be removed. When the file cannot be moved, keptAs is empty,
  // keepError says why, and the file stays in place unchanged.
  ASSERT_TRUE(fault.has_value());
  EXPECT_TRUE(fault->keptAs.isEmpty());
  EXPECT_FALSE(fault->keepError.isEmpty());
  EXPECT_TRUE(fault->message().contains(QStringLiteral("could not be kept aside")));
  EXPECT_EQ(readAll(path), kHandEditedConfig);
}

// A save of the defaults never replaces the user's file that could not be kept aside at
// start-up: the save keeps it aside first, or is refused while it cannot.
TEST_F(ConfigFile, ASaveNeverReplacesAFileThatCouldNotBeKeptAside) {
  // Skipped on the same terms as the test above, for the same reason.
  const ObeyFilePermissions obey;
  if (!obey.binding()) {
    GTEST_SKIP() << "root writes into a read-only folder";
  }
  const QString folder = app_.makeFolder(QStringLiteral("locked"));
  const QString path = folder + QStringLiteral("/config.xml");
  app_.write(QStringLiteral("locked/config.xml"), kHandEditedConfig);
  const QByteArray native = folder.toLocal8Bit();
  ASSERT_EQ(::chmod(native.constData(), 0500), 0);
  std::optional<orv::core::tConfigurationReadFault> fault;
  gConfiguration = fnctLoadConfiguration(path, &fault);
  ASSERT_TRUE(fault.has_value());
  ASSERT_TRUE(fault->keptAs.isEmpty());

  // Still read-only: refused, and said why.
  const orv::platform::WriteResult refused = subSaveConfiguration(path);
  // While the folder is still read-only, the save is refused, its error names the path, and the
  // user's file stays in place.
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.error.contains(path)) << refused.error.toStdString();
  EXPECT_EQ(readAll(path), kHandEditedConfig);

  // The folder writable again (a file that was locked, a folder made writable): the file is
  // kept aside first, then the settings are saved.
  ::chmod(native.constData(), 0700);
  // Once the folder is writable, the same save first moves the user's file to a ".bad-" name and
  // then writes the settings.
  ASSERT_TRUE(subSaveConfiguration(path).ok);
  // Exactly one kept copy, holding the user's bytes, while config.xml now holds the saved settings
  // instead.
  const QStringList kept = QDir(folder).entryList({QStringLiteral("config.xml.bad-*")});
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(readAll(folder + QLatin1Char('/') + kept[0]), kHandEditedConfig);
  EXPECT_NE(readAll(path), kHandEditedConfig);
  // A second save finds the program's own file at the path, so it makes no further kept copy.
  ASSERT_TRUE(subSaveConfiguration(path).ok);
  EXPECT_EQ(QDir(folder).entryList({QStringLiteral("config.xml.bad-*")}).size(), 1);
}

// ---- A root folder missing at start-up ----

TEST_F(ConfigFile, ARootFolderMissingAtStartUpIsWrittenBackAtTheNextSave) {
  // The path is under a folder that does not exist yet, as for a drive that is unplugged at
  // start-up.
  const QString unplugged = app_.file(QStringLiteral("unplugged/music"));
  const QByteArray escaped = unplugged.toUtf8();
  // The file's root share shows only physical folders and sound; these choices must survive the
  // run in which the folder is missing.
  const tConfiguration loaded = loadSections(
      "<SHARED><SHARE serverPath='/' localPath='" + escaped +
      "' users='' sharePhysicalFolder='true' shareVirtualFolder='false' shareOther='false' shareSound='true' "
      "shareImage='false' shareVideo='false'/></SHARED>");
  // The fallback serves this run, every kind shown.
  EXPECT_EQ(loaded.Shared.RootShare.localPath, gAppFolder);
  // The fallback shows every kind of item, whatever the file chose.
  EXPECT_TRUE(loaded.Shared.RootShare.shareVideo);

  // A save made while the fallback serves writes the user's chosen root share, not the fallback.
  // After the reload the folder is still missing, so the user's settings are held in
  // ChosenRootShare.
  const tConfiguration reloaded = saveAndReload(loaded);
  ASSERT_TRUE(reloaded.Shared.ChosenRootShare.has_value());
  EXPECT_EQ(reloaded.Shared.ChosenRootShare->localPath, unplugged);
  EXPECT_FALSE(reloaded.Shared.ChosenRootShare->shareVideo);
  // The writer uses double quotes; the path's UTF-8 bytes are searched for as they stand, which
  // assumes the temporary path holds no character that XML would escape.
  EXPECT_TRUE(readAll(configPath()).contains("localPath=\"" + escaped + "\""));

  // Once the drive is there again, the user's folder serves as chosen.
  app_.makeFolder(QStringLiteral("unplugged/music"));
  // Now that the folder exists, the chosen settings serve as the root share itself and nothing is
  // left in ChosenRootShare.
  const tConfiguration mounted = fnctLoadConfiguration(configPath());
  EXPECT_EQ(mounted.Shared.RootShare.localPath, unplugged);
  EXPECT_FALSE(mounted.Shared.RootShare.shareVideo);
  EXPECT_TRUE(mounted.Shared.RootShare.shareSound);
  EXPECT_FALSE(mounted.Shared.ChosenRootShare.has_value());
}

// When the root share's folder is missing and a "my shared folder" exists under the application
// folder, the fallback serves that folder rather than the application folder.
TEST_F(ConfigFile, ARootShareFallingBackPrefersMySharedFolder) {
  const QString mine = app_.makeFolder(QStringLiteral("my shared folder"));
  const tConfiguration loaded =
      loadSections("<SHARED><SHARE serverPath='/' localPath='/nowhere/at/all' users=''/></SHARED>");
  EXPECT_EQ(loaded.Shared.RootShare.localPath, mine);
  // A file without a root share has no folder of the user's to keep.
  EXPECT_FALSE(loadSections("<SHARED/>").Shared.ChosenRootShare.has_value());
}

// A test case for the parameterised load: a label for reports and the file's bytes.
struct HostileFile {
  const char* what;
  QByteArray bytes;
};

// gtest calls this to print a parameter in failure output and test listings; only the label is
// printed, since some of the byte strings are binary.
void PrintTo(const HostileFile& file, std::ostream* out) {
  *out << file.what;
}

// Takes the temporary application folder from ConfigFile and one HostileFile as its parameter.
class HostileConfigFile : public ConfigFile, public ::testing::WithParamInterface<HostileFile> {};

// Every file in the list must load as the exact defaults that expectDefaults checks: nothing it
// holds may get into the record.
TEST_P(HostileConfigFile, LoadsTheDefaults) {
  expectDefaults(load(GetParam().bytes));
}

// Among the cases, the nesting goes 20000 levels deep. Fully expanded, "entity expansion" would
// make 10 × 10^4 = 100000 characters for each use of &e; and "exponential entities" would make 30
// × 10^9 characters for each use of &a9;. The external entity names a local file. Since the
// defaults must hold, the port stays "80". In "wrong types everywhere", "False " with a trailing
// blank keeps ALLOW_MINIATURES at its default of true, and every share and account in that file is
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Files, HostileConfigFile,
    ::testing::Values(
        HostileFile{"empty", ""}, HostileFile{"blank", "   \n\t"}, HostileFile{"not XML", "LOCAL_PORT=8080\n"},
        HostileFile{"binary", QByteArray("\x00\xff\xfe<\x01\x02", 6)},
        HostileFile{"truncated",
                    "<?xml version='1.0'?><CONFIGURATION version='102'><PROTOCOL><LOCAL_PORT>8080</LOCAL_PO"},
        HostileFile{"deeply nested", QByteArray("<CONFIGURATION version='102'>") +
                                         QByteArray("<PROTOCOL>").repeated(20000) + "<LOCAL_PORT>8080</LOCAL_PORT>" +
                                         QByteArray("</PROTOCOL>").repeated(20000) + "</CONFIGURATION>"},
        HostileFile{"another root", "<SETTINGS><PROTOCOL><LOCAL_PORT>8080</LOCAL_PORT></PROTOCOL></SETTINGS>"},
        HostileFile{"external entity",
                    "<?xml version='1.0'?><!DOCTYPE CONFIGURATION [<!ENTITY port SYSTEM 'file:///etc/hostname'>]>"
                    "<CONFIGURATION version='102'><PROTOCOL><LOCAL_PORT>&port;</LOCAL_PORT></PROTOCOL>"
                    "</CONFIGURATION>"},
        HostileFile{"entity expansion",
                    "<?xml version='1.0'?><!DOCTYPE CONFIGURATION [<!ENTITY a '1234567890'>"
                    "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
                    "<!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'><!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>]>"
                    "<CONFIGURATION version='102'><PROTOCOL><LOCAL_PORT>&e;</LOCAL_PORT></PROTOCOL>"
                    "<USERS><USER login='&e;' password='pwd:&e;' pagesicon='' urlsicon=''/></USERS>"
                    "</CONFIGURATION>"},
        HostileFile{"exponential entities",
                    "<?xml version='1.0'?><!DOCTYPE CONFIGURATION [<!ENTITY a0 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'>"
                    "<!ENTITY a1 '&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;'>"
                    "<!ENTITY a2 '&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;'>"
                    "<!ENTITY a3 '&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;'>"
                    "<!ENTITY a4 '&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;'>"
                    "<!ENTITY a5 '&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;'>"
                    "<!ENTITY a6 '&a5;&a5;&a5;&a5;&a5;&a5;&a5;&a5;&a5;&a5;'>"
                    "<!ENTITY a7 '&a6;&a6;&a6;&a6;&a6;&a6;&a6;&a6;&a6;&a6;'>"
                    "<!ENTITY a8 '&a7;&a7;&a7;&a7;&a7;&a7;&a7;&a7;&a7;&a7;'>"
                    "<!ENTITY a9 '&a8;&a8;&a8;&a8;&a8;&a8;&a8;&a8;&a8;&a8;'>]>"
                    "<CONFIGURATION version='102'><PROTOCOL><LOCAL_PORT>&a9;</LOCAL_PORT></PROTOCOL>"
                    "<SHARED><SHARE serverPath='/&a9;/' localPath='/srv/&a9;' users=''/></SHARED>"
                    "<USERS><USER login='&a9;' password='pwd:&a9;' pagesicon='&a9;' urlsicon=''/></USERS>"
                    "</CONFIGURATION>"},
        HostileFile{"wrong types everywhere",
                    "<CONFIGURATION version='x'><PROTOCOL><LOCAL_PORT>http</LOCAL_PORT>"
                    "<ENABLE_COMPRESSION>yes</ENABLE_COMPRESSION><MAX_IDENTIFICATION_ERROR>many</MAX_IDENTIFICATION_"
                    "ERROR><MAX_AUTHENTICATION_ERROR>0</MAX_AUTHENTICATION_ERROR><BAN_DURATION>1e99</BAN_DURATION>"
                    "<ALLOW_ONLY_DOMAINS>1</ALLOW_ONLY_DOMAINS><DOMAINS_LIST>;;;</DOMAINS_LIST>"
                    "<IDENTIFICATION_METHOD>basic</IDENTIFICATION_METHOD></PROTOCOL>"
                    "<LANGUAGE><FILENAME>/etc/passwd</FILENAME></LANGUAGE>"
                    "<OTHER><START_IN_TRAY>on</START_IN_TRAY><MINATURE_CACHE_SIZE_MAX>big</MINATURE_CACHE_SIZE_MAX>"
                    "</OTHER><SHELL_EXTENSION><SOUND>mp3</SOUND><IMAGE></IMAGE><VIDEO>;</VIDEO></SHELL_EXTENSION>"
                    "<HISTORY><KEEP_HISTORY>maybe</KEEP_HISTORY><MAX_ENTRY>-7</MAX_ENTRY></HISTORY>"
                    "<APPLICATION_DISPLAY><SHARES_LIST_SHOW_BY>9</SHARES_LIST_SHOW_BY><SHARES_LIST_SORT_BY>nan"
                    "</SHARES_LIST_SORT_BY><SHARES_LIST_ITEMS_TEXT>inf</SHARES_LIST_ITEMS_TEXT>"
                    "</APPLICATION_DISPLAY><HTML_DISPLAY><MINATURE_DIMENSION>40000</MINATURE_DIMENSION>"
                    "<XSL_FILE>../lang/english.xml</XSL_FILE><ALLOW_MINIATURES>False </ALLOW_MINIATURES>"
                    "</HTML_DISPLAY><APPLICATIONS_NAME_MANAGEMENT><AUDIO_PLAYERS_KEYWORDS>;;</AUDIO_PLAYERS_"
                    "KEYWORDS></APPLICATIONS_NAME_MANAGEMENT>"
                    "<SHARED><SHARE serverPath='/' localPath=''/><SHARE serverPath='/a:b/' localPath='/srv'/>"
                    "<SHARE serverPath='/ok/'/><SHARE/></SHARED>"
                    "<USERS><USER/><USER login='a:b' password='pwd:eA=='/><USER login='amy' password='plain'/>"
                    "<USER login='eve' password='pwd:'/></USERS>"
                    "<IP_FILTERS><ADDRESS ip='10.0.0.256'/><ADDRESS/></IP_FILTERS>"
                    "<LOCAL_PATHS><EXCLUSION path=''/><EXCLUSION/></LOCAL_PATHS></CONFIGURATION>"}),
    [](const ::testing::TestParamInfo<HostileFile>& param) {
      // gtest test names may hold only letters, digits and underscores, so every other character
      // becomes '_': "deeply nested" gives "deeply_nested". The cast to unsigned char keeps bytes
      // above 127 valid input for std::isalnum.
      std::string name;
      for (const char* c = param.param.what; *c != 0; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      }
      return name;
    });

// Before the file is resized, its first bytes set the port to 8080. Because the defaults still
// hold, the oversized file was not read at all, rather than read in part.
TEST_F(ConfigFile, FileTooLargeForAnyStoreIsNotReadAndGivesTheDefaults) {
  // A sparse file: large on paper, nothing on disk.
  QFile file(configPath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(file.write("<CONFIGURATION version='102'><PROTOCOL><LOCAL_PORT>8080</LOCAL_PORT>") > 0);
  // 300 × 1024 × 1024 = 314572800 bytes. Growing the file with resize leaves a hole, so the test
  // does not need that much disk.
  ASSERT_TRUE(file.resize(300LL * 1024 * 1024));
  file.close();
  expectDefaults(fnctLoadConfiguration(configPath()));
}

// Keys are given as "id" plus each entry's 1-based position in file order, so the last of 5000 is
// "id5000". serverPath is looked up by that key.
TEST_F(ConfigFile, LargeFileOfManySharesLoadsThemAll) {
  QByteArray shares;
  for (int i = 1; i <= 5000; ++i) {
    shares += "<SHARE serverPath='/s" + QByteArray::number(i) + "/' localPath='/srv/" + QByteArray::number(i) +
              "' users='' sharePhysicalFolder='true'/>";
  }
  const tConfiguration c = loadSections("<SHARED>" + shares + "</SHARED>");
  ASSERT_EQ(c.Shared.count(), 5000);
  EXPECT_EQ(c.Shared.entryAt(5000).id, QStringLiteral("id5000"));
  EXPECT_EQ(c.Shared.serverPath.value(QStringLiteral("id4321")), QStringLiteral("/s4321/"));
}

// Each text is read for a 32-bit field and a 16-bit field. Blanks are trimmed, halves round to
// even (12.5 gives 12, 13.5 gives 14), and "1e2" gives 100. "40000" fits 32 bits but not 16, so
// only the dimension falls back to 96. "3000000000" is above 2147483647, so both fall back. "-1"
// is kept for MAX_ENTRY but is below 10 for the dimension. "0x10" and "" are not read as numbers.
TEST_F(ConfigFile, NumbersAreWholeNumbersOfTheirFieldsRange) {
  struct Case {
    const char* text;
    int maxEntry;   // 32-bit, -1 = no limit, 0 becomes 150
    int dimension;  // 16-bit, below 10 becomes 96
  };
  const Case cases[] = {
      {"12", 12, 12},          {" 40 ", 40, 40},  {"12.5", 12, 12},      // halves to even
      {"13.5", 14, 14},        {"1e2", 100, 100}, {"40000", 40000, 96},  // beyond 16 bits
      {"3000000000", 150, 96},                                           // beyond 32 bits
      {"-1", -1, 96},          {"0x10", 150, 96}, {"", 150, 96},
  };
  // One text feeds both fields, so each case shows how the two ranges treat the same number.
  for (const Case& c : cases) {
    const QByteArray text = c.text;
    const tConfiguration record = loadSections("<HISTORY><MAX_ENTRY>" + text +
                                               "</MAX_ENTRY></HISTORY><HTML_DISPLAY>"
                                               "<MINATURE_DIMENSION>" +
                                               text + "</MINATURE_DIMENSION></HTML_DISPLAY>");
    EXPECT_EQ(record.History.MAX_ENTRY, c.maxEntry) << c.text;
    EXPECT_EQ(record.HtmlDisplay.MINATURE_DIMENSION, c.dimension) << c.text;
  }
}

// Each setting is given the opposite of its default, spelled in upper, lower and mixed case.
// DOMAINS_LIST is given a domain because ALLOW_ONLY_DOMAINS is only kept when the list is not
// empty, as the semicolon-list test shows.
TEST_F(ConfigFile, BooleansReadTrueAndFalseInAnyCaseAndOtherwiseTheirDefault) {
  const tConfiguration flipped = loadSections(
      "<PROTOCOL><ENABLE_COMPRESSION>FALSE</ENABLE_COMPRESSION><ALLOW_ONLY_DOMAINS>True</ALLOW_ONLY_DOMAINS>"
      "<DOMAINS_LIST>a.org;</DOMAINS_LIST></PROTOCOL><HISTORY><KEEP_HISTORY>false</KEEP_HISTORY></HISTORY>"
      "<OTHER><START_SERVER_ON_LOAD>TRUE</START_SERVER_ON_LOAD><START_IN_TRAY>true</START_IN_TRAY></OTHER>"
      "<HTML_DISPLAY><VIEW_HIDDEN_DISK_ITEMS>true</VIEW_HIDDEN_DISK_ITEMS><ALLOW_MINIATURES>false</ALLOW_MINIATURES>"
      "<ALLOW_MP3_TAGS>false</ALLOW_MP3_TAGS><HIDE_EXTENSIONS>true</HIDE_EXTENSIONS></HTML_DISPLAY>"
      "<APPLICATION_DISPLAY><SHOW_TRANSFERS_TOOL_TIPS>false</SHOW_TRANSFERS_TOOL_TIPS>"
      "<SHOW_TRANSFERS_LISTS_INFOS>true</SHOW_TRANSFERS_LISTS_INFOS></APPLICATION_DISPLAY>");
  EXPECT_FALSE(flipped.Protocol.ENABLE_COMPRESSION);
  EXPECT_TRUE(flipped.Protocol.ALLOW_ONLY_DOMAINS);
  EXPECT_FALSE(flipped.History.KEEP_HISTORY);
  EXPECT_TRUE(flipped.Other.START_SERVER_ON_LOAD);
  EXPECT_TRUE(flipped.Other.START_IN_TRAY);
  EXPECT_TRUE(flipped.HtmlDisplay.VIEW_HIDDEN_DISK_ITEMS);
  EXPECT_FALSE(flipped.HtmlDisplay.ALLOW_MINIATURES);
  EXPECT_FALSE(flipped.HtmlDisplay.ALLOW_MP3_TAGS);
  EXPECT_TRUE(flipped.HtmlDisplay.HIDE_EXTENSIONS);
  EXPECT_FALSE(flipped.AppDisplay.SHOW_TRANSFERS_TOOL_TIPS);
  EXPECT_TRUE(flipped.AppDisplay.SHOW_TRANSFERS_LISTS_INFOS);
}

// Settings are found in document order at any depth: the first LOCAL_PORT is 8081, nested in GROUP
// inside a PROTOCOL that is itself inside WRAPPER. It beats both 8082 in the same section and 8083
// in the second PROTOCOL, and only the first USERS section is read, so bob is absent.
TEST_F(ConfigFile, FirstOfDuplicateSectionsAndSettingsWinsWhereverItStands) {
  const tConfiguration c = loadSections(
      "<WRAPPER><PROTOCOL><GROUP><LOCAL_PORT>8081</LOCAL_PORT></GROUP><LOCAL_PORT>8082</LOCAL_PORT>"
      "<BAN_DURATION>60</BAN_DURATION></PROTOCOL></WRAPPER><PROTOCOL><LOCAL_PORT>8083</LOCAL_PORT></PROTOCOL>"
      "<USERS><USER login='amy' password='pwd:eA==' pagesicon='' urlsicon=''/></USERS>"
      "<USERS><USER login='bob' password='pwd:eA==' pagesicon='' urlsicon=''/></USERS>");
  EXPECT_EQ(c.Protocol.LOCAL_PORT, QStringLiteral("8081"));
  EXPECT_EQ(c.Protocol.BAN_DURATION, 60);
  ASSERT_EQ(c.Users.count(), 1);
  EXPECT_EQ(c.Users.login.at(1), QStringLiteral("amy"));
}

// The CONFIGURATION element is searched for below the document's root, not only as the root
// itself.
TEST_F(ConfigFile, ConfigurationElementBelowAnotherRootIsFound) {
  const tConfiguration c = load(
      "<BACKUP><CONFIGURATION version='102'><PROTOCOL><LOCAL_PORT>9000</LOCAL_PORT>"
      "</PROTOCOL></CONFIGURATION></BACKUP>");
  EXPECT_EQ(c.Protocol.LOCAL_PORT, QStringLiteral("9000"));
}

// Every version other than "102", even "" and "old", is read as the older format. There,
// MAX_AUTHENTICATION_ERROR gives the limit (5), and the percent escapes of a server path are
// re-encoded to UTF-8, so %E9 becomes %C3%A9. In "102", that element is ignored, leaving the
// default of 20, and the path stays as written.
TEST_F(ConfigFile, OlderFormatReadsTheAuthenticationLimitAndCodePageServerPaths) {
  const QByteArray sections =
      "<PROTOCOL><MAX_AUTHENTICATION_ERROR>5</MAX_AUTHENTICATION_ERROR></PROTOCOL>"
      "<SHARED><SHARE serverPath='/%E9t%E9/' localPath='/srv/summer' users=''/></SHARED>";
  struct Case {
    QByteArray version;
    int limit;
    const char* serverPath;
  };
  const Case cases[] = {
      {"101", 5, "/%C3%A9t%C3%A9/"},
      {"", 5, "/%C3%A9t%C3%A9/"},
      {"old", 5, "/%C3%A9t%C3%A9/"},
      {"102", 20, "/%E9t%E9/"},
  };
  for (const Case& c : cases) {
    const tConfiguration record = loadSections(sections, c.version);
    EXPECT_EQ(record.Protocol.MAX_IDENTIFICATION_ERROR, c.limit) << c.version.constData();
    ASSERT_EQ(record.Shared.count(), 1);
    EXPECT_EQ(record.Shared.serverPath.at(1), QLatin1String(c.serverPath)) << c.version.constData();
  }
}

// Of seven shares, three remain. "/Music" gains its trailing slash, the local path loses its
// trailing slash, and "/music/" is dropped as a duplicate of "/Music/" in another case.
// "{FOLDER:app}" becomes gAppFolder. Users that are not accounts (zed) are removed: "zed:amy"
// leaves "amy" and restricted, while "zed" alone leaves an open share. "/a b /", "/a%2F%2Fb/" and
// an empty local path are dropped, and keys are renumbered id1 to id3.
TEST_F(ConfigFile, SharesAreNormalisedAndDuplicatesDropped) {
  const QByteArray sections =
      "<USERS><USER login='amy' password='pwd:eA==' pagesicon='' urlsicon=''/></USERS><SHARED>"
      "<SHARE serverPath='/Music' localPath='/srv/music/' users='' sharePhysicalFolder='TRUE' shareSound='true'/>"
      "<SHARE serverPath='/music/' localPath='/srv/other' users=''/>"
      "<SHARE serverPath='/files' localPath='{FOLDER:app}/files/' users='zed:amy'/>"
      "<SHARE serverPath='/open/' localPath='/srv/open' users='zed' shareVideo='yes'/>"
      "<SHARE serverPath='/a b /' localPath='/srv/x' users=''/>"
      "<SHARE serverPath='/a%2F%2Fb/' localPath='/srv/x' users=''/>"
      "<SHARE serverPath='/empty/' localPath='' users=''/>"
      "</SHARED>";
  const tConfiguration c = loadSections(sections);
  ASSERT_EQ(c.Shared.count(), 3);
  const ShareEntry music = c.Shared.entryAt(1);
  EXPECT_EQ(music.id, QStringLiteral("id1"));
  EXPECT_EQ(music.serverPath, QStringLiteral("/Music/"));
  EXPECT_EQ(music.localPath, QStringLiteral("/srv/music"));
  EXPECT_TRUE(music.sharePhysicalFolder);
  EXPECT_TRUE(music.shareSound);
  EXPECT_FALSE(music.shareVirtualFolder);  // missing attribute
  const ShareEntry files = c.Shared.entryAt(2);
  EXPECT_EQ(files.id, QStringLiteral("id2"));
  EXPECT_EQ(files.localPath, gAppFolder + QStringLiteral("/files"));
  EXPECT_EQ(files.users, QStringLiteral("amy"));
  EXPECT_TRUE(files.restricted);
  const ShareEntry open = c.Shared.entryAt(3);
  EXPECT_EQ(open.users, QString());
  EXPECT_FALSE(open.restricted);
  EXPECT_FALSE(open.shareVideo);
}

// A server path written by hand, without encoding, is read as it stands: a "+" is a plus, so
// "/c++/" is a valid path, where reading it as blanks would make it "/c  /" and drop it.
TEST_F(ConfigFile, AServerPathWrittenByHandIsKeptAsItStands) {
  const tConfiguration c = loadSections(
      "<SHARED><SHARE serverPath='/c++/' localPath='/srv/cpp' users=''/>"
      "<SHARE serverPath='/my music/' localPath='/srv/music' users=''/></SHARED>");
  ASSERT_EQ(c.Shared.count(), 2);
  EXPECT_EQ(c.Shared.entryAt(1).serverPath, QStringLiteral("/c++/"));
  EXPECT_EQ(c.Shared.entryAt(2).serverPath, QStringLiteral("/my music/"));
}

// Of three root shares, the last has an empty local path and does not replace the one before it,
// so music serves with that entry's flags (image on, other off). Root shares never count among the
// shares and always take the key "id0".
TEST_F(ConfigFile, LastRootShareOfTheFileWins) {
  const QString root = app_.file(QStringLiteral("root"));
  const QString music = app_.file(QStringLiteral("music"));
  const tConfiguration c =
      loadSections("<SHARED><SHARE serverPath='/' localPath='" + root.toUtf8() +
                   "/' users='' shareOther='true'/><SHARE serverPath='/' localPath='" + music.toUtf8() +
                   "' users='' shareImage='true'/><SHARE serverPath='/' localPath='' users=''/></SHARED>");
  EXPECT_EQ(c.Shared.count(), 0);
  EXPECT_EQ(c.Shared.RootShare.localPath, music);
  EXPECT_TRUE(c.Shared.RootShare.shareImage);
  EXPECT_FALSE(c.Shared.RootShare.shareOther);
  EXPECT_EQ(c.Shared.RootShare.id, QStringLiteral("id0"));
}

// Of seven accounts, two remain: "BOB" duplicates "Bob" in another case, "a:b" holds the ':' that
// separates logins in a share's users list, and "" is empty. "plain" lacks the "pwd:" prefix and
// "short" stores nothing after it. The prefix is matched in any case, so "PWD:" counts, and the
// stored forms must read back as "secret" and "pässwörd". Keys are renumbered id1 and id2.
TEST_F(ConfigFile, AccountsNeedAFreeLoginAndAStoredPassword) {
  const tConfiguration c = loadSections(
      "<USERS>"
      "<USER login='Bob' password='pwd:c2VjcmV0' pagesicon='p.png' urlsicon='u.png'/>"
      "<USER login='BOB' password='pwd:eA==' pagesicon='' urlsicon=''/>"
      "<USER login='a:b' password='pwd:eA==' pagesicon='' urlsicon=''/>"
      "<USER login='' password='pwd:eA==' pagesicon='' urlsicon=''/>"
      "<USER login='plain' password='secret' pagesicon='' urlsicon=''/>"
      "<USER login='short' password='PWD:' pagesicon='' urlsicon=''/>"
      "<USER login='amy' password='PWD:cORzc3f2cmQ=' pagesicon='' urlsicon=''/>"
      "</USERS>");
  ASSERT_EQ(c.Users.count(), 2);
  EXPECT_EQ(c.Users.accountAt(1).id, QStringLiteral("id1"));
  EXPECT_EQ(c.Users.accountAt(1).login, QStringLiteral("Bob"));
  EXPECT_EQ(c.Users.accountAt(1).password, QStringLiteral("secret"));
  EXPECT_EQ(c.Users.accountAt(1).pagesicon, QStringLiteral("p.png"));
  EXPECT_EQ(c.Users.accountAt(1).urlsicon, QStringLiteral("u.png"));
  EXPECT_EQ(c.Users.accountAt(2).id, QStringLiteral("id2"));
  EXPECT_EQ(c.Users.accountAt(2).password, QString::fromUtf8("pässwörd"));
}

// Runs of ';' collapse to one, and a trailing ';' leaves an empty last element. A domain without a
// ';' is kept. An empty list clears ALLOW_ONLY_DOMAINS even though the file sets it, and is
// written back as ";". fnctBuildConfigurationBytes gives the bytes that a save would write,
// without touching a file.
TEST_F(ConfigFile, SemicolonListsCollapseRunsAndKeepTheirLastElement) {
  struct Case {
    const char* text;
    QStringList loaded;
    const char* written;
  };
  const Case cases[] = {
      {"a.org;;b.org;", {QStringLiteral("a.org"), QStringLiteral("b.org"), QString()}, "a.org;b.org;"},
      {";;", {}, ";"},
      {"", {}, ";"},
      {"a.org", {QStringLiteral("a.org")}, "a.org;"},  // one domain without its ";" is kept
      {"a.org;b.org", {QStringLiteral("a.org"), QStringLiteral("b.org")}, "a.org;b.org;"},
  };
  for (const Case& c : cases) {
    const tConfiguration record =
        loadSections(QByteArray("<PROTOCOL><ALLOW_ONLY_DOMAINS>true</ALLOW_ONLY_DOMAINS><DOMAINS_LIST>") + c.text +
                     "</DOMAINS_LIST></PROTOCOL><APPLICATIONS_NAME_MANAGEMENT><BANNED_CLIENTS_KEYWORDS>" + c.text +
                     "</BANNED_CLIENTS_KEYWORDS></APPLICATIONS_NAME_MANAGEMENT>");
    EXPECT_EQ(record.Protocol.DOMAINS_LIST, c.loaded) << c.text;
    EXPECT_EQ(record.Protocol.ALLOW_ONLY_DOMAINS, !c.loaded.isEmpty()) << c.text;
    EXPECT_EQ(record.AppsNameManagement.BANNED_CLIENTS_KEYWORDS, c.loaded) << c.text;
    const QByteArray written = orv::core::fnctBuildConfigurationBytes(record);
    EXPECT_TRUE(written.contains("<DOMAINS_LIST>" + QByteArray(c.written) + "</DOMAINS_LIST>")) << c.text;
    EXPECT_TRUE(written.contains("<BANNED_CLIENTS_KEYWORDS>" + QByteArray(c.written) + "</BANNED_CLIENTS_KEYWORDS>"));
  }
}

// The method attribute reads 'allow' in any case as 2. Any other value, even empty or unknown,
// reads as 1, and no attribute or no element gives 2.
TEST_F(ConfigFile, IpFilterMethodAndAddresses) {
  struct Case {
    const char* element;
    int method;
  };
  const Case cases[] = {
      {"<IP_FILTERS method='allow'/>", 2},
      {"<IP_FILTERS method='Deny'/>", 1},
      {"<IP_FILTERS method='xyz'/>", 1},
      {"<IP_FILTERS method=''/>", 1},
      {"<IP_FILTERS/>", 2},
      {"", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(loadSections(c.element).IpFilters.bytMethod, c.method) << c.element;
  }
  const tConfiguration record = loadSections(
      "<IP_FILTERS method='Deny'><ADDRESS ip='10.0.0.1'/><ADDRESS ip='10.0.0.1'/><ADDRESS ip='10.0.0'/>"
      "<ADDRESS ip='10.0.0.a'/><ADDRESS ip='255.255.255.255'/></IP_FILTERS>"
      "<LOCAL_PATHS><EXCLUSION path='*.tmp'/><EXCLUSION path=''/><EXCLUSION path='*.tmp'/></LOCAL_PATHS>");
  ASSERT_EQ(record.IpFilters.colAddresses.count(), 3);
  EXPECT_EQ(record.IpFilters.colAddresses.at(3), QStringLiteral("255.255.255.255"));
  EXPECT_EQ(record.LocalPaths.colExclusions.count(), 2);
}

// "SERVER" in any case gives 2, any other text, even empty, gives 1, and a missing element keeps
// the default of 2.
TEST_F(ConfigFile, PageBuildMethodReadsServerOrClient) {
  const struct {
    const char* sections;
    int method;
  } cases[] = {
      {"<HTML_DISPLAY><PAGE_BUILD_METHOD>SERVER</PAGE_BUILD_METHOD></HTML_DISPLAY>", 2},
      {"<HTML_DISPLAY><PAGE_BUILD_METHOD>client</PAGE_BUILD_METHOD></HTML_DISPLAY>", 1},
      {"<HTML_DISPLAY><PAGE_BUILD_METHOD></PAGE_BUILD_METHOD></HTML_DISPLAY>", 1},
      {"<HTML_DISPLAY/>", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(loadSections(c.sections).HtmlDisplay.PAGE_BUILD_METHOD, c.method) << c.sections;
  }
}

// Neither the value already in gConfiguration nor the one in the file reaches the loaded record:
// the tuning parameters always start from their built-in values.
TEST_F(ConfigFile, TuningParametersStartFromTheirDefaults) {
  gConfiguration.AdvancedParameters.SKT_SNDBUF = 1;
  const tConfiguration c = loadSections("<PROTOCOL><SKT_SNDBUF>5</SKT_SNDBUF></PROTOCOL>");
  EXPECT_EQ(c.AdvancedParameters.SKT_SNDBUF, 32768);
  EXPECT_EQ(c.AdvancedParameters.APP_FILE_READER_BLOCK_SIZE, 40960);
}

// The four size and visibility variants of one icon make a single ".pdf:pdf.png;" entry in the
// list built at load.
TEST_F(ConfigFile, FileTypeIconsAreScannedAtLoad) {
  for (const char* variant : {"16_show", "16_hide", "48_show", "48_hide"}) {
    app_.write(QStringLiteral("resources/filetype_") + QLatin1String(variant) + QStringLiteral("_pdf.png"), "icon");
  }
  EXPECT_EQ(fnctLoadConfiguration(configPath()).ShellExtension.strResourcesIconsList, QStringLiteral(".pdf:pdf.png;"));
}

// The golden file is config.xml as the writer must produce it, with "@APP@" standing for
// the application folder.
QByteArray goldenConfig(const QString& appFolder) {
  // ORV_SOURCE_DIR comes from the build. If the golden file cannot be read, the result is empty,
  // which the test checks before using it.
  QByteArray golden = readAll(QStringLiteral(ORV_SOURCE_DIR "/tests/core/data/config_golden.xml"));
  return golden.replace("@APP@", appFolder.toUtf8());
}

// The golden file is loaded, its values are checked, and it is saved again; the saved bytes must
// equal the golden file exactly.
TEST_F(ConfigFile, GivenFileLoadsItsValuesAndIsWrittenBackByteForByte) {
  const QByteArray golden = goldenConfig(gAppFolder);
  ASSERT_FALSE(golden.isEmpty());
  const tConfiguration c = load(golden);

  EXPECT_EQ(c.Shared.RootShare.localPath, app_.file(QStringLiteral("root")));
  EXPECT_EQ(c.Shared.RootShare.users, QStringLiteral("amy"));
  EXPECT_TRUE(c.Shared.RootShare.restricted);
  EXPECT_FALSE(c.Shared.RootShare.shareVirtualFolder);
  ASSERT_EQ(c.Shared.count(), 2);
  EXPECT_EQ(c.Shared.entryAt(2).serverPath, QStringLiteral("/%C3%A9t%C3%A9/"));
  EXPECT_EQ(c.Shared.entryAt(2).localPath, QStringLiteral("/srv/photos & films"));
  EXPECT_EQ(c.Shared.entryAt(2).users, QStringLiteral("amy:Bob"));
  EXPECT_EQ(c.LocalPaths.colExclusions.count(), 2);
  EXPECT_EQ(c.IpFilters.bytMethod, 1);
  EXPECT_EQ(c.IpFilters.colAddresses.at(2), QStringLiteral("192.168.1.20"));
  EXPECT_EQ(c.Protocol.LOCAL_PORT, QStringLiteral("8080"));
  EXPECT_FALSE(c.Protocol.ENABLE_COMPRESSION);
  EXPECT_EQ(c.Protocol.MAX_IDENTIFICATION_ERROR, -1);
  EXPECT_EQ(c.Protocol.BAN_DURATION, 600);
  EXPECT_TRUE(c.Protocol.ALLOW_ONLY_DOMAINS);
  EXPECT_EQ(c.Protocol.IDENTIFICATION_METHOD, 1);
  EXPECT_EQ(c.Other.MINATURE_CACHE_SIZE_MAX, 5000000);
  EXPECT_TRUE(c.Other.START_SERVER_ON_LOAD);
  EXPECT_EQ(c.ShellExtension.SOUND, QStringLiteral(".mp3;.ogg;"));
  EXPECT_FALSE(c.History.KEEP_HISTORY);
  EXPECT_EQ(c.History.MAX_ENTRY, -1);
  EXPECT_EQ(c.AppDisplay.SHARES_LIST_ITEMS_TEXT, 3);
  EXPECT_EQ(c.HtmlDisplay.MINATURE_DIMENSION, 128);
  EXPECT_EQ(c.HtmlDisplay.PAGE_BUILD_METHOD, 1);
  EXPECT_EQ(c.AppsNameManagement.AUDIO_PLAYERS_KEYWORDS,
            (QStringList{QStringLiteral("winamp"), QStringLiteral("vlc"), QString()}));
  ASSERT_EQ(c.Users.count(), 2);
  EXPECT_EQ(c.Users.accountAt(2).password, QString::fromUtf8("pässwörd"));

  gConfiguration = c;
  // The copy is written to a separate folder so that config.xml, which was just loaded, is not
  // touched, and the comparison covers the writer alone.
  const QString copy = app_.file(QStringLiteral("copy/config.xml"));
  app_.makeFolder(QStringLiteral("copy"));
  ASSERT_TRUE(subSaveConfiguration(copy).ok);
  EXPECT_EQ(readAll(copy), golden);
}

// Shares added as id7 then id3, and a user added as id9, come back keyed by position in the order
// they were added: id1 and id2 for the shares, id1 for the user. The icons and the exclusion hold
// characters that XML must escape. The password, with 80 extra characters, tests an encoded form
// longer than one line.
TEST_F(ConfigFile, SavedRecordReloadsWithRenumberedKeys) {
  tConfiguration record = fnctLoadConfiguration(configPath());
  record.Shared.add({QStringLiteral("id7"), QStringLiteral("/b/"), QStringLiteral("/srv/b"), QString(), false, true,
                     false, false, false, false, true});
  record.Shared.add({QStringLiteral("id3"), QStringLiteral("/a/"), QStringLiteral("/srv/a"), QString(), false, false,
                     false, false, false, false, false});
  record.Users.add({QStringLiteral("id9"), QStringLiteral("amy"),
                    QString::fromUtf8("€ and a long secret ") + QString(80, QLatin1Char('x')),
                    QStringLiteral("a<b>.png"), QStringLiteral("\"u\".gif")});
  record.LocalPaths.colExclusions.add(QStringLiteral("*&*"));
  record.Protocol.DOMAINS_LIST = QStringList{QStringLiteral("only.org")};
  record.Protocol.ALLOW_ONLY_DOMAINS = true;

  const tConfiguration reloaded = saveAndReload(record);
  ASSERT_EQ(reloaded.Shared.count(), 2);
  EXPECT_EQ(reloaded.Shared.entryAt(1).id, QStringLiteral("id1"));
  EXPECT_EQ(reloaded.Shared.entryAt(1).serverPath, QStringLiteral("/b/"));
  EXPECT_TRUE(reloaded.Shared.entryAt(1).shareVideo);
  EXPECT_EQ(reloaded.Shared.entryAt(2).id, QStringLiteral("id2"));
  ASSERT_EQ(reloaded.Users.count(), 1);
  EXPECT_EQ(reloaded.Users.accountAt(1).id, QStringLiteral("id1"));
  // A password longer than one line of Base64.
  EXPECT_EQ(reloaded.Users.accountAt(1).password, record.Users.accountAt(1).password);
  EXPECT_EQ(reloaded.Users.accountAt(1).pagesicon, QStringLiteral("a<b>.png"));
  EXPECT_EQ(reloaded.Users.accountAt(1).urlsicon, QStringLiteral("\"u\".gif"));
  EXPECT_EQ(reloaded.LocalPaths.colExclusions.at(1), QStringLiteral("*&*"));
  // The list is written with a trailing ';', so it comes back with an empty last element after
  // "only.org".
  EXPECT_EQ(reloaded.Protocol.DOMAINS_LIST, (QStringList{QStringLiteral("only.org"), QString()}));
  EXPECT_TRUE(reloaded.Protocol.ALLOW_ONLY_DOMAINS);
}

// The file is removed first, so the save creates it. A new file gets mode 0600, owner read and
// write only. A successful save clears the modified flag. The file begins with the declaration and
// the CONFIGURATION root, followed by SHARED with the root share first.
TEST_F(ConfigFile, SaveIsPrivateAndClearsTheModifiedFlag) {
  QFile::remove(configPath());
  gConfiguration.AppState.blnConfigModified = true;
  ASSERT_TRUE(subSaveConfiguration(configPath()).ok);
  EXPECT_FALSE(gConfiguration.AppState.blnConfigModified);
  struct stat status {};
  ASSERT_EQ(::stat(configPath().toLocal8Bit().constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_TRUE(readAll(configPath())
                  .startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIGURATION version=\"102\">"
                              "<SHARED><SHARE serverPath=\"/\""));
}

// A Qt message handler is a plain function pointer and cannot capture anything, so the captured
// lines are kept in this global; each test clears it before installing the handler.
QStringList gConsoleLines;

// Only warnings are kept, so other messages printed during the save do not change the count of one
// that the checks expect.
void captureConsole(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg) {
    gConsoleLines.append(message);
  }
}

// The failure must reach the debug log, the console and the caller, leave the modified flag
// set (nothing was saved) and leave whatever was at the path as it was.
void expectReportedFailure(const orv::platform::WriteResult& result) {
  // Exactly one debug log line and one console line are expected. Each caller sets
  // blnDebugFormLoaded before it saves.
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.isEmpty());
  EXPECT_TRUE(gConfiguration.AppState.blnConfigModified);
  ASSERT_EQ(orv::core::debugEventLog().count(), 1);
  EXPECT_TRUE(orv::core::debugEventLog().line(0).text.contains(QStringLiteral("Unable to save the configuration")));
  ASSERT_EQ(gConsoleLines.size(), 1);
  EXPECT_TRUE(gConsoleLines.first().startsWith(QStringLiteral("Unable to save the configuration")));
}

// The old file has no closing tag; only its bytes matter, since it is compared and not loaded.
TEST_F(ConfigFile, FailedWriteKeepsTheOldFileAndIsReported) {
  const QByteArray old = "<CONFIGURATION version='102'><PROTOCOL><LOCAL_PORT>8080</LOCAL_PORT></PROTOCOL>";
  app_.write(QStringLiteral("config.xml"), old);
  gConfiguration.AppState.blnConfigModified = true;
  gConfiguration.AppState.blnDebugFormLoaded = true;
  gConsoleLines.clear();
  const QtMessageHandler previous = qInstallMessageHandler(captureConsole);

  // A disk that takes no more than a few bytes: the new file cannot be written whole.
  rlimit limit{};
  // With RLIMIT_FSIZE at 16 bytes, a write past that size raises SIGXFSZ, which by default ends
  // the process. Ignoring the signal makes the write fail with an error instead. Both the limit
  // and the signal handler are restored before any check.
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit small{16, limit.rlim_max};
  const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const orv::platform::WriteResult result = subSaveConfiguration(configPath());
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previousSignal);

  qInstallMessageHandler(previous);
  expectReportedFailure(result);
  EXPECT_EQ(readAll(configPath()), old);
  // The folder listing includes hidden files, so any temporary file left beside config.xml after
  // the failed write would show up here.
  EXPECT_EQ(QDir(app_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("config.xml")});
}

// Unlike the tests that keep a file aside, this one asserts that permissions take effect instead
// of skipping. Write permission is restored before the checks, so the folder can be removed even
// if they fail.
TEST_F(ConfigFile, ReadOnlyFolderKeepsTheOldFileAndIsReported) {
  const ObeyFilePermissions obey;
  ASSERT_TRUE(obey.binding());
  const QString folder = app_.makeFolder(QStringLiteral("locked"));
  const QString path = folder + QStringLiteral("/config.xml");
  app_.write(QStringLiteral("locked/config.xml"), "old");
  ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  gConfiguration.AppState.blnConfigModified = true;
  gConfiguration.AppState.blnDebugFormLoaded = true;
  gConsoleLines.clear();
  const QtMessageHandler previous = qInstallMessageHandler(captureConsole);
  const orv::platform::WriteResult result = subSaveConfiguration(path);
  qInstallMessageHandler(previous);
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  expectReportedFailure(result);
  EXPECT_EQ(readAll(path), QByteArray("old"));
}

// A folder named config.xml stands at the save path with a file inside. The save must fail and
// report it, and leave the folder and its contents as they were.
TEST_F(ConfigFile, PathThatIsAFolderIsNotReplaced) {
  const QString folder = app_.makeFolder(QStringLiteral("config.xml"));
  app_.write(QStringLiteral("config.xml/inside"), "kept");
  gConfiguration.AppState.blnConfigModified = true;
  gConsoleLines.clear();
  const QtMessageHandler previous = qInstallMessageHandler(captureConsole);
  gConfiguration.AppState.blnDebugFormLoaded = true;
  const orv::platform::WriteResult result = subSaveConfiguration(folder);
  qInstallMessageHandler(previous);
  expectReportedFailure(result);
  EXPECT_EQ(readAll(folder + QStringLiteral("/inside")), QByteArray("kept"));
}

// Folder names a Linux file system holds and XML cannot carry as they are: bytes that are
// not UTF-8 (an old Latin-1 name), control characters, both; and, beside them, a name that
// holds U+FFFD itself, which must stay apart from the Latin-1 one it resembles once lossy.
struct OddName {
  // Names the case in SCOPED_TRACE output.
  const char* label;
  // The folder name as raw bytes, exactly as given to mkdir.
  QByteArray bytes;
};

// Each label says what its bytes hold; "U+FFFD itself" is the valid UTF-8 form of that character.
const OddName kOddNames[] = {
    {"latin-1", QByteArray("caf\xE9")},
    {"control", QByteArray("bell\x07tab\tline\nend")},
    {"both", QByteArray("\xE9t\xE9\x01x\x7F")},
    {"lone continuation bytes", QByteArray("a\x80\xBF")},
    {"U+FFFD itself", QByteArray("caf\xEF\xBF\xBD")},
};

// The folder, made from its bytes, under the application folder; its name as the program
// holds it (an undecodable byte as its escape).
QString makeOddFolder(const QString& parent, const QByteArray& name) {
  // The parent is turned back into its bytes so that mkdir can take the odd name unchanged. The
  // returned name has each byte that is not UTF-8 as its escape, the form the program uses, and
  // tests compare against it. EXPECT is used because ASSERT cannot return from a function that
  // gives a value.
  const QByteArray path = orv::platform::encodeUtf8Escaped(parent) + '/' + name;
  EXPECT_EQ(::mkdir(path.constData(), 0700), 0) << path.toStdString();
  return orv::platform::decodeUtf8Escaped(path);
}

// For each name, the folder serves as both the root share and a share, and the same bytes, behind
// a control character, form a login that restricts them. The exclusion is quoted. The config file
// is removed first, so each round starts from the defaults.
TEST_F(ConfigFile, OddNamesOfSharesExclusionsAndLoginsSurviveSaveAndReload) {
  for (const OddName& odd : kOddNames) {
    SCOPED_TRACE(odd.label);
    const QString folder = makeOddFolder(app_.path(), odd.bytes);
    const QString login = orv::platform::decodeUtf8Escaped("bob\x01" + odd.bytes);
    QFile::remove(configPath());
    tConfiguration record = fnctLoadConfiguration(configPath());
    record.Users.add({QStringLiteral("id1"), login, QStringLiteral("secret"), QString(), QString()});
    record.Shared.RootShare.localPath = folder;
    record.Shared.RootShare.users = login;
    record.Shared.RootShare.restricted = true;
    record.Shared.add(
        {QStringLiteral("id1"), QStringLiteral("/odd/"), folder, login, true, true, true, true, true, true, true});
    record.LocalPaths.colExclusions.add(QLatin1Char('"') + folder + QStringLiteral("/secret/\""));

    const tConfiguration reloaded = saveAndReload(record);
    EXPECT_EQ(reloaded.Shared.RootShare.localPath, folder);
    EXPECT_EQ(reloaded.Shared.RootShare.users, login);
    ASSERT_EQ(reloaded.Shared.count(), 1);
    EXPECT_EQ(reloaded.Shared.entryAt(1).localPath, folder);
    EXPECT_EQ(reloaded.Shared.entryAt(1).users, login);
    EXPECT_TRUE(reloaded.Shared.entryAt(1).restricted);
    ASSERT_EQ(reloaded.LocalPaths.colExclusions.count(), 1);
    EXPECT_EQ(reloaded.LocalPaths.colExclusions.at(1), record.LocalPaths.colExclusions.at(1));
    ASSERT_EQ(reloaded.Users.count(), 1);
    EXPECT_EQ(reloaded.Users.accountAt(1).login, login);
    // Written again, the file is the same: nothing drifts from one run to the next.
    const QByteArray first = readAll(configPath());
    EXPECT_EQ(saveAndReload(reloaded).Shared.entryAt(1).localPath, folder);
    EXPECT_EQ(readAll(configPath()), first);
  }
}

// The language file and stylesheet are made with open() from raw bytes, since their names may not
// be valid UTF-8. The record then names them in the program's escaped form, and the reload must
// also rebuild strLanguageFilePath from that name.
TEST_F(ConfigFile, OddNamesOfTheLanguageFileAndThePageStylesheetSurviveSaveAndReload) {
  for (const OddName& odd : kOddNames) {
    SCOPED_TRACE(odd.label);
    const QByteArray appBytes = orv::platform::encodeUtf8Escaped(app_.path());
    const QByteArray languageFile = odd.bytes + ".xml";
    const QByteArray stylesheet = odd.bytes + ".xsl";
    for (const QByteArray& path : {appBytes + "/lang/" + languageFile, appBytes + "/resources/" + stylesheet}) {
      const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, "<x/>", 4), 4);
      ::close(fd);
    }
    QFile::remove(configPath());
    tConfiguration record = fnctLoadConfiguration(configPath());
    record.Language.FILENAME = orv::platform::decodeUtf8Escaped(languageFile);
    record.HtmlDisplay.XSL_FILE = orv::platform::decodeUtf8Escaped(stylesheet);
    const tConfiguration reloaded = saveAndReload(record);
    EXPECT_EQ(reloaded.Language.FILENAME, record.Language.FILENAME);
    EXPECT_EQ(reloaded.Language.strLanguageFilePath, gAppFolder + QStringLiteral("/lang/") + record.Language.FILENAME);
    EXPECT_EQ(reloaded.HtmlDisplay.XSL_FILE, record.HtmlDisplay.XSL_FILE);
  }
}

// The two names differ in one byte that is not UTF-8. Read lossily, both would become "caf"
// followed by U+FFFD and would be dropped as duplicates, so two shares must come back.
TEST_F(ConfigFile, TwoFoldersThatDifferOnlyInBytesXmlCannotCarryStayTwoShares) {
  const QString e9 = makeOddFolder(app_.path(), "caf\xE9");
  const QString e8 = makeOddFolder(app_.path(), "caf\xE8");
  tConfiguration record = fnctLoadConfiguration(configPath());
  record.Shared.add(
      {QStringLiteral("id1"), QStringLiteral("/a/"), e9, QString(), false, true, true, true, true, true, true});
  record.Shared.add(
      {QStringLiteral("id2"), QStringLiteral("/b/"), e8, QString(), false, true, true, true, true, true, true});
  const tConfiguration reloaded = saveAndReload(record);
  ASSERT_EQ(reloaded.Shared.count(), 2);
  EXPECT_EQ(reloaded.Shared.entryAt(1).localPath, e9);
  EXPECT_EQ(reloaded.Shared.entryAt(2).localPath, e8);
}

// The lossy path is the folder's name with U+FFFD in place of its byte that is not UTF-8.
// pathBytes is used only when it is well formed, is ASCII, and its lossy form equals path.
// Otherwise path is read as it stands, even when it is the lossy form.
TEST_F(ConfigFile, ExactFormOfANameIsReadOnlyWhereItStandsForThePlainValue) {
  const QString folder = makeOddFolder(app_.path(), "caf\xE9");
  const QByteArray plain = (app_.path() + QString::fromUtf8("/caf\uFFFD")).toUtf8();
  // The exact form is all ASCII, so toLatin1 keeps its bytes unchanged.
  const QByteArray exact = orv::core::fnctExactFormOf(folder).toLatin1();
  const struct {
    const char* label;
    QByteArray attributes;
    QString expected;
  } cases[] = {
      // The lossy name alone, without its exact form: read as it stands.
      {"plain alone", "path='" + plain + "'", QString::fromUtf8(plain)},
      {"both", "path='" + plain + "' pathBytes='" + exact + "'", folder},
      // The plain value edited by hand: the exact form no longer stands for it.
      {"plain edited", "path='/srv/other' pathBytes='" + exact + "'", QStringLiteral("/srv/other")},
      {"exact malformed", "path='" + plain + "' pathBytes='" + exact + "%G1'", QString::fromUtf8(plain)},
      {"exact not ASCII", "path='" + plain + "' pathBytes='" + exact + "\xC3\xA9'", QString::fromUtf8(plain)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case is loaded as one exclusion, so the single entry shows which of the two attributes
    // was used.
    const tConfiguration loaded = loadSections("<LOCAL_PATHS><EXCLUSION " + c.attributes + "/></LOCAL_PATHS>");
    ASSERT_EQ(loaded.LocalPaths.colExclusions.count(), 1);
    EXPECT_EQ(loaded.LocalPaths.colExclusions.at(1), c.expected);
  }
}

}  // namespace
