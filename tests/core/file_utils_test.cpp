/*
 * Exercises the file helpers of orv::core against real files, folders, links, FIFOs and devices
 * made in a temporary folder for each test. It covers the existence checks, read handles with
 * their positioned byte and value reads, sizes, last-write dates, etags and their stamps,
 * attributes, the current directory and the library lookup. Tests that need restrictive modes
 * register their paths through lockedCopy, so TearDown can open them again before the temporary
 * folder goes. The etag tests set modification times to the nanosecond with utimensat. The stamp
 * tests build a PathStatus by hand and switch the process time zone through TZ, restoring it
 * afterwards.
 */
#include "core/file_utils.h"

#include "platform/clock.h"
#include "platform/file_system.h"
#include "support/file_permissions.h"
#include "support/qt_printers.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace orv::core;

// Root is not held back by read and write mode bits, so checks that rely on a mode refusing access
// only hold for other users.
bool runsAsRoot() {
  return ::geteuid() == 0;
}

// Fails the calling test through ASSERT_EQ when chmod does not return 0. Being void, it returns
// only from this helper, so the caller carries on after a failure.
void setMode(const QString& path, mode_t mode) {
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Opens read-write because QFile sets file times only on an open file, and fails the calling test
// if either step fails.
void setLastWrite(const QString& path, const QDateTime& moment) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(moment, QFileDevice::FileModificationTime));
}

