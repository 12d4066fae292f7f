#include "server/resource_files.h"

#include "core/debug_log.h"
#include "core/place_judgement.h"

namespace orv::server {
namespace {

void logRefusal(const QString& message, QStringView name) {
  core::subAddDebugEvent(message + name.toString(), core::DebugEventCategory::Http);
}

// What the names lead to, each opened as a path from the folder the one before led to.
std::optional<platform::OpenedPlace> openPlaceAlong(int folderHandle, QByteArrayView names) {
  platform::ScopedFileHandle passed;
  int folder = folderHandle;
  for (;;) {
    const qsizetype slash = names.indexOf('/');
    std::optional<platform::OpenedPlace> place =
        platform::openPlaceBelow(folder, names.first(slash < 0 ? names.size() : slash));
    if (!place || slash < 0) {
      return place;
    }
    if (!place->status.isDirectory) {
      return std::nullopt;
    }
    passed = std::move(place->handle);
    folder = passed.get();
    names = names.sliced(slash + 1);
  }
}

}  // namespace

std::optional<JudgedTarget> openResourceIn(int resourcesHandle, const platform::FileIdentity& resources,
                                           QStringView name) {
  if (name.isEmpty() || name.endsWith(u'/') || hasDotSegment(name) || name.contains(u'\0')) {
    return std::nullopt;
  }
  const std::optional<platform::OpenedPlace> place = openPlaceAlong(resourcesHandle, platform::nativePath(name));
  if (!place) {
    return std::nullopt;
  }
  const QByteArrayView systemName(place->systemName);
  const QString lastName = platform::pathFromNative(systemName.sliced(systemName.lastIndexOf('/') + 1).toByteArray());
  switch (core::judgePlace(place->holders, lastName, place->identity, place->status, resources, systemName)) {
    case core::PlaceVerdict::Outside:
      logRefusal(QStringLiteral("Resource outside the resources folder refused : "), name);
      return std::nullopt;
    case core::PlaceVerdict::Own:
      logRefusal(QStringLiteral("Application file refused as a resource : "), name);
      return std::nullopt;
    case core::PlaceVerdict::Hidden:
      logRefusal(QStringLiteral("Hidden resource refused : "), name);
      return std::nullopt;
    case core::PlaceVerdict::Inside:
      break;
  }
  if (!place->status.isRegularFile) {
    return std::nullopt;
  }
  const int readable = platform::reopenForReading(place->handle.get(), false);
  if (readable == platform::kInvalidFileHandle) {
    return std::nullopt;
  }
  JudgedTarget target;
  target.fileState = PathState::Usable;
  target.file = std::make_shared<platform::OpenedFile>(readable, place->status);
  target.resolvedPath = platform::pathFromNative(place->systemName);
  target.servingFolder = resources;
  return target;
}

}  // namespace orv::server
