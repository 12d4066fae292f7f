/*
 * Gives Winsock-style socket calls over POSIX sockets: Winsock levels, names and families are
 * mapped to native ones, and failures come back through fail or failFromErrno as Winsock error
 * numbers. Each socket made, accepted or registered here gets a SocketRecord that caches its
 * state, endpoints and options, so later questions can skip system calls; the calls that are made
 * are tallied in callCounts. Notifications go through a SocketWatch set up by asyncSelect, and an
 * accepted socket copies its listener's. On close, bytes still owed in the record are tried once,
 * and any left over go to a deferred close when an application loop exists.
 */
#include "platform/async_socket.h"

#include "platform/socket_closing.h"
#include "platform/socket_kernel.h"
#include "platform/socket_records.h"
#include "platform/socket_watch.h"
#include "platform/winsock_errors.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <cerrno>

// A socket's life: made, bound, listening, accepted or connected, registered for its
// notifications, its options and endpoints, and its close. What moves bytes is in
// socket_bytes.cpp.
namespace orv::platform {

using namespace sockets;

namespace {

// The getsockopt call succeeds only on an open socket descriptor, so the SO_TYPE value itself is
// never looked at.
bool isSocket(int socket) {
  int type = 0;
  socklen_t length = sizeof type;
  ++callCounts().optionCalls;
  return ::getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &length) == 0;
}

// getpeername succeeds only once a peer is attached, so success alone means connected.
bool isConnected(int socket) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  ++callCounts().endpointReads;
  return ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

// A failing call counts as not listening, the same as a zero flag.
bool isListening(int socket) {
  int listening = 0;
  socklen_t length = sizeof listening;
  ++callCounts().optionCalls;
  return ::getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0;
}

// The address is stored as given, already in network order; only the port is converted, so port 80
// is stored as htons(80).
sockaddr_in makeAddress(quint32 address, int port) {
  sockaddr_in endpoint{};
  endpoint.sin_family = AF_INET;
  endpoint.sin_port = htons(static_cast<quint16>(port));
  endpoint.sin_addr.s_addr = address;
  return endpoint;
}

// A nonzero result reports the current errno as the failure. Otherwise only the outputs that are
// not null are filled, with the port converted back to host order.
int readEndpoint(int result, const sockaddr_in& endpoint, quint32* address, int* port) {
  if (result != 0) {
    return failFromErrno();
  }
  if (address != nullptr) {
    *address = endpoint.sin_addr.s_addr;
  }
  if (port != nullptr) {
    *port = ntohs(endpoint.sin_port);
  }
  return 0;
}

// The option of this platform for a Winsock level and name.
bool nativeOption(int level, int name, int* nativeLevel, int* nativeName) {
  // TCP_NODELAY is the only option outside the socket level that gets mapped; any other level is
  // refused.
  if (level == kIpProtoTcp && name == kTcpNoDelay) {
    *nativeLevel = IPPROTO_TCP;
    *nativeName = TCP_NODELAY;
    return true;
  }
  if (level != kSolSocket) {
    return false;
  }
  *nativeLevel = SOL_SOCKET;
  switch (name) {
    case kSoKeepAlive:
      *nativeName = SO_KEEPALIVE;
      return true;
    case kSoDontRoute:
      *nativeName = SO_DONTROUTE;
      return true;
    case kSoSndBuf:
      *nativeName = SO_SNDBUF;
      return true;
    case kSoRcvBuf:
      *nativeName = SO_RCVBUF;
      return true;
    case kSoSndLowat:
      *nativeName = SO_SNDLOWAT;
      return true;
    case kSoRcvLowat:
      *nativeName = SO_RCVLOWAT;
      return true;
    default:
      return false;
  }
}

}  // namespace

// Nothing needs setting up for POSIX sockets, so the version is ignored and the call always
// succeeds.
int wsaStartup(int /*version*/) {
  return 0;
}

int wsaCleanup() {
  return 0;
}

// Only IPv4 TCP streams are made, and protocol 0 is taken as TCP. A wrong family gets a different
// error number than a wrong type or protocol.
int createSocket(int family, int type, int protocol) {
  if (family != kAfInet || type != kSockStream || (protocol != kIpProtoTcp && protocol != 0)) {
    return fail(family != kAfInet ? 10047 : 10044);
  }
  // The socket is non-blocking from the start, because every call here must return at once. It is
  // also closed on exec.
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (socket < 0) {
    return failFromErrno();
  }
  // The system reuses descriptor numbers, so state left from an earlier socket with this number is
  // dropped before the new record is made.
  forgetEarlierSocket(socket);
  newRecord(socket);
  return socket;
}

