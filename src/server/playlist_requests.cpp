/*
 * Answers a folder request for a .pls playlist. A virtual folder gets the empty playlist, and a
 * share that does not share sound gets a 403. Otherwise the folder's sound files are listed,
 * yielding to the event loop, and sent as one "audio/scpls" answer that closes its connection.
 * While the list is built, the IP's count of folders in creation stays raised, and
 * folderCounterRaised tells the common exit to lower it again.
 */
#include "server/playlist_requests.h"

#include "core/configuration.h"
#include "core/history_store.h"
#include "platform/clock.h"
#include "server/file_reader.h"
#include "server/folder_pages.h"
#include "server/http_dates.h"
#include "server/ip_counters.h"
#include "server/page_senders.h"
#include "server/playlists.h"
#include "server/response_values.h"
#include "server/server_engine.h"

#include <optional>

namespace orv::server {
namespace {

using core::gConfiguration;

// The host text of the playlist's URLs: the Host name the client used, or, without one, the
// address the connection came in on; then the listening port.
QString playlistHost(const RequestContext& context, const net::usrSocket& socket) {
  // Example: Host "media" on listening port 8080 gives "media:8080"; a request without a Host uses
  // the address the connection came in on instead.
  const QString name = context.host.isEmpty() ? socket.LocalIP() : context.host;
  return name + QLatin1Char(':') + QString::number(socket.LocalPort());
}

void sendPlaylist(ServerEngine& server, RequestContext& context, const QByteArray& text) {
  ConnectionSlots& slots = server.slots();
  net::usrSocket* socket = slots.usrSocket(context.connectionIndex);
  if (socket == nullptr) {
    return;
  }
  clsHttpRequest& response = context.request;
  response.setServerHttpVersion(QByteArrayLiteral("1.1"));
  response.setServerStatusNb(QByteArrayLiteral("200"));
  response.setServerContentLength(QByteArray::number(text.size()));
  response.setServerContentType(QByteArray(kPlaylistContentType));
  response.setServerDate(getGmtDate(platform::currentDateTime()));
  response.setServerAcceptRange(QByteArrayLiteral("bytes"));
  response.setServerServer(fnctServerHeaderValue());
  // A playlist never keeps its connection: Connection is Close and the reader's keep flag is
  // cleared, so the completion of the send does not restart the idle timer.
  response.setServerConnection(QByteArrayLiteral("Close"));
  response.buildServerRequest();
  if (usrFileReader* reader = slots.usrFileReader(context.connectionIndex)) {
    reader->setIsKeepConnection(false);
  }
  // One send, marked before it: its completion, which may come inside the call, closes the
  // connection.
  socket->setTag(QStringLiteral("terminate"));
  // HEAD gets the head alone, still carrying the Content-Length of the body it leaves out.
  const bool headOnly = context.methodCode == HttpMethodCode::HEAD;
  socket->SendDataB(headOnly ? response.getServerFullRequest() : response.getServerFullRequest() + text);
}

}  // namespace

void subServePlaylist(ServerEngine& server, RequestContext& context) {
  if (context.folderState == PathState::VirtualFolder) {
    sendPlaylist(server, context, fnctEmptyPlaylist());
    return;
  }
  if (!context.share.shareSound) {
    subSendRoadDecision(server, context, fnctErrorPage(403));
    return;
  }
  ConnectionSlots& slots = server.slots();
  const net::usrSocket* socket = slots.usrSocket(context.connectionIndex);
  if (socket == nullptr) {
    return;
  }
  // Raised before the build starts, so the count covers every yield of it, however the road then
  // ends.
  subUpdateCounter(gConfiguration.AppState.colIpFoldersInCreation, context.clientIp, 1);
  context.folderCounterRaised = true;

  const PlaylistFilter filter = fnctGetPlaylistFilter(context.decodedQuery);
  // The build yields, so the slot is later found again by this reference rather than by index; the
  // closure stops the build as soon as the connection is gone.
  const ConnectionRef connection = slots.ref(context.connectionIndex);
  const std::optional<QByteArray> text = fnctCreateVirtualPlaylist(
      context.localPath, context.path, playlistHost(context, *socket), filter.tag, filter.value,
      context.share.localFolder, [&slots, connection] { return slots.find(connection) != nullptr; },
      listedFolderOf(context));
  // The socket pointer taken earlier is not reused: the slot may have closed during the build.
  const ConnectionSlot* slot = slots.find(connection);
  if (!text || slot == nullptr) {
    return;  // the connection closed while the folder was read
  }
  // The history names the client as the reader holds it, falling back to the context's text
  // without a reader.
  const QString client = slot->fileReader != nullptr ? slot->fileReader->getClientInfos() : context.clientInfos;
  core::subAddEntryInHistory(core::HistoryEventType::AUDIO_FOLDER_NAVIGATION, client, context.localPath);
  sendPlaylist(server, context, *text);
}

}  // namespace orv::server
