#include "core/place_judgement.h"

#include "core/application_folder.h"
#include "core/configuration.h"

#include <algorithm>

namespace orv::core {

namespace {

// The position of the serving folder among the holders and the place itself ("/" at 0), the
// deepest where a bind mount puts it twice; -1 where it is not.
qsizetype positionOf(std::span<const platform::FileIdentity> holders, const platform::FileIdentity& identity,
                     const platform::FileIdentity& servingFolder) {
  if (identity == servingFolder) {
    return static_cast<qsizetype>(holders.size());
  }
  const auto found = std::find(holders.rbegin(), holders.rend(), servingFolder);
  return found == holders.rend() ? -1 : static_cast<qsizetype>(holders.rend() - found) - 1;
}

// True when a name of the system's name below the position begins with ".": the name after
// the n-th "/" stands for the entry at position n.
bool hasHiddenNameBelow(QByteArrayView systemName, qsizetype position) {
  qsizetype names = 0;
  for (qsizetype at = 0; at + 1 < systemName.size(); ++at) {
    if (systemName.at(at) == '/' && ++names > position && systemName.at(at + 1) == '.') {
      return true;
    }
  }
  return false;
}

}  // namespace

PlaceVerdict judgePlace(std::span<const platform::FileIdentity> holders, QStringView name,
                        const platform::FileIdentity& identity, const platform::PathStatus& status,
                        const platform::FileIdentity& servingFolder, QByteArrayView systemName) {
  return judgePlace(holders, name, identity, status, servingFolder, systemName, applicationFolderIdentities());
}

PlaceVerdict judgeOpenedPlace(const platform::OpenedPlace& place, const platform::FileIdentity& servingFolder) {
  const QByteArray& systemName = place.systemName;
  return judgePlace(place.holders, platform::pathFromNative(systemName.sliced(systemName.lastIndexOf('/') + 1)),
                    place.identity, place.status, servingFolder, systemName);
}

PlaceVerdict judgePlace(std::span<const platform::FileIdentity> holders, QStringView name,
                        const platform::FileIdentity& identity, const platform::PathStatus& status,
                        const platform::FileIdentity& servingFolder, QByteArrayView systemName,
                        const ApplicationFolderIdentities& application) {
  const qsizetype serving = positionOf(holders, identity, servingFolder);
  if (serving < 0) {
    return PlaceVerdict::Outside;
  }
  // The last write counts only against the files of an earlier save: most runs have none.
  const qint64 lastWrite = application.formerOwnFiles.empty() ? 0 : status.lastWriteUtc.toSecsSinceEpoch();
  if (application.isOwnPlace(holders, name, identity, status.size, lastWrite)) {
    return PlaceVerdict::Own;
  }
  if (!systemName.isEmpty() && !gConfiguration.HtmlDisplay.VIEW_HIDDEN_DISK_ITEMS &&
      hasHiddenNameBelow(systemName, serving)) {
    return PlaceVerdict::Hidden;
  }
  return PlaceVerdict::Inside;
}

}  // namespace orv::core