int closeSocket(int socket) {
  reapFinishedCloses();
  SocketRecord* record = socket < 0 ? nullptr : findRecord(socket);
  // A socket the stand-in made or accepted is known to be one, and known to listen or not.
  if (record == nullptr && (socket < 0 || !isSocket(socket))) {
    return fail(kWsaEnotsock);
  }
  // The watch is removed first so no notification is raised for a descriptor that is being closed.
  removeWatch(socket);
  const bool listening = record != nullptr ? record->listening : isListening(socket);
  if (!listening) {
    endAcceptBurstOnRefusal();
  }
  QByteArray owed;
  if (record != nullptr && record->owedLeft() > 0) {
    // One send of the owed bytes is tried. On a partial send the rest is kept: with 100 owed and
    // 40 sent, the last 60 are kept. On would-block all of it is kept. On any other error nothing
    // is kept.
    const iovec part{record->owed.data() + record->owedOffset, static_cast<size_t>(record->owedLeft())};
    const ssize_t sent = kernelSend(socket, &part, 1);
    if (sent >= 0 && sent < record->owedLeft()) {
      owed = record->owed.mid(record->owedOffset + sent);
    } else if (sent < 0 && wouldBlock(errno)) {
      owed = record->owed.mid(record->owedOffset);
    }
  }
  if (record != nullptr) {
    dropRecord(socket);
  }
  QCoreApplication* loop = QCoreApplication::instance();
  // A listener has no output to finish, and a deferred close needs an application loop, so either
  // case closes the descriptor now.
  if (listening || loop == nullptr) {
    closeDescriptor(socket);
    return 0;
  }
  if (!owed.isEmpty()) {
    // The caller was told these bytes were sent: they go before the end of the connection.
    closeAfterOwedOutput(socket, std::move(owed), loop);
    return 0;
  }
  closeAfterOutput(socket);
  return 0;
}

int bindSocket(int socket, quint32 address, int port) {
  // The result of setsockopt is not checked; the reuse flag lets a port that recently closed be
  // bound again.
  const int reuse = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  const sockaddr_in endpoint = makeAddress(address, port);
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint) != 0) {
    return failFromErrno();
  }
  if (SocketRecord* record = findRecord(socket)) {
    record->bound = true;
    // Port 0 lets the system choose, so the local endpoint stays unknown until getsockname is
    // asked.
    record->localKnown = port != 0;
    record->localAddress = address;
    record->localPort = port;
  }
  return 0;
}

int listenSocket(int socket, int backlog) {
  if (::listen(socket, backlog) != 0) {
    return failFromErrno();
  }
  if (SocketRecord* record = findRecord(socket)) {
    record->listening = true;
  }
  // The watch is told as well, so its notifications treat the socket as a listener from here on.
  if (SocketWatch* watch = findWatch(socket)) {
    watch->setListening();
  }
  return 0;
}

int acceptSocket(int socket, quint32* peerAddress, int* peerPort) {
  reapFinishedCloses();
  sockaddr_in peer{};
  SocketWatch* listener = findWatch(socket);
  int accepted = kInvalidSocket;
  // A connection the listener's watch has already taken is handed out first; only without one is
  // the kernel asked.
  const bool held = listener != nullptr && listener->takeHeldAccept(&accepted, &peer);
  if (!held) {
    accepted = kernelAccept(socket, &peer);
  }
  // errno is saved at once, because the calls that follow can change it.
  const int acceptError = errno;
  if (listener != nullptr) {
    // The watch learns whether a failure came from lack of descriptors, buffers or memory, and
    // whether a connection was taken.
    listener->afterAccept(accepted < 0 && (acceptError == EMFILE || acceptError == ENFILE || acceptError == ENOBUFS ||
                                           acceptError == ENOMEM),
                          accepted >= 0);
  }
  if (accepted < 0) {
    return fail(winsockErrorFromErrno(acceptError));
  }
  // With a result of 0 this cannot fail; it only fills the caller's outputs.
  readEndpoint(0, peer, peerAddress, peerPort);
  forgetEarlierSocket(accepted);
  SocketRecord& record = newRecord(accepted);
  record.connected = true;
  record.listener = socket;
  record.peerKnown = true;
  record.peerAddress = peer.sin_addr.s_addr;
  record.peerPort = ntohs(peer.sin_port);
  if (const SocketRecord* listening = findRecord(socket)) {
    // Copying the listener's options lets setSocketOption skip values the connection already
    // holds.
    record.options = listening->options;
    // A listener bound to one address gives its connections that address and its port; one
    // bound to every interface leaves the local address to be asked for.
    if (listening->localKnown && listening->localAddress != kInaddrAny) {
      record.localKnown = true;
      record.localAddress = listening->localAddress;
      record.localPort = listening->localPort;
    }
  }
  if (listener != nullptr) {
    // The new socket gets the listener's window, message and event mask.
    SocketWatch* watch = addWatch(accepted, listener->window(), listener->message(), listener->events());
    if (watch != nullptr) {
      watch->setConnected();
      watch->announceAccepted();
    }
  }
  return accepted;
}

