/*
 * Tests the upload history store: gUploadedLists holds transfer rows plus one entry per path with
 * session and total counters. subAddUploadInUploadedLists adds a row, updates the path's entry and
 * sets the blnUploadedModified flag, which a successful subSaveUploadedLists clears.
 * fnctLoadUploadedLists reads the XML back, skipping invalid rows and file entries one by one.
 * When the file cannot be read whole, it keeps what was sound before the fault and moves the file
 * aside under a time-stamped name. The fixture pins the platform clock, so row dates and names of
 * files moved aside are predictable, and resets both globals around each test.
 */
#include "core/uploaded_store.h"

#include "core/configuration.h"
#include "platform/clock.h"
#include "platform/surrogate_escape.h"
#include "platform/xml.h"

#include "support/qt_printers.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>

#include <utility>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using orv::core::fnctLoadUploadedLists;
using orv::core::gConfiguration;
using orv::core::gUploadedLists;
using orv::core::isValidUploadedFile;
using orv::core::isValidUploadedTransfer;
using orv::core::kMaxUploadedCount;
using orv::core::kMaxUploadedTransfers;
using orv::core::subAddUploadInUploadedLists;
using orv::core::subClearUploadedTransfers;
using orv::core::subSaveUploadedLists;
using orv::core::tUploadedFile;
using orv::core::tUploadedLists;
using orv::core::tUploadedTransfer;

// The fixed time that setFixedDateTime gives the store, used both as each new row's date and as
// the suffix of a file moved aside.
const QDateTime kNow(QDate(2006, 3, 7), QTime(4, 5, 9));
// Prefixed to every file the tests write, and expected at the start of every saved file.
const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

class UploadedStore : public ::testing::Test {
 protected:
  void SetUp() override {
    gConfiguration = {};
    gUploadedLists = {};
    // Without a fixed clock, row dates and names of files moved aside would change between runs.
    orv::platform::setFixedDateTime(kNow);
  }
  void TearDown() override {
    orv::platform::clearFixedDateTime();
    gUploadedLists = {};
    gConfiguration = {};
  }

  // Writes a whole uploaded.xml into the fixture's folder with the given bytes inside the UPLOADED
  // root and returns its path, so each case only builds the sections.
  QString writeUploaded(const QByteArray& inside) const {
    return folder_.write(u"uploaded.xml"_s, kDeclaration + "<UPLOADED>" + inside + "</UPLOADED>");
  }

  // Builds one TRANSFER element whose attributes are valid by default, so a case changes only the
  // attribute it tests. Arguments are spliced raw, with no escaping, so bad values reach the
  // reader unchanged.
  static QByteArray transfer(const QByteArray& path, const QByteArray& transferred = "100",
                             const QByteArray& completeFile = "true", const QByteArray& finished = "true",
                             const QByteArray& date = "2006/03/07 04:05:09") {
    return "<TRANSFER path=\"" + path + "\" date=\"" + date + "\" clientInfos=\"10.0.0.1\" transferred=\"" +
           transferred + "\" completeFile=\"" + completeFile + "\" finished=\"" + finished + "\"/>";
  }

  // Builds one FILE element with nbFinished and sizeSent defaulting to 2 and 300.
  static QByteArray file(const QByteArray& path, const QByteArray& nbFinished = "2",
                         const QByteArray& sizeSent = "300") {
    return "<FILE path=\"" + path + "\" nbFinished=\"" + nbFinished + "\" sizeSent=\"" + sizeSent + "\"/>";
  }

  // Row paths in list order, for comparing which rows loaded and in what order.
  static QStringList rowPaths(const tUploadedLists& lists) {
    QStringList paths;
    for (const tUploadedTransfer& row : lists.transfers) {
      paths << row.path;
    }
    return paths;
  }

  // Entry paths in the list's own iteration order, which the tests expect to be the order of first
  // use.
  static QStringList filePaths(const tUploadedLists& lists) {
    QStringList paths;
    for (const tUploadedFile& entry : lists.filePaths) {
      paths << entry.path;
    }
    return paths;
  }

  // Only files, sorted by name, so checks on files moved aside do not depend on directory order.
  QStringList folderEntries() const { return QDir(folder_.path()).entryList(QDir::Files, QDir::Name); }

  // Returns an empty array when the file cannot be opened.
  static QByteArray contents(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }

  TempFolder folder_;
};

// ---- Adding ----

