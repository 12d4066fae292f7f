#include "core/resource_icons.h"

#include "core/application_folder.h"
#include "core/configuration.h"
#include "core/ignoring_case.h"
#include "core/lookup_cache.h"
#include "platform/folder_reading.h"

#include <QStringBuilder>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace orv::core {
namespace {

const QString kShowSmall = QStringLiteral("filetype_16_show_");

bool isRegularFileOf(const platform::OpenFolder& folder, const QString& name) {
  const std::optional<platform::EntryStatus> status = folder.statEntry(platform::nativePath(name), true);
  return status && status->isRegularFile;
}

// The rest name of the set that serves an extension, searched in the lookup text.
std::optional<QString> searchIconSet(const QString& iconsList, const QString& extension) {
  const QString needle = QLatin1Char('.') + extension + QLatin1Char(':');
  const qsizetype found = iconsList.indexOf(needle, 0, Qt::CaseInsensitive);
  if (found < 0) {
    return std::nullopt;
  }
  const qsizetype start = found + needle.size();
  const qsizetype end = iconsList.indexOf(QLatin1Char(';'), start);
  return iconsList.mid(start, end < 0 ? -1 : end - start);
}

}  // namespace

QString getResourcesIconsList(const platform::OpenFolder& folder) {
  const std::optional<std::vector<platform::ReadFolderEntry>> entries = folder.entries();
  if (!entries) {
    return {};
  }
  // The file system lists in no order: by name, case ignored, the set first there wins.
  QStringList names;
  for (const platform::ReadFolderEntry& entry : *entries) {
    if (entry.name.startsWith(kShowSmall, Qt::CaseInsensitive) && entry.name.size() > kShowSmall.size()) {
      names << entry.name;
    }
  }
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return isBeforeIgnoringCase(a, b); });
  QString list;
  for (const QString& name : names) {
    const QString rest = name.mid(kShowSmall.size());
    const qsizetype dot = rest.lastIndexOf(QLatin1Char('.'));
    // A name without "." names no image type; skipping it keeps the rest of the list.
    if (dot < 0 || dot == rest.size() - 1) {
      continue;
    }
    if (!isRegularFileOf(folder, name) || !isRegularFileOf(folder, QStringLiteral("filetype_16_hide_") + rest) ||
        !isRegularFileOf(folder, QStringLiteral("filetype_48_show_") + rest) ||
        !isRegularFileOf(folder, QStringLiteral("filetype_48_hide_") + rest)) {
      continue;
    }
    const QString extensions = rest.left(dot);
    // An empty part ("a-.png") is no extension; kept, it would answer for files without one.
    for (const QString& extension : extensions.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
      list += QLatin1Char('.') + extension + QLatin1Char(':') + rest + QLatin1Char(';');
    }
  }
  return list;
}

QString getResourcesIconsList(const QString& resourcesFolder) {
  return getResourcesIconsList(platform::OpenFolder(resourcesFolder));
}

QString getResourcesIconsList() {
  const platform::SharedFolder resources = applicationSubfolder(QStringLiteral("resources"));
  return resources ? getResourcesIconsList(platform::OpenFolder::ofHandle(resources->handle())) : QString();
}

QString getFileTypeIconName(const QString& iconsList, const QString& extension, int visibility, int size,
                            const QString& defaultName) {
  static LookupCache<1, std::optional<QString>> cache;
  const std::optional<QString> rest =
      cache.find({&iconsList}, extension, [&iconsList](const QString& key) { return searchIconSet(iconsList, key); });
  if (!rest) {
    return defaultName;
  }
  const QString word = visibility == 0 ? QStringLiteral("show") : visibility == 1 ? QStringLiteral("hide") : QString();
  // Built in one allocation: this runs for every file of a folder page.
  return QStringLiteral("filetype_") % QString::number(size) % QLatin1Char('_') % word % QLatin1Char('_') % *rest;
}

QString getFileTypeIconName(const QString& extension, int visibility, int size, const QString& defaultName) {
  return getFileTypeIconName(gConfiguration.ShellExtension.strResourcesIconsList, extension, visibility, size,
                             defaultName);
}

}  // namespace orv::core
