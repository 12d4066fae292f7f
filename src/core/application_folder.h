#pragma once

#include "platform/file_system.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

// The application folder known by what it is, not by how a path spells it: the identities
// of the folder and of its cache folder, taken from a handle opened at start-up and held for
// the whole run. A path that reaches the folder after it was renamed or moved, through a
// bind mount or through a share of a folder above it, meets the same identities.
namespace orv::core {

// Opens the handle of the application folder (gAppFolder) and holds it. Start-up calls it
// as soon as the folder is known. Should gAppFolder name another text later (tests set it),
// the next look opens that folder's.
void holdApplicationFolder();

struct ApplicationFolderIdentities {
  std::optional<platform::FileIdentity> folder;
  // The folders of the application folder named "cache", case ignored.
  std::vector<platform::FileIdentity> cacheFolders;

  bool isCacheFolder(const platform::FileIdentity& identity) const {
    return !cacheFolders.empty() && std::find(cacheFolders.begin(), cacheFolders.end(), identity) != cacheFolders.end();
  }

  // True when an entry of the name lying directly in the folder of the identity is one of
  // the own files of the application folder, or its cache folder, by name.
  bool isOwnName(const platform::FileIdentity& holding, QStringView name) const;

  // True when an entry of the name is one of the application's own files: folders are the
  // folders that hold it, the outermost first and the one it lies in last, and entry is its
  // own identity when known. Own are the entries of the own names (isApplicationOwnName) and
  // of the cache folder's name in the application folder, the cache folder and everything
  // below it.
  bool isOwnEntry(std::span<const platform::FileIdentity> folders, QStringView name,
                  std::optional<platform::FileIdentity> entry = std::nullopt) const;
};

// The identities as they are now. The cache folders are read again from the held handle
// when the application folder's entries changed since they were read, as a watch of the
// folder hears: one call when they did not. On a file system the system does not watch,
// they are read at every look.
const ApplicationFolderIdentities& applicationFolderIdentities();

// True when the resolved path names one of the application's own files, judged by the
// identities of every folder on its way from "/" and its own.
bool isApplicationOwnResolvedPath(const QString& resolvedPath);
// The same, leaving in identitiesAlong what platform::identitiesAlongPath read of the path
// (nothing when there is no application folder to judge by), for a caller that looks at
// the same identities afterwards.
bool isApplicationOwnResolvedPath(const QString& resolvedPath,
                                  std::optional<std::vector<platform::FileIdentity>>& identitiesAlong);

}  // namespace orv::core