TEST_F(UploadedStore, FinishedTransferCountsForTheRunAndInTotal) {
  // The arguments are path, client text, bytes, finished and complete file, in that order; later
  // tests pass false for one of the last two.
  subAddUploadInUploadedLists(u"/srv/a.bin"_s, u"10.0.0.1 (bob)"_s, 5000, true, true);
  const tUploadedFile a = gUploadedLists.file(u"/srv/a.bin"_s);
  EXPECT_EQ(a.nbFinishedSession, 1);
  EXPECT_EQ(a.nbFinishedTotal, 1);
  EXPECT_EQ(a.nbAbortSession, 0);
  EXPECT_EQ(a.sizeSentSession, 5000);
  EXPECT_EQ(a.sizeSentTotal, 5000);
  ASSERT_EQ(gUploadedLists.transfers.size(), 1u);
  const tUploadedTransfer& row = gUploadedLists.transfers[0];
  EXPECT_EQ(row.path, u"/srv/a.bin"_s);
  EXPECT_TRUE(row.isSessionTransfer);
  EXPECT_EQ(row.date, u"2006/03/07 04:05:09"_s);
  EXPECT_EQ(row.clientInfos, u"10.0.0.1 (bob)"_s);
  EXPECT_EQ(row.transferred, 5000);
  EXPECT_TRUE(row.completeFile);
  EXPECT_TRUE(row.finished);
  // Any add marks the store as changed, so a later save writes it.
  EXPECT_TRUE(gConfiguration.AppState.blnUploadedModified);
}

TEST_F(UploadedStore, AbortedAndRangeTransfersCountApart) {
  // Not finished: the transfer counts as an abort, and its 700 bytes still add to the sent totals.
  subAddUploadInUploadedLists(u"/srv/a.bin"_s, u"10.0.0.1"_s, 700, false, true);
  // Finished but not a complete file: this counts as finished, so a finished range transfer and a
  // full one count the same.
  subAddUploadInUploadedLists(u"/srv/a.bin"_s, u"10.0.0.2"_s, 300, true, false);
  ASSERT_EQ(gUploadedLists.filePaths.count(), 1);
  const tUploadedFile a = gUploadedLists.file(u"/srv/a.bin"_s);
  EXPECT_EQ(a.nbAbortSession, 1);
  EXPECT_EQ(a.nbFinishedSession, 1);
  EXPECT_EQ(a.nbFinishedTotal, 1);
  // Both transfers add their bytes: 700 + 300 = 1000.
  EXPECT_EQ(a.sizeSentSession, 1000);
  EXPECT_EQ(a.sizeSentTotal, 1000);
  ASSERT_EQ(gUploadedLists.transfers.size(), 2u);
  EXPECT_FALSE(gUploadedLists.transfers[0].finished);
  EXPECT_FALSE(gUploadedLists.transfers[1].completeFile);
  EXPECT_TRUE(gUploadedLists.transfers[1].finished);
  EXPECT_EQ(gUploadedLists.file(u"/srv/other"_s).sizeSentTotal, 0);  // no entry reads as zero
}

// The file system tells "A.bin" from "a.bin": so does the store.
TEST_F(UploadedStore, PathsThatDifferInCaseAreTwoFiles) {
  subAddUploadInUploadedLists(u"/srv/A.bin"_s, u"10.0.0.1"_s, 700, true, true);
  subAddUploadInUploadedLists(u"/srv/a.bin"_s, u"10.0.0.1"_s, 300, true, true);
  EXPECT_EQ(filePaths(gUploadedLists), QStringList({u"/srv/A.bin"_s, u"/srv/a.bin"_s}));
  EXPECT_EQ(gUploadedLists.file(u"/srv/A.bin"_s).sizeSentTotal, 700);
  EXPECT_EQ(gUploadedLists.file(u"/srv/a.bin"_s).sizeSentTotal, 300);
  // Lookup matches case exactly, so the upper-case form finds no entry and reads zero.
  EXPECT_EQ(gUploadedLists.file(u"/SRV/A.BIN"_s).nbFinishedTotal, 0);

  // Saving and loading must keep the two entries apart as well.
  const QString path = folder_.file(u"uploaded.xml"_s);
  ASSERT_TRUE(subSaveUploadedLists(path).ok);
  const tUploadedLists again = fnctLoadUploadedLists(path);
  EXPECT_EQ(filePaths(again), QStringList({u"/srv/A.bin"_s, u"/srv/a.bin"_s}));
  EXPECT_EQ(again.file(u"/srv/a.bin"_s).sizeSentTotal, 300);
}

TEST_F(UploadedStore, PastTheLimitTheOldestRowsGoAndTheTotalsStay) {
  const qsizetype extra = 5;
  // The first 5 adds go to /srv/old, then kMaxUploadedTransfers adds go to /srv/small, one more
  // than the cap in total across both paths by the extra 5.
  for (qsizetype i = 0; i < kMaxUploadedTransfers + extra; ++i) {
    subAddUploadInUploadedLists(i < extra ? u"/srv/old"_s : u"/srv/small"_s, u"10.0.0.1"_s, 10, true, true);
  }
  ASSERT_EQ(static_cast<qsizetype>(gUploadedLists.transfers.size()), kMaxUploadedTransfers);
  EXPECT_EQ(gUploadedLists.transfers.front().path, u"/srv/small"_s);
  const tUploadedFile old = gUploadedLists.file(u"/srv/old"_s);
  EXPECT_EQ(old.nbFinishedTotal, extra);
  // The rows of /srv/old are gone, yet its totals still show 5 transfers of 10 bytes, 50 in all.
  EXPECT_EQ(old.sizeSentTotal, 10.0 * extra);
  EXPECT_EQ(gUploadedLists.file(u"/srv/small"_s).nbFinishedTotal, kMaxUploadedTransfers);
  // An entry stays even after all its rows are dropped.
  EXPECT_EQ(filePaths(gUploadedLists), QStringList({u"/srv/old"_s, u"/srv/small"_s}));
}

