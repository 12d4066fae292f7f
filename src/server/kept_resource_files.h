#pragma once

#include "server/share_boundary.h"

#include <QString>

#include <optional>

namespace orv::server {

// openPlainFileInside for the files that lie directly in the resources folder, whose
// answers stay open from one request to the next: the style sheets and icons that every
// page asks for again. A kept file serves while the system reports nothing changed in
// the folder (an entry written, given other rights, made, removed or renamed, or the
// folder itself moved), looked at before each answer, and while the folder's text names the
// folder they were opened in: a change drops every kept file, and the next request opens
// its file again. Where the system gives no such watch, every
// request opens its file, as elsewhere. The answers are openPlainFileInside's, so nothing
// a client sees depends on whether a file was kept.
std::optional<PlainFile> openKeptResourceFile(const QString& localPath, const QString& folder);

// Closes the kept files (those still being sent close after their last send) and ends
// the watch. The server calls it when it starts and stops, with forgetResolvedFolders.
void forgetKeptResourceFiles();

}  // namespace orv::server
