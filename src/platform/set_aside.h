#pragma once

#include "platform/folder_files.h"

#include <QString>

namespace orv::platform {

// Renames the file to its name followed by suffix, or by suffix, "-" and 2, 3... when that
// name is taken, in the same folder (through its handle): no file is ever replaced. The new
// path, or an empty text when the file could not be moved (error then says why).
QString setFileAside(const FileInFolder& file, const QString& suffix, QString* error = nullptr);

// A store that could not be read whole, set aside under its name, ".bad-" and the local date
// and time (yyyyMMdd-HHmmss), so that the next save of the store does not replace it.
QString setBadFileAside(const FileInFolder& file, QString* error = nullptr);

}  // namespace orv::platform