// Totals that reach the largest number a file may hold stay there, so that the next start
// does not refuse what this one wrote.
TEST_F(UploadedStore, TotalsAtTheirLimitStayReadable) {
  // The nbFinished value loaded here equals kMaxUploadedCount, as the assert below checks.
  // sizeSent is close to the byte limit.
  const QString path =
      writeUploaded("<TRANSFERS/><FILES>" + file("/srv/a", "2147483647", "9007199254740990") + "</FILES>");
  gUploadedLists = fnctLoadUploadedLists(path);
  ASSERT_EQ(gUploadedLists.file(u"/srv/a"_s).nbFinishedTotal, kMaxUploadedCount);
  subAddUploadInUploadedLists(u"/srv/a"_s, u"10.0.0.1"_s, 100, true, true);
  // 1e300 bytes from an aborted transfer push sizeSent far past any limit. The saved total must
  // still be a value the loader accepts.
  subAddUploadInUploadedLists(u"/srv/a"_s, u"10.0.0.1"_s, 1e300, false, true);
  ASSERT_TRUE(subSaveUploadedLists(path).ok);
  const tUploadedLists again = fnctLoadUploadedLists(path);
  EXPECT_EQ(again.file(u"/srv/a"_s).nbFinishedTotal, kMaxUploadedCount);
  // Both totals come back clamped at their limits rather than refused on reload.
  EXPECT_EQ(again.file(u"/srv/a"_s).sizeSentTotal, orv::core::kMaxUploadedBytes);
  EXPECT_EQ(again.transfers.size(), 2u);
}

TEST_F(UploadedStore, ClearingTheListKeepsTheFiles) {
  subAddUploadInUploadedLists(u"/srv/a"_s, u"10.0.0.1"_s, 5, true, true);
  // Cleared by hand, so the check below shows that clearing the rows sets it again.
  gConfiguration.AppState.blnUploadedModified = false;
  subClearUploadedTransfers();
  EXPECT_TRUE(gUploadedLists.transfers.empty());
  EXPECT_EQ(gUploadedLists.file(u"/srv/a"_s).nbFinishedTotal, 1);
  EXPECT_TRUE(gConfiguration.AppState.blnUploadedModified);
}

TEST_F(UploadedStore, TransferNumbersOutsideTheRowsNameNoRow) {
  subAddUploadInUploadedLists(u"/srv/a"_s, u"10.0.0.1"_s, 5, true, true);
  subAddUploadInUploadedLists(u"/srv/b"_s, u"10.0.0.1"_s, 5, true, true);
  // Transfer numbers count from 1 in row order.
  ASSERT_NE(gUploadedLists.transfer(1), nullptr);
  EXPECT_EQ(gUploadedLists.transfer(1)->path, u"/srv/a"_s);
  EXPECT_EQ(gUploadedLists.transfer(2)->path, u"/srv/b"_s);
  // 0, negatives and numbers past the last row all give null, including a large 32768.
  for (const qsizetype n : {qsizetype(0), qsizetype(-1), qsizetype(3), qsizetype(32768)}) {
    EXPECT_EQ(gUploadedLists.transfer(n), nullptr) << n;
  }
}

// ---- Writing ----

TEST_F(UploadedStore, EmptyStoreIsWrittenAsTheTwoEmptySections) {
  const QString path = folder_.file(u"uploaded.xml"_s);
  ASSERT_TRUE(subSaveUploadedLists(path).ok);
  // Each empty section is written as a self-closing element with two-space indentation and a final
  // newline.
  EXPECT_EQ(contents(path), kDeclaration + "<UPLOADED>\n  <TRANSFERS/>\n  <FILES/>\n</UPLOADED>\n");
}

