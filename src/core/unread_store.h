#pragma once

#include "platform/folder_files.h"

#include <QString>

// A store file (uploaded.xml, history.xml) that start-up could not read whole.
namespace orv::core {

// Moves the file out of the way of the next save, which would otherwise replace it
// with the little that was sound, under its name, ".bad-" and the date and time; says so in
// the debug log and on the console (at start-up the debug window is not open yet). what
// names the store for the user ("The sent files"), why is the reader's fault. True when the
// file is kept aside; false when it could not be moved, which is said as well.
bool subSetUnreadStoreAside(const platform::FileInFolder& file, const QString& what, const QString& why);

}  // namespace orv::core
