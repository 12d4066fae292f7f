/*
 * Builds and sends the page of a folder, or of one shared section of it, on a connection.
 * subServeFolderPage raises the client's count of folders in creation, reloads the connection's
 * page builder and records the visit in the history for a GET or POST of a path. It then fills the
 * builder from the request context and from the display options read out of the query, and builds
 * either the whole folder document or one section. A failed build is answered with an error page
 * chosen from the folder's state at that moment; a finished one goes out through sendPage. The
 * builder is unloaded before anything is sent, because the send may close the connection's slot.
 */
#include "server/folder_pages.h"

#include "server/request_routing.h"

#include "content/build_xml_page.h"
#include "core/configuration.h"
#include "core/debug_log.h"
#include "core/file_utils.h"
#include "core/formats.h"
#include "core/history_store.h"
#include "core/text_encoding.h"
#include "platform/clock.h"
#include "server/body_coding.h"
#include "server/file_reader.h"
#include "server/http_dates.h"
#include "server/ip_counters.h"
#include "server/page_senders.h"
#include "server/playlists.h"
#include "server/query_values.h"
#include "server/request_routing.h"
#include "server/response_values.h"
#include "server/server_engine.h"

#include <utility>

namespace orv::server {
namespace {

using core::gConfiguration;

// The order of these names is the index of every five-entry array here: the per-type option arrays
// of FolderDisplayOptions and the setter arrays in setBuilderProperties. kFolder, kSound and
// kImage are positions in it.
constexpr std::array<const char*, 5> kTypes = {"folder", "other", "sound", "image", "video"};
constexpr std::size_t kFolder = 0;
constexpr std::size_t kSound = 2;
constexpr std::size_t kImage = 3;

// The procedure name given with every load and unload of the connection's page builder.
const QString kProcedure = QStringLiteral("usrSocket_DataArrival");

void logApplication(const QString& message) {
  core::subAddDebugEvent(message, core::DebugEventCategory::Application);
}

// Joins the prefix and the type name into the parameter name. For example, "sortby_" with type 3
// looks up "sortby_image" in the query, with "&" between parameters.
QString optionValue(const QString& query, const char* prefix, std::size_t type) {
  return getParamValue(query, QLatin1String(prefix) + QLatin1String(kTypes[type]), QStringLiteral("&"));
}

// Section names are compared without case. The folder section counts as shared when either
// physical or virtual folders are shared. A name that matches none of the five types gives false,
// so the whole page is built instead.
bool isShared(const ShareValues& share, const QString& section) {
  const auto is = [&](const char* type) { return section.compare(QLatin1String(type), Qt::CaseInsensitive) == 0; };
  if (is("folder")) {
    return share.sharePhysicalFolder || share.shareVirtualFolder;
  }
  if (is("other")) {
    return share.shareOther;
  }
  if (is("sound")) {
    return share.shareSound;
  }
  if (is("image")) {
    return share.shareImage;
  }
  if (is("video")) {
    return share.shareVideo;
  }
  return false;
}

// A listed folder is set only when listedFolderOf gives one; otherwise the builder keeps what it
// had.
void setBuilderProperties(content::usrBuildXmlPage& builder, const RequestContext& context,
                          const FolderDisplayOptions& options) {
  const ShareValues& share = context.share;
  builder.SetLocalFolderPath(context.localPath);
  builder.SetServerFolderPath(context.url);
  builder.SetUrlTag(fnctAddPlaylistParam(context.decodedQuery, QStringLiteral(".pls")));
  builder.SetIsVirtualFolder(context.folderState == PathState::VirtualFolder);
  builder.SetShareLocalFolderPath(share.localFolder);
  if (const std::optional<content::ListedFolder> listed = listedFolderOf(context)) {
    builder.SetListedFolder(*listed);
  }
  builder.SetUserDefaultPageIcon(context.pageIcon);
  builder.SetUserDefaultUrlIcon(context.urlIcon);
  builder.SetSharePhysicalFolder(share.sharePhysicalFolder);
  builder.SetShareVirtualFolder(share.shareVirtualFolder);
  builder.SetShareOther(share.shareOther);
  builder.SetShareSound(share.shareSound);
  builder.SetShareImage(share.shareImage);
  builder.SetShareVideo(share.shareVideo);

  using Setter = void (content::usrBuildXmlPage::*)(const QString&);
  using Setters = std::array<Setter, 5>;
  using Builder = content::usrBuildXmlPage;
  // Calls the setter at each index with the value at the same index, so each setter list must
  // follow kTypes order: folder, other, sound, image, video.
  const auto setAll = [&](const Setters& setters, const std::array<QString, 5>& values) {
    for (std::size_t type = 0; type < kTypes.size(); ++type) {
      (builder.*setters[type])(values[type]);
    }
  };
  setAll({&Builder::SetDisplayModeFolder, &Builder::SetDisplayModeOther, &Builder::SetDisplayModeSound,
          &Builder::SetDisplayModeImage, &Builder::SetDisplayModeVideo},
         options.showby);
  setAll({&Builder::SetSortValueFolder, &Builder::SetSortValueOther, &Builder::SetSortValueSound,
          &Builder::SetSortValueImage, &Builder::SetSortValueVideo},
         options.sortby);
  setAll({&Builder::SetSortOrderFolder, &Builder::SetSortOrderOther, &Builder::SetSortOrderSound,
          &Builder::SetSortOrderImage, &Builder::SetSortOrderVideo},
         options.sortorder);
  setAll({&Builder::SetShowGroupFolder, &Builder::SetShowGroupOther, &Builder::SetShowGroupSound,
          &Builder::SetShowGroupImage, &Builder::SetShowGroupVideo},
         options.showgroup);
  setAll({&Builder::SetFilterFolder, &Builder::SetFilterOther, &Builder::SetFilterSound, &Builder::SetFilterImage,
          &Builder::SetFilterVideo},
         options.filter);
  builder.SetShowPlayers(options.showplayers);
}

// The error page of a build that failed, after the fact: the folder may have gone or lost
// its permissions since the request was routed.
int failedBuildStatus(const RequestContext& context) {
  // A folder that was not usable when routed, such as a virtual one, gets 503 without being
  // checked on disk again.
  if (context.folderState != PathState::Usable) {
    return 503;
  }
  // Checks the folder again now: absent gives 404, present but not usable gives 403, and any other
  // outcome gives 503.
  switch (core::fnctFolderExists(context.localPath, false)) {
    case core::ExistenceCode::Absent:
      return 404;
    case core::ExistenceCode::NotUsable:
      return 403;
    default:
      return 503;
  }
}

// The page text, or nothing when the build failed. Nothing of the builder is used once the
// build reports it destroyed.
struct BuiltPage {
  content::BuildStatus status = content::BuildStatus::Failed;
  QByteArray body;
};

// With no section, the whole folder document is built, and MakeOutputBytes can still turn a
// completed build into a failure. A named section is built alone, and its body is taken from the
// output document.
BuiltPage buildPage(content::usrBuildXmlPage& builder, const RequestContext& context, const QString& section) {
  BuiltPage page;
  if (section.isEmpty()) {
    page.status = builder.BuildDocumentFolder();
    if (page.status == content::BuildStatus::Completed) {
      // An empty page (the server transform gave nothing) would pass for a folder without
      // anything in it: it fails.
      page.status = builder.MakeOutputBytes(page.body);
    }
    return page;
  }
  if (section.compare(QLatin1String("folder"), Qt::CaseInsensitive) == 0) {
    // For the folder section, the URL tag carries no "section.xml=folder&", so links out of it
    // lead to whole pages.
    builder.SetUrlTag(fnctFolderSectionUrlTag(context.decodedQuery));
  }
  page.status = builder.BuildSingleSection(section);
  if (page.status == content::BuildStatus::Completed) {
    page.body = builder.GetOutputDocument().toBytes();
  }
  return page;
}

// Deflate coding, if any, is applied to the body first, so Content-Length counts the coded bytes
// that are actually sent.
void sendPage(ServerEngine& server, RequestContext& context, QByteArray body, bool isSection) {
  ConnectionSlots& slots = server.slots();
  const int Index = context.connectionIndex;
  net::usrSocket* socket = slots.usrSocket(Index);
  usrFileReader* reader = slots.usrFileReader(Index);
  if (socket == nullptr) {
    return;
  }
  clsHttpRequest& response = context.request;
  applyBodyCoding(response, body, codingOf(context.deflate));
  response.setServerHttpVersion(QByteArrayLiteral("1.1"));
  response.setServerStatusNb(QByteArrayLiteral("200"));
  response.setServerContentLength(QByteArray::number(body.size()));
  response.setServerDate(getGmtDate(platform::currentDateTime()));
  response.setServerAcceptRange(QByteArrayLiteral("bytes"));
  response.setServerServer(fnctServerHeaderValue());

  QString tag;
  // The keep-alive decision drives the response headers, the socket tag and the reader's keep flag
  // together, so all three agree.
  const bool kept = isKeepAliveGranted(response, context.servedRequestCount);
  if (kept) {
    response.setServerConnection(QByteArrayLiteral("Keep-Alive"));
    response.setServerKeepAlive(fnctKeepAliveValue(context.servedRequestCount));
  } else {
    // Only a client speaking HTTP/1.1 is told Close, since 1.0 closes by default. In both cases
    // the "terminate" tag marks the socket to close after the send.
    if (response.getClientHttpVersion().compare("1.1", Qt::CaseInsensitive) == 0) {
      response.setServerConnection(QByteArrayLiteral("Close"));
    }
    tag = QStringLiteral("terminate");
  }
  if (reader != nullptr) {
    reader->setIsKeepConnection(kept);
  }
  // HTML is sent only for a whole page when PAGE_BUILD_METHOD is 2; any section, and any other
  // build method, goes out as XML.
  response.setServerContentType(!isSection && gConfiguration.HtmlDisplay.PAGE_BUILD_METHOD == 2
                                    ? QByteArrayLiteral("text/html; charset=UTF-8")
                                    : QByteArrayLiteral("application/xml; charset=UTF-8"));
  response.buildServerRequest();

  // One send, with the tag set before it: its completion, which may come inside the call,
  // closes the connection or restarts its idle timer.
  socket->setTag(tag);
  // A HEAD gets the head alone, yet its Content-Length is still that of the body a GET would get.
  const bool headOnly = context.methodCode == HttpMethodCode::HEAD;
  socket->SendDataB(headOnly ? response.getServerFullRequest() : response.getServerFullRequest() + body);
}

}  // namespace

// Gives nothing when the context has no opened folder or no serving folder. Without any restricted
// share, nothing filters what the listing shows.
std::optional<content::ListedFolder> listedFolderOf(const RequestContext& context) {
  if (context.openedFolder == nullptr || !context.servingFolder) {
    return std::nullopt;
  }
  content::ListedFolder listed{context.openedFolder, context.identitiesOnTheWay, *context.servingFolder, {}};
  if (gConfiguration.Shared.hasRestrictedShare()) {
    // A link may lead into a folder that another share restricts: listed only when that
    // share admits what it leads to as this page was admitted.
    listed.admits = [page = ShareAdmission{context.share.restricted, context.share.users}](
                        const std::vector<platform::FileIdentity>& chain) {
      // The closest share along the chain of identities decides. When no share is found, a default
      // ShareAdmission stands in, and a link is listed if that admission is unrestricted or is the
      // same as the one this page was admitted under.
      const ShareAdmission decided = fnctClosestShareAdmission(chain, std::nullopt).value_or(ShareAdmission{});
      return !decided.restricted || decided == page;
    };
  }
  return listed;
}

// Every value is checked and replaced by a default when it is absent or invalid. For example,
// "showby_image=foo" becomes "mini" when ALLOW_MINIATURES is on, else "list". Sorting by MP3 tags
// is accepted only for sound, and only when ALLOW_MP3_TAGS is on.
FolderDisplayOptions fnctReadDisplayOptions(const QString& decodedQuery) {
  const core::tConfHtmlDisplay& html = gConfiguration.HtmlDisplay;
  FolderDisplayOptions options;
  for (std::size_t type = 0; type < kTypes.size(); ++type) {
    const QString value = optionValue(decodedQuery, "showby_", type);
    const QString fallback = type == kImage && html.ALLOW_MINIATURES ? QStringLiteral("mini") : QStringLiteral("list");
    options.showby[type] = isValidDisplayMode(value) ? value : fallback;
  }
  for (std::size_t type = 0; type < kTypes.size(); ++type) {
    const QString value = optionValue(decodedQuery, "sortby_", type);
    const bool valid = isValidSortValue(value, type == kFolder, type == kSound && html.ALLOW_MP3_TAGS);
    options.sortby[type] = valid ? value : QStringLiteral("name");
  }
  for (std::size_t type = 0; type < kTypes.size(); ++type) {
    const QString value = optionValue(decodedQuery, "sortorder_", type);
    options.sortorder[type] = isValidSortOrder(value) ? value : QStringLiteral("ascending");
  }
  // Must run after the sortby loop: each showgroup value is checked against the sort value already
  // chosen for the same type.
  for (std::size_t type = 0; type < kTypes.size(); ++type) {
    const QString value = optionValue(decodedQuery, "showgroup_", type);
    options.showgroup[type] = isValidShowGroup(value, options.sortby[type]) ? value : QStringLiteral("false");
  }
  for (std::size_t type = 0; type < kTypes.size(); ++type) {
    // Filters are taken as getParamValue gives them, with no check.
    options.filter[type] = optionValue(decodedQuery, "filter_", type);
  }
  const QString players = getParamValue(decodedQuery, QStringLiteral("showplayers"), QStringLiteral("&"));
  options.showplayers = core::isValidBoolString(players) ? players : QStringLiteral("false");
  return options;
}

// Empty unless the request is for a section and that section is shared; an empty result makes
// buildPage build the whole folder.
QString fnctServedSectionName(const RequestContext& context) {
  if (context.kind != RequestKind::Section || !isShared(context.share, context.sectionName)) {
    return {};
  }
  return context.sectionName;
}

// Removes every occurrence of the folder-section parameter, in any case, from the playlist URL
// tag.
QString fnctFolderSectionUrlTag(const QString& decodedQuery) {
  return fnctAddPlaylistParam(decodedQuery, QStringLiteral(".pls"))
      .remove(QLatin1String("section.xml=folder&"), Qt::CaseInsensitive);
}

void subServeFolderPage(ServerEngine& server, RequestContext& context) {
  ConnectionSlots& slots = server.slots();
  const int Index = context.connectionIndex;
  if (slots.usrSocket(Index) == nullptr) {
    return;
  }
  // The flag records that the counter was raised for this request.
  subUpdateCounter(gConfiguration.AppState.colIpFoldersInCreation, context.clientIp, 1);
  context.folderCounterRaised = true;

  // The previous builder is unloaded and the last page's trees are released before a fresh builder
  // is loaded.
  slots.unloadPageBuilder(Index, kProcedure);
  if (ConnectionSlot* slot = slots.find(Index)) {
    // The memory of the last page's trees serves this one.
    slot->sentPageTrees.release();
  }
  content::usrBuildXmlPage& builder = slots.loadPageBuilder(Index, kProcedure);
  const bool getOrPost = context.methodCode == HttpMethodCode::GET || context.methodCode == HttpMethodCode::POST;
  if (context.kind == RequestKind::Path && getOrPost) {
    const usrFileReader* reader = slots.usrFileReader(Index);
    // Client information comes from the connection's reader when it has one, else from the
    // context.
    const QString client = reader != nullptr ? reader->getClientInfos() : context.clientInfos;
    if (context.folderState == PathState::Usable) {
      core::subAddEntryInHistory(core::HistoryEventType::PHYSICAL_FOLDER_NAVIGATION, client, context.localPath);
    } else if (context.folderState == PathState::VirtualFolder) {
      // A virtual folder has no local path: the URL path says which one was visited.
      core::subAddEntryInHistory(core::HistoryEventType::VIRTUAL_FOLDER_NAVIGATION, client, context.path);
    }
  }
  setBuilderProperties(builder, context, fnctReadDisplayOptions(context.decodedQuery));
  logApplication(QStringLiteral("Start XML creation"));

  const QString section = fnctServedSectionName(context);
  // Taken before the build so that, afterwards, a connection closed during the build is recognised
  // and nothing of its slot is touched.
  const ConnectionRef connection = slots.ref(Index);
  const BuiltPage page = buildPage(builder, context, section);
  // Marks the end of the work whatever the build outcome.
  server.heapReuse().workEnded();
  if (page.status == content::BuildStatus::Destroyed || slots.find(connection) == nullptr) {
    return;  // the connection closed during the build: its clean-up took the builder
  }
  logApplication(QStringLiteral("XML creation finished"));
  if (page.status == content::BuildStatus::Completed) {
    if (ConnectionSlot* slot = slots.find(connection)) {
      // The finished page's trees stay with the slot until the next page on this connection
      // releases them.
      slot->sentPageTrees.hold(builder.TakeTrees());
    }
  }
  // The builder goes before anything is sent: the send may close the slot.
  slots.unloadPageBuilder(Index, kProcedure);
  if (page.status != content::BuildStatus::Completed) {
    logApplication(QStringLiteral("XML creation failed : ") + context.localPath);
    // The error status depends on the folder's state now, not on its state when routed.
    subSendRoadDecision(server, context, fnctErrorPage(failedBuildStatus(context)));
    return;
  }
  // A page built for a section is sent as XML whatever PAGE_BUILD_METHOD says.
  sendPage(server, context, page.body, !section.isEmpty());
}

}  // namespace orv::server