TEST_F(UploadedStore, RowsAndFilesAreWrittenInOrderWithPlainNumbers) {
  // Numbers never take the user's separators, nor an exponent.
  const QLocale saved;
  // Switches the default locale to one whose number separators differ from the C locale, to show
  // they never reach the file.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // 1e15 must be written as its full digits, without an exponent.
  subAddUploadInUploadedLists(u"/srv/b"_s, u"10.0.0.2"_s, 1e15, false, false);
  subAddUploadInUploadedLists(u"/srv/a"_s, u"10.0.0.1 (bob)"_s, 5000000000.0, true, true);
  const QString path = folder_.file(u"uploaded.xml"_s);
  ASSERT_TRUE(subSaveUploadedLists(path).ok);
  // Restored before the comparison, so the locale change does not carry into later tests when the
  // comparison fails.
  QLocale::setDefault(saved);
  EXPECT_EQ(contents(path),
            kDeclaration +
                "<UPLOADED>\n  <TRANSFERS>\n"
                "    <TRANSFER path=\"/srv/b\" date=\"2006/03/07 04:05:09\" clientInfos=\"10.0.0.2\" "
                "transferred=\"1000000000000000\" completeFile=\"false\" finished=\"false\"/>\n"
                "    <TRANSFER path=\"/srv/a\" date=\"2006/03/07 04:05:09\" clientInfos=\"10.0.0.1 (bob)\" "
                "transferred=\"5000000000\" completeFile=\"true\" finished=\"true\"/>\n"
                "  </TRANSFERS>\n  <FILES>\n"
                "    <FILE path=\"/srv/b\" nbFinished=\"0\" sizeSent=\"1000000000000000\"/>\n"
                "    <FILE path=\"/srv/a\" nbFinished=\"1\" sizeSent=\"5000000000\"/>\n"
                "  </FILES>\n</UPLOADED>\n");
}

// A round trip keeps rows and totals but not session state: loaded rows are not session transfers
// and session counters start at 0.
TEST_F(UploadedStore, SavedStoreReadsBackWithTotalsOnly) {
  subAddUploadInUploadedLists(u"/srv/a.bin"_s, u"10.0.0.1"_s, 5000000000.0, true, true);
  // The path holds all five characters XML must escape in an attribute, and the client text holds
  // a non-ASCII letter.
  subAddUploadInUploadedLists(u"/srv/b & <c> \"d\" 'e'.txt"_s, u"10.0.0.2 (\u00e9lise)"_s, 40, false, false);
  const QString path = folder_.file(u"uploaded.xml"_s);
  ASSERT_TRUE(subSaveUploadedLists(path).ok);
  // A successful save clears the flag.
  EXPECT_FALSE(gConfiguration.AppState.blnUploadedModified);

  const tUploadedLists again = fnctLoadUploadedLists(path);
  ASSERT_EQ(again.transfers.size(), 2u);
  for (std::size_t i = 0; i < again.transfers.size(); ++i) {
    const tUploadedTransfer& before = gUploadedLists.transfers[i];
    const tUploadedTransfer& after = again.transfers[i];
    EXPECT_EQ(after.path, before.path);
    EXPECT_EQ(after.date, before.date);
    EXPECT_EQ(after.clientInfos, before.clientInfos);
    EXPECT_EQ(after.transferred, before.transferred);
    EXPECT_EQ(after.completeFile, before.completeFile);
    EXPECT_EQ(after.finished, before.finished);
    EXPECT_FALSE(after.isSessionTransfer);
  }
  EXPECT_EQ(filePaths(again), filePaths(gUploadedLists));
  const tUploadedFile a = again.file(u"/srv/a.bin"_s);
  EXPECT_EQ(a.nbFinishedTotal, 1);
  EXPECT_EQ(a.sizeSentTotal, 5000000000.0);
  EXPECT_EQ(a.nbFinishedSession, 0);
  EXPECT_EQ(a.sizeSentSession, 0);
  const tUploadedFile b = again.file(u"/srv/b & <c> \"d\" 'e'.txt"_s);
  EXPECT_EQ(b.nbFinishedTotal, 0);
  EXPECT_EQ(b.sizeSentTotal, 40);
  EXPECT_EQ(b.nbAbortSession, 0);
  // Loading a sound file leaves the flag as it was, so it is not rewritten at exit.
  EXPECT_FALSE(gConfiguration.AppState.blnUploadedModified) << "a sound file is not rewritten";
}

TEST_F(UploadedStore, PathsXmlCannotCarryReadBackExactlyAndApart) {
  // Names that are not UTF-8 or hold a control character, and the name U+FFFD itself, which
  // the first would become if written as it is.
  const QList<QByteArray> names = {"/srv/caf\xE9.txt", "/srv/caf\xE8.txt", "/srv/bell\x07\t.txt",
                                   "/srv/\xE9t\xE9\x01.txt", "/srv/caf\xEF\xBF\xBD.txt"};
  QStringList paths;
  for (const QByteArray& name : names) {
    // decodeUtf8Escaped turns each byte name into the QString the store receives. The five results
    // must stay distinct and exact through save and load.
    paths << orv::platform::decodeUtf8Escaped(name);
    subAddUploadInUploadedLists(paths.last(), u"10.0.0.1"_s, 10, true, true);
  }
  const QString path = folder_.file(u"uploaded.xml"_s);
  ASSERT_TRUE(subSaveUploadedLists(path).ok);
  const tUploadedLists again = fnctLoadUploadedLists(path);
  // Rows and file entries must both come back equal and in order.
  EXPECT_EQ(rowPaths(again), paths);
  EXPECT_EQ(filePaths(again), paths);
  // A file that holds the lossy name alone, without its exact form, loads it as it reads.
  const tUploadedLists before =
      fnctLoadUploadedLists(writeUploaded("<TRANSFERS>" + transfer("/srv/caf\xEF\xBF\xBD.txt") + "</TRANSFERS><FILES>" +
                                          file("/srv/caf\xEF\xBF\xBD.txt") + "</FILES>"));
  EXPECT_EQ(rowPaths(before), QStringList{u"/srv/caf\uFFFD.txt"_s});
  EXPECT_EQ(filePaths(before), QStringList{u"/srv/caf\uFFFD.txt"_s});
}

