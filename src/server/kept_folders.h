#pragma once

#include "platform/file_system.h"

#include <QString>

// The folders of the shares, the resources and the application as requests see them, kept
// from one request to the next and taken again when they are moved.
namespace orv::server {

// A folder as requests see it: its path with every symbolic link resolved, a handle that
// names it for opens below it, and its identity. All three are taken the first time the
// folder's text is asked for and kept until forgetResolvedFolders (the server calls it when
// it starts and stops), but each later ask looks first at what the text names now: when
// that is another folder (the folder was moved, renamed or replaced, or a link on its way
// points elsewhere) or nothing, what was kept goes, and the folder is taken again from its
// text. So each request is served from what the text named at its ask, at the cost of one
// status call per ask; a folder moved in the moment between that look and an open below the
// handle is seen by the next request. A folder moved with a link put in its place is taken
// again too when its text had no link on its way; when the link is put in the place of a
// folder above it, the text names the kept folder still and the kept path is its old place:
// getResolvedPathInside then reads the new one from the handle before it refuses a path.
// Whenever one folder is found at another place, every kept path is read again. A folder
// that does not exist gives an empty path and an invalid handle, and is asked for again the
// next time.
struct ResolvedFolder {
  QString path;
  int handle = platform::kInvalidFileHandle;
  platform::FileIdentity identity;
};
ResolvedFolder getResolvedFolder(const QString& folder);
void forgetResolvedFolders();

// The folder kept for the text, taken the first time it is asked for, without the look at
// what the text names now: for a folder that nothing is opened through.
ResolvedFolder getKeptFolder(const QString& folder);

// False when the kept path of a folder whose text leads to it through a link names another
// folder now: the folder was moved, the link pointed at its new place, and another folder
// made at its old one. One status call; none for a text without a link, as the ask looked
// at it already, and a kept path that is no longer the real one then holds no real path.
bool isKeptPathCurrent(const QString& text);

// The path of the text's kept folder, read again from its handle: where a link put in the
// place of the folder, or of one above it, leads the text now. Empty when the text has no
// kept folder or it is removed.
QString retakenPath(const QString& text);

// The kept path of the text's folder, brought to where the folder lies now: one read of its
// handle, and the full reading of every kept path only when the folder is elsewhere. A link
// put in the place of the folder, or of one above it, leaves the text naming the folder still
// and its kept path naming the old place, which no path of its files resolves below any more.
QString currentKeptPath(const QString& text);

}  // namespace orv::server
