#include "server/resource_files.h"

#include "core/configuration.h"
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

// The verdict's refusal told in the debug log; true for a file that may be served.
bool admitted(core::PlaceVerdict verdict, QStringView name) {
  switch (verdict) {
    case core::PlaceVerdict::Outside:
      logRefusal(QStringLiteral("Resource outside the resources folder refused : "), name);
      return false;
    case core::PlaceVerdict::Own:
      logRefusal(QStringLiteral("Application file refused as a resource : "), name);
      return false;
    case core::PlaceVerdict::Hidden:
      logRefusal(QStringLiteral("Hidden resource refused : "), name);
      return false;
    case core::PlaceVerdict::Inside:
      return true;
  }
  return false;
}

JudgedTarget usableResource(platform::ScopedFileHandle readable, const platform::PathStatus& status,
                            QString resolvedPath, const platform::FileIdentity& resources) {
  JudgedTarget target;
  target.fileState = PathState::Usable;
  target.file = std::make_shared<platform::OpenedFile>(readable.release(), status);
  target.resolvedPath = std::move(resolvedPath);
  target.servingFolder = resources;
  return target;
}

}  // namespace

std::optional<JudgedTarget> openResourceIn(int resourcesHandle, const platform::FileIdentity& resources,
                                           QStringView name) {
  if (name.isEmpty() || name.endsWith(u'/') || hasDotSegment(name) || name.contains(u'\0')) {
    return std::nullopt;
  }
  const QByteArray native = platform::nativePath(name);
  // Names without a link are walked below the folder's handle, which needs nothing of /proc;
  // the folders passed are the way below the resources folder, which is all the judgement
  // looks at, and the names are the system's own.
  std::vector<platform::FileIdentity> way{resources};
  if (std::optional<platform::BeneathPlace> reached = platform::openBeneath(resourcesHandle, native, way)) {
    const qsizetype slash = name.lastIndexOf(u'/');
    const core::PlaceVerdict verdict =
        !core::gConfiguration.HtmlDisplay.VIEW_HIDDEN_DISK_ITEMS && hasHiddenSegment(name)
            ? core::PlaceVerdict::Hidden
            : core::judgePlace(way, name.sliced(slash + 1), reached->identity, reached->status, resources);
    if (!admitted(verdict, name) || !reached->status.isRegularFile) {
      return std::nullopt;
    }
    QString resolvedPath = platform::pathFromNative(platform::systemNameOf(reached->handle.get()));
    return usableResource(std::move(reached->handle), reached->status, std::move(resolvedPath), resources);
  }
  const std::optional<platform::OpenedPlace> place = openPlaceAlong(resourcesHandle, native);
  if (!place || !admitted(core::judgeOpenedPlace(*place, resources), name) || !place->status.isRegularFile) {
    return std::nullopt;
  }
  platform::ScopedFileHandle readable(platform::reopenForReading(place->handle.get(), false));
  if (!readable.isValid()) {
    return std::nullopt;
  }
  return usableResource(std::move(readable), place->status, platform::pathFromNative(place->systemName), resources);
}

}  // namespace orv::server
