/*
 * Keeps the table of connection slots, where each index owns one ConnectionSlot with its socket
 * and, while loaded, its file reader, page builder and thumbnail maker. loadSocket creates the
 * slot and gives it a new generation. The other load functions need that slot to exist, and loaded
 * throws std::out_of_range otherwise. Each unload function moves its component out, writes the
 * debug line, and destroys the component when the function returns. count_ always equals the
 * number of non-null entries in slots_.
 */
#include "server/connection_slots.h"

#include "core/debug_log.h"
#include "server/file_reader.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace orv::server {
namespace {

// Gives the name written in the Load and Unload debug lines, spelled as the enum members are.
QString arrayName(ComponentArray array) {
  switch (array) {
    case ComponentArray::usrSocket:
      return QStringLiteral("usrSocket");
    case ComponentArray::usrFileReader:
      return QStringLiteral("usrFileReader");
    case ComponentArray::usrBuildXmlPage:
      return QStringLiteral("usrBuildXmlPage");
    case ComponentArray::usrMinature:
      return QStringLiteral("usrMinature");
  }
  return {};
}

// Returns before building any text when the Application category is not shown, so loads and
// unloads cost nothing extra without debugging.
void logLoad(const char* verb, ComponentArray array, int index, const QString& procedure) {
  if (!core::isDebugEventShown(core::DebugEventCategory::Application)) {
    return;
  }
  core::subAddDebugEvent(QLatin1String(verb) + arrayName(array) + QLatin1Char('(') + QString::number(index) +
                             QStringLiteral(") by ") + procedure,
                         core::DebugEventCategory::Application);
}

}  // namespace

ConnectionSlot::ConnectionSlot() = default;

ConnectionSlot::~ConnectionSlot() {
  // The components go in the order of the clean-up, the socket last: a builder or a
  // maker may still name the connection while it stops.
  pageBuilder.reset();
  fileReader.reset();
  miniature.reset();
  socket.reset();
}

// Starts at 1 so the listener's index 0 is never handed out. With 1, 2 and 3 loaded (size 4) the
// result is 4, one past the end, which loadSocket then grows to. An empty table gives max(0, 1) =
// 1.
int ConnectionSlots::lowestFreeIndex() const {
  const int size = static_cast<int>(slots_.size());
  for (int index = 1; index < size; ++index) {
    if (slots_[index] == nullptr) {
      return index;
    }
  }
  return std::max(size, 1);
}

ConnectionSlot& ConnectionSlots::loaded(int index) const {
  ConnectionSlot* slot = find(index);
  if (slot == nullptr) {
    throw std::out_of_range("no connection in this slot");
  }
  return *slot;
}

// Generations start at 1 and only grow, so a ConnectionRef taken from a free slot (generation 0)
// or an earlier connection never finds this one.
ConnectionSlot& ConnectionSlots::loadSocket(int index, const QString& procedure) {
  auto slot = std::make_unique<ConnectionSlot>();
  slot->index = index;
  slot->generation = nextGeneration_++;
  slot->socket = std::make_unique<net::usrSocket>();
  // The reference stays valid after the move below, because only the owning pointer moves and the
  // slot object stays in place.
  ConnectionSlot& loaded = *slot;
  if (static_cast<std::size_t>(index) >= slots_.size()) {
    slots_.resize(static_cast<std::size_t>(index) + 1);
  }
  // A loaded index is replaced: the old slot is destroyed by the assignment and count_ is not
  // raised twice.
  if (slots_[index] == nullptr) {
    ++count_;
  }
  slots_[index] = std::move(slot);
  logLoad("Load ", ComponentArray::usrSocket, index, procedure);
  return loaded;
}

usrFileReader& ConnectionSlots::loadFileReader(int index, const QString& procedure) {
  ConnectionSlot& slot = loaded(index);
  // The reader is built on this slot's socket and index, so the socket must outlive it; the
  // destructor and cleanUpConnection both remove the reader before the socket.
  slot.fileReader = std::make_unique<server::usrFileReader>(*slot.socket, index);
  logLoad("Load ", ComponentArray::usrFileReader, index, procedure);
  return *slot.fileReader;
}

content::usrBuildXmlPage& ConnectionSlots::loadPageBuilder(int index, const QString& procedure) {
  ConnectionSlot& slot = loaded(index);
  slot.pageBuilder = std::make_unique<content::usrBuildXmlPage>();
  logLoad("Load ", ComponentArray::usrBuildXmlPage, index, procedure);
  return *slot.pageBuilder;
}

