#pragma once

#include "server/share_boundary.h"

#include <QStringView>

#include <optional>

namespace orv::server {

// The resource that a "?res=" query names: the file of the name in the folder "resources" of
// the application folder held since start-up, wherever that folder was renamed or moved
// (openResourceIn judges it). The files that lie directly in the resources folder keep their
// answers open from one request to the next: the style sheets and icons that every page asks
// for again. A kept file serves while the system reports nothing changed in the folder (an
// entry written, given other rights, made, removed or renamed, or the folder itself moved),
// looked at before each answer, and while the application folder's entry "resources" is the
// folder they were opened in (one status call): a change drops every kept file, and the next
// request opens its file again. Hidden names and names below a subfolder are opened for each
// request. Where the system gives no watch, every request opens its file, as elsewhere;
// nothing a client sees depends on whether a file was kept. Nothing when the name leads to
// no usable regular file of the folder.
std::optional<JudgedTarget> openKeptResourceFile(QStringView name);

// Closes the kept files (those still being sent close after their last send) and ends
// the watch. The server calls it when it starts and stops.
void forgetKeptResourceFiles();

}  // namespace orv::server
