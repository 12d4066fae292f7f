#pragma once

#include "platform/file_system.h"
#include "platform/folder_reading.h"

#include <memory>
#include <vector>

namespace orv::content {

// A folder to list, as the request road opened and judged it.
struct ListedFolder {
  std::shared_ptr<const platform::OpenFolder> folder;
  // "/" and every folder down to the listed one, which comes last.
  std::vector<platform::FileIdentity> chain;
  // The folder of the share that serves the listing: a link is listed only when what it
  // leads to lies below it.
  platform::FileIdentity shareFolder;
};

}  // namespace orv::content
