/*
 * Tests the event history of orv::core. The global gHistoryLists, capped by
 * gConfiguration.History.MAX_ENTRY, is fed by subAddEntryInHistory, which dates each event with
 * the platform clock, marks blnHistoryModified and passes the event to the window registered with
 * setHistoryWindowView once blnHistoryFormLoaded is set. fnctLoadHistory reads a HISTORY XML file,
 * skipping bad events one by one and setting aside a file it cannot read. subSaveHistory,
 * subClearHistory and subTrimHistory write, empty and shorten the history. The fixture resets both
 * globals around each test and fixes the clock at kNow, so dates and the suffix of set-aside files
 * are predictable.
 */
#include "core/history_store.h"

#include "core/configuration.h"
#include "core/debug_log.h"
#include "platform/clock.h"
#include "platform/surrogate_escape.h"

#include "support/file_permissions.h"
#include "support/qt_printers.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

namespace {

using namespace Qt::StringLiterals;
using orv::core::fnctLoadHistory;
using orv::core::gConfiguration;
using orv::core::getHistoryWindow;
using orv::core::gHistoryLists;
using orv::core::HistoryEventType;
using orv::core::HistoryWindowView;
using orv::core::isValidHistoryEvent;
using orv::core::setHistoryWindowView;
using orv::core::subAddEntryInHistory;
using orv::core::subClearHistory;
using orv::core::subSaveHistory;
using orv::core::subTrimHistory;
using orv::core::tHistoryEvent;
using orv::core::tHistoryLists;

// Every added event gets this moment, written as 2006/03/07 04:05:09, and set-aside files get the
// suffix 20060307-040509.
const QDateTime kNow(QDate(2006, 3, 7), QTime(4, 5, 9));

class HistoryStore : public ::testing::Test {
 protected:
  // The globals are shared by every test, so each test starts from default state.
  void SetUp() override {
    gConfiguration = {};
    gHistoryLists = {};
    orv::platform::setFixedDateTime(kNow);
  }
  // The window is unregistered first because tests register stack objects that no longer exist
  // after the test.
  void TearDown() override {
    setHistoryWindowView(nullptr);
    orv::platform::clearFixedDateTime();
    gHistoryLists = {};
    gConfiguration = {};
  }

