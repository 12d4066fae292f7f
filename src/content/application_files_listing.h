#pragma once

#include "content/folder_enumeration.h"

#include <QString>

// Folder listings without the application's own files.
namespace orv::content {

// Leaves out of the snapshot of folderPath the entries that are the application's own files
// (core::isApplicationOwnPath: config.xml and its copies, login.key, the stores, the cache
// folder), which no share serves: a share over the application folder, or a folder above
// it, then lists none of them. A symbolic link is judged by what it leads to. Costs nothing
// when the application folder lies outside the share's folder, as it nearly always does.
void subLeaveOutApplicationFiles(FolderSnapshot& snapshot, const QString& folderPath);

}  // namespace orv::content
