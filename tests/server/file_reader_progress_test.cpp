/*
 * Tests what a usrFileReader shows while it uploads a file. The uploads window rows and captions,
 * the tooltip, the tray icon, the history and the store of sent files are all checked.
 * RecordingViews stands in for both views: it registers itself on construction, writes each call
 * it receives as a short text, and keeps the rows it was told to add. Each test writes a file,
 * connects a TransferHost, hands the file off and calls SendData. It then compares the recorded
 * calls and counters with the exact sequence expected. The last test drives the refresh timer's
 * ticks by hand to check percent and rate.
 */
#include "file_transfer_host.h"
#include "server/upload_details.h"

namespace transfertest {
namespace {

using orv::core::gUploadedLists;
using orv::server::tUploadInProgressInfos;

// Words for flags in the recorded texts, so a whole call compares as one string.
QString text(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The calls the uploads window and the tray icon receive, as short texts.
class RecordingViews : public orv::server::UploadsWindowView, public orv::server::TrayIconView {
 public:
  // Registering as both views routes every call the reader makes into this recorder.
  RecordingViews() {
    orv::server::setUploadsWindowView(this);
    orv::server::setTrayIconView(this);
  }
  // Unregistering leaves no pointer to a destroyed object once the recorder goes out of scope.
  ~RecordingViews() override {
    orv::server::setUploadsWindowView(nullptr);
    orv::server::setTrayIconView(nullptr);
  }

  // Answers from rows, which add fills and remove empties, so the reader sees the rows it made.
  bool IsUploadExistInList(int index) const override { return rows.contains(index); }
  void addUploadInProgressInList(int index, const QString& filePath, int percent, double bytesSent, double totalSize,
                                 double rate, const QString& clientInfos, bool isPartialTransfer) override {
    // Runs before the row is recorded, while the reader is still inside its send, so a test can
    // read its state at that moment.
    if (onAdd) {
      onAdd();
    }
    rows << index;
    calls << QStringLiteral("add %1 %2 %3 %4 %5 %6 %7 %8")
                 .arg(index)
                 .arg(filePath)
                 .arg(percent)
                 .arg(bytesSent)
                 .arg(totalSize)
                 .arg(rate)
                 .arg(clientInfos)
                 .arg(text(isPartialTransfer));
  }
  void RefreshUploadInProgressList(int index, int percent, double bytesSent, double totalSize, double rate) override {
    calls << QStringLiteral("refresh %1 %2 %3 %4 %5").arg(index).arg(percent).arg(bytesSent).arg(totalSize).arg(rate);
  }
  void RemoveUploadInProgressInList(int index) override {
    rows.removeAll(index);
    calls << QStringLiteral("remove %1").arg(index);
  }
  // The date is left out of the text, so the recorded calls do not depend on the clock.
  void addUploadedFileInList(const QString& filePath, const QDateTime&, bool isFinished, bool isCompleteFile,
                             bool isUpdateSameFile, bool isResort, bool isSessionTransfer) override {
    calls << QStringLiteral("sent %1 %2 %3 %4 %5 %6")
                 .arg(filePath)
                 .arg(text(isFinished), text(isCompleteFile), text(isUpdateSameFile), text(isResort),
                      text(isSessionTransfer));
  }
  void RefreshUploadsInProgressFrameText() override { calls << QStringLiteral("caption in progress"); }
  void RefreshUploadedFilesFrameText() override { calls << QStringLiteral("caption sent"); }
  void subShowUploadInProgressTooltip(int index, const tUploadInProgressInfos& infos, int x, int y,
                                      bool refreshOnly) override {
    // Only the last infos are kept, for the checks after a tick.
    tooltip = infos;
    calls << QStringLiteral("tooltip %1 %2 %3 %4").arg(index).arg(x).arg(y).arg(text(refreshOnly));
  }

  // Lets a test hide the tray and check that the reader then sends it nothing.
  bool getIsIconIsVisible() const override { return trayShown; }
  void AddOrRefreshSystrayIcon() override { ++trayRefreshes; }

  QList<int> rows;
  QStringList calls;
  std::function<void()> onAdd;  // called as a row is added, while its reader sends
  tUploadInProgressInfos tooltip;
  bool trayShown = true;
  int trayRefreshes = 0;
};

TEST_F(FileTransferTest, SmallUploadShowsItsRowOnceAndEndsOnce) {
  gConfiguration.AppState.blnUploadsFormLoaded = true;
  RecordingViews views;
  const QString path = folder.write(QStringLiteral("song.mp3"), patterned(1000));
  TransferHost host;
  host.connect();
  host.handOff(path);
  host.reader->SendData();
  ASSERT_TRUE(host.waitForClose());
  // A small file gives one add with zero percent and rate, then remove and sent, with no refresh
  // between.
  EXPECT_EQ(views.calls,
            QStringList({QStringLiteral("add 1 %1 0 0 1000 0 127.0.0.1 false").arg(path), QStringLiteral("remove 1"),
                         QStringLiteral("sent %1 true true true true true").arg(path)}));
  EXPECT_EQ(historyEvents(),
            QStringList({QStringLiteral("1 127.0.0.1 ") + path, QStringLiteral("3 127.0.0.1 ") + path}));
  ASSERT_EQ(gUploadedLists.transfers.size(), 1u);
  EXPECT_EQ(gUploadedLists.transfers[0].transferred, 1000.0);
  // The first tick, the start, the end and the reader's unload.
  EXPECT_EQ(views.trayRefreshes, 4);
}

// A part of a file shows and counts the part: its own length in the row, the bytes sent in
// the store, and never the complete file, even from the first byte.
TEST_F(FileTransferTest, APartShowsAndCountsItsOwnBytes) {
  // A block size of 4096 makes the 10000-byte part go in three blocks: 4096, 4096 and 1808.
  gConfiguration.AppState.blnUploadsFormLoaded = true;
  gConfiguration.AdvancedParameters.APP_FILE_READER_BLOCK_SIZE = 4096;
  const struct {
    const char* range;
    qint64 fileSize;
    qint64 partStart;
    qint64 partLength;
  } cases[] = {
      {"0-0", 1000, 0, 1},
      {"0-99", 1000, 0, 100},
      {"-10", 1000, 990, 10},
      {"100-199", 1000, 100, 100},
      {"5000-14999", 150000, 5000, 10000},  // block by block
  };
  // The cases share one test, so the store is emptied and fresh views are made for each one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    RecordingViews views;
    gUploadedLists = {};
    const QString path = folder.write(QStringLiteral("part.bin"), patterned(c.fileSize));
    TransferHost host;
    host.connect();
    host.handOff(path);
    // The range text sets the part: "-10" on 1000 bytes starts at 990 and ends at 1000.
    host.reader->setByteRange(c.range, {});
    // The details window tells a part, even one from the first byte, with its own end: read
    // as the row comes, while the reader sends.
    std::vector<tUploadInProgressInfos> details;
    // Both ways of reading the details, from the reader and through readUpload, must tell the
    // part, even one starting at byte 0.
    views.onAdd = [&] {
      details.push_back(host.reader->getUploadInProgressInfos());
      details.push_back(orv::server::fnctUploadInProgressInfos(orv::server::readUpload(*host.reader), QDateTime()));
    };
    host.reader->SendData();
    ASSERT_TRUE(host.waitForClose());
    ASSERT_EQ(details.size(), 2u);
    for (const tUploadInProgressInfos& read : details) {
      EXPECT_TRUE(read.isPartialTransfer);
      EXPECT_EQ(read.rangeStart, static_cast<double>(c.partStart));
      EXPECT_EQ(read.rangeEnd, static_cast<double>(c.partStart + c.partLength));
    }
    ASSERT_FALSE(views.calls.isEmpty());
    // The row's total is the part's length, not the file's size.
    EXPECT_EQ(views.calls.first(), QStringLiteral("add 1 %1 0 0 %2 0 127.0.0.1 true").arg(path).arg(c.partLength));
    // The second flag, completeFile, is false for any part, even one that reaches the file's end.
    EXPECT_EQ(views.calls.last(), QStringLiteral("sent %1 true false true true true").arg(path));
    ASSERT_EQ(gUploadedLists.transfers.size(), 1u);
    EXPECT_EQ(gUploadedLists.transfers[0].transferred, static_cast<double>(c.partLength));
    EXPECT_FALSE(gUploadedLists.transfers[0].completeFile);
  }
}

TEST_F(FileTransferTest, NothingReachesAClosedUploadsWindowOrAHiddenTray) {
  // A closed uploads window and a hidden tray get no calls at all, yet the store still records the
  // transfer.
  gConfiguration.AppState.blnUploadsFormLoaded = false;
  RecordingViews views;
  views.trayShown = false;
  const QString path = folder.write(QStringLiteral("song.mp3"), patterned(1000));
  TransferHost host;
  host.connect();
  host.handOff(path);
  host.reader->SendData();
  ASSERT_TRUE(host.waitForClose());
  EXPECT_TRUE(views.calls.isEmpty());
  EXPECT_EQ(views.trayRefreshes, 0);
  EXPECT_EQ(gUploadedLists.transfers.size(), 1u);
}

TEST_F(FileTransferTest, ResourcesAndThumbnailsAreNeverUploads) {
  gConfiguration.AppState.blnUploadsFormLoaded = true;
  RecordingViews views;
  const QString path = folder.write(QStringLiteral("icon.png"), patterned(100000));
  TransferHost host;
  host.connect();
  host.handOff(path);
  // An invisible transfer goes in one piece with no row, no history and no store entry; the tray
  // is refreshed only at the reader's unload.
  host.reader->setIsInvibleTransfer(true);
  host.reader->SendData();
  ASSERT_TRUE(host.waitForClose());
  EXPECT_EQ(host.dataArrivals, 1) << "sent in one piece whatever its size";
  EXPECT_TRUE(views.calls.isEmpty());
  EXPECT_EQ(views.trayRefreshes, 1) << "the reader's unload only";
  EXPECT_TRUE(orv::core::gHistoryLists.events.empty());
  EXPECT_TRUE(gUploadedLists.transfers.empty());
}

// A large upload to a client that stops reading: the ticks sample the body bytes sent.
TEST_F(FileTransferTest, TicksRefreshTheRowRateAndTooltipOfALargeUpload) {
  gConfiguration.AppState.blnUploadsFormLoaded = true;
  gConfiguration.AppDisplay.SHOW_TRANSFERS_LISTS_INFOS = true;
  gConfiguration.AppDisplay.blnUploadInProgressTooltipShown = true;
  gConfiguration.AppDisplay.intUploadInProgressTooltipIndex = kSlot;
  gConfiguration.AdvancedParameters.APP_FILE_READER_BLOCK_SIZE = 4096;
  RecordingViews views;
  // 8 MiB from byte 24 leaves 8388584 bytes to send, far more than the paused client takes in at
  // once, so the upload stays in progress.
  const qint64 size = 8 * 1024 * 1024;
  const QString path = folder.write(QStringLiteral("film.avi"), patterned(size));
  TransferHost host;
  TcpPeer& peer = host.connect(4096);
  peer.pauseReading();
  host.handOff(path);
  // Starting at byte 24 makes this a part, so the row shows true and counts size minus 24.
  host.reader->setBitRange(24);
  host.reader->SendData();
  processPendingEvents(10);
  ASSERT_TRUE(host.reader);
  EXPECT_TRUE(host.reader->uploadInfosRefreshTimer().isActive());
  EXPECT_EQ(host.reader->uploadInfosRefreshTimer().interval(), 1000);
  const double required = static_cast<double>(size - 24);
  ASSERT_FALSE(views.calls.isEmpty());
  EXPECT_EQ(views.calls.first(), QStringLiteral("add 1 %1 0 0 %2 0 127.0.0.1 true").arg(path).arg(required));

  views.calls.clear();
  host.reader->trmUploadInfosRefresh_Timer();  // the first tick takes a sample, no rate yet
  const double first = host.reader->getBodyBytesSent();
  ASSERT_GT(first, 0);
  // Percent is rounded to the nearest whole: 100000 bytes out of 8388584 is about 1.19 per cent.
  const int firstPercent = static_cast<int>(std::nearbyint(first / required * 100));
  // The client reads a little while it stays paused for the loop, until the transfer has
  // moved on by a whole per cent or more, however busy the machine.
  ASSERT_TRUE(processEventsUntil([&] {
    peer.readNow();
    return !host.reader || host.reader->getBodyBytesSent() >= first + 100000;
  }));
  ASSERT_TRUE(host.reader);
  host.reader->trmUploadInfosRefresh_Timer();
  const double second = host.reader->getBodyBytesSent();
  const int percent = static_cast<int>(std::nearbyint(second / required * 100));
  EXPECT_GT(percent, firstPercent);
  // The rate is the bytes sent between the two ticks, so the first tick, with no sample before it,
  // reports 0.
  EXPECT_EQ(host.reader->getUploadRate(), second - first);
  EXPECT_EQ(host.reader->getUploadPercent(), percent);
  // Each tick gives a row refresh, the in-progress caption and a tooltip refresh at 0,0, in that
  // order.
  EXPECT_EQ(
      views.calls,
      QStringList({QStringLiteral("refresh 1 %1 %2 %3 0").arg(firstPercent).arg(first).arg(required),
                   QStringLiteral("caption in progress"), QStringLiteral("tooltip 1 0 0 true"),
                   QStringLiteral("refresh 1 %1 %2 %3 %4").arg(percent).arg(second).arg(required).arg(second - first),
                   QStringLiteral("caption in progress"), QStringLiteral("tooltip 1 0 0 true")}));
  EXPECT_EQ(views.tooltip.filePath, path);
  EXPECT_EQ(views.tooltip.rangeStart, 24.0);
  EXPECT_EQ(views.tooltip.fileSize, static_cast<double>(size));
  // Remaining bytes count down from the part's length, not from the file's size.
  EXPECT_EQ(views.tooltip.remainingBytes, required - second);
  EXPECT_EQ(views.tooltip.currentRate, second - first);
  EXPECT_EQ(views.tooltip.averageRate, -1) << "no whole second since the start";
  EXPECT_EQ(views.tooltip.clientAppName, QStringLiteral("curl/8"));

  // Cancelled: one interrupted row, then the timer stops at its next tick.
  views.calls.clear();
  // Cleaning up an active upload records it as not finished and refreshes both captions.
  host.cleanUp();
  EXPECT_EQ(views.calls,
            QStringList({QStringLiteral("remove 1"), QStringLiteral("sent %1 false false true true true").arg(path),
                         QStringLiteral("caption in progress"), QStringLiteral("caption sent")}));
  EXPECT_EQ(historyEvents().last(), QStringLiteral("2 127.0.0.1 ") + path);
  ASSERT_EQ(gUploadedLists.transfers.size(), 1u);
  // No events ran after the second tick, so the bytes stored at the cancel equal that tick's
  // sample.
  EXPECT_EQ(gUploadedLists.transfers[0].transferred, second);
}

}  // namespace
}  // namespace transfertest
