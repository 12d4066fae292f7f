/*
 * Tests how upload details are built: an upload reading becomes a record of path, range and rates,
 * connection slots give per-slot records and totals, totals become the tray line, and rows of
 * gUploadedLists become sent-transfer records with per-file counts. The fixture clears the
 * uploaded lists, pins the platform clock at kStart and sets the C locale before each test. It
 * then restores the configuration, clock and language afterwards, so no test sees another's rows
 * or texts.
 */
#include "server/upload_details.h"

#include "core/configuration.h"
#include "core/language.h"
#include "core/uploaded_store.h"
#include "platform/clock.h"
#include "server/connection_slots.h"
#include "server/file_reader.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <vector>

namespace {

using namespace Qt::StringLiterals;
using orv::core::gUploadedLists;
using orv::core::subAddUploadInUploadedLists;
using orv::server::ConnectionSlots;
using orv::server::fnctSystrayTooltipText;
using orv::server::fnctUploadInProgressInfos;
using orv::server::getUploadedFileInfos;
using orv::server::getUploadedFilesTotals;
using orv::server::getUploadInProgressInfos;
using orv::server::getUploadsInProgressTotals;
using orv::server::tUploadedFileInfos;
using orv::server::tUploadInProgressInfos;
using orv::server::tUploadsInProgressTotals;
using orv::server::UploadReading;

// The start sits at .900 of its second, so a step of only 100 ms already crosses a whole-second
// boundary, which the rate cases rely on.
const QDateTime kStart(QDate(2006, 3, 7), QTime(4, 5, 9, 900));

class UploadDetails : public ::testing::Test {
 protected:
  // The C locale keeps the numbers in the expected tray strings free of locale group separators.
  void SetUp() override {
    saved_ = orv::core::gConfiguration;
    gUploadedLists = {};
    orv::platform::setFixedDateTime(kStart);
    QLocale::setDefault(QLocale::c());
  }
  // gLanguage is reset because the tray test sets texts on it.
  void TearDown() override {
    orv::platform::clearFixedDateTime();
    gUploadedLists = {};
    orv::core::gConfiguration = saved_;
    orv::core::gLanguage = {};
  }

  // 1000 of 4000 required bytes sent, from byte 1000 of a 5000-byte file, at 250 bytes per second.
  static UploadReading reading() {
    UploadReading upload;
    upload.isActiveUpload = true;
    upload.filePath = u"/srv/film.avi"_s;
    upload.startDate = kStart;
    upload.requiredFileSize = 4000;
    upload.bodyBytesSent = 1000;
    upload.bitRange = 1000;
    upload.isPartialTransfer = true;
    upload.fileSize = 5000;
    upload.uploadRate = 250;
    upload.clientAppName = u"curl/8"_s;
    upload.clientInfos = u"10.0.0.1 (bob)"_s;
    return upload;
  }