  // A history.xml whose EVENT elements are the given lines.
  QString writeHistory(const QByteArray& events) const {
    // Replaces any history.xml already in the folder.
    return folder_.write(QStringLiteral("history.xml"),
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HISTORY>" + events + "</HISTORY>");
  }

  // Every event carries the same date. ip and text go in unescaped, so callers must pass bytes
  // that are already valid inside an attribute.
  static QByteArray event(int type, const QByteArray& ip, const QByteArray& text) {
    return "<EVENT type=\"" + QByteArray::number(type) + "\" ipAddress=\"" + ip +
           "\" date=\"2006/03/07 04:05:09\" text=\"" + text + "\"/>";
  }

  // Texts in list order, oldest first, so whole lists can be compared at once.
  static QStringList texts(const tHistoryLists& lists) {
    QStringList result;
    for (const tHistoryEvent& e : lists.events) {
      result << e.text;
    }
    return result;
  }

  TempFolder folder_;
};

TEST_F(HistoryStore, AddedEventIsDatedNowAndMarkedNew) {
  subAddEntryInHistory(HistoryEventType::BANNED, QStringLiteral("10.0.0.7"), QStringLiteral("240"));
  ASSERT_EQ(gHistoryLists.count(), 1);
  const tHistoryEvent& added = gHistoryLists.events.front();
  EXPECT_EQ(added.date, QStringLiteral("2006/03/07 04:05:09"));
  EXPECT_EQ(added.type, HistoryEventType::BANNED);
  EXPECT_EQ(added.ipAddress, QStringLiteral("10.0.0.7"));
  EXPECT_EQ(added.text, QStringLiteral("240"));
  EXPECT_TRUE(added.isNew);
  EXPECT_TRUE(gConfiguration.AppState.blnHistoryModified);
}

TEST_F(HistoryStore, AdderKeepsTheNewestWithinTheLimit) {
  struct Case {
    int maxEntry;
    int added;
    QStringList kept;  // texts, oldest first
    bool modified;
  };
  // MAX_ENTRY -1 is unlimited. 0 and other negative values keep nothing and leave the flag clear.
  // Otherwise the newest MAX_ENTRY events stay, e.g. a limit of 3 with 4 adds keeps e2 to e4.
  const std::vector<Case> cases = {
      {-1, 5, {u"e1"_s, u"e2"_s, u"e3"_s, u"e4"_s, u"e5"_s}, true},
      {0, 5, {}, false},
      {-7, 5, {}, false},
      {1, 5, {u"e5"_s}, true},
      {3, 4, {u"e2"_s, u"e3"_s, u"e4"_s}, true},
      {150, 5, {u"e1"_s, u"e2"_s, u"e3"_s, u"e4"_s, u"e5"_s}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxEntry);
    gHistoryLists = {};
    // Reset for each row so the flag reflects only that row's adds.
    gConfiguration.AppState.blnHistoryModified = false;
    gConfiguration.History.MAX_ENTRY = c.maxEntry;
    for (int i = 1; i <= c.added; ++i) {
      subAddEntryInHistory(HistoryEventType::NOT_FOUND, QStringLiteral("10.0.0.1"), QStringLiteral("e%1").arg(i));
    }
    EXPECT_EQ(texts(gHistoryLists), c.kept);
    EXPECT_EQ(gConfiguration.AppState.blnHistoryModified, c.modified);
  }
}

// A window that remembers what it was given, and how many events the store held then.
class SeenWindow : public HistoryWindowView {
 public:
  struct Seen {
    HistoryEventType type;
    QString ipAddress;
    QDateTime date;
    QString text;
    bool isNew;
    // The store's count at the moment of the call, which shows whether storing comes before
    // notifying.
    qsizetype storedThen;
  };
  void AddEntryInHistoryList(HistoryEventType type, const QString& ipAddress, const QDateTime& date,
                             const QString& text, bool isNew) override {
    seen.push_back({type, ipAddress, date, text, isNew, gHistoryLists.count()});
  }
  std::vector<Seen> seen;
};

TEST_F(HistoryStore, TheOpenWindowSeesEachEventAsItIsRecorded) {
  SeenWindow window;
  setHistoryWindowView(&window);
  // Registered but not open: nothing reaches it.
  subAddEntryInHistory(HistoryEventType::LOGIN_FAILED, QStringLiteral("10.0.0.1"), {});
  // getHistoryWindow answers only while blnHistoryFormLoaded is set.
  EXPECT_EQ(getHistoryWindow(), nullptr);

  gConfiguration.AppState.blnHistoryFormLoaded = true;
  EXPECT_EQ(getHistoryWindow(), &window);
  subAddEntryInHistory(HistoryEventType::BANNED, QStringLiteral("10.0.0.2"), QStringLiteral("240"));
  // After unregistering, the third event is stored but not shown.
  setHistoryWindowView(nullptr);
  subAddEntryInHistory(HistoryEventType::LOGIN_FAILED, QStringLiteral("10.0.0.3"), {});

  ASSERT_EQ(window.seen.size(), 1u);
  EXPECT_EQ(window.seen[0].type, HistoryEventType::BANNED);
  EXPECT_EQ(window.seen[0].ipAddress, QStringLiteral("10.0.0.2"));
  EXPECT_EQ(window.seen[0].date, kNow);
  EXPECT_EQ(window.seen[0].text, QStringLiteral("240"));
  EXPECT_TRUE(window.seen[0].isNew);
  EXPECT_EQ(window.seen[0].storedThen, 2);  // the store has it before the window
  EXPECT_EQ(gHistoryLists.count(), 3);
}

TEST_F(HistoryStore, TheWindowSeesAnEventEvenWhenTheLimitDropsItsOldest) {
  SeenWindow window;
  setHistoryWindowView(&window);
  gConfiguration.AppState.blnHistoryFormLoaded = true;
  // With a limit of 1, the second add drops the first event but is still shown.
  gConfiguration.History.MAX_ENTRY = 1;
  subAddEntryInHistory(HistoryEventType::NOT_FOUND, QStringLiteral("10.0.0.1"), QStringLiteral("/a"));
  subAddEntryInHistory(HistoryEventType::NOT_FOUND, QStringLiteral("10.0.0.1"), QStringLiteral("/b"));
  ASSERT_EQ(window.seen.size(), 2u);
  EXPECT_EQ(window.seen[1].text, QStringLiteral("/b"));
  EXPECT_EQ(texts(gHistoryLists), QStringList({u"/b"_s}));
}

TEST_F(HistoryStore, UnreadableFilesGiveAnEmptyHistory) {
  const std::vector<std::pair<const char*, QByteArray>> files = {
      {"empty file", ""},
      {"not XML", "this is not XML <"},
      {"truncated", "<HISTORY><EVENT type=\"1\""},
      {"other root", "<UPLOADED>" + event(1, "10.0.0.1", "/a") + "</UPLOADED>"},
      {"declaration only", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    // Each case rewrites the same history.xml in folder_.
    EXPECT_EQ(fnctLoadHistory(folder_.write(QStringLiteral("history.xml"), bytes)).count(), 0);
  }
  EXPECT_EQ(fnctLoadHistory(folder_.file(QStringLiteral("missing.xml"))).count(), 0);
}

// ---- Files that cannot be read ----

QByteArray contents(const QString& path) {
  // A file that cannot be opened yields a marker text, so it never matches real content.
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QStringList folderFiles(const TempFolder& folder) {
  // Hidden files are listed too, sorted by name, so any stray extra file in the folder would show
  // up.
  return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The events of earlier runs in a file that does not read are kept aside, byte for byte,
// and this run's save writes its own events beside them instead of over them.
TEST_F(HistoryStore, AFileThatCannotBeReadIsKeptAsideAndTheNextSaveWritesBesideIt) {
  const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::vector<std::pair<const char*, QByteArray>> files = {
      {"cut in an attribute", declaration + "<HISTORY>" + event(1, "10.0.0.1", "/a") + "<EVENT type=\"3\" ipAdd"},
      {"cut before its end tag", declaration + "<HISTORY>" + event(1, "10.0.0.1", "/a")},
      {"not XML", "\x01\x02 binary"},
      {"other root", declaration + "<UPLOADED>" + event(1, "10.0.0.1", "/a") + "</UPLOADED>"},
      {"declaration only", declaration},
  };
  // Each case gets a folder of its own, so the fixed-clock name of the set-aside file cannot clash
  // across cases.
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const TempFolder folder;
    const QString path = folder.write(u"history.xml"_s, bytes);
    gConfiguration.AppState.blnDebugFormLoaded = true;  // the log takes lines while it is shown
    orv::core::debugEventLog().clear();
    gHistoryLists = fnctLoadHistory(path);
    EXPECT_EQ(gHistoryLists.count(), 0);
    // Exactly one log line tells of the failure and where the file went.
    ASSERT_EQ(orv::core::debugEventLog().count(), 1);
    const QString said = orv::core::debugEventLog().line(0).text;
    EXPECT_TRUE(said.contains(u"The history could not be read whole ("_s)) << said.toStdString();
    EXPECT_TRUE(said.endsWith(u"; the file is kept as "_s + folder.file(u"history.xml.bad-20060307-040509"_s)))
        << said.toStdString();
    EXPECT_EQ(folderFiles(folder), QStringList({u"history.xml.bad-20060307-040509"_s}));
    EXPECT_EQ(contents(folder.file(u"history.xml.bad-20060307-040509"_s)), bytes);
    // The flag stays clear because the move worked.
    EXPECT_FALSE(gConfiguration.AppState.blnUnreadHistoryNotKept);
    subAddEntryInHistory(HistoryEventType::NOT_FOUND, u"10.0.0.2"_s, u"/this-run"_s);
    ASSERT_TRUE(subSaveHistory(path, false).ok);
    // The new history.xml holds only this run, while the kept file is untouched.
    EXPECT_EQ(texts(fnctLoadHistory(path)), QStringList({u"/this-run"_s}));
    EXPECT_EQ(contents(folder.file(u"history.xml.bad-20060307-040509"_s)), bytes);
    // Emptied so the next case starts without this run's event.
    gHistoryLists = {};
  }
}

TEST_F(HistoryStore, AMissingOrEmptyFileIsNotSetAside) {
  EXPECT_EQ(fnctLoadHistory(folder_.file(u"history.xml"_s)).count(), 0);
  EXPECT_EQ(fnctLoadHistory(folder_.write(u"history.xml"_s, "")).count(), 0);
  // An empty file is not set aside: it stays as history.xml and no .bad file appears.
  EXPECT_EQ(folderFiles(folder_), QStringList({u"history.xml"_s}));
}

// A file that can be neither read nor moved (a read-only folder) is not replaced by a save
// either, until it can be moved aside.
TEST_F(HistoryStore, AFileThatCannotBeKeptAsideIsNotReplaced) {
  // Cut in the middle of an attribute, so the file cannot parse.
  const QByteArray cut = "<HISTORY>" + event(1, "10.0.0.1", "/a") + "<EVENT type=\"3\" ipAdd";
  const QString path = folder_.write(u"history.xml"_s, cut);
  const QByteArray folder = QFile::encodeName(folder_.path());
  // Mode 0500 lets the folder be read and entered but not written, so nothing can be renamed or
  // created in it.
  ASSERT_EQ(::chmod(folder.constData(), 0500), 0);
  orv::platform::WriteResult result;
  {
    const ObeyFilePermissions obey;
    ASSERT_TRUE(obey.binding());
    gHistoryLists = fnctLoadHistory(path);
    // The file could not be moved aside, so this flag records that an unread history was not kept.
    EXPECT_TRUE(gConfiguration.AppState.blnUnreadHistoryNotKept);
    subAddEntryInHistory(HistoryEventType::NOT_FOUND, u"10.0.0.2"_s, u"/this-run"_s);
    // The save refuses rather than overwrite the unread file.
    result = subSaveHistory(path, false);
  }
  ::chmod(folder.constData(), 0700);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.error.contains(u"is not replaced"_s)) << result.error.toStdString();
  EXPECT_EQ(folderFiles(folder_), QStringList({u"history.xml"_s}));
  EXPECT_EQ(contents(path), cut);
  // The failed save leaves the lists marked modified, so a later save tries again.
  EXPECT_TRUE(gConfiguration.AppState.blnHistoryModified);
  // Once the folder takes it, the file goes aside first.
  ASSERT_TRUE(subSaveHistory(path, false).ok);
  // The unreadable file now sits beside the fresh history.xml.
  EXPECT_EQ(folderFiles(folder_), QStringList({u"history.xml"_s, u"history.xml.bad-20060307-040509"_s}));
  EXPECT_EQ(contents(folder_.file(u"history.xml.bad-20060307-040509"_s)), cut);
  EXPECT_EQ(texts(fnctLoadHistory(path)), QStringList({u"/this-run"_s}));
  // Cleared once the unread file has been kept.
  EXPECT_FALSE(gConfiguration.AppState.blnUnreadHistoryNotKept);
}

TEST_F(HistoryStore, InvalidEventsAreSkippedOneByOne) {
  struct Case {
    const char* name;
    QByteArray element;
  };
  // Type must be 1 to 11 in plain digits, ipAddress non-empty, the date a real one and text
  // present. Each row breaks exactly one of these.
  const std::vector<Case> cases = {
      {"type 12", event(12, "10.0.0.9", "bad")},
      {"type 0", event(0, "10.0.0.9", "bad")},
      {"type with a blank", "<EVENT type=\" 3\" ipAddress=\"10.0.0.9\" date=\"2006/03/07 04:05:09\" text=\"bad\"/>"},
      {"type not a number", "<EVENT type=\"x\" ipAddress=\"10.0.0.9\" date=\"2006/03/07 04:05:09\" text=\"bad\"/>"},
      {"empty ipAddress", event(1, "", "bad")},
      {"unreadable date", "<EVENT type=\"1\" ipAddress=\"10.0.0.9\" date=\"yesterday\" text=\"bad\"/>"},
      {"impossible date", "<EVENT type=\"1\" ipAddress=\"10.0.0.9\" date=\"2006/02/30 04:05:09\" text=\"bad\"/>"},
      {"no text attribute", "<EVENT type=\"1\" ipAddress=\"10.0.0.9\" date=\"2006/03/07 04:05:09\"/>"},
      {"no type attribute", "<EVENT ipAddress=\"10.0.0.9\" date=\"2006/03/07 04:05:09\" text=\"bad\"/>"},
      {"no date attribute", "<EVENT type=\"1\" ipAddress=\"10.0.0.9\" text=\"bad\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each bad element sits between two good ones, which also shows that the loader goes on after
    // it.
    const tHistoryLists lists =
        fnctLoadHistory(writeHistory(event(1, "10.0.0.1", "before") + c.element + event(3, "10.0.0.1", "after")));
    EXPECT_EQ(texts(lists), QStringList({u"before"_s, u"after"_s}));
  }
}

TEST_F(HistoryStore, LoaderKeepsTheNewestEventsOfTheFile) {
  QByteArray events;
  for (int i = 1; i <= 200; ++i) {
    events += event(4, "10.0.0.1", "/e" + QByteArray::number(i));
  }
  const QString path = writeHistory(events);
  struct Case {
    int maxEntry;
    int kept;
    QString oldest;
  };
  // A limit of 150 over 200 events keeps the newest, /e51 to /e200 (200 - 150 + 1 = 51).
  const std::vector<Case> cases = {
      {-1, 200, u"/e1"_s}, {0, 0, {}}, {1, 1, u"/e200"_s}, {150, 150, u"/e51"_s}, {500, 200, u"/e1"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxEntry);
    gConfiguration.History.MAX_ENTRY = c.maxEntry;
    const tHistoryLists lists = fnctLoadHistory(path);
    ASSERT_EQ(lists.count(), c.kept);
    if (c.kept > 0) {
      EXPECT_EQ(lists.events.front().text, c.oldest);
      EXPECT_EQ(lists.events.back().text, QStringLiteral("/e200"));
    }
  }
}

TEST_F(HistoryStore, SavedEventsReadBackUnchangedAndNoLongerNew) {
  gConfiguration.History.MAX_ENTRY = -1;
  gHistoryLists = fnctLoadHistory(writeHistory(event(7, "10.0.0.1", "/old")));
  // Quotes, an ampersand, angle brackets, a newline and non-ASCII text must all survive the round
  // trip unchanged.
  const QString hostile = QStringLiteral("/a & b <c> \"d\" 'e'\nf \u00e9\u6587");
  subAddEntryInHistory(HistoryEventType::FILE_END_UPLOAD, QStringLiteral("10.0.0.2 (bob)"), hostile);
  subAddEntryInHistory(HistoryEventType::FILTERS_REJECT, QStringLiteral("10.0.0.3"), {});
  const QString path = folder_.file(QStringLiteral("saved.xml"));

  ASSERT_TRUE(subSaveHistory(path, false).ok);
  // A successful save of the lists clears the modified flag.
  EXPECT_FALSE(gConfiguration.AppState.blnHistoryModified);

  const tHistoryLists again = fnctLoadHistory(path);
  ASSERT_EQ(again.count(), 3);
  for (qsizetype i = 0; i < again.count(); ++i) {
    const tHistoryEvent& before = gHistoryLists.events[static_cast<std::size_t>(i)];
    const tHistoryEvent& after = again.events[static_cast<std::size_t>(i)];
    EXPECT_EQ(after.date, before.date);
    EXPECT_EQ(after.type, before.type);
    EXPECT_EQ(after.ipAddress, before.ipAddress);
    EXPECT_EQ(after.text, before.text);
    // Events loaded from a file are never new.
    EXPECT_FALSE(after.isNew);
  }
}

TEST_F(HistoryStore, TextsOfNamesXmlCannotCarryReadBackExactly) {
  gConfiguration.History.MAX_ENTRY = -1;
  // Names holding bytes that are not valid UTF-8, or control characters, turned into QString by
  // decodeUtf8Escaped.
  const QList<QByteArray> names = {"/srv/caf\xE9.txt", "/srv/bell\x07.txt", "/srv/\xE9t\xE9\x01.txt",
                                   "/srv/caf\xEF\xBF\xBD.txt"};
  for (const QByteArray& name : names) {
    subAddEntryInHistory(HistoryEventType::FILE_END_UPLOAD, QStringLiteral("10.0.0.2"),
                         orv::platform::decodeUtf8Escaped(name));
  }
  const QString path = folder_.file(QStringLiteral("saved.xml"));
  ASSERT_TRUE(subSaveHistory(path, false).ok);
  const tHistoryLists again = fnctLoadHistory(path);
  ASSERT_EQ(again.count(), static_cast<qsizetype>(names.size()));
  for (qsizetype i = 0; i < again.count(); ++i) {
    // Each text comes back exactly as stored.
    EXPECT_EQ(again.events[static_cast<std::size_t>(i)].text, gHistoryLists.events[static_cast<std::size_t>(i)].text);
  }
}

TEST_F(HistoryStore, EmptySaveWritesAHistoryWithoutEvents) {
  subAddEntryInHistory(HistoryEventType::NOT_FOUND, QStringLiteral("10.0.0.1"), QStringLiteral("/x"));
  const QString path = writeHistory(event(1, "10.0.0.1", "/kept-before"));
  // true writes an empty history whatever the lists hold.
  ASSERT_TRUE(subSaveHistory(path, true).ok);
  // One form for every reader: a well-formed document whose HISTORY holds no EVENT, not a
  // file that only reads as empty because it fails to parse.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().trimmed(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HISTORY/>"));
  EXPECT_EQ(fnctLoadHistory(path).count(), 0);
  EXPECT_TRUE(gConfiguration.AppState.blnHistoryModified);  // an empty save is not a save of the lists
  // The lists keep the event added before the empty save.
  EXPECT_EQ(gHistoryLists.count(), 1);
}

TEST_F(HistoryStore, ClearEmptiesTheFileAndThenTheLists) {
  subAddEntryInHistory(HistoryEventType::NOT_FOUND, QStringLiteral("10.0.0.1"), QStringLiteral("/x"));
  const QString path = writeHistory(event(1, "10.0.0.1", "/old"));
  // Clear writes the file first, and only when that works are the lists emptied and the flag
  // cleared.
  ASSERT_TRUE(subClearHistory(path).ok);
  EXPECT_EQ(gHistoryLists.count(), 0);
  EXPECT_FALSE(gConfiguration.AppState.blnHistoryModified);
  EXPECT_EQ(fnctLoadHistory(path).count(), 0);
}

TEST_F(HistoryStore, AClearThatCannotWriteKeepsTheListsAndTheFile) {
  const QString path = writeHistory(event(1, "10.0.0.1", "/old"));
  gHistoryLists = fnctLoadHistory(path);
  subAddEntryInHistory(HistoryEventType::NOT_FOUND, QStringLiteral("10.0.0.1"), QStringLiteral("/new"));
  // The folder refuses the temporary file that would replace history.xml.
  const QByteArray folder = QFile::encodeName(folder_.path());
  ASSERT_EQ(::chmod(folder.constData(), 0500), 0);
  orv::platform::WriteResult result;
  {
    const ObeyFilePermissions obey;
    ASSERT_TRUE(obey.binding());
    result = subClearHistory(path);
  }
  ::chmod(folder.constData(), 0700);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.isEmpty());
  // Both the lists and the flag are left as they were before the failed clear.
  EXPECT_EQ(texts(gHistoryLists), QStringList({u"/old"_s, u"/new"_s}));
  EXPECT_TRUE(gConfiguration.AppState.blnHistoryModified);
  // The file still holds only the event it had before.
  EXPECT_EQ(texts(fnctLoadHistory(path)), QStringList({u"/old"_s}));
}

TEST_F(HistoryStore, TrimKeepsTheNewestAndMarksTheHistoryOnlyWhenEventsGo) {
  struct Case {
    int limit;
    QStringList kept;
    bool modified;
  };
  // Trim returns true only when events go. A limit of -1, or one at or above the count, leaves all
  // four.
  const std::vector<Case> cases = {
      {-1, {u"e1"_s, u"e2"_s, u"e3"_s, u"e4"_s}, false},
      {10, {u"e1"_s, u"e2"_s, u"e3"_s, u"e4"_s}, false},
      {4, {u"e1"_s, u"e2"_s, u"e3"_s, u"e4"_s}, false},
      {2, {u"e3"_s, u"e4"_s}, true},
      {1, {u"e4"_s}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    gHistoryLists = {};
    for (int i = 1; i <= 4; ++i) {
      subAddEntryInHistory(HistoryEventType::NOT_FOUND, QStringLiteral("10.0.0.1"), QStringLiteral("e%1").arg(i));
    }
    // Cleared after the adds, so only the trim can set it.
    gConfiguration.AppState.blnHistoryModified = false;
    EXPECT_EQ(subTrimHistory(c.limit), c.modified);
    EXPECT_EQ(texts(gHistoryLists), c.kept);
    EXPECT_EQ(gConfiguration.AppState.blnHistoryModified, c.modified);
  }
}

TEST_F(HistoryStore, AHundredThousandEventsLoadWithTheLimitAndWithout) {
  QByteArray events;
  // About 90 bytes per element, reserved once.
  events.reserve(100000 * 90);
  for (int i = 1; i <= 100000; ++i) {
    // Types cycle through 1 to 11, every valid value.
    events += event(i % 11 + 1, "10.0.0.1", "/e" + QByteArray::number(i));
  }
  const QString path = writeHistory(events);
  gConfiguration.History.MAX_ENTRY = -1;
  tHistoryLists lists = fnctLoadHistory(path);
  ASSERT_EQ(lists.count(), 100000);
  EXPECT_EQ(lists.events.back().text, QStringLiteral("/e100000"));
  gConfiguration.History.MAX_ENTRY = 65536;
  lists = fnctLoadHistory(path);
  ASSERT_EQ(lists.count(), 65536);
  // 65536 of 100000 events keeps /e34465 onward (100000 - 65536 + 1).
  EXPECT_EQ(lists.events.front().text, QStringLiteral("/e34465"));
  EXPECT_EQ(lists.events.back().text, QStringLiteral("/e100000"));
}

TEST_F(HistoryStore, FailedSaveKeepsTheFlagAndReportsWhy) {
  subAddEntryInHistory(HistoryEventType::NOT_FOUND, QStringLiteral("10.0.0.1"), QStringLiteral("/x"));
  // The parent folders do not exist, so the write fails.
  const orv::platform::WriteResult result = subSaveHistory(folder_.file(QStringLiteral("no/such/history.xml")), false);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.isEmpty());
  // The flag and the lists are kept, so nothing is lost by the failed save.
  EXPECT_TRUE(gConfiguration.AppState.blnHistoryModified);
  EXPECT_EQ(gHistoryLists.count(), 1);
}

TEST_F(HistoryStore, StoredDatesReadInTheWrittenAndCommonForms) {
  struct Case {
    QString date;
    bool valid;
  };
  // The written form, the ISO form and the system locale's short form are accepted. An
  // out-of-range month or hour, an empty string and a bare number are not.
  const std::vector<Case> cases = {
      {QStringLiteral("2006/03/07 04:05:09"), true},
      {QStringLiteral("2006-03-07T04:05:09"), true},
      {QLocale::system().toString(kNow, QLocale::ShortFormat), true},
      {QStringLiteral("2006/13/07 04:05:09"), false},
      {QStringLiteral("2006/03/07 25:05:09"), false},
      {QString(), false},
      {QStringLiteral("12"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isValidHistoryEvent(QStringLiteral("1"), QStringLiteral("10.0.0.1"), c.date), c.valid)
        << c.date.toStdString();
  }
  // Types 1 through 11 are valid, and 0 and 12 lie just outside that range.
  for (int type = 0; type <= 12; ++type) {
    EXPECT_EQ(
        isValidHistoryEvent(QString::number(type), QStringLiteral("10.0.0.1"), QStringLiteral("2006/03/07 04:05:09")),
        type >= 1 && type <= 11)
        << type;
  }
}

}  // namespace
