#pragma once

#include "server/share_boundary.h"

#include <QString>

#include <optional>

namespace orv::server {

// The files that lie directly in the resources folder, whose answers stay open from one
// request to the next: the style sheets and icons that every page asks for again. A kept
// file serves while the system reports nothing changed in the folder (an entry written,
// given other rights, made, removed or renamed, or the folder itself moved), looked at before
// each answer, and while the folder's text names the folder they were opened in (one status
// call): a change drops every kept file, and the next request opens its file again. A file
// not kept yet is opened as openPlainInside opens it, and kept. Nothing for a name that is
// no entry of the folder, a hidden one, or one the plain walk does not take: those are left
// to judgeLocalPath. Where the system gives no watch, every request opens its file, as
// elsewhere; nothing a client sees depends on whether a file was kept.
std::optional<JudgedTarget> openKeptResourceFile(const QString& localPath, const QString& folderText);

// Closes the kept files (those still being sent close after their last send) and ends
// the watch. The server calls it when it starts and stops.
void forgetKeptResourceFiles();

}  // namespace orv::server
