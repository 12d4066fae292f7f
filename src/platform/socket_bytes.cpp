#include "platform/async_socket.h"

#include "platform/file_system.h"
#include "platform/socket_kernel.h"
#include "platform/socket_records.h"
#include "platform/socket_watch.h"
#include "platform/winsock_errors.h"

#include <sys/socket.h>
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

// The calls of async_socket.h that move bytes: output held while a delivery runs or left
// over when the system took less, files sent from the file itself, and input read ahead.
namespace orv::platform {

using namespace sockets;

namespace {

qint64 sendWouldBlock(int socket) {
  if (SocketWatch* watch = findWatch(socket)) {
    watch->afterSendWouldBlock();
  }
  return fail(kWsaEwouldblock);
}

// The socket took nothing, or less than its due: it is not asked again until it can be
// written to.
qint64 fullWouldBlock(int socket, SocketRecord* record) {
  if (record != nullptr) {
    record->full = true;
  }
  return sendWouldBlock(socket);
}

// How much one kernel call is offered when the socket's send buffer was given a fixed size.
// The system reserves twice the size asked for; offered all of it at once over the loopback
// (a segment can be 64 KiB there), it sends one segment that fills the buffer, and a peer
// with a single segment unacknowledged waits out its acknowledgement delay (about 40 ms)
// before the next can go. Three quarters of the reservation leave room for a second
// segment behind the first; less than that costs a third of the speed of a large file.
// With the system's own, growing buffer the segment size is the limit, never the buffer.
qint64 kernelSendLimit(SocketRecord* record) {
  constexpr qint64 kSmallestLimit = 2048;
  if (record == nullptr) {
    return std::numeric_limits<qint64>::max();
  }
  const int* asked = findOption(record->options, SOL_SOCKET, SO_SNDBUF);
  if (asked == nullptr || *asked <= 0) {
    return std::numeric_limits<qint64>::max();
  }
  return std::max<qint64>(qint64{*asked} * 3 / 2, kSmallestLimit);
}

// What a file's bytes cost where the system cannot send them from the file itself (output
// held during a delivery, a file system without it): read into the program, then sent as
// bytes.
qint64 sendFileThroughBuffer(int socket, int file, qint64 offset, qint64 length) {
  // About what one call takes, so that a socket with little room does not cost a large read
  // each time it is offered more.
  constexpr qint64 kLargestRead = 64 * 1024;
  static std::vector<char> buffer;
  const qint64 count = std::min(length, kLargestRead);
  buffer.resize(static_cast<std::size_t>(count));
  const qint64 read = readFileAt(file, offset, buffer.data(), count);
  if (read <= 0) {
    return fail(kWsaEconnaborted);
  }
  return sendSocket(socket, buffer.data(), read);
}

}  // namespace

qint64 sendSocket(int socket, const char* data, qint64 length) {
  SocketRecord* record = findRecord(socket);
  const bool watched = record != nullptr && findWatch(socket) != nullptr;
  if (record != nullptr && record->full && watched) {
    // The system took less than it was offered last time: until the socket can be written
    // again, asking it once more would only fail.
    return sendWouldBlock(socket);
  }
  const qsizetype owedLeft = record != nullptr ? record->owedLeft() : 0;
  if (record != nullptr && record->holding > 0 && watched && owedLeft + length <= kHoldLimit) {
    // A delivery of this socket is running: what it sends leaves together when it ends.
    if (record->owedOffset > 0) {
      record->owed.remove(0, record->owedOffset);
      record->owedOffset = 0;
    }
    // Copied into the room the last held output left (QByteArray::append would go through
    // its general insert).
    const qsizetype at = record->owed.size();
    record->owed.resize(at + static_cast<qsizetype>(length));
    if (length > 0) {
      std::memcpy(record->owed.data() + at, data, static_cast<std::size_t>(length));
    }
    return length;
  }
  iovec parts[2];
  int count = 0;
  if (owedLeft > 0) {
    parts[count++] = {record->owed.data() + record->owedOffset, static_cast<size_t>(owedLeft)};
  }
  // Owed output is never more than a short head, so only the caller's part is limited.
  const qint64 offered = std::min(length, kernelSendLimit(record));
  parts[count++] = {const_cast<char*>(data), static_cast<size_t>(offered)};
  const ssize_t sent = kernelSend(socket, parts, count);
  if (sent < 0) {
    const int error = errno;
    if (wouldBlock(error)) {
      return fullWouldBlock(socket, record);
    }
    if (record != nullptr) {
      record->owed.clear();
      record->owedOffset = 0;
    }
    return fail(winsockErrorFromErrno(error));
  }
  if (owedLeft > 0) {
    if (sent < owedLeft) {
      record->owedOffset += sent;
      return fullWouldBlock(socket, record);
    }
    record->owedSent();
  }
  const qint64 taken = sent - owedLeft;
  if (record != nullptr && taken < offered) {
    record->full = true;
  }
  if (taken == 0) {
    return sendWouldBlock(socket);
  }
  return taken;
}

qint64 sendFileSocket(int socket, int file, qint64 offset, qint64 length) {
  if (length <= 0) {
    return 0;
  }
  SocketRecord* record = findRecord(socket);
  const bool watched = record != nullptr && findWatch(socket) != nullptr;
  if (record != nullptr && record->holding > 0 && watched && record->owedLeft() + length <= kHoldLimit) {
    return sendFileThroughBuffer(socket, file, offset, length);
  }
  if (record != nullptr && record->full && watched) {
    return sendWouldBlock(socket);
  }
  if (record != nullptr && record->owedLeft() > 0 && !flushOwed(socket, *record, true)) {
    return sendWouldBlock(socket);
  }
  const qint64 offered = std::min(length, kernelSendLimit(record));
  const ssize_t sent = kernelSendFile(socket, file, offset, offered);
  if (sent < 0) {
    const int error = errno;
    if (wouldBlock(error)) {
      return fullWouldBlock(socket, record);
    }
    if (error == EINVAL || error == ENOSYS) {
      return sendFileThroughBuffer(socket, file, offset, length);
    }
    return fail(winsockErrorFromErrno(error));
  }
  if (sent == 0) {
    // The file ends before the bytes the caller promised its peer.
    return fail(kWsaEconnaborted);
  }
  // As for bytes, the next call waits for room. Were the count short because the file
  // ended, the room is there at once, and that call finds the end.
  if (record != nullptr && sent < offered) {
    record->full = true;
  }
  return sent;
}

qint64 receiveSocket(int socket, char* buffer, qint64 length, bool peek) {
  SocketRecord* record = findRecord(socket);
  ReadAhead& ahead = readAhead();
  const bool fromAhead =
      record != nullptr && ahead.socket == socket && ahead.generation == record->generation && ahead.left() > 0;
  const bool held = fromAhead || (record != nullptr && record->inputLeft() > 0);
  if (!held) {
    const ssize_t received = kernelReceive(socket, buffer, static_cast<size_t>(length), peek ? MSG_PEEK : 0);
    const int error = errno;
    if (!peek) {
      if (record != nullptr) {
        record->readSize = static_cast<size_t>(std::max<qint64>(length, 1));
      }
      if (SocketWatch* watch = findWatch(socket)) {
        watch->afterReceive(false);
      }
    }
    return received >= 0 ? received : fail(winsockErrorFromErrno(error));
  }
  qint64 copied = 0;
  if (fromAhead) {
    copied = std::min<qint64>(length, static_cast<qint64>(ahead.left()));
    std::memcpy(buffer, ahead.buffer.get() + ahead.offset, static_cast<size_t>(copied));
    if (!peek) {
      ahead.offset += static_cast<size_t>(copied);
    }
  } else {
    copied = std::min<qint64>(length, record->inputLeft());
    std::memcpy(buffer, record->input.constData() + record->inputOffset, static_cast<size_t>(copied));
    if (!peek) {
      record->inputOffset += copied;
      if (record->inputLeft() == 0) {
        record->input.clear();
        record->inputOffset = 0;
        // Bytes left over from an earlier turn: what the system got since then follows them
        // in the same call, as one read of the system would give both.
        if (copied < length && record->readError == 0) {
          const ssize_t more = kernelReceive(socket, buffer + copied, static_cast<size_t>(length - copied), 0);
          if (more > 0) {
            copied += more;
          } else if (more < 0 && !wouldBlock(errno)) {
            record->readError = winsockErrorFromErrno(errno);
          }
        }
      }
    }
  }
  if (!peek) {
    record->readSize = static_cast<size_t>(std::max<qint64>(length, 1));
    const bool stillHeld = (fromAhead && ahead.left() > 0) || record->inputLeft() > 0;
    if (SocketWatch* watch = findWatch(socket)) {
      watch->afterReceive(stillHeld);
    }
  }
  return copied;
}

}  // namespace orv::platform