int connectSocket(int socket, quint32 address, int port) {
  const sockaddr_in endpoint = makeAddress(address, port);
  int result = 0;
  // A connect interrupted by a signal is started again.
  do {
    result = ::connect(socket, reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint);
  } while (result != 0 && errno == EINTR);
  const int error = errno;
  SocketRecord* record = findRecord(socket);
  if (record != nullptr) {
    // The local address is the system's choice now.
    record->localKnown = false;
  }
  SocketWatch* watch = findWatch(socket);
  if (result == 0) {
    if (record != nullptr) {
      record->connected = true;
    }
    if (watch != nullptr) {
      watch->connectedNow();
    }
    return 0;
  }
  // A non-blocking connect that is still going on still marks the record connected, and the watch
  // is told the connect has started.
  if (error == EINPROGRESS) {
    if (record != nullptr) {
      record->connected = true;
    }
    if (watch != nullptr) {
      watch->connectStarted();
    }
    // Winsock's answer for a connect that goes on in the background.
    return fail(kWsaEwouldblock);
  }
  return fail(winsockErrorFromErrno(error));
}

int setSocketOption(int socket, int level, int name, int value) {
  int nativeLevel = 0;
  int nativeName = 0;
  // An option with no native mapping is refused before any system call is made.
  if (!nativeOption(level, name, &nativeLevel, &nativeName)) {
    return fail(10042);
  }
  SocketRecord* record = findRecord(socket);
  if (record != nullptr) {
    // The socket holds this value already (set before, or inherited from its listener).
    if (const int* held = findOption(record->options, nativeLevel, nativeName); held != nullptr && *held == value) {
      return 0;
    }
  }
  ++callCounts().optionCalls;
  if (::setsockopt(socket, nativeLevel, nativeName, &value, sizeof value) != 0) {
    return failFromErrno();
  }
  if (record != nullptr) {
    storeOption(record->options, nativeLevel, nativeName, value);
    // ownOptions becomes true only for an accepted socket, which means its options may now differ
    // from its listener's. Clearing acceptedReadBacks drops the buffer sizes this socket cached
    // for its own connections.
    record->ownOptions = record->listener != kInvalidSocket;
    record->acceptedReadBacks.clear();
  }
  return 0;
}

int getSocketOption(int socket, int level, int name, int* value) {
  int nativeLevel = 0;
  int nativeName = 0;
  if (!nativeOption(level, name, &nativeLevel, &nativeName)) {
    return fail(10042);
  }
  // The buffer sizes of connections accepted with their listener's options are the same for
  // each: read once per listener.
  SocketRecord* record = findRecord(socket);
  SocketRecord* listener = nullptr;
  // Only the receive and send buffer sizes of an accepted socket that has set no option of its own
  // are shared with its listener.
  if (record != nullptr && record->listener != kInvalidSocket && !record->ownOptions && nativeLevel == SOL_SOCKET &&
      (nativeName == SO_RCVBUF || nativeName == SO_SNDBUF)) {
    listener = findRecord(record->listener);
    if (listener != nullptr && listener->listening) {
      if (const int* known = findOption(listener->acceptedReadBacks, nativeLevel, nativeName)) {
        *value = *known;
        return 0;
      }
    } else {
      // With no listening record to cache on, the value is read from the socket and not stored.
      listener = nullptr;
    }
  }
  socklen_t length = sizeof *value;
  ++callCounts().optionCalls;
  if (::getsockopt(socket, nativeLevel, nativeName, value, &length) != 0) {
    return failFromErrno();
  }
  // The first value read is stored on the listener, so later connections of that listener take it
  // without a system call.
  if (listener != nullptr) {
    storeOption(listener->acceptedReadBacks, nativeLevel, nativeName, *value);
  }
  return 0;
}