TEST_F(UploadedStore, FailedSaveKeepsTheFlag) {
  subAddUploadInUploadedLists(u"/srv/a"_s, u"10.0.0.1"_s, 1, true, true);
  // The folder does not exist, so the save must fail.
  const orv::platform::WriteResult result = subSaveUploadedLists(folder_.file(u"missing-folder/uploaded.xml"_s));
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.isEmpty());
  // A failed save keeps the flag set, so the data is still written later.
  EXPECT_TRUE(gConfiguration.AppState.blnUploadedModified);
}

// ---- Reading ----

TEST_F(UploadedStore, BooleansReadTrueOnlyForTrueInAnyCase) {
  // "TRUE" and "True" read true, while "yes" reads false: only the word true, in any case, counts.
  const tUploadedLists lists =
      fnctLoadUploadedLists(writeUploaded("<TRANSFERS>" + transfer("/a", "1", "TRUE", "yes") +
                                          transfer("/b", "1", "false", "True") + "</TRANSFERS><FILES/>"));
  ASSERT_EQ(lists.transfers.size(), 2u);
  EXPECT_TRUE(lists.transfers[0].completeFile);
  EXPECT_FALSE(lists.transfers[0].finished);
  EXPECT_FALSE(lists.transfers[1].completeFile);
  EXPECT_TRUE(lists.transfers[1].finished);
}

