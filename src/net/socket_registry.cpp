/*
 * Keeps the state that all socket objects share: the count of instances that keeps the socket
 * library started, one hidden message window whose procedure is replaced by a dispatch stub, and
 * tables that map socket and lookup handles to their owners. Notifications posted to that window
 * reach dispatch, which finds the owner by the handle in wParam and calls its WndProc. The window
 * and the socket collection exist only while a socket is registered: the RegisterSocket that finds
 * no collection creates and hooks them, and the UnregisterSocket that empties it unhooks and
 * destroys them. Accepted connections wait in a list of their own, each inside a holder object,
 * until an owner takes them over.
 */
#include "net/socket_registry.h"

#include "net/socket_errors.h"
#include "net/socket_log.h"
#include "net/socket_master.h"
#include "platform/async_socket.h"
#include "platform/host_lookup.h"
#include "platform/message_window.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orv::net::modSocketMaster {
namespace {

// A slot whose handle is -1 is free. addToTable reuses free slots, so the tables do not grow with
// each new connection.
struct TableSlot {
  int handle = -1;
  clsSocketMaster* owner = nullptr;
};

struct ModuleState {
  int instanceCount = 0;
  bool libraryStarted = false;
  std::unique_ptr<platform::MessageWindow> window;
  // The dispatch stub: built with the library, installed on the socket window.
  std::unique_ptr<platform::WindowProcedure> stub;
  int stubWindow = 0;
  platform::WindowProcedure previousProcedure;
  std::vector<TableSlot> sockets;
  std::vector<TableSlot> lookups;
  // By socket handle: a handle names one socket at a time, so it serves as the key itself.
  std::optional<std::unordered_map<int, clsSocketMaster*>> socketCollection;
  // The accepted connections waiting for their owner, each with its holder. The collection
  // exists while one waits (the list is not empty); they seldom number more than one, so a
  // short list serves, its room kept from one connection to the next.
  std::vector<std::pair<int, std::shared_ptr<clsSocketMaster>>> acceptCollection;
};

// The state is a function-local static, so it is built on first use and every function here shares
// the one instance.
ModuleState& state() {
  static ModuleState instance;
  return instance;
}

auto findAccepted(ModuleState& module, int socket) {
  return std::find_if(module.acceptCollection.begin(), module.acceptCollection.end(),
                      [socket](const auto& entry) { return entry.first == socket; });
}

// Returns the owner of the first slot that matches. A handle that no slot holds gives nullptr, and
// dispatch then answers the notification with 0.
clsSocketMaster* findOwner(const std::vector<TableSlot>& table, int handle) {
  for (const TableSlot& slot : table) {
    if (slot.handle == handle) {
      return slot.owner;
    }
  }
  return nullptr;
}

// Fills the first free slot it meets. If it meets the same handle first, it logs the warning and
// keeps the existing owner. When it meets neither, it appends a new slot.
void addToTable(std::vector<TableSlot>& table, int handle, clsSocketMaster* owner, const QString& warning) {
  for (TableSlot& slot : table) {
    if (slot.handle == -1) {
      slot = {handle, owner};
      return;
    }
    if (slot.handle == handle) {
      logSocketEvent(warning);
      return;
    }
  }
  table.push_back({handle, owner});
}

void freeInTable(std::vector<TableSlot>& table, int handle) {
  for (TableSlot& slot : table) {
    if (slot.handle == handle) {
      slot = {};
      return;
    }
  }
}

// A socket notification looks in the sockets table and a lookup completion looks in the lookups
// table. Any other message goes to the window's previous procedure, so the window keeps its own
// behaviour.
qintptr dispatch(unsigned message, quintptr wParam, qintptr lParam) {
  ModuleState& module = state();
  const int handle = static_cast<int>(wParam);
  clsSocketMaster* owner = nullptr;
  if (message == kLookupCompleteMessage) {
    owner = findOwner(module.lookups, handle);
  } else if (message == kSocketMessage) {
    owner = findOwner(module.sockets, handle);
  } else {
    return platform::callWindowProcedure(module.previousProcedure, message, wParam, lParam);
  }
  if (owner == nullptr) {
    return 0;
  }
  // Exceptions are caught here because none may leave a window procedure.
  try {
    return owner->WndProc(module.stubWindow, message, wParam, lParam);
  } catch (const std::exception& failure) {
    // Nothing may leave a window procedure; an event handler's failure ends here.
    logSocketEvent(QStringLiteral("ERROR in socket notification: ") + QString::fromLocal8Bit(failure.what()));
    return 0;
  }
}

// Does nothing until both the window and the stub exist. It keeps the previous procedure so that
// dispatch can pass on other messages and UnhookMessageWindow can put it back.
void HookMessageWindow() {
  ModuleState& module = state();
  if (module.window == nullptr || module.stub == nullptr) {
    return;
  }
  module.stubWindow = module.window->handle();
  module.previousProcedure = module.window->setProcedure(*module.stub);
}

// Emptying both tables first means no later notification can reach an owner. The old procedure is
// put back only while the window is still the one that was hooked.
void UnhookMessageWindow() {
  ModuleState& module = state();
  module.sockets.clear();
  module.lookups.clear();
  if (module.stubWindow != 0 && module.window != nullptr && module.window->handle() == module.stubWindow) {
    module.window->setProcedure(module.previousProcedure);
  }
  module.stubWindow = 0;
  module.previousProcedure = nullptr;
}

}  // namespace

