#include "core/application_files.h"

#include "core/ignoring_case.h"
#include "platform/single_instance.h"

#include <array>

namespace orv::core {
namespace {

constexpr QChar kSeparator = QLatin1Char('/');

bool isSameOrBelowIgnoringCase(QStringView path, QStringView folder) {
  return equalsIgnoringCase(path, folder) ||
         (startsWithIgnoringCase(path, folder) && path.size() > folder.size() && path.at(folder.size()) == kSeparator);
}

}  // namespace

bool isApplicationOwnPath(QStringView resolvedPath, QStringView resolvedAppFolder) {
  if (resolvedAppFolder.isEmpty() || resolvedPath.isEmpty()) {
    return false;
  }
  // The short test of the end first: a served file is rarely in the cache, and the test of
  // the whole application folder's text then need not run.
  if (resolvedPath.size() >= resolvedAppFolder.size() &&
      isSameOrBelowIgnoringCase(resolvedPath.sliced(resolvedAppFolder.size()), QStringView(u"/cache")) &&
      startsWithIgnoringCase(resolvedPath, resolvedAppFolder)) {
    return true;
  }
  const qsizetype slash = resolvedPath.lastIndexOf(kSeparator);
  if (slash < 0 || !equalsIgnoringCase(resolvedPath.left(slash), resolvedAppFolder)) {
    return false;
  }
  return isApplicationOwnName(resolvedPath.sliced(slash + 1));
}

bool isApplicationOwnName(QStringView name) {
  const std::array<QLatin1StringView, 5> kOwnFiles = {
      QLatin1StringView("config.xml"), QLatin1StringView("uploaded.xml"), QLatin1StringView("history.xml"),
      QLatin1StringView(kLoginKeyFileName), QLatin1StringView(platform::ApplicationFolderLock::kLockFileName)};
  for (const QLatin1StringView ownFile : kOwnFiles) {
    if (startsWithIgnoringCase(name, ownFile)) {
      return true;
    }
  }
  return false;
}

bool isApplicationCacheName(QStringView name) {
  return equalsIgnoringCase(name, QStringView(u"cache"));
}

}  // namespace orv::core
