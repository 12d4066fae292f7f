#pragma once

#include "server/share_boundary.h"

#include <QStringView>

#include <optional>

// A file of the resources folder, reached through that folder's handle and judged by what was
// opened, never by the text of a path: the resources follow the application folder wherever
// it is renamed or moved, and a name of the folder swapped for a link in between leads nowhere
// else.
namespace orv::server {

// Opens the file the name leads to below the resources folder of the handle and identity:
// names joined by single "/" (none empty, "." or ".."), symbolic links followed. Each is
// opened as a path first and looked at by that handle; the file is taken only when it is a
// regular file that lies inside the folder, is not hidden (while VIEW_HIDDEN_DISK_ITEMS is
// off) and is none of the application's own, and only then is that very file opened for
// reading: a pipe or a device put there is never opened. Nothing for every other case, a
// refusal with a debug line.
std::optional<JudgedTarget> openResourceIn(int resourcesHandle, const platform::FileIdentity& resources,
                                           QStringView name);

}  // namespace orv::server
