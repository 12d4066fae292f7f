#pragma once

#include "platform/file_system.h"

#include <sys/stat.h>

// What the platform's file calls read out of one status call. Shared by the files of this
// folder only: the rest of the program sees PathStatus and FileIdentity.
namespace orv::platform::detail {

inline QDateTime utcOf(const struct stat& info) {
  const qint64 msecs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
  return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

// The fields one status call gives: the kind, the size and the last write.
inline PathStatus quickStatusOf(const struct stat& info) {
  PathStatus status;
  status.isDirectory = S_ISDIR(info.st_mode);
  status.isRegularFile = S_ISREG(info.st_mode);
  status.isSymbolicLink = S_ISLNK(info.st_mode);
  status.size = info.st_size;
  status.lastWriteUtc = utcOf(info);
  status.lastWriteNanoseconds = static_cast<qint32>(info.st_mtim.tv_nsec);
  return status;
}

// The same with what the caller knows besides: whether it was reached as a symbolic link, and
// whether its name is hidden. isReadOnly is the caller's to fill.
inline PathStatus fullStatusOf(const struct stat& info, bool isLink, bool isHidden) {
  PathStatus status = quickStatusOf(info);
  status.isSymbolicLink = isLink;
  status.isHidden = isHidden;
  return status;
}

inline FileIdentity identityOf(const struct stat& info) {
  return {static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)};
}

}  // namespace orv::platform::detail
