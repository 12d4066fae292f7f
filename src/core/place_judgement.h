#pragma once

#include "core/application_folder.h"
#include "platform/file_places.h"
#include "platform/file_system.h"

#include <QByteArrayView>
#include <QStringView>

#include <span>

// The one judgement of a file or folder that was opened where a path led: whether it may be
// served from the folder a request is served from. Every road asks it of what it opened (the
// request's file or folder, the links of a folder page or playlist), after the open and of the
// opened file's own identity and holders, never of a path looked at beforehand.
namespace orv::core {

enum class PlaceVerdict {
  Inside,   // inside the serving folder, none of the application's own and not hidden
  Outside,  // the serving folder holds it by no way
  Own,      // one of the application's own files (ApplicationFolderIdentities::isOwnPlace)
  Hidden,   // a name on its way below the serving folder begins with "." (they are not shown)
};

// holders are the folders that hold it, "/" first and the one it lies in last, each as the
// system holds it; name is its name in the last of them. It lies inside the serving folder
// when it is that folder or the folder is one of its holders. systemName, where the system
// places it (one name for each holder below "/" and its own), is looked at for hidden names
// while VIEW_HIDDEN_DISK_ITEMS is off; an empty one is not (the caller's names were).
PlaceVerdict judgePlace(std::span<const platform::FileIdentity> holders, QStringView name,
                        const platform::FileIdentity& identity, const platform::PathStatus& status,
                        const platform::FileIdentity& servingFolder, QByteArrayView systemName = {});
// The same against the application's own as the caller read them.
PlaceVerdict judgePlace(std::span<const platform::FileIdentity> holders, QStringView name,
                        const platform::FileIdentity& identity, const platform::PathStatus& status,
                        const platform::FileIdentity& servingFolder, QByteArrayView systemName,
                        const ApplicationFolderIdentities& application);

// The judgement of what openPlace or openPlaceBelow opened: by its holders, its identity and
// status, and the names where the system places it, the last of them its own.
PlaceVerdict judgeOpenedPlace(const platform::OpenedPlace& place, const platform::FileIdentity& servingFolder);

}  // namespace orv::core
