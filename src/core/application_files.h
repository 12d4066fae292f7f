#pragma once

#include <QStringView>

// The files the application keeps in its own folder, which no share serves or lists even
// when it shares that folder or a folder above it.
namespace orv::core {

// The key of the login cookies' hashes, in the application folder.
inline constexpr char kLoginKeyFileName[] = "login.key";

// True for the name of an own file of the application folder: config.xml (it holds the
// passwords), uploaded.xml, history.xml, login.key and the running program's lock file
// (orvendale.lock), and the names that begin with one of them (the copies and temporary
// files their saving leaves beside them: config.xml.previous, "<name>.tmp-XXXXXX"), case
// ignored.
bool isApplicationOwnName(QStringView name);

// True for the name of the cache folder of the application folder, case ignored.
bool isApplicationCacheName(QStringView name);

}  // namespace orv::core