// Every instance adds one to the count, but only the first call builds the stub and starts the
// library. A failed start is thrown as a platform error. Returns the new count.
int InitiateProcesses() {
  ModuleState& module = state();
  ++module.instanceCount;
  if (!module.libraryStarted) {
    module.stub = std::make_unique<platform::WindowProcedure>(dispatch);
    module.libraryStarted = true;
    const int result = platform::wsaStartup(0x0101);
    if (result != 0) {
      logSocketEvent(QStringLiteral("ERROR trying to initiate winsock service"));
      throw platformError(result, QStringLiteral("modSocketMaster.InitiateProcesses"));
    }
    logSocketEvent(QStringLiteral("OK Winsock service initiated"));
  }
  return module.instanceCount;
}

// The library is cleaned up only when the count drops to 0 while it is started. After that the
// window is unhooked and the stub freed, in that order, so the window never calls a freed stub.
int FinalizeProcesses() {
  ModuleState& module = state();
  --module.instanceCount;
  if (module.instanceCount == 0 && module.libraryStarted) {
    module.libraryStarted = false;
    const int result = platform::wsaCleanup();
    if (result != 0) {
      throw platformError(platform::lastSocketError(), QStringLiteral("modSocketMaster.FinalizeProcesses"));
    }
    logSocketEvent(QStringLiteral("OK Winsock service finalized"));
    UnhookMessageWindow();
    if (module.stub != nullptr) {
      const auto address = reinterpret_cast<quintptr>(module.stub.get());
      module.stub.reset();
      logSocketEvent(QStringLiteral("OK Freed subclass memory at: ") + QString::number(address));
    }
  }
  return module.instanceCount;
}

int CreateWinsockMessageWindow() {
  ModuleState& module = state();
  module.window = std::make_unique<platform::MessageWindow>(QStringLiteral("STATIC"), QStringLiteral("SOCKET_WINDOW"));
  // A window handle of 0 means the window could not be made; the object is dropped and the error
  // code returned instead of thrown.
  if (module.window->handle() == 0) {
    module.window.reset();
    return kErrOutOfMemory;
  }
  logSocketEvent(
      [&] { return QStringLiteral("OK Created winsock message window ") + QString::number(module.window->handle()); });
  return 0;
}

int DestroyWinsockMessageWindow() {
  ModuleState& module = state();
  if (module.window == nullptr) {
    logSocketEvent(QStringLiteral("WARNING lngWindowHandle is ZERO"));
    return 0;
  }
  const int handle = module.window->handle();
  module.window.reset();
  logSocketEvent([&] { return QStringLiteral("OK Destroyed winsock message window ") + QString::number(handle); });
  return 0;
}

// Notifications are requested only when withNotifications is true; a failed request is thrown.
// try_emplace leaves a socket that is already in the collection with its first owner.
bool RegisterSocket(int socket, clsSocketMaster* owner, bool withNotifications) {
  ModuleState& module = state();
  if (!module.socketCollection.has_value()) {
    module.socketCollection.emplace();
    logSocketEvent(QStringLiteral("OK Created socket collection"));
    if (CreateWinsockMessageWindow() != 0) {
      throw SocketError(kErrOutOfMemory, QString::fromUtf16(kTextOutOfMemory),
                        QStringLiteral("modSocketMaster.RegisterSocket"));
    }
    HookMessageWindow();
  }
  addToTable(module.sockets, socket, owner, QStringLiteral("WARNING: Socket already registered!"));
  if (withNotifications) {
    if (platform::asyncSelect(socket, module.window->handle(), kSocketMessage, kSocketEvents) != 0) {
      const int error = platform::lastSocketError();
      logSocketEvent(
          [&] { return QStringLiteral("ERROR trying to register events from socket ") + QString::number(socket); });
      throw platformError(error, QStringLiteral("modSocketMaster.RegisterSocket"));
    }
    logSocketEvent([&] { return QStringLiteral("OK Registered events from socket ") + QString::number(socket); });
  }
  module.socketCollection->try_emplace(socket, owner);
  return true;
}

// When this empties the collection, the window is unhooked before it is destroyed, and unhooking
// also empties the lookups table.
void UnregisterSocket(int socket) {
  ModuleState& module = state();
  freeInTable(module.sockets, socket);
  if (!module.socketCollection.has_value()) {
    return;
  }
  module.socketCollection->erase(socket);
  if (module.socketCollection->empty()) {
    module.socketCollection.reset();
    UnhookMessageWindow();
    DestroyWinsockMessageWindow();
    logSocketEvent(QStringLiteral("OK Destroyed socket collection"));
  }
}

