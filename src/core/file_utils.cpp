#include "core/file_utils.h"

#include "core/civil_date.h"
#include "platform/clock.h"
#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace orv::core {
namespace {

// Writes the value in upper-case hexadecimal with at least width digits (leading zeros
// added) and moves out past it.
void writePaddedHex(char*& out, quint64 value, int width) {
  char digits[16];
  int count = 0;
  do {
    digits[count++] = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (count < width) {
    digits[count++] = '0';
  }
  while (count > 0) {
    *out++ = digits[--count];
  }
}

// The size as fnctSizeToHex writes it; at most 24 characters.
void writeSizeHex(char*& out, qint64 size) {
  const auto value = static_cast<quint64>(size);
  const quint64 upper = value >> 32;
  if (upper != 0) {
    writePaddedHex(out, upper, 1);
  }
  writePaddedHex(out, value & 0xFFFFFFFFu, 1);
}

// What a file that does not open counts as written at.
QDateTime unreadableFileDate() {
  return QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1));
}

// Year, month, day, hour, minute and second, the fraction of the second in nanoseconds,
// then the size, written at out; returns the end. Every field but the year has a fixed width,
// and the year comes first: no two versions of a file, whatever their dates and sizes, write
// the same text. Without the widths a change of one field could pass for a change of its
// neighbours: 01:26:05 and 17:10:05 of one day would both end in "11A5". Without the fraction
// two writes of the same size within one second would share a tag. At most kLongestEtag
// characters.
char* writeEtagOfFields(char* out, const std::array<int, 6>& fields, qint32 nanoseconds, qint64 size) {
  writePaddedHex(out, static_cast<quint64>(fields[0]), 4);
  for (std::size_t i = 1; i < fields.size(); ++i) {
    writePaddedHex(out, static_cast<quint64>(fields[i]), 2);
  }
  writePaddedHex(out, static_cast<quint32>(nanoseconds), 8);
  const auto value = static_cast<quint64>(size);
  writePaddedHex(out, value >> 32, 8);
  writePaddedHex(out, value & 0xFFFFFFFFu, 8);
  return out;
}

// The fields of the local last write, then the size.
char* writeEtagOf(char* out, const QDateTime& writtenLocal, qint32 nanoseconds, qint64 size) {
  const QDate date = writtenLocal.date();
  const QTime time = writtenLocal.time();
  int year = 0;
  int month = 0;
  int day = 0;
  date.getDate(&year, &month, &day);
  return writeEtagOfFields(out, {year, month, day, time.hour(), time.minute(), time.second()}, nanoseconds, size);
}

QString etagOf(const QDateTime& writtenLocal, qint32 nanoseconds, qint64 size) {
  char text[kLongestEtag];
  return QString::fromLatin1(text, writeEtagOf(text, writtenLocal, nanoseconds, size) - text);
}

// Local seconds from 1970-01-01 00:00:00 up to 9999-12-31 23:59:59: the span whose fields
// are worked out here, as QDate and QTime give them.
constexpr qint64 kLastPlainLocalSecond = 253402300799;
constexpr qint64 kSecondsPerDay = 86400;

// The etag of a last write in whole seconds since 1970 (UTC) and the nanoseconds past it: in
// local time, as toLocalDateTime gives it. Building that date-time and taking it apart again
// cost more than the rest of the stamp, so the fields of the years files have are worked out
// from the seconds; every other moment takes the date-time's road.
char* writeEtagOfUtcSeconds(char* out, qint64 seconds, qint32 nanoseconds, qint64 size) {
  const qint64 local = seconds + platform::localOffsetFromUtc(seconds);
  if (local >= 0 && local <= kLastPlainLocalSecond) {
    // A kept connection asks for the same file again and again: the tag written last is
    // written again while the local moment and the size it was made of are the same.
    thread_local qint64 lastLocal = -1;
    thread_local qint32 lastNanoseconds = -1;
    thread_local qint64 lastSize = -1;
    thread_local std::array<char, kLongestEtag> lastTag{};
    thread_local std::size_t lastTagSize = 0;
    if (local == lastLocal && nanoseconds == lastNanoseconds && size == lastSize) {
      return std::copy_n(lastTag.data(), lastTagSize, out);
    }
    const CivilDate date = civilDateOf(local / kSecondsPerDay);
    const auto time = static_cast<int>(local % kSecondsPerDay);
    char* const end = writeEtagOfFields(
        out, {static_cast<int>(date.year), date.month, date.day, time / 3600, time / 60 % 60, time % 60}, nanoseconds,
        size);
    lastLocal = local;
    lastNanoseconds = nanoseconds;
    lastSize = size;
    lastTagSize = static_cast<std::size_t>(end - out);
    std::copy(out, end, lastTag.data());
    return end;
  }
  return writeEtagOf(out, platform::toLocalDateTime(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)), nanoseconds,
                     size);
}

