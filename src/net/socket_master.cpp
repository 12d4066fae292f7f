/*
 * Runs the life of one TCP socket object: creating and registering the platform socket, binding,
 * listening, connecting and closing. Before connecting it resolves a host name that is not dotted
 * text, and it reads both endpoints. Every state change goes through SetState, which logs it.
 * Failures either throw SocketError or go through ReportError, which raises Error, shows the
 * message unless the handler cancels it, and raises CloseSck once for a connection that ended in
 * error. Host lookups are kept in pendingLookups_ and cancelled on close and destruction. Each
 * object brackets its life with modSocketMaster's InitiateProcesses and FinalizeProcesses.
 */
#include "net/socket_master.h"

#include "net/socket_log.h"
#include "net/socket_registry.h"
#include "platform/async_socket.h"
#include "platform/host_lookup.h"
#include "platform/winsock_errors.h"

#include <cstring>

namespace orv::net {
namespace {

SocketError invalidOperation(const QString& source) {
  return SocketError(kErrInvalidOperation, QString::fromUtf16(kTextInvalidOperation), source);
}

SocketError badArgument(const QString& source) {
  return SocketError(kErrBadArgument, QString::fromUtf16(kTextBadArgument), source);
}

// Key of a lookup in pendingLookups_: the handle followed by 'R', so handle 42 becomes "42R".
// Adding and removing both use it, so the keys match.
QString lookupKey(int handle) {
  return QString::number(handle) + QLatin1Char('R');
}

}  // namespace

QString socketStateName(SocketState state) {
  switch (state) {
    case SocketState::sckClosed:
      return QStringLiteral("sckClosed");
    case SocketState::sckOpen:
      return QStringLiteral("sckOpen");
    case SocketState::sckListening:
      return QStringLiteral("sckListening");
    case SocketState::sckResolvingHost:
      return QStringLiteral("sckResolvingHost");
    case SocketState::sckHostResolved:
      return QStringLiteral("sckHostResolved");
    case SocketState::sckConnecting:
      return QStringLiteral("sckConnecting");
    case SocketState::sckConnected:
      return QStringLiteral("sckConnected");
    case SocketState::sckClosing:
      return QStringLiteral("sckClosing");
    case SocketState::sckError:
      return QStringLiteral("sckError");
  }
  // A value outside the enumeration, such as 3, comes back as its number, "3".
  return QString::number(static_cast<int>(state));
}

clsSocketMaster::clsSocketMaster() {
  // Paired with FinalizeProcesses in the destructor.
  modSocketMaster::InitiateProcesses();
}

clsSocketMaster::~clsSocketMaster() {
  alive_.end();
  try {
    CancelPendingResolutions();
    // An object that only holds an accepted connection for its owner leaves the socket open and
    // registered, because the socket now belongs to the object that accepts it.
    if (!acceptHolder_) {
      DestroySocket();
    }
  } catch (const SocketError& failure) {
    logSocketEvent(QStringLiteral("ERROR while destroying socket: ") + QString::fromLocal8Bit(failure.what()));
  }
  // A socket whose close failed, or a lookup that could not be cancelled, must not bring a
  // late message to an object that is gone.
  if (socketHandle_ != -1 && !acceptHolder_) {
    modSocketMaster::UnregisterSocket(socketHandle_);
  }
  modSocketMaster::ForgetOwner(this);
  try {
    modSocketMaster::FinalizeProcesses();
  } catch (const SocketError& failure) {
    logSocketEvent(QStringLiteral("ERROR while finalizing: ") + QString::fromLocal8Bit(failure.what()));
  }
}

void clsSocketMaster::SetState(SocketState state) {
  state_ = state;
  logSocketEvent([state] { return QStringLiteral("STATE: ") + socketStateName(state); });
}

// raise returns false when a handler destroyed this object; nothing of it is touched after that,
// and false goes up to the caller.
bool clsSocketMaster::ReportError(int number, const QString& source) {
  SocketErrorEventArgs error;
  error.Number = number;
  error.Description = modSocketMaster::GetWinsockErrorText(number);
  error.Source = source;
  if (!raise(events.Error, error)) {
    return false;
  }
  if (!error.CancelDisplay) {
    showSocketError(error.Description, error.Source);
  }
  // CloseSck follows an error only once per connection. It needs a connection that was made, not
  // yet reported closed, a socket still open and the state sckError, so a listener's error never
  // closes it.
  if (connectionMade_ && !closeReported_ && socketHandle_ != -1 && state_ == SocketState::sckError) {
    closeReported_ = true;
    return raise(events.CloseSck);
  }
  return true;
}

void clsSocketMaster::setRemotePort(int port) {
  // Endpoints can change only while closed.
  if (state_ != SocketState::sckClosed) {
    throw invalidOperation(QStringLiteral("clsSocketMaster.RemotePort"));
  }
  // 0 is let through, for a local port meaning any free port. Connect still refuses 0 as a remote
  // port.
  if (port < 0 || port > 65535) {
    throw badArgument(QStringLiteral("clsSocketMaster.RemotePort"));
  }
  remotePort_ = port;
}

void clsSocketMaster::setRemoteHost(const QString& host) {
  if (state_ != SocketState::sckClosed) {
    throw invalidOperation(QStringLiteral("clsSocketMaster.RemoteHost"));
  }
  remoteHost_ = host;
}

void clsSocketMaster::setLocalPort(int port) {
  if (state_ != SocketState::sckClosed) {
    throw invalidOperation(QStringLiteral("clsSocketMaster.LocalPort"));
  }
  if (port < 0 || port > 65535) {
    throw badArgument(QStringLiteral("clsSocketMaster.LocalPort"));
  }
  localPort_ = port;
}

QString clsSocketMaster::LocalHostName() const {
  return GetLocalHostName();
}

QString clsSocketMaster::LocalIP() const {
  // A connected socket reports the address of its own endpoint, read on first use if it is still
  // pending. Any other state gives the host's address.
  if (state_ != SocketState::sckConnected) {
    return GetLocalIP();
  }
  ReadPendingLocalEndpoint();
  return localIP_;
}

// Creates the platform socket only when none exists. Options are applied before it is registered,
// and the result of the registration is returned.
bool clsSocketMaster::SocketExists() {
  if (socketHandle_ != -1) {
    return true;
  }
  const int socket = platform::createSocket(platform::kAfInet, platform::kSockStream, platform::kIpProtoTcp);
  if (socket == platform::kInvalidSocket) {
    const int error = platform::lastSocketError();
    SetState(SocketState::sckError);
    logSocketEvent(QStringLiteral("ERROR trying to create socket"));
    // Creation failure is reported, not thrown, so callers see only false.
    ReportError(error, QStringLiteral("clsSocketMaster.SocketExists"));
    return false;
  }
  logSocketEvent([socket] { return QStringLiteral("OK Created socket: ") + QString::number(socket); });
  socketHandle_ = socket;
  connectionMade_ = false;
  closeReported_ = false;
  ProcessOptions();
  return modSocketMaster::RegisterSocket(socket, this, true);
}

void clsSocketMaster::DestroySocket() {
  if (socketHandle_ == -1) {
    return;
  }
  const int socket = socketHandle_;
  // On failure the handle is kept and the state becomes sckError, so the destructor can still
  // unregister it.
  if (platform::closeSocket(socket) != 0) {
    const int error = platform::lastSocketError();
    SetState(SocketState::sckError);
    throw platformError(error, QStringLiteral("clsSocketMaster.DestroySocket"));
  }
  logSocketEvent([socket] { return QStringLiteral("OK Destroyed socket ") + QString::number(socket); });
  modSocketMaster::UnregisterSocket(socket);
  socketHandle_ = -1;
}

void clsSocketMaster::CloseSck() {
  if (socketHandle_ == -1) {
    return;
  }
  // The state turns sckClosing before the teardown and sckClosed after. If DestroySocket throws,
  // the fields are left as they were and the state stays sckError. localPort_, remoteHost_ and
  // remotePort_ are kept for a later Connect or Listen.
  SetState(SocketState::sckClosing);
  CancelPendingResolutions();
  DestroySocket();
  boundPort_ = 0;
  localEndpointPending_ = false;
  remoteHostIP_.clear();
  sendBufferSize_ = 0;
  receiveBufferSize_ = 0;
  receiveBuffer_.clear();
  receivePaused_ = false;
  receiveOwed_ = false;
  inputEnded_ = false;
  sendBuffer_.clear();
  sendOffset_ = 0;
  sendFile_ = {};
  connectionMade_ = false;
  SetState(SocketState::sckClosed);
}

void clsSocketMaster::Bind(std::optional<int> localPort, const std::optional<QString>& localIP) {
  if (state_ != SocketState::sckClosed) {
    throw invalidOperation(QStringLiteral("clsSocketMaster.Bind"));
  }
  // The state moves to sckOpen only when binding succeeded; a failed creation has already been
  // reported.
  if (BindInternal(localPort, localIP)) {
    SetState(SocketState::sckOpen);
  }
}

bool clsSocketMaster::BindInternal(std::optional<int> localPort, const std::optional<QString>& localIP) {
  // Already bound by Bind, so Listen or Connect called from sckOpen does not bind a second time.
  if (state_ == SocketState::sckOpen) {
    return true;
  }
  // A missing port falls back to localPort_, so Listen() after setLocalPort(8080) binds 8080.
  const int port = localPort.value_or(localPort_);
  if (port < 0 || port > 65535) {
    throw badArgument(QStringLiteral("clsSocketMaster.BindInternal"));
  }
  const QString addressText = localIP.value_or(QString());
  const quint32 address = GetHostAddress(addressText);
  if (!SocketExists()) {
    return false;
  }
  if (platform::bindSocket(socketHandle_, address,
                           modSocketMaster::IntegerToPort(modSocketMaster::PortToInteger(port))) != 0) {
    throw platformError(platform::lastSocketError(), QStringLiteral("clsSocketMaster.BindInternal"));
  }
  // Port 0 lets the system choose. The chosen port goes into boundPort_ while localPort_ stays 0,
  // so the next bind asks for a fresh port again.
  if (port != 0) {
    logSocketEvent([&] {
      return QStringLiteral("OK Bind HOST: ") + addressText + QStringLiteral(" PORT: ") + QString::number(port);
    });
    localPort_ = port;
  } else {
    const int bound = GetBoundPort();
    logSocketEvent([&] {
      return QStringLiteral("OK Bind HOST: ") + addressText + QStringLiteral(" PORT: ") + QString::number(bound);
    });
    boundPort_ = bound;
  }
  return true;
}

quint32 clsSocketMaster::GetHostAddress(const QString& host) const {
  // The empty text binds to every interface.
  if (host.isEmpty()) {
    return platform::kInaddrAny;
  }
  // Dotted text is used directly; anything else is looked up at once, blocking, and a failed
  // lookup throws.
  const quint32 dotted = platform::inetAddress(host);
  if (dotted != platform::kInaddrNone) {
    return dotted;
  }
  const quint32 found = platform::resolveHostNow(host);
  if (found == platform::kInaddrNone) {
    throw SocketError(kErrBadArgument, QString::fromUtf16(kTextInvalidArgument),
                      QStringLiteral("clsSocketMaster.BindInternal"));
  }
  return found;
}

int clsSocketMaster::GetBoundPort() const {
  int port = 0;
  if (platform::socketLocalEndpoint(socketHandle_, nullptr, &port) != 0) {
    throw platformError(platform::lastSocketError(), QStringLiteral("clsSocketMaster.BindInternal"));
  }
  return port;
}

void clsSocketMaster::Listen() {
  // Also allowed from sckOpen, so a socket bound first can then listen.
  if (state_ != SocketState::sckClosed && state_ != SocketState::sckOpen) {
    throw invalidOperation(QStringLiteral("clsSocketMaster.Listen"));
  }
  // Either call returning false means the failure was already reported.
  if (!SocketExists() || !BindInternal()) {
    return;
  }
  if (platform::listenSocket(socketHandle_, kListenBacklog) != 0) {
    throw platformError(platform::lastSocketError(), QStringLiteral("clsSocketMaster.Listen"));
  }
  SetState(SocketState::sckListening);
}

void clsSocketMaster::Connect(const std::optional<QString>& remoteHost, std::optional<int> remotePort) {
  if (state_ != SocketState::sckClosed) {
    throw invalidOperation(QStringLiteral("clsSocketMaster.Connect"));
  }
  if (remoteHost.has_value()) {
    remoteHost_ = *remoteHost;
  }
  if (remotePort.has_value()) {
    if (*remotePort < 1 || *remotePort > 65535) {
      throw badArgument(QStringLiteral("clsSocketMaster.Connect"));
    }
    remotePort_ = *remotePort;
  }
  if (!SocketExists() || !BindInternal()) {
    return;
  }
  // Only dotted text gives an address here. A name starts an asynchronous lookup and returns
  // nothing, and the connect goes on in PostHostResolution.
  if (const std::optional<quint32> address = ResolveIfHostname(remoteHost_)) {
    ConnectToIP(*address, 0);
  }
}

std::optional<quint32> clsSocketMaster::ResolveIfHostname(const QString& host) {
  const quint32 dotted = platform::inetAddress(host);
  if (dotted != platform::kInaddrNone) {
    return dotted;
  }
  SetState(SocketState::sckResolvingHost);
  AllocateResolutionMemory();
  if (resolution_ == nullptr) {
    SetState(SocketState::sckError);
    logSocketEvent(QStringLiteral("Error trying to allocate memory"));
    throw SocketError(kErrOutOfMemory, QString::fromUtf16(kTextOutOfMemory),
                      QStringLiteral("clsSocketMaster.ResolveIfHostname"));
  }
  // The lookup writes into resolution_, which therefore lives until the result arrives or the
  // lookup is cancelled. A handle of 0 means it did not start.
  const int handle = modSocketMaster::StartAsyncHostLookup(host, resolution_->data(), this);
  if (handle == 0) {
    const int error = platform::lastSocketError();
    FreeResolutionMemory();
    SetState(SocketState::sckError);
    ReportError(error, QStringLiteral("clsSocketMaster.ResolveIfHostname"));
    return std::nullopt;
  }
  pendingLookups_.add(handle, lookupKey(handle));
  logSocketEvent([&] {
    return QStringLiteral("Resolving host ") + host + QStringLiteral(" with handle ") + QString::number(handle);
  });
  return std::nullopt;
}

void clsSocketMaster::PostHostResolution(int lookupHandle, int error) {
  // The entry is dropped in every case, but the result is used only while still resolving, so a
  // result arriving after CloseSck is ignored.
  pendingLookups_.remove(lookupKey(lookupHandle));
  modSocketMaster::DropResolutionEntry(lookupHandle);
  if (state_ != SocketState::sckResolvingHost) {
    return;
  }
  if (error != 0) {
    FreeResolutionMemory();
    // A lookup error goes through ConnectToIP so that it is reported like a failed connect.
    ConnectToIP(0, error);
    return;
  }
  SetState(SocketState::sckHostResolved);
  quint32 address = 0;
  // The address is taken from the start of the buffer the lookup filled.
  std::memcpy(&address, resolution_->data(), sizeof address);
  FreeResolutionMemory();
  ConnectToIP(address, 0);
}

void clsSocketMaster::AllocateResolutionMemory() {
  resolution_ = std::make_unique<std::array<char, 1024>>();
}

void clsSocketMaster::FreeResolutionMemory() {
  if (resolution_ == nullptr) {
    return;
  }
  resolution_.reset();
  logSocketEvent(QStringLiteral("OK Freed resolution memory"));
}

void clsSocketMaster::ConnectToIP(quint32 address, int error) {
  if (error != 0) {
    SetState(SocketState::sckError);
    ReportError(error, QStringLiteral("clsSocketMaster.ConnectToIP"));
    return;
  }
  remoteHostIP_ = platform::inetDottedText(address);
  logSocketEvent([&] { return QStringLiteral("OK Connecting to: ") + remoteHost_ + QLatin1Char(' ') + remoteHostIP_; });
  SetState(SocketState::sckConnecting);
  // The connect does not block: success or "would block" both leave the state sckConnecting until
  // the FD_CONNECT notification. Address-not-available is thrown rather than reported.
  if (platform::connectSocket(socketHandle_, address, remotePort_) == 0) {
    return;
  }
  const int failure = platform::lastSocketError();
  if (failure == platform::kWsaEwouldblock) {
    return;
  }
  if (failure == platform::kWsaEaddrnotavail) {
    throw platformError(failure, QStringLiteral("clsSocketMaster.ConnectToIP"));
  }
  SetState(SocketState::sckError);
  ReportError(failure, QStringLiteral("clsSocketMaster.ConnectToIP"));
}

void clsSocketMaster::CancelPendingResolutions() {
  // The handles are copied first because a successful cancel clears pendingLookups_ in the middle
  // of the loop.
  std::vector<int> handles;
  for (const auto& entry : pendingLookups_) {
    handles.push_back(entry.value);
  }
  for (int handle : handles) {
    // Only a successful cancel drops the entry and frees the buffer; a failed one leaves them for
    // the late result to clear.
    if (platform::cancelAsyncRequest(handle) == 0) {
      modSocketMaster::DropResolutionEntry(handle);
      pendingLookups_.clear();
      FreeResolutionMemory();
    }
  }
}

QString clsSocketMaster::GetLocalHostName() const {
  const QString name = platform::localHostName();
  if (name.isEmpty()) {
    throw platformError(platform::lastSocketError(), QStringLiteral("clsSocketMaster.GetLocalHostName"));
  }
  return name;
}

QString clsSocketMaster::GetLocalIP() const {
  const quint32 address = platform::localHostAddress();
  if (address == platform::kInaddrNone) {
    throw platformError(platform::lastSocketError(), QStringLiteral("clsSocketMaster.GetLocalIP"));
  }
  return platform::inetDottedText(address);
}

void clsSocketMaster::ReadLocalEndpoint(int socket) const {
  // Clears the pending mark whether the read succeeds or not. A failure leaves port 0 and an empty
  // address.
  localEndpointPending_ = false;
  quint32 address = 0;
  int port = 0;
  if (platform::socketLocalEndpoint(socket, &address, &port) == 0) {
    boundPort_ = port;
    localIP_ = platform::inetDottedText(address);
  } else {
    boundPort_ = 0;
    localIP_.clear();
  }
}

// On failure the remote port, address and host name are all cleared and false is returned.
// PostAccept relies on this result to decide whether to copy the endpoint to the holder.
bool clsSocketMaster::ReadRemoteEndpoint(int socket) {
  quint32 address = 0;
  int port = 0;
  if (platform::socketPeerEndpoint(socket, &address, &port) == 0) {
    remotePort_ = port;
    remoteHostIP_ = platform::inetDottedText(address);
    return true;
  }
  remotePort_ = 0;
  remoteHostIP_.clear();
  remoteHost_.clear();
  return false;
}

}  // namespace orv::net