// The last write at the whole second of moment and the nanoseconds given past it.
void setLastWrite(const QString& path, const QDateTime& moment, long nanoseconds) {
  // The first timespec is the access time, which UTIME_OMIT leaves as it is; the second is the
  // modification time. The seconds of moment follow its own time spec, so a local QDateTime lands
  // on that local wall-clock second. nanoseconds must lie in 0..999999999 or utimensat refuses the
  // call.
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(moment.toSecsSinceEpoch()), nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Doubles the last separator, e.g. "/tmp/t/music" becomes "/tmp/t//music": the prefix before the
// last slash, an extra slash, then the rest starting at that slash. The path must contain a slash.
QString withDoubleSeparator(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return path.first(slash) + QLatin1Char('/') + path.sliced(slash);
}

class FileUtils : public ::testing::Test {
 protected:
  // Mode 0700 is applied to files and folders alike, and chmod failures are ignored because
  // nothing is left to assert here.
  void TearDown() override {
    // Leave nothing locked so the folder can be removed.
    for (const QString& path : locked_) {
      ::chmod(QFile::encodeName(path).constData(), 0700);
    }
  }

  // Records the path before changing its mode, so TearDown reopens it even if the test stops at a
  // later assertion. It returns the same path, not a copy, so it can be used inline.
  QString lockedCopy(const QString& path, mode_t mode) {
    locked_.append(path);
    setMode(path, mode);
    return path;
  }

  // Made fresh for each test, and every path the tests create lives under it.
  TempFolder temp_;
  // Paths whose modes TearDown must restore.
  QStringList locked_;
};

TEST_F(FileUtils, FolderExistsTellsAbsentFromUsable) {
  const QString folder = temp_.makeFolder(QStringLiteral("music"));
  const QString file = temp_.write(QStringLiteral("song.mp3"), "x");
  const QString link = temp_.file(QStringLiteral("link-to-music"));
  const QString dangling = temp_.file(QStringLiteral("dangling"));
  ASSERT_TRUE(QFile::link(folder, link));
  ASSERT_TRUE(QFile::link(temp_.file(QStringLiteral("gone")), dangling));

  // Each row is checked with both values of the second argument, and the two must agree for these
  // paths. Only a real folder, with or without a trailing slash, or a link to one counts as
  // Usable.
  const struct {
    QString path;
    ExistenceCode expected;
  } cases[] = {
      {QString(), ExistenceCode::Absent},
      {QStringLiteral("//server/share"), ExistenceCode::Absent},
      {withDoubleSeparator(folder), ExistenceCode::Absent},  // there, but refused
      {temp_.file(QStringLiteral("missing")), ExistenceCode::Absent},
      {file, ExistenceCode::Absent},
      {dangling, ExistenceCode::Absent},
      {folder, ExistenceCode::Usable},
      {folder + QLatin1Char('/'), ExistenceCode::Usable},
      {link, ExistenceCode::Usable},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(fnctFolderExists(row.path, false), row.expected) << row.path.toStdString();
    EXPECT_EQ(fnctFolderExists(row.path, true), row.expected) << row.path.toStdString();
  }
}

TEST_F(FileUtils, AFolderThatCannotBeEnteredOrListedIsNotUsable) {
  const ObeyFilePermissions obey;
  ASSERT_TRUE(obey.binding());
  const QString before = QDir::currentPath();
  const QString closed = lockedCopy(temp_.makeFolder(QStringLiteral("closed")), 0000);
  const QString enterOnly = lockedCopy(temp_.makeFolder(QStringLiteral("enter-only")), 0100);
  const QString listOnly = lockedCopy(temp_.makeFolder(QStringLiteral("list-only")), 0400);
  // None of the three modes grants both entering (x) and listing (r). With false they give
  // NotUsable; with true the same folders are Usable, so that argument leaves the access check
  // out.
  for (const QString& folder : {closed, enterOnly, listOnly}) {
    EXPECT_EQ(fnctFolderExists(folder, false), ExistenceCode::NotUsable) << folder.toStdString();
    EXPECT_EQ(fnctFolderExists(folder, true), ExistenceCode::Usable) << folder.toStdString();
  }
  // The check must leave the working directory where it found it, even for folders it could not
  // enter.
  EXPECT_EQ(QDir::currentPath(), before);
}

TEST_F(FileUtils, FolderExistsPutsTheCurrentDirectoryBack) {
  const QString before = QDir::currentPath();
  EXPECT_EQ(fnctFolderExists(temp_.makeFolder(QStringLiteral("sub")), false), ExistenceCode::Usable);
  EXPECT_EQ(QDir::currentPath(), before);
}

TEST_F(FileUtils, FileExistsCountsOnlyRegularFiles) {
  const QString file = temp_.write(QStringLiteral("song.mp3"), "x");
  const QString folder = temp_.makeFolder(QStringLiteral("music"));
  const QString link = temp_.file(QStringLiteral("link-to-song"));
  const QString dangling = temp_.file(QStringLiteral("dangling"));
  const QString pipe = temp_.file(QStringLiteral("pipe"));
  ASSERT_TRUE(QFile::link(file, link));
  ASSERT_TRUE(QFile::link(temp_.file(QStringLiteral("gone")), dangling));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

  // A link to a regular file counts. A folder, a FIFO, a character device, a link whose target is
  // gone and a path with a doubled separator do not.
  const struct {
    QString path;
    ExistenceCode expected;
  } cases[] = {
      {QString(), ExistenceCode::Absent},
      {withDoubleSeparator(file), ExistenceCode::Absent},
      {temp_.file(QStringLiteral("missing")), ExistenceCode::Absent},
      {folder, ExistenceCode::Absent},
      {dangling, ExistenceCode::Absent},
      {pipe, ExistenceCode::Absent},
      {QStringLiteral("/dev/zero"), ExistenceCode::Absent},
      {file, ExistenceCode::Usable},
      {link, ExistenceCode::Usable},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(fnctFileExists(row.path, false), row.expected) << row.path.toStdString();
    EXPECT_EQ(fnctFileExists(row.path, true), row.expected) << row.path.toStdString();
  }
}

TEST_F(FileUtils, AFileThatCannotBeOpenedIsNotUsable) {
  const ObeyFilePermissions obey;
  ASSERT_TRUE(obey.binding());
  const QString locked = lockedCopy(temp_.write(QStringLiteral("locked.txt"), "secret"), 0000);
  // Opening is what fails here, so the plain check gives NotUsable, the check with true gives
  // Usable, no handle comes back, the size is -1 and the date is the failure value 1980-01-01
  // 00:00:01.
  EXPECT_EQ(fnctFileExists(locked, false), ExistenceCode::NotUsable);
  EXPECT_EQ(fnctFileExists(locked, true), ExistenceCode::Usable);
  EXPECT_EQ(fnctOpenFileForRead(locked), orv::platform::kInvalidFileHandle);
  EXPECT_EQ(getFileSizeByPath(locked), -1);
  EXPECT_EQ(getFileLastWriteDate(locked), QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1)));
}

