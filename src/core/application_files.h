#pragma once

#include <QStringView>

// The files the application keeps in its own folder, which no share serves or lists even
// when it shares that folder or a folder above it.
namespace orv::core {

// The key of the login cookies' hashes, in the application folder.
inline constexpr char kLoginKeyFileName[] = "login.key";

// True when the path names one of the application's own files: config.xml (it holds the
// passwords), uploaded.xml, history.xml, login.key and the running program's lock file
// (orvendale.lock), with the copies and temporary files their saving leaves beside them
// (config.xml.previous, "<name>.tmp-XXXXXX"), directly in the application folder, and the
// folder cache with everything in it. Both paths are
// resolved (every symbolic link followed); names are compared ignoring case. False when
// either is empty.
bool isApplicationOwnPath(QStringView resolvedPath, QStringView resolvedAppFolder);

// True for the name of an own file of the application folder (config.xml, uploaded.xml,
// history.xml, login.key, orvendale.lock, and the names that begin with one of them), case
// ignored.
bool isApplicationOwnName(QStringView name);

// True for the name of the cache folder of the application folder, case ignored.
bool isApplicationCacheName(QStringView name);

}  // namespace orv::core
