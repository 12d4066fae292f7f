/*
 * Writes a file by way of a temporary sibling and a rename. writeFileAtomically draws names from
 * temporaryName until one can be created new, then sets the mode, writes every byte with writeAll,
 * syncs, closes, renames the temporary over the target through the folder's handle, and syncs the
 * folder. After the temporary exists, each failing step removes it again. describe turns the errno
 * of the failing step into the message for the log.
 */
#include "platform/atomic_file.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace orv::platform {
namespace {

// As many tries as mkstemp makes before it gives up on a folder full of its names.
constexpr int kMostTemporaryNames = 100;

// What failed and why. The cause is read first: naming the file looks at its folder, and
// those calls set the system's error number of their own.
QString describe(const char* step, const FileInFolder& file) {
  const int cause = errno;
  return QStringLiteral("%1 '%2' failed: %3")
      .arg(QLatin1String(step), file.path(), QString::fromLocal8Bit(std::strerror(cause)));
}

bool writeAll(int handle, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  // A write may take only part of the bytes, so the loop goes on from where it stopped; a write
  // cut short by a signal (EINTR) is simply retried.
  while (left > 0) {
    const ssize_t written = ::write(handle, data, static_cast<size_t>(left));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}

QString temporaryName(const QString& name) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString text = name + QStringLiteral(".tmp-");
  for (int k = 0; k < 6; ++k) {
    text += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof kLetters - 1))]);
  }
  return text;
}

}  // namespace

WriteResult writeFileAtomically(const FileInFolder& file, const QByteArray& bytes, unsigned permissions) {
  FileInFolder temporary;
  int handle = kInvalidFileHandle;
  if (!file.isValid()) {
    // An invalid target fails before any name is tried. errno is set so that describe reports the
    // folder's own error when opening the folder failed, EINVAL when there is a folder, and ENOENT
    // otherwise.
    errno = file.folder() == nullptr && file.folderError() != 0 ? file.folderError() : file.folder() ? EINVAL : ENOENT;
  }
  for (int attempt = 0; file.isValid() && attempt < kMostTemporaryNames && handle == kInvalidFileHandle; ++attempt) {
    temporary = file.sibling(temporaryName(file.name()));
    handle = createNewFile(temporary, 0600);
    // Only a clash with an existing name (EEXIST) is worth another random name; any other error
    // ends the attempts.
    if (handle == kInvalidFileHandle && errno != EEXIST) {
      break;
    }
  }
  if (handle == kInvalidFileHandle) {
    return {false, describe("Creating a temporary file beside", file)};
  }
  const bool written =
      ::fchmod(handle, static_cast<mode_t>(permissions)) == 0 && writeAll(handle, bytes) && ::fsync(handle) == 0;
  const QString writeError = written ? QString() : describe("Writing", temporary);
  // A failing close counts only after a good write, which has no message yet; close can report an
  // error of data written earlier, so the temporary is not used.
  if (::close(handle) != 0 && written) {
    const QString error = describe("Closing", temporary);
    removeFile(temporary);
    return {false, error};
  }
  if (!written) {
    removeFile(temporary);
    return {false, writeError};
  }
  if (::renameat(file.folderHandle(), temporary.nativeName().constData(), file.folderHandle(),
                 file.nativeName().constData()) != 0) {
    const QString error = describe("Replacing", file);
    removeFile(temporary);
    return {false, error};
  }
  syncFolder(*file.folder());
  return {true, {}};
}

}  // namespace orv::platform