TEST_F(FileUtils, OpeningAPipeOrADeviceIsRefusedWithoutWaiting) {
  const QString pipe = temp_.file(QStringLiteral("pipe"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  // A FIFO with no writer would block a plain open for reading, so both calls must return at once
  // with the invalid handle.
  EXPECT_EQ(fnctOpenFileForRead(pipe), orv::platform::kInvalidFileHandle);
  EXPECT_EQ(fnctOpenFileForRead(QStringLiteral("/dev/zero")), orv::platform::kInvalidFileHandle);
  EXPECT_EQ(fnctOpenFileForRead(QString()), orv::platform::kInvalidFileHandle);
}

TEST_F(FileUtils, ReadsAtThePositionAndAShortReadIsNotSuccess) {
  // ScopedFileHandle closes the handle when the test ends.
  const ScopedFileHandle handle(fnctOpenFileForRead(temp_.write(QStringLiteral("digits"), "0123456789")));
  ASSERT_TRUE(handle.isValid());
  EXPECT_EQ(getFileSizeByHandle(handle.get()), 10);

  QByteArray bytes;
  // Each read advances the position: 4 bytes give "0123", the next 2 give "45", and the position
  // ends at 6.
  EXPECT_TRUE(fnctReadFileBytes(handle.get(), 4, bytes));
  EXPECT_EQ(bytes, QByteArray("0123"));
  EXPECT_TRUE(fnctReadFileBytes(handle.get(), 2, bytes));
  EXPECT_EQ(bytes, QByteArray("45"));

  // Seeking to 8 of 10 leaves two bytes.
  EXPECT_EQ(fnctSetFilePosition(handle.get(), 8), 8);
  EXPECT_FALSE(fnctReadFileBytes(handle.get(), 4, bytes));  // only two bytes are left
  EXPECT_EQ(bytes, QByteArray("89"));
  EXPECT_FALSE(fnctReadFileBytes(handle.get(), 1, bytes));  // at the end
  EXPECT_TRUE(bytes.isEmpty());

  EXPECT_EQ(fnctSetFilePosition(handle.get(), 0), 0);
  // A zero or negative count is a failure, not an empty success.
  EXPECT_FALSE(fnctReadFileBytes(handle.get(), 0, bytes));
  EXPECT_FALSE(fnctReadFileBytes(handle.get(), -3, bytes));
  // A count from a damaged file header must not allocate beyond what the file holds.
  EXPECT_FALSE(fnctReadFileBytes(handle.get(), qint64(1) << 50, bytes));
  // The huge count fails but still returns every byte that was there, which from position 0 is all
  // ten.
  EXPECT_EQ(bytes, QByteArray("0123456789"));
  // A negative position is refused and answered with -1.
  EXPECT_EQ(fnctSetFilePosition(handle.get(), -1), -1);
}

TEST_F(FileUtils, TheInvalidHandleAnswersFailureEverywhere) {
  constexpr int invalid = orv::platform::kInvalidFileHandle;
  QByteArray bytes("stale");
  // Failure empties the buffer rather than leaving the earlier "stale" bytes in it.
  EXPECT_FALSE(fnctReadFileBytes(invalid, 4, bytes));
  EXPECT_TRUE(bytes.isEmpty());
  EXPECT_EQ(getFileSizeByHandle(invalid), -1);
  EXPECT_EQ(fnctSetFilePosition(invalid, 0), -1);
  EXPECT_FALSE(fnctCloseFileHandle(invalid));
}

TEST_F(FileUtils, CloseAnswersWhetherTheHandleWasOpen) {
  const int handle = fnctOpenFileForRead(temp_.write(QStringLiteral("a"), "a"));
  ASSERT_NE(handle, orv::platform::kInvalidFileHandle);
  // A handle closes once; closing it again answers false.
  EXPECT_TRUE(fnctCloseFileHandle(handle));
  EXPECT_FALSE(fnctCloseFileHandle(handle));
}

TEST_F(FileUtils, ReadsValuesAsTheirMemoryImage) {
  // Nine bytes: 34 12, then 78 56 34 12, then E9 61 62. The expected numbers assume a
  // little-endian host, where the memory image of 0x1234 is 34 12.
  const QByteArray content("\x34\x12\x78\x56\x34\x12\xE9\x61\x62", 9);
  const ScopedFileHandle handle(fnctOpenFileForRead(temp_.write(QStringLiteral("values"), content)));
  ASSERT_TRUE(handle.isValid());

  qint16 small = 0;
  EXPECT_TRUE(fnctReadFileValue(handle.get(), 2, small));
  EXPECT_EQ(small, 0x1234);
  qint32 large = 0;
  EXPECT_TRUE(fnctReadFileValue(handle.get(), 4, large));
  EXPECT_EQ(large, 0x12345678);
  QString text;
  EXPECT_TRUE(fnctReadFileValue(handle.get(), 3, text));
  EXPECT_EQ(text, QStringLiteral("éab"));  // one character per byte, through the code page

  fnctSetFilePosition(handle.get(), 0);
  qint32 partial = -1;
  // One byte read into a qint32 that held -1 gives 0x34, so the bytes not read are zeroed rather
  // than kept.
  EXPECT_TRUE(fnctReadFileValue(handle.get(), 1, partial));
  EXPECT_EQ(partial, 0x34);

  fnctSetFilePosition(handle.get(), 0);
  qint16 tooWide = 7;
  // A width larger than the value's size is refused and leaves the value untouched.
  EXPECT_FALSE(fnctReadFileValue(handle.get(), 4, tooWide));
  EXPECT_EQ(tooWide, 7);

  // The file holds nine bytes, so from position 7 only two remain. Short reads fail and leave both
  // a number and a string as they were.
  fnctSetFilePosition(handle.get(), 7);
  qint32 shortRead = 7;
  EXPECT_FALSE(fnctReadFileValue(handle.get(), 4, shortRead));
  EXPECT_EQ(shortRead, 7);
  QString shortText = QStringLiteral("kept");
  fnctSetFilePosition(handle.get(), 7);
  EXPECT_FALSE(fnctReadFileValue(handle.get(), 5, shortText));
  EXPECT_EQ(shortText, QStringLiteral("kept"));
}

TEST_F(FileUtils, SizesComeFromTheFile) {
  EXPECT_EQ(getFileSizeByPath(temp_.write(QStringLiteral("five"), "12345")), 5);
  EXPECT_EQ(getFileSizeByPath(temp_.write(QStringLiteral("empty"), "")), 0);
  // A missing file has size -1, which sets it apart from the empty file's 0.
  EXPECT_EQ(getFileSizeByPath(temp_.file(QStringLiteral("missing"))), -1);
}

TEST_F(FileUtils, LastWriteDateIsLocalTimeToTheSecond) {
  const QString file = temp_.write(QStringLiteral("dated"), "x");
  // The 750 ms are dropped, so the date comes back at the whole second, in local time.
  setLastWrite(file, QDateTime(QDate(2006, 3, 7), QTime(14, 5, 9, 750)));
  const QDateTime written = getFileLastWriteDate(file);
  EXPECT_EQ(written, QDateTime(QDate(2006, 3, 7), QTime(14, 5, 9)));
  EXPECT_EQ(written.timeSpec(), Qt::LocalTime);

  // A folder opens too, so it has its own date rather than the one of a failure.
  EXPECT_NE(getFileLastWriteDate(temp_.makeFolder(QStringLiteral("folder"))),
            QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1)));

  // A missing file gives the same failure value as a file that cannot be opened.
  EXPECT_EQ(getFileLastWriteDate(temp_.file(QStringLiteral("missing"))), QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1)));
}

