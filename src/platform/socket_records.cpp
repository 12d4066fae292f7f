#include "platform/socket_records.h"

#include <utility>

namespace orv::platform::sockets {

namespace {

// A record back to a new one's values for the next socket of its number. The rooms of its
// option lists and of its held output stay: each connection fills them again, and keeping
// them spares an allocation and a free per connection. Larger output left over is freed.
void resetRecord(SocketRecord& record) {
  std::vector<OptionValue> options = std::move(record.options);
  std::vector<OptionValue> readBacks = std::move(record.acceptedReadBacks);
  QByteArray owed = std::move(record.owed);
  record = SocketRecord();
  options.clear();
  readBacks.clear();
  record.options = std::move(options);
  record.acceptedReadBacks = std::move(readBacks);
  if (owed.capacity() <= kHoldLimit) {
    owed.resize(0);
    record.owed = std::move(owed);
  }
}

}  // namespace

void storeOption(std::vector<OptionValue>& options, int level, int name, int value) {
  if (int* stored = findOption(options, level, name)) {
    *stored = value;
  } else {
    options.push_back({level, name, value});
  }
}

SocketRecord& newRecord(int socket) {
  auto& records = recordTable().records;
  if (static_cast<std::size_t>(socket) >= records.size()) {
    records.resize(static_cast<std::size_t>(socket) + 1);
  }
  std::unique_ptr<SocketRecord>& slot = records[static_cast<std::size_t>(socket)];
  if (slot == nullptr) {
    slot = std::make_unique<SocketRecord>();
  } else {
    resetRecord(*slot);
  }
  slot->generation = ++recordTable().lastGeneration;
  return *slot;
}

void dropRecord(int socket) {
  if (SocketRecord* record = findRecord(socket)) {
    // The place stays for the number's next socket.
    resetRecord(*record);
  }
}

ReadAhead& readAhead() {
  static ReadAhead instance;
  return instance;
}

}  // namespace orv::platform::sockets