TEST_F(UploadedStore, SoundNumbersAndDatesLoad) {
  struct Case {
    const char* name;
    QByteArray transferred;
    QByteArray date;
    double expected;
  };
  // Each case writes a fresh file with one row and checks the number read and the date kept as
  // written.
  const std::vector<Case> cases = {
      {"zero", "0", "2006/03/07 04:05:09", 0},
      {"beyond 32 bits", "5000000000", "2006/03/07 04:05:09", 5000000000.0},
      {"the largest", "9007199254740992", "2006/03/07 04:05:09", 9007199254740992.0},
      {"spaces around", " 12 ", "2006/03/07 04:05:09", 12},
      {"ISO date", "7", "2006-03-07T04:05:09", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const tUploadedLists lists = fnctLoadUploadedLists(
        writeUploaded("<TRANSFERS>" + transfer("/a", c.transferred, "true", "true", c.date) + "</TRANSFERS><FILES/>"));
    ASSERT_EQ(lists.transfers.size(), 1u);
    EXPECT_EQ(lists.transfers[0].transferred, c.expected);
    EXPECT_EQ(lists.transfers[0].date, QString::fromLatin1(c.date));
  }
}

TEST_F(UploadedStore, InvalidTransfersAreSkippedOneByOne) {
  struct Case {
    const char* name;
    QByteArray element;
  };
  // Each bad row sits between two sound ones, so the test shows a single skip, with no stop and no
  // shift of its neighbours.
  const std::vector<Case> cases = {
      {"negative transferred", transfer("/bad", "-1")},
      {"negative fraction", transfer("/bad", "-0.5")},
      {"transferred not a number", transfer("/bad", "lots")},
      {"transferred with trailing text", transfer("/bad", "12abc")},
      {"transferred with a thousands separator", transfer("/bad", "1,000")},
      {"transferred empty", transfer("/bad", "")},
      {"transferred infinite", transfer("/bad", "inf")},
      {"transferred not a number at all", transfer("/bad", "nan")},
      {"transferred 10^30", transfer("/bad", "1000000000000000000000000000000")},
      {"transferred 1e30", transfer("/bad", "1e30")},
      {"transferred past 2^53", transfer("/bad", "9007199254740994")},
      {"empty path", transfer("", "1")},
      {"empty clientInfos",
       "<TRANSFER path=\"/bad\" date=\"2006/03/07 04:05:09\" clientInfos=\"\" transferred=\"1\" "
       "completeFile=\"true\" finished=\"true\"/>"},
      {"date not a date", transfer("/bad", "1", "true", "true", "soon")},
      {"date empty", transfer("/bad", "1", "true", "true", "")},
      {"date of a 13th month", transfer("/bad", "1", "true", "true", "2006/13/07 04:05:09")},
      {"date of 30 February", transfer("/bad", "1", "true", "true", "2006/02/30 04:05:09")},
      {"time of 25 hours", transfer("/bad", "1", "true", "true", "2006/03/07 25:05:09")},
      {"no finished attribute",
       "<TRANSFER path=\"/bad\" date=\"2006/03/07 04:05:09\" clientInfos=\"10.0.0.1\" "
       "transferred=\"1\" completeFile=\"true\"/>"},
      {"no path attribute",
       "<TRANSFER date=\"2006/03/07 04:05:09\" clientInfos=\"10.0.0.1\" transferred=\"1\" "
       "completeFile=\"true\" finished=\"true\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path =
        writeUploaded("<TRANSFERS>" + transfer("/before") + c.element + transfer("/after") + "</TRANSFERS><FILES/>");
    const tUploadedLists lists = fnctLoadUploadedLists(path);
    // Only the bad row is dropped, whichever rule it breaks.
    EXPECT_EQ(rowPaths(lists), QStringList({u"/before"_s, u"/after"_s}));
    // Skipping entries does not count as a fault, so the file is not moved aside.
    EXPECT_EQ(folderEntries(), QStringList({u"uploaded.xml"_s})) << "a sound file is not set aside";
  }
}

TEST_F(UploadedStore, InvalidFilesAreSkippedAndTheirRowsStillLoad) {
  struct Case {
    const char* name;
    QByteArray element;
  };
  // Same pattern for FILE entries, with a TRANSFER row for /bad to show rows load separately from
  // entries.
  const std::vector<Case> cases = {
      {"negative nbFinished", file("/bad", "-1")},
      {"nbFinished beyond 32 bits", file("/bad", "2147483648")},
      {"nbFinished 10^30", file("/bad", "1000000000000000000000000000000")},
      {"nbFinished not a number", file("/bad", "two")},
      {"negative sizeSent", file("/bad", "1", "-5")},
      {"sizeSent not a number", file("/bad", "1", "x")},
      {"sizeSent 10^30", file("/bad", "1", "1e30")},
      {"empty path", file("", "1")},
      {"no sizeSent attribute", "<FILE path=\"/bad\" nbFinished=\"1\"/>"},
      {"the same path again", file("/before", "9", "9")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const tUploadedLists lists =
        fnctLoadUploadedLists(writeUploaded("<TRANSFERS>" + transfer("/bad") + "</TRANSFERS><FILES>" + file("/before") +
                                            c.element + file("/after") + "</FILES>"));
    EXPECT_EQ(filePaths(lists), QStringList({u"/before"_s, u"/after"_s}));
    EXPECT_EQ(lists.file(u"/before"_s).nbFinishedTotal, 2);
    EXPECT_EQ(lists.file(u"/bad"_s).nbFinishedTotal, 0);
    // The /bad row still loads even though the /bad entry was refused.
    EXPECT_EQ(rowPaths(lists), QStringList({u"/bad"_s}));
  }
}

// Entries that differ only in case load as two entries, in file order.
TEST_F(UploadedStore, FilesWhosePathsDifferInCaseBothLoad) {
  const tUploadedLists lists = fnctLoadUploadedLists(
      writeUploaded("<TRANSFERS/><FILES>" + file("/srv/a", "1", "10") + file("/srv/A", "2", "20") + "</FILES>"));
  EXPECT_EQ(filePaths(lists), QStringList({u"/srv/a"_s, u"/srv/A"_s}));
  EXPECT_EQ(lists.file(u"/srv/A"_s).sizeSentTotal, 20);
}

// Either section may be missing. The one that is present still loads, and the missing one stays
// empty.
TEST_F(UploadedStore, EachSectionLoadsWithoutTheOther) {
  const tUploadedLists rowsOnly = fnctLoadUploadedLists(writeUploaded("<TRANSFERS>" + transfer("/a") + "</TRANSFERS>"));
  EXPECT_EQ(rowPaths(rowsOnly), QStringList({u"/a"_s}));
  const tUploadedLists filesOnly = fnctLoadUploadedLists(writeUploaded("<FILES>" + file("/a") + "</FILES>"));
  EXPECT_EQ(filePaths(filesOnly), QStringList({u"/a"_s}));
  EXPECT_TRUE(filesOnly.transfers.empty());
}

// The reader takes only the first TRANSFERS section and only its direct TRANSFER children. A row
// inside GROUP and a second TRANSFERS section are ignored.
TEST_F(UploadedStore, OnlyTheFirstSectionsAndTheirOwnChildrenCount) {
  const tUploadedLists lists = fnctLoadUploadedLists(
      writeUploaded("<TRANSFERS>" + transfer("/first") + "<GROUP>" + transfer("/nested") + "</GROUP></TRANSFERS>" +
                    "<TRANSFERS>" + transfer("/second section") + "</TRANSFERS><FILES>" + file("/first") + "</FILES>"));
  EXPECT_EQ(rowPaths(lists), QStringList({u"/first"_s}));
  EXPECT_EQ(filePaths(lists), QStringList({u"/first"_s}));
}

// 40000 sound rows with a bad row after every 1000th. The store keeps the newest
// kMaxUploadedTransfers sound rows in file order, and bad rows never count toward the cap.
TEST_F(UploadedStore, AFileOfMoreRowsThanTheLimitKeepsTheNewestSoundOnes) {
  QByteArray rows;
  const int count = 40000;
  for (int i = 0; i < count; ++i) {
    rows += transfer("/row" + QByteArray::number(i));
    if (i % 1000 == 999) {
      rows += transfer("/bad", "-1");  // skipped, never counted
    }
  }
  const tUploadedLists lists = fnctLoadUploadedLists(writeUploaded("<TRANSFERS>" + rows + "</TRANSFERS><FILES/>"));
  ASSERT_EQ(static_cast<qsizetype>(lists.transfers.size()), kMaxUploadedTransfers);
  // The first kept row is row count - kMaxUploadedTransfers, so the skipped rows do not shift the
  // window.
  EXPECT_EQ(lists.transfers.front().path, u"/row%1"_s.arg(count - kMaxUploadedTransfers));
  EXPECT_EQ(lists.transfers.back().path, u"/row%1"_s.arg(count - 1));
  for (std::size_t i = 1; i < lists.transfers.size(); ++i) {
    ASSERT_EQ(lists.transfers[i].path, u"/row%1"_s.arg(count - kMaxUploadedTransfers + static_cast<int>(i)));
  }
}

// ---- Files that cannot be read whole ----

TEST_F(UploadedStore, AFileThatCannotBeReadWholeIsKeptAsideWithWhatWasSound) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QStringList rows;  // what was sound before the fault
  };
  // "truncated" keeps two rows that closed before the cut. A file that ends without its root end
  // tag keeps its one row.
  const std::vector<Case> cases = {
      {"not XML", "\x01\x02 binary", {}},
      {"text", "uploads: many", {}},
      {"truncated",
       kDeclaration + "<UPLOADED><TRANSFERS>" + transfer("/a") + transfer("/b") + "<TRANSF",
       {u"/a"_s, u"/b"_s}},
      {"cut before its end tag", kDeclaration + "<UPLOADED><TRANSFERS>" + transfer("/a") + "</TRANSFERS>", {u"/a"_s}},
      {"other root", kDeclaration + "<HISTORY><TRANSFERS>" + transfer("/a") + "</TRANSFERS></HISTORY>", {}},
      {"a declared entity",
       "<!DOCTYPE UPLOADED [<!ENTITY x \"xxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;\">]>"
       "<UPLOADED><TRANSFERS>" +
           transfer("/&y;") + "</TRANSFERS></UPLOADED>",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case, so each case's file moved aside takes the plain name and no earlier
    // one gets in the way.
    const TempFolder folder;
    const QString path = folder.write(u"uploaded.xml"_s, c.bytes);
    gConfiguration.AppState.blnUploadedModified = false;
    const tUploadedLists lists = fnctLoadUploadedLists(path);
    EXPECT_EQ(rowPaths(lists), c.rows);
    EXPECT_EQ(lists.filePaths.count(), 0);
    // The original name is gone, replaced by one file named after the fixed clock.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({u"uploaded.xml.bad-20060307-040509"_s}));
    EXPECT_EQ(contents(folder.file(u"uploaded.xml.bad-20060307-040509"_s)), c.bytes);
    // The flag is set so that a later save replaces the unreadable file with the sound part.
    EXPECT_TRUE(gConfiguration.AppState.blnUploadedModified) << "the sound part is written at exit";
  }
}

TEST_F(UploadedStore, TheNextSaveKeepsWhatWasSoundAndNoFileKeptAsideIsReplaced) {
  // Written without the declaration, and cut inside a tag.
  const QString path = folder_.write(u"uploaded.xml"_s, "<UPLOADED><TRANSFERS>" + transfer("/a") + "<TRANSF");
  // The plain name for a file moved aside is already taken by an older one.
  folder_.write(u"uploaded.xml.bad-20060307-040509"_s, "an older one");
  gUploadedLists = fnctLoadUploadedLists(path);
  // The new file moved aside gets a "-2" suffix, and the older one keeps its name and content.
  EXPECT_EQ(folderEntries(),
            QStringList({u"uploaded.xml.bad-20060307-040509"_s, u"uploaded.xml.bad-20060307-040509-2"_s}));
  EXPECT_EQ(contents(folder_.file(u"uploaded.xml.bad-20060307-040509"_s)), "an older one");
  // The save writes the sound part back under the original name, which then loads its single row.
  ASSERT_TRUE(subSaveUploadedLists(path).ok);
  EXPECT_EQ(rowPaths(fnctLoadUploadedLists(path)), QStringList({u"/a"_s}));
}

TEST_F(UploadedStore, AMissingOrEmptyFileGivesAnEmptyStoreAndNothingAside) {
  // A missing file gives an empty store and no error.
  EXPECT_TRUE(fnctLoadUploadedLists(folder_.file(u"missing.xml"_s)).transfers.empty());
  // An empty file is not treated as unreadable: nothing is moved aside.
  const tUploadedLists lists = fnctLoadUploadedLists(folder_.write(u"uploaded.xml"_s, ""));
  EXPECT_TRUE(lists.transfers.empty());
  EXPECT_EQ(folderEntries(), QStringList({u"uploaded.xml"_s}));
  // Neither case sets the flag, so nothing is written at exit.
  EXPECT_FALSE(gConfiguration.AppState.blnUploadedModified);
}

// ---- The entry checks ----

TEST_F(UploadedStore, EntryChecks) {
  // Calls the checks the loader uses directly, with the attribute texts as strings.
  EXPECT_TRUE(isValidUploadedTransfer(u"/a"_s, u"2006/03/07 04:05:09"_s, u"10.0.0.1"_s, u"0"_s));
  EXPECT_TRUE(isValidUploadedTransfer(u"/a"_s, u"2006/03/07 04:05:09"_s, u"10.0.0.1"_s, u"1.5"_s));
  EXPECT_FALSE(isValidUploadedTransfer(u"/a"_s, u"2006/03/07 04:05:09"_s, u"10.0.0.1"_s, u"1e30"_s));
  EXPECT_FALSE(isValidUploadedTransfer(u"/a"_s, u"yesterday"_s, u"10.0.0.1"_s, u"1"_s));
  EXPECT_FALSE(isValidUploadedTransfer(u"/a"_s, u"2006/03/07 04:05:09"_s, u""_s, u"1"_s));
  EXPECT_TRUE(isValidUploadedFile(u"/a"_s, u"0"_s, u"0"_s));
  // The upper limits themselves pass: nbFinished 2147483647 and sizeSent 2^53.
  EXPECT_TRUE(isValidUploadedFile(u"/a"_s, u"2147483647"_s, u"9007199254740992"_s));
  // One past the count limit fails.
  EXPECT_FALSE(isValidUploadedFile(u"/a"_s, u"2147483648"_s, u"0"_s));
  EXPECT_FALSE(isValidUploadedFile(u"/a"_s, u"1"_s, u"-1"_s));
  EXPECT_FALSE(isValidUploadedFile(u""_s, u"1"_s, u"1"_s));
}

// Each step records one finished transfer of a path; the totals after the steps tell which
// entry each record went to, however the lookups repeat, alternate or follow a reload.
TEST(UploadedFileList, EachRecordReachesTheEntryOfItsOwnPath) {
  // What happens to the list just before a step's record: nothing, clear, move away and replace
  // with an empty list, or move out and back.
  enum class Between { Nothing, Clear, MoveAway, MoveBack };
  struct Step {
    const char* path;
    Between before;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::pair<QString, qint64>> expected;  // path, finished transfers, in entry order
  };
  const Case cases[] = {
      {"the same path again", {{"/a", Between::Nothing}, {"/a", Between::Nothing}}, {{u"/a"_s, 2}}},
      {"alternating paths",
       {{"/a", Between::Nothing}, {"/b", Between::Nothing}, {"/a", Between::Nothing}, {"/b", Between::Nothing}},
       {{u"/a"_s, 2}, {u"/b"_s, 2}}},
      {"paths that differ in case", {{"/a", Between::Nothing}, {"/A", Between::Nothing}}, {{u"/a"_s, 1}, {u"/A"_s, 1}}},
      {"a cleared list",
       {{"/a", Between::Nothing}, {"/b", Between::Clear}, {"/a", Between::Nothing}},
       {{u"/b"_s, 1}, {u"/a"_s, 1}}},
      {"a list moved away and filled again",
       {{"/a", Between::Nothing}, {"/b", Between::Nothing}, {"/b", Between::MoveAway}, {"/a", Between::Nothing}},
       {{u"/b"_s, 1}, {u"/a"_s, 1}}},
      {"a list moved back",
       {{"/a", Between::Nothing}, {"/b", Between::Nothing}, {"/a", Between::MoveBack}},
       {{u"/a"_s, 2}, {u"/b"_s, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A list of its own, not the global store, so every case starts empty.
    orv::core::tUploadedFileList list;
    for (const Step& step : c.steps) {
      switch (step.before) {
        case Between::Nothing:
          break;
        case Between::Clear:
          list.clear();
          break;
        case Between::MoveAway: {
          orv::core::tUploadedFileList elsewhere = std::move(list);
          // The moved-from list is replaced by a new one, so later records must find nothing left
          // from before the move.
          list = orv::core::tUploadedFileList();
          break;
        }
        case Between::MoveBack: {
          orv::core::tUploadedFileList elsewhere = std::move(list);
          // The entries return unchanged, so the record for /a must reach its existing entry and
          // give /a a count of 2.
          list = std::move(elsewhere);
          break;
        }
      }
      // entry creates a missing path's entry at the end of the list and returns a reference, so
      // the increment lands in the list itself.
      ++list.entry(QString::fromLatin1(step.path)).nbFinishedSession;
    }
    std::vector<std::pair<QString, qint64>> totals;
    // The list is iterated in entry order, which is the order expected lists are given in.
    for (const tUploadedFile& file : list) {
      totals.emplace_back(file.path, file.nbFinishedSession);
    }
    EXPECT_EQ(totals, c.expected);
  }
}

}  // namespace