// The etag of a regular file's status, whose last write is wholeSeconds after 1970 as
// toSecsSinceEpoch counts them (rounded towards 1970): the second the write falls in (before
// 1970 too, so that the fraction counts forward from it) and the fraction the file system
// keeps.
char* writeEtagOfStatus(char* out, const platform::PathStatus& status, qint64 wholeSeconds, qint64 size) {
  qint64 seconds = wholeSeconds;
  if (seconds <= 0) {
    const qint64 msecs = status.lastWriteUtc.toMSecsSinceEpoch();
    seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
  }
  return writeEtagOfUtcSeconds(out, seconds, status.lastWriteNanoseconds, size);
}

}  // namespace

// A plain scan: a served file passes here several times per request. Every two neighbours
// hold one odd place, so only those are looked at, each with the places on both sides.
bool holdsDoubleSeparator(QStringView path) {
  const qsizetype size = path.size();
  for (qsizetype i = 1; i < size; i += 2) {
    if (path[i] == u'/' && (path[i - 1] == u'/' || (i + 1 < size && path[i + 1] == u'/'))) {
      return true;
    }
  }
  return false;
}

ExistenceCode fnctFolderExists(const QString& path, bool blnNoAccessTest) {
  if (path.isEmpty() || holdsDoubleSeparator(path)) {
    return ExistenceCode::Absent;
  }
  // The kind alone is asked for: one call, not the full status with its link and access
  // checks (a served file passes here several times per request).
  const std::optional<platform::PathStatus> status = platform::statPathQuick(path);
  if (!status || !status->isDirectory) {
    return ExistenceCode::Absent;
  }
  if (blnNoAccessTest) {
    return ExistenceCode::Usable;
  }
  const QString previous = platform::currentFolder();
  if (!fnctSetCurrentDirectory(path)) {
    return ExistenceCode::NotUsable;
  }
  fnctSetCurrentDirectory(previous);
  // Entering is not enough for a folder that is served: its listing must open too.
  return platform::isPathReadable(path) ? ExistenceCode::Usable : ExistenceCode::NotUsable;
}

ExistenceCode fnctFileExists(const QString& path, bool blnNoOpenTest) {
  if (holdsDoubleSeparator(path)) {
    return ExistenceCode::Absent;
  }
  const std::optional<platform::PathStatus> status = platform::statPathQuick(path);
  if (!status || !status->isRegularFile) {
    return ExistenceCode::Absent;
  }
  if (blnNoOpenTest) {
    return ExistenceCode::Usable;
  }
  // What the open reaches is looked at again by its handle: whatever took the name since the
  // look above is opened only when it is a regular file too.
  qint64 size = 0;
  const ScopedFileHandle handle(platform::openRegularFileForRead(path, size));
  return handle.isValid() ? ExistenceCode::Usable : ExistenceCode::NotUsable;
}

bool fnctSetCurrentDirectory(const QString& path) {
  // Through the platform call: QDir would turn the escaped bytes of a name into other ones.
  return platform::setCurrentFolder(path);
}

int fnctOpenFileForRead(const QString& path) {
  // Opening a pipe would wait for its writer, and a device could be read without end: what
  // the path leads to is known by its own handle before it is opened for reading, never by
  // a look at the path beforehand, which may lead elsewhere by the time of the open.
  return platform::openFileForRead(path);
}

bool fnctReadFileBytes(int handle, qint64 count, QByteArray& bytes) {
  bytes.clear();
  if (handle == platform::kInvalidFileHandle || count <= 0) {
    return false;
  }
  qint64 wanted = count;
  const qint64 size = platform::fileSizeOf(handle);
  const qint64 position = platform::seekFile(handle, 0, SEEK_CUR);
  if (size >= 0 && position >= 0) {
    wanted = std::min(wanted, std::max<qint64>(size - position, 0));
  }
  bytes.resize(wanted);
  qint64 got = 0;
  while (got < wanted) {
    const qint64 read = platform::readFile(handle, bytes.data() + got, wanted - got);
    if (read <= 0) {
      break;
    }
    got += read;
  }
  bytes.resize(got);
  return got == count;
}

bool fnctReadFileValue(int handle, qint64 count, QString& value) {
  QByteArray bytes;
  if (!fnctReadFileBytes(handle, count, bytes)) {
    return false;
  }
  value = platform::fromAnsi(bytes);
  return true;
}

