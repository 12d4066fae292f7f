/*
 * Finds, reads, writes and removes the autostart desktop entry under the XDG configuration folder.
 * Reading opens only a regular file and gives nullopt when there is none. Writing first makes each
 * missing folder of the path, then replaces the entry through writeFileAtomically. Removing an
 * entry that is already missing counts as success.
 */
#include "platform/autostart_entry.h"

#include "platform/file_system.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace orv::platform {
namespace {

QString lastError() {
  return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes every missing folder of the path, as mkdir -p does, and says why it could not.
WriteResult makeFolders(const QString& folder) {
  QString made;
  for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    made += QLatin1Char('/') + part;
    const QByteArray native = nativePath(made);
    // EEXIST alone does not show that the path is a folder, so stat checks it; a file in the way
    // fails here with its own message instead of at the next mkdir.
    if (::mkdir(native.constData(), 0700) == 0 || errno == EEXIST) {
      struct stat info {};
      if (::stat(native.constData(), &info) != 0) {
        return {false, QStringLiteral("'%1': %2").arg(made, lastError())};
      }
      if (!S_ISDIR(info.st_mode)) {
        return {false, QStringLiteral("'%1' is not a folder").arg(made)};
      }
      continue;
    }
    return {false, QStringLiteral("Creating the folder '%1' failed: %2").arg(made, lastError())};
  }
  return {true, {}};
}

}  // namespace

QString autostartFolder() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules require, and ~/.config is used in its
  // place.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
    base = QDir::homePath() + QStringLiteral("/.config");
  }
  return QDir::cleanPath(base + QStringLiteral("/autostart"));
}

QString autostartEntryPath() {
  return autostartFolder() + QStringLiteral("/orvendale.desktop");
}

std::optional<QByteArray> readAutostartEntry() {
  // Only a regular file is read: a pipe in its place would stop the whole program waiting
  // for a writer.
  qint64 size = 0;
  const ScopedFileHandle entry(openRegularFileForRead(autostartEntryPath(), size));
  if (!entry.isValid()) {
    return std::nullopt;
  }
  QByteArray text(size, Qt::Uninitialized);
  // The text is cut to the count the read returns.
  text.truncate(readFileWholeAt(entry.get(), 0, text.data(), size));
  return text;
}

WriteResult writeAutostartEntry(const QByteArray& text) {
  if (const WriteResult folder = makeFolders(autostartFolder()); !folder.ok) {
    return folder;
  }
  return writeFileAtomically(autostartEntryPath(), text, 0644);
}

WriteResult removeAutostartEntry() {
  const QString path = autostartEntryPath();
  // ENOTDIR means some part of the path is not a folder, so no entry can exist there either.
  if (::unlink(nativePath(path).constData()) == 0 || errno == ENOENT || errno == ENOTDIR) {
    return {true, {}};
  }
  return {false, QStringLiteral("Removing '%1' failed: %2").arg(path, lastError())};
}

}  // namespace orv::platform