int socketLocalEndpoint(int socket, quint32* address, int* port) {
  SocketRecord* record = findRecord(socket);
  // A cached local endpoint is answered without calling getsockname.
  if (record != nullptr && record->localKnown) {
    return readEndpoint(0, makeAddress(record->localAddress, record->localPort), address, port);
  }
  sockaddr_in endpoint{};
  socklen_t length = sizeof endpoint;
  ++callCounts().endpointReads;
  const int result = ::getsockname(socket, reinterpret_cast<sockaddr*>(&endpoint), &length);
  // Once bound, or connected, the local end of a socket stays what it is.
  if (result == 0 && record != nullptr && (record->bound || record->listening || record->listener != kInvalidSocket)) {
    record->localKnown = true;
    record->localAddress = endpoint.sin_addr.s_addr;
    record->localPort = ntohs(endpoint.sin_port);
  }
  return readEndpoint(result, endpoint, address, port);
}

int socketPeerEndpoint(int socket, quint32* address, int* port) {
  // The peer is known from accept, so no getpeername is needed.
  if (const SocketRecord* record = findRecord(socket); record != nullptr && record->peerKnown) {
    return readEndpoint(0, makeAddress(record->peerAddress, record->peerPort), address, port);
  }
  sockaddr_in endpoint{};
  socklen_t length = sizeof endpoint;
  ++callCounts().endpointReads;
  return readEndpoint(::getpeername(socket, reinterpret_cast<sockaddr*>(&endpoint), &length), endpoint, address, port);
}

int asyncSelect(int socket, int window, unsigned message, int events) {
  if (socket < 0 || (findRecord(socket) == nullptr && !isSocket(socket))) {
    return fail(kWsaEnotsock);
  }
  // An empty event mask cancels notifications but keeps the record.
  if (events == 0) {
    removeWatch(socket);
    return 0;
  }
  // A socket made outside these calls gets a record here, after any stale state under its number
  // is dropped.
  if (findRecord(socket) == nullptr) {
    removeWatch(socket);
    forgetEarlierSocket(socket);
    newRecord(socket);
  }
  SocketWatch* watch = addWatch(socket, window, message, events);
  if (watch == nullptr) {
    // If no watch can be made, the call fails with an invalid-argument error.
    return fail(kWsaEinval);
  }
  if (isListening(socket)) {
    findRecord(socket)->listening = true;
    watch->setListening();
  } else if (isConnected(socket)) {
    watch->setConnected();
    // A socket already connected can take data, so a write notification is posted right away.
    watch->post(kFdWrite, 0);
  }
  return 0;
}

SocketCallCounts socketCallCounts() {
  return callCounts();
}

quint32 inetAddress(const QString& text) {
  in_addr address{};
  const QByteArray bytes = text.toLatin1();
  // inet_pton takes only the dotted four-part form; any other text gives kInaddrNone. The result
  // is in network order.
  return ::inet_pton(AF_INET, bytes.constData(), &address) == 1 ? address.s_addr : kInaddrNone;
}

QString inetDottedText(quint32 address) {
  // Every accepted connection writes its two endpoints: the C library goes through printf.
  const quint32 host = ntohl(address);
  // Fifteen characters are enough: four octets of up to three digits plus three dots.
  char16_t text[15];
  char16_t* out = text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned octet = (host >> shift) & 0xFF;
    if (octet >= 100) {
      *out++ = static_cast<char16_t>(u'0' + octet / 100);
    }
    if (octet >= 10) {
      *out++ = static_cast<char16_t>(u'0' + octet / 10 % 10);
    }
    *out++ = static_cast<char16_t>(u'0' + octet % 10);
    if (shift > 0) {
      *out++ = u'.';
    }
  }
  // The length is the number of characters written, so the unused part of the array is never read.
  return QString(reinterpret_cast<const QChar*>(text), out - text);
}

}  // namespace orv::platform