qint64 getFileSizeByHandle(int handle) {
  if (handle == platform::kInvalidFileHandle) {
    return -1;
  }
  return platform::fileSizeOf(handle);
}

qint64 fnctSetFilePosition(int handle, qint64 position) {
  if (handle == platform::kInvalidFileHandle || position < 0) {
    return -1;
  }
  return platform::seekFile(handle, position, SEEK_SET);
}

bool fnctCloseFileHandle(int handle) {
  return platform::closeFile(handle);
}

qint64 getFileSizeByPath(const QString& path) {
  const ScopedFileHandle handle(fnctOpenFileForRead(path));
  return getFileSizeByHandle(handle.get());
}

QDateTime getFileLastWriteDate(const QString& path) {
  const ScopedFileHandle handle(fnctOpenFileForRead(path));
  if (handle.isValid()) {
    const QDateTime written = platform::lastWriteOf(handle.get());
    if (written.isValid()) {
      return QDateTime::fromSecsSinceEpoch(written.toSecsSinceEpoch(), Qt::LocalTime);
    }
  }
  return unreadableFileDate();
}

bool hasFileAttribute(const QString& path, quint32 mask) {
  const std::optional<platform::PathStatus> status = platform::statPath(path);
  if (!status) {
    return false;
  }
  quint32 attributes = 0;
  if (status->isReadOnly) {
    attributes |= kFileAttributeReadOnly;
  }
  if (status->isHidden) {
    attributes |= kFileAttributeHidden;
  }
  if (status->isDirectory) {
    attributes |= kFileAttributeDirectory;
  }
  return (attributes & mask) != 0;
}

QString getFileEtag(const QString& path, qint64 size) {
  if (fnctFileExists(path, true) != ExistenceCode::Usable) {
    return QStringLiteral("-1");
  }
  qint64 openedSize = 0;
  const ScopedFileHandle handle(platform::openRegularFileForRead(path, openedSize));
  const std::optional<platform::PathStatus> status =
      handle.isValid() ? platform::statusOfHandle(handle.get()) : std::nullopt;
  if (!status || !status->lastWriteUtc.isValid()) {
    // The size of a file that does not open reads as -1.
    return etagOf(unreadableFileDate(), 0, size);
  }
  const qint64 taggedSize = size == -1 ? status->size : size;
  char text[kLongestEtag];
  const char* const end = writeEtagOfStatus(text, *status, status->lastWriteUtc.toSecsSinceEpoch(), taggedSize);
  return QString::fromLatin1(text, end - text);
}

OpenFileStamp getOpenFileStamp(const QString& path, int handle, qint64 size) {
  return getOpenFileStamp(
      path, handle == platform::kInvalidFileHandle ? std::nullopt : platform::statusOfHandle(handle), size);
}

OpenFileStamp getOpenFileStamp(const QString& path, const std::optional<platform::PathStatus>& status, qint64 size) {
  const OpenFileStampText text = getOpenFileStampText(path, status, size);
  return {QDateTime::fromSecsSinceEpoch(text.lastWriteSeconds, Qt::UTC), QString(text.etag())};
}

OpenFileStampText getOpenFileStampText(const QString& path, const std::optional<platform::PathStatus>& status,
                                       qint64 size) {
  OpenFileStampText stamp;
  stamp.lastWriteSeconds = status && status->lastWriteUtc.isValid() ? status->lastWriteUtc.toSecsSinceEpoch()
                                                                    : unreadableFileDate().toSecsSinceEpoch();
  char* const begin = stamp.etagText.data();
  if (holdsDoubleSeparator(path) || !status || !status->isRegularFile) {
    constexpr std::string_view kNoEtag = "-1";
    stamp.etagSize = std::copy(kNoEtag.begin(), kNoEtag.end(), begin) - begin;
  } else {
    // The zone is not read again for every response.
    stamp.etagSize = (status->lastWriteUtc.isValid() ? writeEtagOfStatus(begin, *status, stamp.lastWriteSeconds, size)
                                                     : writeEtagOfUtcSeconds(begin, stamp.lastWriteSeconds, 0, size)) -
                     begin;
  }
  return stamp;
}

QString fnctSizeToHex(qint64 size) {
  char text[24];
  char* out = text;
  writeSizeHex(out, size);
  return QString::fromLatin1(text, out - text);
}

bool isDllAvailable(const QString& fileName) {
  return fileName.compare(QLatin1String("zlib.dll"), Qt::CaseInsensitive) == 0;
}

}  // namespace orv::core
