#pragma once

#include "platform/file_system.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The boundary every request stays inside: the folder of the share that serves it (for
// resources, the resources folder). The tests work on real paths, symbolic links resolved,
// because a link inside a share may point anywhere.
namespace orv::server {

// True when a segment of the path, split at "/", is "." or "..": a path that could climb
// out of the folder it is appended to. Give it the decoded text, so that "%2e%2e" and
// "..%2f" are seen for what they are.
bool hasDotSegment(QStringView path);

// True when a segment of the path, split at "/", begins with ".": a hidden name, which the
// pages leave out while VIEW_HIDDEN_DISK_ITEMS is off.
bool hasHiddenSegment(QStringView path);

// The path with every symbolic link resolved, also for a path that names nothing: the
// nearest folder above it that exists, resolved, followed by the rest of the path. What
// the path would be if it existed, so that the shares that hold it can be told even when
// it does not. Give it a path without "." or ".." segments; empty when nothing of it exists.
QString getResolvedAccessPath(const QString& path);

// The plain case of a file request, in one open: the local path is the folder followed by
// "/" and names joined by single "/" (none ".", "..", or empty), and what it names is a
// regular file reached from the folder's handle without any symbolic link, below the
// folder. Its resolved path is then the resolved folder followed by those names. Nothing
// for every other case (a link, a folder, a permission refused, no such file, the kernel
// cannot open so), which takes the full road of path tests instead; that road gives the
// same answer for a plain file, so nothing a client sees depends on which one ran.
// The application's own files are left to the full road too, told by their path and by the
// identities of the folders from the share's down to the one that holds them.
struct PlainFile {
  std::shared_ptr<platform::OpenedFile> file;
  QString resolvedPath;
};
std::optional<PlainFile> openPlainFileInside(const QString& localPath, const QString& folder);

// True when the resolved path is the folder (resolved here, where it lies now: its kept path
// is read again from its handle, one read per call) or lies below it.
bool isResolvedPathInFolder(const QString& resolvedPath, const QString& folder);

// The path with every symbolic link, "." and ".." resolved, when what it names exists and
// lies in the folder (also resolved, where the folder lies now) or is that folder; empty
// otherwise, and always empty when the folder does not exist.
QString getResolvedPathInside(const QString& path, const QString& folder);

// True for the application's own files, which no share serves even when it shares the
// application folder or reaches it by another path: by their path below the application
// folder's (core::isApplicationOwnPath, the folder resolved once until
// forgetResolvedFolders), or by the identities of the folders on their way
// (core::isApplicationOwnResolvedPath), whatever path reaches them after the folder was
// renamed or moved, or through a bind mount. Give it a resolved path. The identities it
// read along the path are left in identitiesAlong, for the restricted shares' look.
bool isApplicationOwnFile(const QString& resolvedPath,
                          std::optional<std::vector<platform::FileIdentity>>& identitiesAlong);

}  // namespace orv::server