content::usrMinature& ConnectionSlots::loadMiniature(int index, const QString& procedure) {
  ConnectionSlot& slot = loaded(index);
  slot.miniature = std::make_unique<content::usrMinature>();
  logLoad("Load ", ComponentArray::usrMinature, index, procedure);
  return *slot.miniature;
}

bool ConnectionSlots::unloadSocket(int index, const QString& procedure) {
  if (find(index) == nullptr) {
    return false;
  }
  // Out of the table first: a component that reports something while it goes finds the
  // index free already.
  const std::unique_ptr<ConnectionSlot> slot = std::move(slots_[index]);
  // The slot, with whatever it still owns, is destroyed when the local goes out of scope, after
  // the log line, in the destructor's order.
  --count_;
  logLoad("Unload ", ComponentArray::usrSocket, index, procedure);
  return true;
}

bool ConnectionSlots::unloadFileReader(int index, const QString& procedure) {
  ConnectionSlot* slot = find(index);
  if (slot == nullptr || slot->fileReader == nullptr) {
    return false;
  }
  // The reader is destroyed at the return, after the slot's pointer is already null, so a lookup
  // made during its destruction finds no reader.
  const std::unique_ptr<server::usrFileReader> reader = std::move(slot->fileReader);
  logLoad("Unload ", ComponentArray::usrFileReader, index, procedure);
  return true;
}

bool ConnectionSlots::unloadPageBuilder(int index, const QString& procedure) {
  ConnectionSlot* slot = find(index);
  if (slot == nullptr || slot->pageBuilder == nullptr) {
    return false;
  }
  const std::unique_ptr<content::usrBuildXmlPage> builder = std::move(slot->pageBuilder);
  logLoad("Unload ", ComponentArray::usrBuildXmlPage, index, procedure);
  return true;
}

bool ConnectionSlots::unloadMiniature(int index, const QString& procedure) {
  ConnectionSlot* slot = find(index);
  if (slot == nullptr || slot->miniature == nullptr) {
    return false;
  }
  const std::unique_ptr<content::usrMinature> maker = std::move(slot->miniature);
  logLoad("Unload ", ComponentArray::usrMinature, index, procedure);
  return true;
}

bool ConnectionSlots::isControlArrayItemLoaded(ComponentArray array, int index) const {
  const ConnectionSlot* slot = find(index);
  if (slot == nullptr) {
    return false;
  }
  // The usrSocket case is true for every loaded slot, since loadSocket always creates the socket.
  switch (array) {
    case ComponentArray::usrSocket:
      return slot->socket != nullptr;
    case ComponentArray::usrFileReader:
      return slot->fileReader != nullptr;
    case ComponentArray::usrBuildXmlPage:
      return slot->pageBuilder != nullptr;
    case ComponentArray::usrMinature:
      return slot->miniature != nullptr;
  }
  return false;
}

net::usrSocket* ConnectionSlots::usrSocket(int index) const {
  const ConnectionSlot* slot = find(index);
  return slot == nullptr ? nullptr : slot->socket.get();
}

usrFileReader* ConnectionSlots::usrFileReader(int index) const {
  const ConnectionSlot* slot = find(index);
  return slot == nullptr ? nullptr : slot->fileReader.get();
}

content::usrBuildXmlPage* ConnectionSlots::usrBuildXmlPage(int index) const {
  const ConnectionSlot* slot = find(index);
  return slot == nullptr ? nullptr : slot->pageBuilder.get();
}

content::usrMinature* ConnectionSlots::usrMinature(int index) const {
  const ConnectionSlot* slot = find(index);
  return slot == nullptr ? nullptr : slot->miniature.get();
}

std::vector<int> ConnectionSlots::indexes() const {
  std::vector<int> result;
  // count_ is exactly the number of loaded slots, so this reserves the vector's final size.
  result.reserve(static_cast<std::size_t>(count_));
  for (std::size_t index = 0; index < slots_.size(); ++index) {
    if (slots_[index] != nullptr) {
      result.push_back(static_cast<int>(index));
    }
  }
  return result;
}

int ConnectionSlots::loadedCount(ComponentArray array) const {
  int loaded = 0;
  for (std::size_t index = 0; index < slots_.size(); ++index) {
    // Example: with slots 1 and 3 loaded and only 3 holding a builder, the usrBuildXmlPage count
    // is 1.
    loaded += slots_[index] != nullptr && isControlArrayItemLoaded(array, static_cast<int>(index)) ? 1 : 0;
  }
  return loaded;
}

}  // namespace orv::server
