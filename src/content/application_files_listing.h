#pragma once

#include "content/folder_enumeration.h"

#include <QString>

// Folder listings without the application's own files.
namespace orv::content {

// Leaves out of the snapshot of folderPath the entries that are the application's own files
// (core::isApplicationOwnPath: config.xml and its copies, login.key, the stores, the cache
// folder), which no share serves: a share over the application folder, or a folder above
// it, then lists none of them, nor does a folder that reaches it by another path (the
// application folder renamed or moved, a bind mount): those are told by the identities of
// the application folder and its cache folder. A symbolic link is judged by what it leads
// to. Costs one status call for the listed folder and, while the application folder has a
// cache folder (the program makes it), one more for each sub-folder, which its listing then
// looks at once again.
void subLeaveOutApplicationFiles(FolderSnapshot& snapshot, const QString& folderPath);

}  // namespace orv::content
