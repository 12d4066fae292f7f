#pragma once

#include "platform/file_places.h"
#include "platform/folder_reading.h"
#include "server/request_context.h"
#include "server/serving_folders.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The boundary every request stays inside: the folder that serves it (a share's, or for
// resources the resources folder). What a request names is opened first and judged by what
// was opened: the folders the system holds it by, its identity and the name the system gives
// it. It is then read or listed from that same handle, so a name swapped for a link between a
// look and an open can never lead the answer elsewhere.
namespace orv::server {

// True when a segment of the path, split at "/", is "." or "..": a path that could climb
// out of the folder it is appended to. Give it the decoded text, so that "%2e%2e" and
// "..%2f" are seen for what they are.
bool hasDotSegment(QStringView path);

// True when a segment of the path, split at "/", begins with ".": a hidden name, which the
// pages leave out while VIEW_HIDDEN_DISK_ITEMS is off.
bool hasHiddenSegment(QStringView path);

// What a request finds at a local path, opened and judged.
struct JudgedTarget {
  PathState fileState = PathState::Absent;
  PathState folderState = PathState::Absent;
  // A usable regular file, open for reading, or a usable folder, open for listing.
  std::shared_ptr<platform::OpenedFile> file;
  std::shared_ptr<const platform::OpenFolder> folder;
  // Where the system places it, every link resolved; empty when nothing usable or unusable
  // was found.
  QString resolvedPath;
  // The identities of "/" and of every folder down to it, and its own last, for a folder and
  // whenever a share is restricted; empty when nothing was found, and for a file while no
  // share is restricted, since nothing then asks for them.
  std::vector<platform::FileIdentity> chain;
  // The folder it was found in, as the request opened it.
  std::optional<platform::FileIdentity> servingFolder;

  bool isFound() const { return fileState != PathState::Absent || folderState != PathState::Absent; }
  bool isUsable() const { return fileState == PathState::Usable || folderState == PathState::Usable; }
};

// The plain case of a local path, in one walk below the folder's handle: the local path is
// the folder's text followed by "/" and names joined by single "/" (none "." or ".."), maybe
// ending with "/", or nothing for the folder itself, and each is reached without a symbolic
// link. The file or folder reached is then judged only for being one of the application's
// own (refused as absent, with a debug line). The folders on the way to a file are looked at
// only where a judgement needs them: with a restricted share, or where a folder of the
// application's own may lie on the way (core::ApplicationFolderIdentities::isApartFrom).
// Nothing for every other case (a link on the way, a right refused, no such name), which
// judgeLocalPath's full road takes; that road gives the same answer for a plain path, so
// nothing a client sees depends on which ran.
std::optional<JudgedTarget> openPlainInside(const QString& localPath, const QString& folderText,
                                            const ServingFolder& folder);

// What the local path leads to inside the folder of the text, opened for this request. A
// hidden name (while VIEW_HIDDEN_DISK_ITEMS is off) anywhere below the folder, by the path or
// where its links lead, a path that leads outside the folder, and the application's own files
// (core::ApplicationFolderIdentities::isOwnPlace) count as absent, each with a debug line;
// so do a path holding "//" and anything but a regular file or a folder. A file the process
// may not read, or a folder it may not list or search, is present but not usable. The
// plain road, openPlainInside, is tried first.
JudgedTarget judgeLocalPath(const QString& localPath, const QString& folderText);

// The identities of "/" and of every folder down to what the local path leads to, its own
// last, or when it leads nowhere, down to the nearest folder above that exists: where the
// path would lie if it existed, so that the shares that hold it can be told even when it
// does not. Empty when nothing of it exists.
std::vector<platform::FileIdentity> identitiesTowards(const QString& localPath);

}  // namespace orv::server
