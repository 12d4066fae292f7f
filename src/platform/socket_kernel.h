#pragma once

#include "platform/async_socket.h"

#include <QtGlobal>

#include <netinet/in.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cerrno>

// The socket layer's own calls to the kernel, each in one place and counted for
// socketCallCounts(), and its way of failing as Winsock does.
namespace orv::platform::sockets {

int fail(int winsockError);
int failFromErrno();

inline bool wouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

SocketCallCounts& callCounts();

// With moreFollows the kernel holds what it took for the bytes of the next call, so that a
// head and the start of its body share a segment.
ssize_t kernelSend(int socket, const iovec* parts, int count, bool moreFollows = false);
// A peer gone in the middle of a file fails the call; it never ends the process.
ssize_t kernelSendFile(int socket, int file, qint64 offset, qint64 length);
ssize_t kernelReceive(int socket, char* buffer, size_t length, int flags);
// The accepted connection is non-blocking and closed on exec.
int kernelAccept(int listener, sockaddr_in* peer);

// Closes a socket the loop's poll set may watch: the set forgets it first, as its number
// may come again with the next connection.
void closeDescriptor(int socket);

// A descriptor new to the stand-in: whatever the poll set knew of its number was of a
// socket since closed.
void forgetEarlierSocket(int socket);

}  // namespace orv::platform::sockets
