#include "platform/socket_kernel.h"

#include "platform/poll_set.h"
#include "platform/winsock_errors.h"

#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace orv::platform::sockets {

int fail(int winsockError) {
  setLastSocketError(winsockError);
  return kSocketFailed;
}

int failFromErrno() {
  return fail(winsockErrorFromErrno(errno));
}

SocketCallCounts& callCounts() {
  static SocketCallCounts instance;
  return instance;
}

ssize_t kernelSend(int socket, const iovec* parts, int count, bool moreFollows) {
  msghdr message{};
  message.msg_iov = const_cast<iovec*>(parts);
  message.msg_iovlen = static_cast<size_t>(count);
  ++callCounts().sends;
  ssize_t sent = 0;
  do {
    sent = ::sendmsg(socket, &message, MSG_NOSIGNAL | (moreFollows ? MSG_MORE : 0));
  } while (sent < 0 && errno == EINTR);
  return sent;
}

namespace {

// sendfile takes no MSG_NOSIGNAL: a peer gone in the middle of a file would end the process
// with SIGPIPE. From the first file sent the signal is caught and dropped, so that the call
// fails plainly as every other socket call does. A handler, unlike an ignored signal, does
// not pass on to the programs the process starts; one the process set itself is kept.
void dropPipeSignals() {
  static const bool done = [] {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
      return false;
    }
    struct sigaction drop {};
    drop.sa_handler = [](int) {};
    drop.sa_flags = SA_RESTART;
    sigemptyset(&drop.sa_mask);
    return ::sigaction(SIGPIPE, &drop, nullptr) == 0;
  }();
  Q_UNUSED(done);
}

}  // namespace

ssize_t kernelSendFile(int socket, int file, qint64 offset, qint64 length) {
  dropPipeSignals();
  ++callCounts().sends;
  off_t position = static_cast<off_t>(offset);
  ssize_t sent = 0;
  do {
    sent = ::sendfile(socket, file, &position, static_cast<size_t>(length));
  } while (sent < 0 && errno == EINTR);
  return sent;
}

ssize_t kernelReceive(int socket, char* buffer, size_t length, int flags) {
  ++callCounts().receives;
  ssize_t received = 0;
  do {
    received = ::recv(socket, buffer, length, flags);
  } while (received < 0 && errno == EINTR);
  return received;
}

int kernelAccept(int listener, sockaddr_in* peer) {
  socklen_t length = sizeof *peer;
  ++callCounts().accepts;
  int accepted = -1;
  do {
    accepted = ::accept4(listener, reinterpret_cast<sockaddr*>(peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (accepted < 0 && errno == EINTR);
  return accepted;
}

void closeDescriptor(int socket) {
  if (PollSet* pollSet = PollSet::existing()) {
    pollSet->forget(socket);
  }
  ::close(socket);
}

void forgetEarlierSocket(int socket) {
  if (PollSet* pollSet = PollSet::existing()) {
    pollSet->forget(socket);
  }
}

}  // namespace orv::platform::sockets
