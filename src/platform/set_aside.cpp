/*
 * Moves a file to a free name in its own folder, built from its name and a suffix, without ever
 * replacing another file. Numbered names are tried in turn until one is free, a failure other than
 * a taken name occurs, or the limit is reached. setBadFileAside derives the suffix from the local
 * date and time.
 */
#include "platform/set_aside.h"

#include "platform/clock.h"

#include <QDateTime>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orv::platform {
namespace {

constexpr int kMostNames = 1000;

// rename(2) would replace a file of the new name; renameat2 refuses instead. A file system
// that cannot refuse (EINVAL) gets a hard link and an unlink, which refuse as well.
int renameWithoutReplacing(int folder, const QByteArray& from, const QByteArray& to) {
  if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  // ENOSYS, from a kernel without renameat2, falls back to the link and unlink just as EINVAL
  // does.
  if (errno != EINVAL && errno != ENOSYS) {
    return errno;
  }
  if (::linkat(folder, from.constData(), folder, to.constData(), 0) != 0) {
    return errno;
  }
  ::unlinkat(folder, from.constData(), 0);
  return 0;
}

}  // namespace

QString setFileAside(const FileInFolder& file, const QString& suffix, QString* error) {
  // This is the reason reported when the file is not valid: the folder's error, or ENOENT when
  // there is no folder handle, and EINVAL otherwise.
  int failure = file.folder() == nullptr ? (file.folderError() != 0 ? file.folderError() : ENOENT) : EINVAL;
  if (file.isValid()) {
    const QByteArray from = file.nativeName();
    // With suffix ".old" the names tried are "a.old", then "a.old-2", up to "a.old-1000"; only
    // EEXIST moves on to the next number.
    for (int number = 1; number <= kMostNames; ++number) {
      const FileInFolder target = file.sibling(
          number == 1 ? file.name() + suffix : file.name() + suffix + QLatin1Char('-') + QString::number(number));
      failure = renameWithoutReplacing(file.folderHandle(), from, target.nativeName());
      if (failure == 0) {
        return target.path();
      }
      if (failure != EEXIST) {
        break;
      }
    }
  }
  if (error != nullptr) {
    *error = QString::fromLocal8Bit(std::strerror(failure));
  }
  return {};
}

QString setBadFileAside(const FileInFolder& file, QString* error) {
  return setFileAside(file, QStringLiteral(".bad-") + currentDateTime().toString(u"yyyyMMdd-HHmmss"), error);
}

}  // namespace orv::platform
