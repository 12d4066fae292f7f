#pragma once

#include "platform/file_system.h"

#include <QString>

#include <memory>

// The file at the path opened for reading with its status, as the request road hands a file
// it opened and judged to the file reader; an invalid one when it does not open.
inline std::shared_ptr<orv::platform::OpenedFile> openedFileAt(const QString& path) {
  qint64 size = 0;
  const int handle = orv::platform::openRegularFileForRead(path, size);
  const std::optional<orv::platform::PathStatus> status = orv::platform::statusOfHandle(handle);
  if (!status) {
    orv::platform::closeFile(handle);
    return std::make_shared<orv::platform::OpenedFile>();
  }
  return std::make_shared<orv::platform::OpenedFile>(handle, *status);
}