TEST_F(FileUtils, EtagJoinsTheLocalDateItsFractionAndTheSizeInHexadecimal) {
  const QString file = temp_.write(QStringLiteral("tagged"), QByteArray(5000, 'x'));
  setLastWrite(file, QDateTime(QDate(2006, 3, 7), QTime(14, 5, 9)), 0);
  // The 38 hex digits read 07D6 (2006), 03, 07, 0E (14), 05, 09, then eight digits of nanoseconds
  // and sixteen of size, where 1388 is 5000. Without a size argument the file's own size is used,
  // so both calls agree.
  EXPECT_EQ(getFileEtag(file), QStringLiteral("07D603070E0509000000000000000000001388"));
  EXPECT_EQ(getFileEtag(file, 5000), QStringLiteral("07D603070E0509000000000000000000001388"));
  // 6442450944 is 0x180000000, so the size field becomes 0000000180000000. The size passed in wins
  // over the 5000 bytes on disk.
  EXPECT_EQ(getFileEtag(file, 6442450944), QStringLiteral("07D603070E0509000000000000000180000000"));
  setLastWrite(file, QDateTime(QDate(2006, 3, 7), QTime(14, 5, 9)), 250000000);
  // 250000000 ns is 0EE6B280 in the nanosecond field.
  EXPECT_EQ(getFileEtag(file), QStringLiteral("07D603070E05090EE6B2800000000000001388"));
  setLastWrite(file, QDateTime(QDate(2006, 3, 7), QTime(14, 5, 9)), 999999999);
  // 999999999 ns, the largest fraction, is 3B9AC9FF.
  EXPECT_EQ(getFileEtag(file), QStringLiteral("07D603070E05093B9AC9FF0000000000001388"));

  // A missing file, a folder and a doubled separator all give "-1".
  EXPECT_EQ(getFileEtag(temp_.file(QStringLiteral("missing"))), QStringLiteral("-1"));
  EXPECT_EQ(getFileEtag(temp_.makeFolder(QStringLiteral("folder"))), QStringLiteral("-1"));
  EXPECT_EQ(getFileEtag(withDoubleSeparator(file)), QStringLiteral("-1"));
}

