/*
 * Tells, case ignored, whether a name belongs to the application folder's own files or to its
 * cache folder.
 */
#include "core/application_files.h"

#include "core/ignoring_case.h"
#include "platform/single_instance.h"

#include <array>

namespace orv::core {
bool isApplicationOwnName(QStringView name) {
  const std::array<QLatin1StringView, 5> kOwnFiles = {
      QLatin1StringView("config.xml"), QLatin1StringView("uploaded.xml"), QLatin1StringView("history.xml"),
      QLatin1StringView(kLoginKeyFileName), QLatin1StringView(platform::ApplicationFolderLock::kLockFileName)};
  for (const QLatin1StringView ownFile : kOwnFiles) {
    // A prefix match: "history.xml.bak" counts as well as "history.xml".
    if (startsWithIgnoringCase(name, ownFile)) {
      return true;
    }
  }
  return false;
}

bool isApplicationCacheName(QStringView name) {
  // An exact match, unlike the own names: "cache2" is not a cache name.
  return equalsIgnoringCase(name, QStringView(u"cache"));
}

}  // namespace orv::core
