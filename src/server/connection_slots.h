#pragma once

#include "content/build_xml_page.h"
#include "content/thumbnail_maker.h"
#include "net/usr_socket.h"
#include "platform/deadline.h"
#include "platform/xml.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

// The connection slots of the server: one index per accepted connection, from 1 upwards
// (the listener is not a slot), shared by the four components a connection may own. The
// socket and the file reader live from the accept to the clean-up; the page builder and
// the thumbnail maker only while a request of the connection needs them.
namespace orv::server {

class usrFileReader;

// The four component arrays of the slots, named as isControlArrayItemLoaded asks for them.
enum class ComponentArray { usrSocket, usrFileReader, usrBuildXmlPage, usrMinature };

// The trees of the last page a connection sent. Those of a large page take about as long to
// free as to write out: they are freed once the page has left (the send's completion), or
// after a short while for a client slow to take it, or before the connection's next page.
class SentPageTrees {
 public:
  static constexpr int kReleaseDelayMs = 50;

  SentPageTrees() : release_([this] { trees_.clear(); }) { release_.setInterval(kReleaseDelayMs); }
  SentPageTrees(const SentPageTrees&) = delete;
  SentPageTrees& operator=(const SentPageTrees&) = delete;

  void hold(std::vector<xml::Document> trees) {
    release();
    trees_ = std::move(trees);
    release_.start();
  }
  void release() {
    release_.stop();
    trees_.clear();
  }
  bool isEmpty() const { return trees_.empty(); }

 private:
  std::vector<xml::Document> trees_;
  platform::Deadline release_;
};

// One connection: its components and which connection it is. An index is reused by the
// next connection once this one is gone; the generation tells them apart.
struct ConnectionSlot {
  ConnectionSlot();
  ~ConnectionSlot();
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

  int index = 0;
  quint64 generation = 0;
  QString clientIP;  // the peer's address as accepted; the socket forgets it when it closes
  // A request of the connection is on the request road (its answer may yield to the event
  // loop): bytes that arrive meanwhile wait in the socket's HttpReceiverBuffer.
  bool requestOnRoad = false;
  // A request is partly received: its deadline runs (see usrSocket_DataArrival). The serial
  // tells that request's deadline from those of the connection's earlier requests.
  bool requestPending = false;
  quint64 requestSerial = 0;
  // The pending request's client was told "100 Continue": once per request.
  bool continueSent = false;
  // The deadline of the pending request, gone with the slot. Each request arms it anew,
  // which also ends the watch over the connection's earlier request.
  platform::Deadline requestDeadline;
  std::unique_ptr<net::usrSocket> socket;
  std::unique_ptr<usrFileReader> fileReader;
  // Destroying a builder while its build yields ends that build: the builder sees to it.
  std::unique_ptr<content::usrBuildXmlPage> pageBuilder;
  std::unique_ptr<content::usrMinature> miniature;
  SentPageTrees sentPageTrees;
};

// Names one connection across a yield to the event loop: by then its index may have been
// freed and taken by another connection.
struct ConnectionRef {
  int index = 0;
  quint64 generation = 0;
};

// The component arrays. Each creation and removal writes the application debug line
// "Load " or "Unload ", the array name, "(", the index, ") by " and the procedure's name.
class ConnectionSlots {
 public:
  ConnectionSlots() = default;
  ConnectionSlots(const ConnectionSlots&) = delete;
  ConnectionSlots& operator=(const ConnectionSlots&) = delete;

  // The lowest index from 1 whose socket is not loaded.
  int lowestFreeIndex() const;

  // Creates the slot's socket (a new connection, with a new generation) and returns it.
  // The index must be free.
  ConnectionSlot& loadSocket(int index, const QString& procedure);
  // Creates the slot's file reader on the slot's socket; the slot must exist and have none.
  server::usrFileReader& loadFileReader(int index, const QString& procedure);
  // Creates a page builder or thumbnail maker in an existing slot that has none.
  content::usrBuildXmlPage& loadPageBuilder(int index, const QString& procedure);
  content::usrMinature& loadMiniature(int index, const QString& procedure);

  // Each removes one component when it is loaded; false when it was not. Removing the
  // socket removes the slot, with whatever it still holds.
  bool unloadSocket(int index, const QString& procedure);
  bool unloadFileReader(int index, const QString& procedure);
  bool unloadPageBuilder(int index, const QString& procedure);
  bool unloadMiniature(int index, const QString& procedure);

  bool isControlArrayItemLoaded(ComponentArray array, int index) const;

  // The component of a slot, or nullptr when it is not loaded.
  net::usrSocket* usrSocket(int index) const;
  server::usrFileReader* usrFileReader(int index) const;
  content::usrBuildXmlPage* usrBuildXmlPage(int index) const;
  content::usrMinature* usrMinature(int index) const;

  // The slot of a loaded socket, or nullptr.
  ConnectionSlot* find(int index) const;
  // The slot only while it still holds the same connection.
  ConnectionSlot* find(ConnectionRef connection) const;
  // The connection in the slot now; generation 0 when the slot is free.
  ConnectionRef ref(int index) const;

  // The indexes of the loaded slots, ascending: a copy, so that the caller may close them
  // one by one.
  std::vector<int> indexes() const;
  // Calls visit(slot) for each loaded slot, ascending, without a copy of the indexes: for a
  // visit that loads or unloads none.
  template <typename Visit>
  void forEachLoaded(Visit&& visit) const {
    for (const std::unique_ptr<ConnectionSlot>& slot : slots_) {
      if (slot != nullptr) {
        visit(*slot);
      }
    }
  }
  int count() const { return count_; }
  // How many elements of the array are loaded.
  int loadedCount(ComponentArray array) const;

 private:
  // The slot of an index that must be loaded (std::out_of_range otherwise).
  ConnectionSlot& loaded(int index) const;

  // Each index's slot at that position: indexes stay low (each connection takes the lowest
  // free one), and finding a connection's slot is one look.
  std::vector<std::unique_ptr<ConnectionSlot>> slots_;
  int count_ = 0;
  quint64 nextGeneration_ = 1;
};

// Looked up a dozen times per request, by every step of the road: inline.
inline ConnectionSlot* ConnectionSlots::find(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < slots_.size() ? slots_[static_cast<std::size_t>(index)].get()
                                                                       : nullptr;
}

inline ConnectionSlot* ConnectionSlots::find(ConnectionRef connection) const {
  ConnectionSlot* slot = find(connection.index);
  return slot != nullptr && slot->generation == connection.generation ? slot : nullptr;
}

inline ConnectionRef ConnectionSlots::ref(int index) const {
  const ConnectionSlot* slot = find(index);
  return {index, slot == nullptr ? 0 : slot->generation};
}

}  // namespace orv::server