// Each row: two versions of a file, a local write moment and a size each, whose fields
// written without leading zeros run together into the same text (given after the sentence).
// Their tags differ.
TEST_F(FileUtils, TwoVersionsOfAFileNeverShareAnEtag) {
  // The size is handed to getFileEtag rather than written to the file, so sizes such as 4 GiB need
  // no disk space.
  struct Version {
    QDateTime written;
    qint64 size;
    long nanoseconds = 0;
  };
  // First row, with fields in hex and no padding: 2026=7EA, 3, 13=D, 1, 26=1A, 5, 90054=15FC6
  // gives 7EA3D11A515FC6. The second version gives 7EA, 3, D, 11, A, 5, 15FC6, the same text, so
  // only fixed-width fields keep the etags apart.
  const struct {
    const char* sentence;
    Version first;
    Version second;
  } cases[] = {
      {"one size written at 01:26:05 and at 17:10:05 of one day (7EA3D11A515FC6)",
       {{{2026, 3, 13}, {1, 26, 5}}, 90054},
       {{{2026, 3, 13}, {17, 10, 5}}, 90054}},
      {"21,384 bytes at 15:20:01 and 904 bytes at 15:20:21 (7EACDF1415388)",
       {{{2026, 12, 13}, {15, 20, 1}}, 21384},
       {{{2026, 12, 13}, {15, 20, 21}}, 904}},
      {"4 GiB and 16 bytes at one moment (...10)",
       {{{2026, 12, 13}, {15, 20, 1}}, 4294967296},
       {{{2026, 12, 13}, {15, 20, 1}}, 16}},
      {"the 1st of January at 21:07:30 and the 17th at 05:07:30 (7EA111571E64)",
       {{{2026, 1, 1}, {21, 7, 30}}, 100},
       {{{2026, 1, 17}, {5, 7, 30}}, 100}},
      {"one size written at 15:01:26 and at 15:17:10 of one day (7EACDF11A64)",
       {{{2026, 12, 13}, {15, 1, 26}}, 100},
       {{{2026, 12, 13}, {15, 17, 10}}, 100}},
      {"one size written twice within one second (the same second)",
       {{{2026, 12, 13}, {15, 20, 1}}, 100, 120000000},
       {{{2026, 12, 13}, {15, 20, 1}}, 100, 870000000}},
      {"one size written twice a nanosecond apart",
       {{{2026, 12, 13}, {15, 20, 1}}, 100, 5},
       {{{2026, 12, 13}, {15, 20, 1}}, 100, 6}},
  };
  // One file is reused, and only its modification time changes between the two versions of a row.
  const QString file = temp_.write(QStringLiteral("versioned"), "x");
  for (const auto& row : cases) {
    SCOPED_TRACE(row.sentence);
    setLastWrite(file, row.first.written, row.first.nanoseconds);
    const QString first = getFileEtag(file, row.first.size);
    setLastWrite(file, row.second.written, row.second.nanoseconds);
    const QString second = getFileEtag(file, row.second.size);
    EXPECT_NE(first, second);
  }
}

TEST_F(FileUtils, AnOpenFileStampHoldsTheValuesOfItsPath) {
  const QString file = temp_.write(QStringLiteral("stamped"), QByteArray(5000, 'x'));
  // 750000001 ns makes the fraction field 2CB41781, and the stamp's etag must match getFileEtag
  // for the same path and size.
  setLastWrite(file, QDateTime(QDate(2006, 3, 7), QTime(14, 5, 9)), 750000001);
  const ScopedFileHandle handle(fnctOpenFileForRead(file));
  ASSERT_TRUE(handle.isValid());
  const OpenFileStamp stamp = getOpenFileStamp(file, handle.get(), 5000);
  // getFileLastWriteDate is to the second, so equality means the stamp drops the 750 ms as well.
  EXPECT_EQ(stamp.lastWriteUtc, getFileLastWriteDate(file).toUTC());
  EXPECT_EQ(stamp.lastWriteUtc.timeSpec(), Qt::UTC);
  EXPECT_EQ(stamp.etag, getFileEtag(file, 5000));
  EXPECT_EQ(stamp.etag, QStringLiteral("07D603070E05092CB417810000000000001388"));
  EXPECT_EQ(getOpenFileStamp(file, handle.get(), 6442450944).etag, getFileEtag(file, 6442450944));
  // What getFileEtag refuses, the stamp refuses too.
  EXPECT_EQ(getOpenFileStamp(withDoubleSeparator(file), handle.get(), 5000).etag, QStringLiteral("-1"));
  // A folder opens for reading and yields a date, but no etag.
  const QString folder = temp_.makeFolder(QStringLiteral("folder"));
  const ScopedFileHandle folderHandle(fnctOpenFileForRead(folder));
  ASSERT_TRUE(folderHandle.isValid());
  EXPECT_EQ(getOpenFileStamp(folder, folderHandle.get(), 0).etag, QStringLiteral("-1"));
  EXPECT_EQ(getOpenFileStamp(folder, folderHandle.get(), 0).lastWriteUtc, getFileLastWriteDate(folder).toUTC());
  // The invalid handle gives "-1" and the failure date 1980-01-01 00:00:01, converted to UTC.
  const OpenFileStamp none = getOpenFileStamp(file, orv::platform::kInvalidFileHandle, 5000);
  EXPECT_EQ(none.etag, QStringLiteral("-1"));
  EXPECT_EQ(none.lastWriteUtc, QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1)).toUTC());
}