  orv::core::tConfiguration saved_;
};

// ---- An upload in progress ----

TEST_F(UploadDetails, AnUploadInProgressShowsWhatItsReaderTells) {
  // Four seconds after the start: 1000 sent over 4 s gives the average 250.
  const tUploadInProgressInfos infos = fnctUploadInProgressInfos(reading(), kStart.addSecs(4));
  EXPECT_EQ(infos.filePath, u"/srv/film.avi"_s);
  EXPECT_EQ(infos.startDate, kStart);
  // 4000 required less 1000 sent.
  EXPECT_EQ(infos.remainingBytes, 3000);
  EXPECT_EQ(infos.rangeStart, 1000) << "a range from byte 1000";
  EXPECT_TRUE(infos.isPartialTransfer);
  // The range start 1000 plus the 4000 required bytes.
  EXPECT_EQ(infos.rangeEnd, 5000);
  EXPECT_EQ(infos.fileSize, 5000);
  EXPECT_EQ(infos.currentRate, 250);
  EXPECT_EQ(infos.averageRate, 250);
  EXPECT_EQ(infos.clientAppName, u"curl/8"_s);
  EXPECT_EQ(infos.clientInfos, u"10.0.0.1 (bob)"_s);
}

// A part that begins at the first byte is still a part: its flag tells, not its start.
TEST_F(UploadDetails, APartFromTheFirstByteIsNoWholeFile) {
  UploadReading upload = reading();
  upload.bitRange = 0;
  upload.requiredFileSize = 100;
  upload.bodyBytesSent = 0;
  // With a range from 0, the range end is the 100 required bytes; with 5000 required it is the
  // file's size.
  const tUploadInProgressInfos part = fnctUploadInProgressInfos(upload, kStart);
  EXPECT_TRUE(part.isPartialTransfer);
  EXPECT_EQ(part.rangeStart, 0);
  EXPECT_EQ(part.rangeEnd, 100);
  upload.isPartialTransfer = false;
  upload.requiredFileSize = 5000;
  const tUploadInProgressInfos whole = fnctUploadInProgressInfos(upload, kStart);
  EXPECT_FALSE(whole.isPartialTransfer);
  EXPECT_EQ(whole.rangeEnd, 5000);
}

// The average is the bytes sent over the whole-second boundaries crossed since the start, rounded
// half to even, and -1 when nothing was sent, no boundary was crossed or the clock went back. From
// .900, 3000 ms crosses 3 boundaries, so 1000/3 gives 333; 2000 ms crosses 2, so 5/2 = 2.5 gives 2
// and 7/2 = 3.5 gives 4. The current rate is the reader's rate rounded the same way: 99.6 gives
// 100.
TEST_F(UploadDetails, RatesAreWholeBytesPerSecondOverTheSecondsPassed) {
  struct Case {
    const char* name;
    double sent;
    double rate;
    qint64 elapsedMs;  // from a start at .900 of its second
    double currentRate;
    double averageRate;
  };
  const std::vector<Case> cases = {
      {"nothing sent yet", 0, 0, 5000, 0, -1},
      {"in the second it started", 1000, 0, 50, 0, -1},
      {"a boundary passed after 100 ms", 1000, 0, 100, 0, 1000},
      {"a tick that sent nothing", 1000, 0, 2000, 0, 500},
      {"halves go to the even number", 5, 2.5, 2000, 2, 2},
      {"and up to the even number", 7, 3.5, 2000, 4, 4},
      {"a fraction rounds", 1000, 99.6, 3000, 100, 333},
      {"a clock set back", 1000, 10, -5000, 10, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UploadReading upload = reading();
    upload.bodyBytesSent = c.sent;
    upload.uploadRate = c.rate;
    const tUploadInProgressInfos infos = fnctUploadInProgressInfos(upload, kStart.addMSecs(c.elapsedMs));
    EXPECT_EQ(infos.currentRate, c.currentRate);
    EXPECT_EQ(infos.averageRate, c.averageRate);
  }
}

// Only slot 1 holds a socket and none holds a reader; out-of-range indexes such as -1 and 32767
// also give the default record, whose average is 0 rather than the -1 of a reader that sent
// nothing.
TEST_F(UploadDetails, ASlotWithoutAFileReaderGivesTheEmptyRecord) {
  ConnectionSlots slots;
  slots.loadSocket(1, u"test"_s);
  for (const int index : {0, 1, 2, -1, 32767}) {
    SCOPED_TRACE(index);
    const tUploadInProgressInfos infos = getUploadInProgressInfos(slots, index);
    EXPECT_TRUE(infos.filePath.isEmpty());
    EXPECT_FALSE(infos.startDate.isValid());
    EXPECT_EQ(infos.remainingBytes, 0);
    EXPECT_EQ(infos.averageRate, 0) << "0, not -1";
    EXPECT_TRUE(infos.clientInfos.isEmpty());
  }
}

// The reader started 10 s before the pinned clock but sent nothing, so its average is -1.
TEST_F(UploadDetails, TheDetailsOfASlotAreReadFromItsFileReader) {
  ConnectionSlots slots;
  slots.loadSocket(2, u"test"_s);
  orv::server::usrFileReader& reader = slots.loadFileReader(2, u"test"_s);
  reader.setFilePath(u"/srv/song.mp3"_s);
  reader.setClientInfos(u"10.0.0.9"_s);
  reader.setClientAppName(u"player"_s);
  reader.setTransferStartDate(kStart.addSecs(-10));
  reader.setBitRange(0);
  const tUploadInProgressInfos infos = getUploadInProgressInfos(slots, 2);
  EXPECT_EQ(infos.filePath, u"/srv/song.mp3"_s);
  EXPECT_EQ(infos.clientInfos, u"10.0.0.9"_s);
  EXPECT_EQ(infos.clientAppName, u"player"_s);
  EXPECT_EQ(infos.startDate, kStart.addSecs(-10));
  EXPECT_EQ(infos.averageRate, -1) << "nothing sent";
}

// ---- The totals of the uploads in progress ----

TEST_F(UploadDetails, OnlyVisibleActiveUploadsCount) {
  ConnectionSlots slots;
  struct Slot {
    int index;
    bool active;
    bool invisible;
  };
  // Slot 2 is invisible and slot 3 inactive, leaving slots 1 and 5 to count; slot 4 below has no
  // reader and is skipped. No reader has bytes, so remaining and rate stay 0.
  for (const Slot& s : {Slot{1, true, false}, Slot{2, true, true}, Slot{3, false, false}, Slot{5, true, false}}) {
    slots.loadSocket(s.index, u"test"_s);
    orv::server::usrFileReader& reader = slots.loadFileReader(s.index, u"test"_s);
    reader.setIsActiveUpload(s.active);
    reader.setIsInvibleTransfer(s.invisible);
  }
  slots.loadSocket(4, u"test"_s);  // a connection without a reader
  const tUploadsInProgressTotals totals = getUploadsInProgressTotals(slots);
  EXPECT_EQ(totals.nbUploads, 2);
  EXPECT_EQ(totals.remainingBytes, 0);
  EXPECT_EQ(totals.rate, 0);
  // Slots with nothing loaded give zero uploads.
  EXPECT_EQ(getUploadsInProgressTotals(ConnectionSlots()).nbUploads, 0);
}

// The labels come from gLanguage, so each key the line uses is set first.
TEST_F(UploadDetails, TheTrayLineJoinsTheTotalsWithTheirLabels) {
  orv::core::gLanguage.setText(u"SYSTEM_MENU/NB_UPLOADS_IN_PROGRESS", u"Uploads in progress"_s);
  orv::core::gLanguage.setText(u"SYSTEM_MENU/RATE", u"Rate"_s);
  orv::core::gLanguage.setText(u"SYSTEM_MENU/REMAINING", u"Remaining"_s);
  orv::core::gLanguage.setText(u"HTLM/OTHER/BYTE", u"byte"_s);
  orv::core::gLanguage.setText(u"HTLM/OTHER/BYTES", u"bytes"_s);
  orv::core::gLanguage.setText(u"HTLM/OTHER/KILOBYTE", u"KB"_s);
  orv::core::gLanguage.setText(u"HTLM/OTHER/MEGABYTE", u"MB"_s);
  struct Case {
    tUploadsInProgressTotals totals;
    QString expected;
  };
  // The expected strings pin the exact spacing around each colon. A value of 0 or 1 takes "byte"
  // and 500 takes "bytes"; 2048 bytes/s gives 2 KB/s and 3145728 = 3 × 1048576 gives 3 MB.
  const std::vector<Case> cases = {
      {{0, 0, 0}, u"Uploads in progress :0, Rate : 0 byte/s, Remaining :0 byte"_s},
      {{1, 500, 1}, u"Uploads in progress :1, Rate : 1 byte/s, Remaining :500 bytes"_s},
      {{2, 3145728, 2048}, u"Uploads in progress :2, Rate : 2 KB/s, Remaining :3 MB"_s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fnctSystrayTooltipText(c.totals), c.expected);
  }
  // Empty slots give the same line as zero totals.
  EXPECT_EQ(orv::server::getSystrayTooltipText(ConnectionSlots()), cases[0].expected);
}

// ---- The sent transfers ----

TEST_F(UploadDetails, ASentTransferComesWithTheValuesOfItsFile) {
  // Two transfers of the same file; the second row differs from the first in every flag.
  subAddUploadInUploadedLists(u"/srv/a"_s, u"10.0.0.1"_s, 100, true, true);
  subAddUploadInUploadedLists(u"/srv/a"_s, u"10.0.0.2 (bob)"_s, 50, false, false);
  // Rows are numbered from 1, so 2 is the second transfer.
  const tUploadedFileInfos infos = getUploadedFileInfos(2);
  EXPECT_EQ(infos.clientInfos, u"10.0.0.2 (bob)"_s);
  EXPECT_EQ(infos.transferred, 50);
  EXPECT_FALSE(infos.isCompleteFile);
  EXPECT_FALSE(infos.isFinished);
  EXPECT_EQ(infos.filePath, u"/srv/a"_s);
  // The counts are those of the file, shared by both of its rows: one finished, one aborted and
  // 100 + 50 bytes sent.
  EXPECT_EQ(infos.nbFinishedSession, 1);
  EXPECT_EQ(infos.nbFinishedTotal, 1);
  EXPECT_EQ(infos.nbAbortSession, 1);
  EXPECT_EQ(infos.sizeSentSession, 150);
  EXPECT_EQ(infos.sizeSentTotal, 150);
}

TEST_F(UploadDetails, ARowWithoutItsFileHasZeroesAndANumberThatIsNoRowIsEmpty) {
  // Pushed straight into the list without going through subAddUploadInUploadedLists, so the row's
  // file has no counts and those fields stay 0.
  gUploadedLists.transfers.push_back({u"/srv/loaded"_s, false, u"2006/03/07 04:05:09"_s, u"10.0.0.1"_s, 7, true, true});
  const tUploadedFileInfos loaded = getUploadedFileInfos(1);
  EXPECT_EQ(loaded.filePath, u"/srv/loaded"_s);
  EXPECT_EQ(loaded.transferred, 7);
  EXPECT_EQ(loaded.nbFinishedSession, 0);
  EXPECT_EQ(loaded.nbFinishedTotal, 0);
  EXPECT_EQ(loaded.nbAbortSession, 0);
  EXPECT_EQ(loaded.sizeSentSession, 0);
  EXPECT_EQ(loaded.sizeSentTotal, 0);
  // With a single row, 0, 2, negatives and large numbers all name no row and give the empty
  // record.
  for (const qsizetype n : {qsizetype(0), qsizetype(-1), qsizetype(2), qsizetype(32767), qsizetype(-32768)}) {
    SCOPED_TRACE(n);
    const tUploadedFileInfos none = getUploadedFileInfos(n);
    EXPECT_TRUE(none.filePath.isEmpty());
    EXPECT_TRUE(none.clientInfos.isEmpty());
    EXPECT_EQ(none.transferred, 0);
    EXPECT_EQ(none.sizeSentTotal, 0);
  }
}

// The totals cover every row: 100 + 50 bytes over two transfers, of which one counts as finished.
TEST_F(UploadDetails, TheSentTotalsCountEveryRow) {
  EXPECT_EQ(getUploadedFilesTotals().nbTransfers, 0);
  subAddUploadInUploadedLists(u"/srv/a"_s, u"10.0.0.1"_s, 100, true, true);
  subAddUploadInUploadedLists(u"/srv/b"_s, u"10.0.0.1"_s, 50, false, true);
  const orv::server::tUploadedFilesTotals totals = getUploadedFilesTotals();
  EXPECT_EQ(totals.transferredTotal, 150);
  EXPECT_EQ(totals.nbTransfers, 2);
  EXPECT_EQ(totals.nbFinished, 1);
}

}  // namespace
