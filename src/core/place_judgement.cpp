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
  if (applicationFolderIdentities().isOwnPlace(holders, name, identity, status.size,
                                               status.lastWriteUtc.toSecsSinceEpoch())) {
    return PlaceVerdict::Own;
  }
  return PlaceVerdict::Inside;
}

}  // namespace orv::core