// Each row: a file written at a moment in UTC, seen in a zone, has the etag of its local
// date. The years from 1970 to 9999 are worked out without a date-time; the rows at and
// beyond their edges, across midnight, the year, leap days and summer time show that both
// ways give the same fields.
struct StampEtagCase {
  // Shown by SCOPED_TRACE when a row fails.
  const char* sentence;
  // A POSIX TZ string in which the sign is the reverse of the usual offset: "ABC+3" is three hours
  // behind UTC and "XYZ-9" nine hours ahead.
  const char* zone;
  QDate date;
  QTime time;
  qint64 size;
  // Expected etag in the layout traced in EtagJoinsTheLocalDateItsFractionAndTheSizeInHexadecimal.
  const char* etag;
  qint32 nanoseconds = 0;  // past the second of time
};

// Trace of one row: 2024-01-01 01:00 UTC in "ABC+3" is 2023-12-31 22:00 local, so the tag starts
// 07E7 0C 1F 16 (2023, 12, 31, 22).
const StampEtagCase kStampEtagCases[] = {
    {"the first second of 1970 in UTC", "UTC0", {1970, 1, 1}, {0, 0, 0}, 0, "07B20101000000000000000000000000000000"},
    {"a leap day's last second", "UTC0", {2000, 2, 29}, {23, 59, 59}, 5000, "07D0021D173B3B000000000000000000001388"},
    {"the day after February in a century that is not a leap year",
     "UTC0",
     {2100, 3, 1},
     {0, 0, 0},
     1,
     "08340301000000000000000000000000000001"},
    {"the leap day of a century divisible by 400",
     "UTC0",
     {2400, 2, 29},
     {12, 0, 0},
     1,
     "0960021D0C0000000000000000000000000001"},
    {"a summer evening in Paris, already the next day there",
     "CET-1CEST,M3.5.0,M10.5.0/3",
     {2024, 7, 15},
     {22, 30, 0},
     4096,
     "07E80710001E00000000000000000000001000"},
    {"a winter evening in Paris, one hour ahead only",
     "CET-1CEST,M3.5.0,M10.5.0/3",
     {2024, 1, 15},
     {22, 30, 0},
     4096,
     "07E8010F171E00000000000000000000001000"},
    {"New Year in UTC, still the old year three hours behind",
     "ABC+3",
     {2024, 1, 1},
     {1, 0, 0},
     4096,
     "07E70C1F160000000000000000000000001000"},
    // The tag written last is written again for the same local moment, fraction and size:
    // the next rows ask for the moment of the row above in another zone, then with another
    // size, then as it was, and for another moment that is the same local one.
    {"the same moment and size in another zone",
     "UTC0",
     {2024, 1, 1},
     {1, 0, 0},
     4096,
     "07E80101010000000000000000000000001000"},
    {"the same moment in that zone with another size",
     "UTC0",
     {2024, 1, 1},
     {1, 0, 0},
     4097,
     "07E80101010000000000000000000000001001"},
    {"the same moment and size as two rows above",
     "UTC0",
     {2024, 1, 1},
     {1, 0, 0},
     4096,
     "07E80101010000000000000000000000001000"},
    {"another moment that is the same local one",
     "ABC+3",
     {2024, 1, 1},
     {4, 0, 0},
     4096,
     "07E80101010000000000000000000000001000"},
    {"the last second of 9999 with a size beyond 32 bits",
     "UTC0",
     {9999, 12, 31},
     {23, 59, 59},
     6442450944,
     "270F0C1F173B3B000000000000000180000000"},
    {"the first second of 10000", "UTC0", {10000, 1, 1}, {0, 0, 0}, 1, "27100101000000000000000000000000000001"},
    {"the last second before 1970", "UTC0", {1969, 12, 31}, {23, 59, 59}, 1, "07B10C1F173B3B000000000000000000000001"},
    {"half a second before 1970: 1969's last second, and half of it",
     "UTC0",
     {1969, 12, 31},
     {23, 59, 59, 500},
     1,
     "07B10C1F173B3B1DCD65000000000000000001",
     500000000},
    // Two writes of one size within one second: the fraction tells them apart, the tag
    // written last is not taken for the second.
    {"a write at the end of its second",
     "UTC0",
     {2024, 1, 1},
     {1, 0, 0, 999},
     4096,
     "07E801010100003B9AC9FF0000000000001000",
     999999999},
    {"a write at the start of the same second",
     "UTC0",
     {2024, 1, 1},
     {1, 0, 0},
     4096,
     "07E80101010000000000010000000000001000",
     1},
    {"early on the first day of 1970 in UTC, still 1969 three hours behind",
     "ABC+3",
     {1970, 1, 1},
     {1, 0, 0},
     1,
     "07B10C1F160000000000000000000000000001"},
    {"late on the last day of 1969 in UTC, already 1970 nine hours ahead",
     "XYZ-9",
     {1969, 12, 31},
     {20, 0, 0},
     1,
     "07B20101050000000000000000000000000001"},
};

