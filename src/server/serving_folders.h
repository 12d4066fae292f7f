#pragma once

#include "platform/file_places.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The folders requests are served from (the shares', the resources folder) as requests see
// them. A folder is opened by its text for one request and closed with it: nothing the server holds from one request to
// the next keeps a drive that holds a share from being unmounted, and a folder that the text names no more (moved,
// replaced, its drive gone) is never served from. What each text led to is remembered (its identity, where the system
// placed it, the folders that hold it), so that a request that finds the same folder again reads none of that anew: one
// open and one status. The folder is the same while its identity, the mount it lies on and the time of its last change
// of status are: a folder moved is given a new time of change by the system, and its name and holders are read again.
namespace orv::server {

// A folder opened for one request.
struct ServingFolder {
  // Names the folder for opens below it; closed with the request.
  platform::ScopedFileHandle handle;
  platform::FileIdentity identity;
  // The mount it lies on; 0 when the system does not say.
  quint64 mount = 0;
  // Where the system places it, every link resolved.
  QString path;
  // "/" and every folder down to this one, which comes last.
  std::shared_ptr<const std::vector<platform::FileIdentity>> chain;
  // For a folder known without an open (vouchedServingFolder): the text that names it, in
  // native form, and the mark of the application folder's watch it is known under; empty
  // for one opened.
  QByteArray nativeText;
  std::optional<std::uint64_t> vouchedMark;
};

// Opens the folder the text names now, following links; nothing when it names none.
std::optional<ServingFolder> openServingFolder(const QString& text);

// The folder the text named when it was last opened, known without opening it again while
// the application folder's watch vouches that neither it nor a folder on its way has moved
// since: while core::movesWatchMark gives its vouchedMark, which a request checks again
// after its look at that watch. Only for a text without a link, "." or "..", and a folder on
// a file system the system watches. A drive mounted on its way meanwhile is not heard: what
// is reached below the folder must lie on its mount. The handle is not valid. Nothing while
// that is not known.
std::optional<ServingFolder> vouchedServingFolder(const QString& text);

// The identities the text of a folder stands for: what it names now (one status
// call), and the folders it named before in this run, which a restricted share keeps
// restricting wherever they are reached (renamed, or moved under another share).
struct ServingFolderIdentities {
  std::optional<platform::FileIdentity> now;
  std::vector<platform::FileIdentity> before;
};
ServingFolderIdentities servingFolderIdentities(const QString& text);

// Forgets what was remembered of every text; the server calls it when it starts and stops.
// At the start, it is given the texts of the shares, whose folders are remembered from then
// on.
void forgetServingFolders(const std::vector<QString>& textsToRemember = {});

}  // namespace orv::server
