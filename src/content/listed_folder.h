#pragma once

#include "platform/file_system.h"
#include "platform/folder_reading.h"

#include <functional>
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
  // Whether the client of the listing may see what a link leads to (its chain: "/", the
  // folders down to it, its own): the share that holds it most closely admits it as the
  // listing was admitted. Not set, everything inside the share's folder is.
  std::function<bool(const std::vector<platform::FileIdentity>&)> admits;
};

}  // namespace orv::content