bool IsSocketInCollection(int socket) {
  const ModuleState& module = state();
  return module.socketCollection.has_value() && module.socketCollection->contains(socket);
}

// Returns 0, without starting anything, while no window exists. The 1024 bytes match the owner's
// resolution buffer. The lookup's handle is recorded so that its completion reaches this owner.
int StartAsyncHostLookup(const QString& host, char* buffer, clsSocketMaster* owner) {
  ModuleState& module = state();
  if (module.window == nullptr) {
    return 0;
  }
  const int handle = platform::asyncGetHostByName(module.window->handle(), kLookupCompleteMessage, host, buffer, 1024);
  if (handle != 0) {
    addToTable(module.lookups, handle, owner, QStringLiteral("WARNING: Async already registered!"));
  }
  return handle;
}

void DropResolutionEntry(int lookupHandle) {
  freeInTable(state().lookups, lookupHandle);
}

// The holder takes the connection over before the list is checked. If this socket is already
// waiting, the list keeps its first holder and the new one is freed when this returns.
void AddAcceptedSocket(int socket) {
  ModuleState& module = state();
  auto holder = std::make_shared<clsSocketMaster>();
  holder->Accept(socket);
  if (module.acceptCollection.empty()) {
    logSocketEvent(QStringLiteral("OK Created accept collection"));
  }
  if (findAccepted(module, socket) == module.acceptCollection.end()) {
    module.acceptCollection.emplace_back(socket, std::move(holder));
  }
}

bool IsAcceptedSocketPending(int socket) {
  ModuleState& module = state();
  return findAccepted(module, socket) != module.acceptCollection.end();
}

void RemoveAcceptedSocket(int socket) {
  ModuleState& module = state();
  // The holder may still be running the code that removes it: keep it until this returns.
  const auto found = findAccepted(module, socket);
  if (found == module.acceptCollection.end()) {
    return;
  }
  const std::shared_ptr<clsSocketMaster> holder = std::move(found->second);
  module.acceptCollection.erase(found);
  if (module.acceptCollection.empty()) {
    logSocketEvent(QStringLiteral("OK Destroyed accept collection"));
  }
}

// The caller gets its own shared pointer, so the holder stays alive after RemoveAcceptedSocket
// erases its entry.
std::shared_ptr<clsSocketMaster> GetAcceptedSocketObject(int socket) {
  ModuleState& module = state();
  const auto found = findAccepted(module, socket);
  return found == module.acceptCollection.end() ? nullptr : found->second;
}

// Moves a socket's notifications to a new owner in both the table and the collection. A socket
// that neither holds is left as it is.
void RepointSocket(int socket, clsSocketMaster* owner) {
  ModuleState& module = state();
  for (TableSlot& slot : module.sockets) {
    if (slot.handle == socket) {
      slot.owner = owner;
      break;
    }
  }
  if (module.socketCollection.has_value()) {
    if (const auto found = module.socketCollection->find(socket); found != module.socketCollection->end()) {
      found->second = owner;
    }
  }
}

// Frees every slot of this owner in both tables. Later notifications for its handles then find no
// owner, and dispatch answers them with 0.
void ForgetOwner(const clsSocketMaster* owner) {
  ModuleState& module = state();
  for (std::vector<TableSlot>* table : {&module.sockets, &module.lookups}) {
    for (TableSlot& slot : *table) {
      if (slot.owner == owner) {
        slot = {};
      }
    }
  }
}

void AppendToSendBuffer(const QByteArray& data, QByteArray& buffer) {
  buffer.append(data);
}

// Bits 16 to 31 of the value: for 0x00050003, HiWord gives 5 and LoWord gives 3.
int HiWord(qint64 value) {
  return static_cast<int>((static_cast<quint64>(value) >> 16) & 0xFFFF);
}

int LoWord(qint64 value) {
  return static_cast<int>(static_cast<quint64>(value) & 0xFFFF);
}

// Maps 0..65535 onto the signed 16-bit range: 40000 becomes 40000 - 65536 = -25536, while 80 stays
// 80. Any value outside 0..65535 throws error 6.
int PortToInteger(int port) {
  if (port < 0 || port > 65535) {
    throw SocketError(6, QStringLiteral("Overflow"), QStringLiteral("modSocketMaster.PortToInteger"));
  }
  return port > 32767 ? port - 65536 : port;
}

// The inverse of PortToInteger: -25536 becomes 40000.
int IntegerToPort(int value) {
  return value < 0 ? value + 65536 : value;
}

// Free slots are included, as -1.
std::vector<int> SocketTableHandles() {
  std::vector<int> handles;
  for (const TableSlot& slot : state().sockets) {
    handles.push_back(slot.handle);
  }
  return handles;
}

int SocketWindowHandle() {
  const ModuleState& module = state();
  return module.window == nullptr ? 0 : module.window->handle();
}

int InstanceCount() {
  return state().instanceCount;
}

}  // namespace orv::net::modSocketMaster