TEST(OpenFileStamp, TheEtagHoldsTheLocalDateOfTheWriteInTheZone) {
  // setenv may invalidate a string returned by getenv, so the value is copied before the loop
  // changes TZ.
  const char* savedZone = std::getenv("TZ");
  const std::optional<std::string> saved = savedZone == nullptr ? std::nullopt : std::optional<std::string>(savedZone);
  for (const StampEtagCase& row : kStampEtagCases) {
    SCOPED_TRACE(row.sentence);
    ::setenv("TZ", row.zone, 1);
    ::tzset();
    // The status is made by hand for a path that need not exist, so the stamp is derived from
    // these fields alone.
    orv::platform::PathStatus status;
    status.isRegularFile = true;
    status.lastWriteUtc = QDateTime(row.date, row.time, Qt::UTC);
    status.lastWriteNanoseconds = row.nanoseconds;
    const OpenFileStamp stamp = getOpenFileStamp(QStringLiteral("/a/file"), status, row.size);
    EXPECT_EQ(stamp.etag, QString::fromLatin1(row.etag));
    // The stamp keeps whole seconds, so the 500 ms row is compared with the second it falls in.
    EXPECT_EQ(stamp.lastWriteUtc, QDateTime::fromSecsSinceEpoch(status.lastWriteUtc.toSecsSinceEpoch(), Qt::UTC));
    // The text form must agree with the stamp on both the etag and the seconds.
    const OpenFileStampText text = getOpenFileStampText(QStringLiteral("/a/file"), status, row.size);
    EXPECT_EQ(text.etag(), QLatin1StringView(row.etag));
    EXPECT_EQ(text.lastWriteSeconds, status.lastWriteUtc.toSecsSinceEpoch());
  }
  if (saved) {
    ::setenv("TZ", saved->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  // The clock keeps the offset of the current second: let it read the zone again, so that
  // no later test sees one of these.
  const qint64 second = QDateTime::currentSecsSinceEpoch();
  // Polls every 10 ms until the second changes, which takes at most about one second.
  while (QDateTime::currentSecsSinceEpoch() == second) {
    ::usleep(10000);
  }
  orv::platform::currentDateTime();
}

// Each row: a path, and whether two separators stand side by side in it, wherever they do.
TEST(HoldsDoubleSeparator, FindsTwoNeighbouringSeparatorsAnywhere) {
  // The backslash row shows that only '/' counts as a separator.
  const struct {
    const char16_t* path;
    bool holds;
  } cases[] = {
      {u"", false},        {u"/", false},       {u"//", true},           {u"///", true},   {u"/a/b/c", false},
      {u"/a/b/c/", false}, {u"//a", true},      {u"a//", true},          {u"/a//b", true}, {u"/ab//c", true},
      {u"/a/b//", true},   {u"/ab/cd//", true}, {u"a/b/c/d/e/f", false}, {u"a\\b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(holdsDoubleSeparator(c.path), c.holds) << QString::fromUtf16(c.path).toStdString();
  }
}

// Only every other place is looked at: a pair is found wherever it starts, and units that
// only share a byte with the separator are not taken for it.
TEST(HoldsDoubleSeparator, FindsAPairAtEveryPlaceAndNothingElse) {
  const struct {
    const char* name;
    QString pair;
    bool holds;
  } cases[] = {
      {"two separators", QStringLiteral("//"), true},
      {"one separator", QStringLiteral("/x"), false},
      {"separators apart", QStringLiteral("/x/"), false},
      {"units whose low byte is a separator", QString::fromUtf16(u"\u022F\u022F"), false},
      {"units whose both bytes are separators", QString::fromUtf16(u"\u2F2F\u2F2F"), false},
      {"a separator beside a unit ending like one", QString::fromUtf16(u"/\u012F"), false},
  };
  for (const auto& c : cases) {
    // Every length from the pair's own up to 13, and every start within it, so pairs at even and
    // odd offsets and at both ends are covered.
    for (qsizetype length = c.pair.size(); length <= 13; ++length) {
      for (qsizetype at = 0; at + c.pair.size() <= length; ++at) {
        // The filler 'x' shares no byte with '/', so only the pair can match.
        QString path(length, QLatin1Char('x'));
        path.replace(at, c.pair.size(), c.pair);
        EXPECT_EQ(holdsDoubleSeparator(path), c.holds) << c.name << " at " << at << " of " << length;
      }
    }
  }
}

TEST(SizeToHex, WritesTheUpperHalfOnlyWhenItIsNotZero) {
  // The lower half is not zero-padded. 4294967296 gives "1" then "0", i.e. "10", the same text as
  // 16, which is why the etag uses a fixed-width field instead.
  const struct {
    qint64 size;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {255, "FF"},
      {5000, "1388"},
      {4294967295, "FFFFFFFF"},
      {4294967296, "10"},
      {6442450944, "180000000"},
      {4294967296 + 5000, "11388"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(fnctSizeToHex(row.size), QLatin1String(row.expected)) << row.size;
  }
}

TEST_F(FileUtils, AttributesAreDirectoryReadOnlyAndHidden) {
  const QString hidden = temp_.write(QStringLiteral(".hidden"), "x");
  const QString visible = temp_.write(QStringLiteral("visible"), "x");
  const QString folder = temp_.makeFolder(QStringLiteral("folder"));
  // A leading dot marks a file hidden, and a folder carries the directory attribute. A mask with
  // several bits passes when any one of them is set, as the folder check with Directory | Hidden
  // shows.
  EXPECT_TRUE(hasFileAttribute(hidden, kFileAttributeHidden));
  EXPECT_FALSE(hasFileAttribute(visible, kFileAttributeHidden));
  EXPECT_TRUE(hasFileAttribute(folder, kFileAttributeDirectory));
  EXPECT_FALSE(hasFileAttribute(visible, kFileAttributeDirectory));
  EXPECT_TRUE(hasFileAttribute(folder, kFileAttributeDirectory | kFileAttributeHidden));
  EXPECT_FALSE(hasFileAttribute(visible, kFileAttributeReadOnly));
  // A missing path has no attributes, whatever the mask.
  EXPECT_FALSE(hasFileAttribute(temp_.file(QStringLiteral("missing")), 0xFFFFFFFF));
  if (!runsAsRoot()) {
    // Mode 0444 makes the file read-only only for users other than root.
    EXPECT_TRUE(hasFileAttribute(lockedCopy(visible, 0444), kFileAttributeReadOnly));
  }
}

TEST_F(FileUtils, NoCallLeavesADescriptorOpen) {
  const QString file = temp_.write(QStringLiteral("file"), "content");
  const QString folder = temp_.makeFolder(QStringLiteral("folder"));
  // Taken before any call, so each call below, including a folder date and an etag, must close
  // what it opened.
  const int before = orv::platform::openDescriptorCount();
  fnctFileExists(file, false);
  fnctFolderExists(folder, false);
  getFileSizeByPath(file);
  getFileLastWriteDate(file);
  getFileLastWriteDate(folder);
  getFileEtag(file);
  {
    // The handle closes at the end of this block, before the count is taken again.
    const ScopedFileHandle handle(fnctOpenFileForRead(file));
    EXPECT_TRUE(handle.isValid());
  }
  EXPECT_EQ(orv::platform::openDescriptorCount(), before);
}

TEST_F(FileUtils, SetCurrentDirectoryAnswersWhetherItMoved) {
  const QString before = QDir::currentPath();
  EXPECT_TRUE(fnctSetCurrentDirectory(temp_.path()));
  // Compared through canonicalPath because the working directory comes back with links resolved.
  EXPECT_EQ(QDir::currentPath(), QDir(temp_.path()).canonicalPath());
  EXPECT_TRUE(fnctSetCurrentDirectory(before));
  EXPECT_FALSE(fnctSetCurrentDirectory(temp_.file(QStringLiteral("missing"))));
  // An empty path is refused, and the directory stays where it was.
  EXPECT_FALSE(fnctSetCurrentDirectory(QString()));
  EXPECT_EQ(QDir::currentPath(), before);
}

TEST(IsDllAvailable, FindsTheLinkedInZlibOnly) {
  // The name match ignores case, and only the zlib name is known here.
  EXPECT_TRUE(isDllAvailable(QStringLiteral("zlib.dll")));
  EXPECT_TRUE(isDllAvailable(QStringLiteral("ZLIB.DLL")));
  EXPECT_FALSE(isDllAvailable(QStringLiteral("other.dll")));
}

}  // namespace
