#include "core/place_judgement.h"

#include "core/application_folder.h"

#include <algorithm>

namespace orv::core {

PlaceVerdict judgePlace(std::span<const platform::FileIdentity> holders, QStringView name,
                        const platform::FileIdentity& identity, const platform::PathStatus& status,
                        const platform::FileIdentity& servingFolder) {
  if (identity != servingFolder && std::find(holders.begin(), holders.end(), servingFolder) == holders.end()) {
    return PlaceVerdict::Outside;
  }
  const ApplicationFolderIdentities& application = applicationFolderIdentities();
  // The last write counts only against the files of an earlier save: most runs have none.
  const qint64 lastWrite = application.formerOwnFiles.empty() ? 0 : status.lastWriteUtc.toSecsSinceEpoch();
  if (application.isOwnPlace(holders, name, identity, status.size, lastWrite)) {
    return PlaceVerdict::Own;
  }
  return PlaceVerdict::Inside;
}

}  // namespace orv::core
