#pragma once

#include <QString>

namespace orv::platform {

// Renames the file at path to path followed by suffix, or by suffix, "-" and 2, 3... when
// that name is taken: no file is ever replaced. The new path, or an empty text when the
// file could not be moved (error then says why).
QString setFileAside(const QString& path, const QString& suffix, QString* error = nullptr);

// A store that could not be read whole, set aside under its name, ".bad-" and the local date
// and time (yyyyMMdd-HHmmss), so that the next save of the store does not replace it.
QString setBadFileAside(const QString& path, QString* error = nullptr);

}  // namespace orv::platform
