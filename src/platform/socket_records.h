#pragma once

#include "platform/async_socket.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <vector>

// What the socket layer keeps of each socket it made or accepted, by descriptor number:
// the options and endpoints it need not ask the system for again, the output the system
// has not taken yet and the input the caller has not. The socket layer's other files
// (socket_watch, socket_closing, socket_bytes, async_socket) share them here.
namespace orv::platform::sockets {

struct OptionValue {
  int level;
  int name;
  int value;
};

inline int* findOption(std::vector<OptionValue>& options, int level, int name) {
  for (OptionValue& option : options) {
    if (option.level == level && option.name == name) {
      return &option.value;
    }
  }
  return nullptr;
}

void storeOption(std::vector<OptionValue>& options, int level, int name, int value);

// What the stand-in knows of a socket it made or accepted, so that it need not ask the
// system again: what never changes while the socket lives (its kind, its endpoints once
// connected, the options it holds), the output it took but the system has not had yet,
// and the input the system gave that the caller has not taken yet.
struct SocketRecord {
  quint64 generation = 0;
  bool listening = false;
  bool connected = false;
  int listener = kInvalidSocket;  // the listener it was accepted from
  bool peerKnown = false;
  quint32 peerAddress = 0;
  int peerPort = 0;
  bool localKnown = false;
  quint32 localAddress = 0;
  int localPort = 0;
  bool bound = false;
  // Options set on the socket, or inherited from the listener (the system copies a
  // listener's options to each connection it accepts).
  std::vector<OptionValue> options;
  bool ownOptions = false;  // an option of this accepted socket was changed after the accept
  // A listener's: what its accepted sockets read back while their options are inherited.
  std::vector<OptionValue> acceptedReadBacks;

  // Output taken from the caller and not yet taken by the system: held while a delivery
  // of this socket runs, so that what it sends leaves in one call (a head and its body),
  // or left over when the system could not take it all.
  QByteArray owed;
  qsizetype owedOffset = 0;
  int holding = 0;  // deliveries of this socket on the stack
  // The system took less than it was offered: a send would only fail with "would block"
  // until the socket can be written again.
  bool full = false;

  // Input read from the system but not yet taken by the caller.
  QByteArray input;
  qsizetype inputOffset = 0;
  int readError = 0;        // a failure met while reading, reported as FD_CLOSE
  size_t readSize = 65536;  // what the caller asked for last

  qsizetype owedLeft() const { return owed.size() - owedOffset; }
  // Once the owed output is all sent: its room stays, so that the head of the next response
  // is held without an allocation (it is small, see kHoldLimit).
  void owedSent() {
    owed.resize(0);
    owedOffset = 0;
  }
  qsizetype inputLeft() const { return input.size() - inputOffset; }
};

// Only small sends are held (a head, a short answer): a larger one goes at once with what is
// held before it, in the same call, without being copied.
constexpr qsizetype kHoldLimit = 4096;

// Indexed by descriptor: the numbers the system gives are the lowest free ones, so the
// table stays as long as the most sockets open at once. Each record keeps its place for the
// next socket of its number; one not in use has generation 0.
struct RecordTable {
  std::vector<std::unique_ptr<SocketRecord>> records;
  quint64 lastGeneration = 0;
};

inline RecordTable& recordTable() {
  static RecordTable instance;
  return instance;
}

inline SocketRecord* findRecord(int socket) {
  auto& records = recordTable().records;
  if (socket < 0 || static_cast<std::size_t>(socket) >= records.size()) {
    return nullptr;
  }
  SocketRecord* record = records[static_cast<std::size_t>(socket)].get();
  return record != nullptr && record->generation != 0 ? record : nullptr;
}

inline SocketRecord* findRecord(int socket, quint64 generation) {
  SocketRecord* record = findRecord(socket);
  return record != nullptr && record->generation == generation ? record : nullptr;
}

// The record of a socket new to the stand-in, in its number's place.
SocketRecord& newRecord(int socket);

// The number's place stays for its next socket.
void dropRecord(int socket);

// The input of one read: the system's bytes stay in this buffer while the read
// notification that announced them is delivered, and move to their socket's record only
// when the caller left some (or a nested turn of the loop needs the buffer).
struct ReadAhead {
  static constexpr size_t kSize = 262144;
  std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kSize);
  int socket = kInvalidSocket;
  quint64 generation = 0;
  size_t length = 0;
  size_t offset = 0;

  size_t left() const { return length - offset; }

  void evacuate() {
    if (socket == kInvalidSocket) {
      return;
    }
    if (SocketRecord* record = findRecord(socket, generation); record != nullptr && left() > 0) {
      record->input.append(buffer.get() + offset, static_cast<qsizetype>(left()));
    }
    socket = kInvalidSocket;
    length = 0;
    offset = 0;
  }
};

ReadAhead& readAhead();

}  // namespace orv::platform::sockets
