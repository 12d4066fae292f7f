#include "server/request_routing.h"

#include "core/configuration.h"
#include "core/debug_log.h"
#include "core/file_utils.h"
#include "core/ignoring_case.h"
#include "core/lists.h"
#include "core/server_paths.h"
#include "core/text_encoding.h"
#include "platform/codepage.h"
#include "platform/file_system.h"
#include "server/kept_resource_files.h"
#include "server/matching.h"
#include "server/query_values.h"
#include "server/serving_folders.h"
#include "server/share_boundary.h"

#include <QStringBuilder>

#include <algorithm>
#include <optional>
#include <vector>

namespace orv::server {
namespace {

using core::gConfiguration;

constexpr QChar kSeparator = QLatin1Char('/');
constexpr QChar kNul = QChar(u'\0');

// A query is form-encoded, where a "+" stands for a blank.
QString decodeQuery(const QString& text) {
  return core::fnctUrlDecode(text, false);
}

// A path keeps its "+" as a plus; the server paths of the shares decode the same way, so
// that both are compared as the client and the owner meant them, however each was written.
QString decodePath(const QString& text) {
  return core::fnctUrlDecodePath(text);
}

// The value of a "?miniature=" or "?item.xml=" key, which goes on to be decoded as part of
// the path: a "+" in it, a form value's blank, is written as a blank first.
QString queryValueAsPath(const QString& value) {
  return value.contains(QLatin1Char('+')) ? QString(value).replace(QLatin1Char('+'), QStringLiteral("%20")) : value;
}

void logRefusal(const QString& message) {
  core::subAddDebugEvent(message, core::DebugEventCategory::Http);
}

// The folder followed by the rest, which begins with "/". A folder that is the file system's
// root ("/") keeps its one separator, so "//" still means what the client wrote.
QString joinLocalPath(const QString& folder, const QString& rest) {
  const QStringView base = folder.endsWith(kSeparator) ? QStringView(folder).chopped(1) : QStringView(folder);
  return base % rest;
}

// What routing found at a local path: the judged target and the path it was asked at.
struct Target {
  QString localPath;
  JudgedTarget judged;
};

Target lookUp(const QString& localPath, const QString& folder) {
  return {localPath, judgeLocalPath(localPath, folder)};
}

void apply(RequestContext& context, Target target) {
  JudgedTarget& judged = target.judged;
  context.localPath = std::move(target.localPath);
  context.resolvedPath = std::move(judged.resolvedPath);
  context.openedFile = std::move(judged.file);
  context.openedFolder = std::move(judged.folder);
  context.identitiesOnTheWay = std::move(judged.chain);
  context.servingFolder = judged.servingFolder;
  context.fileState = judged.fileState;
  context.folderState = judged.folderState;
}

// Nothing at the local path, and nothing opened.
void applyAbsent(RequestContext& context, QString localPath) {
  apply(context, Target{std::move(localPath), {}});
}

bool startsWithKey(const QString& query, QLatin1StringView key) {
  return core::startsWithIgnoringCase(query, key);
}

// The query without every occurrence of the key, case ignored, as QString::remove takes
// them out: from the left, without overlaps. Keys begin with "?", which no other character
// matches, so only the places of a "?" are compared.
QString withoutKey(const QString& query, QLatin1StringView key) {
  Q_ASSERT(key.startsWith(QLatin1Char('?')));
  const QStringView text(query);
  QString rest;
  qsizetype copied = 0;
  for (qsizetype i = 0; i + key.size() <= text.size();) {
    if (text[i] == QLatin1Char('?') && core::startsWithIgnoringCase(text.sliced(i), key)) {
      rest += text.sliced(copied, i - copied);
      i += key.size();
      copied = i;
    } else {
      ++i;
    }
  }
  if (copied == 0) {
    return query;
  }
  rest += text.sliced(copied);
  return rest;
}

QString cutBefore(const QString& text, QChar mark) {
  const qsizetype position = text.indexOf(mark);
  return position < 0 ? text : text.left(position);
}

// The resources folder of the application folder as its text names it: what the local path
// of a resource says, for its type and the log. The file itself is reached through the
// folder held since start-up, wherever that is now.
const QString& resourcesFolder() {
  static QString appFolder;
  static QString resources;
  if (resources.isEmpty() || appFolder != core::gAppFolder) {
    appFolder = core::gAppFolder;
    resources = core::gAppFolder + QStringLiteral("/resources");
  }
  return resources;
}

// The resource that a "?res=" query names, as a target; absent when there is none. Give it
// a query that begins with the key.
Target findResource(const QString& decodedQuery) {
  constexpr QLatin1StringView kKey("?res=");
  Q_ASSERT(startsWithKey(decodedQuery, kKey));
  // Without a further "?", removing the keys takes only the first one, and the name is a
  // part of the query as it stands: no copy is made.
  const QStringView afterKey = QStringView(decodedQuery).sliced(kKey.size());
  QString cutName;
  QStringView name;
  if (std::find(afterKey.begin(), afterKey.end(), QLatin1Char('?')) == afterKey.end()) {
    name = afterKey.first(std::find(afterKey.begin(), afterKey.end(), QLatin1Char('&')) - afterKey.begin());
  } else {
    cutName = cutBefore(cutBefore(withoutKey(decodedQuery, kKey), QLatin1Char('?')), QLatin1Char('&'));
    name = cutName;
  }
  if (hasDotSegment(name)) {
    logRefusal(QStringLiteral("Resource outside the resources folder refused : ") + name.toString());
    return {};
  }
  std::optional<JudgedTarget> kept = openKeptResourceFile(name);
  if (!kept) {
    return {};
  }
  return {resourcesFolder() % kSeparator % name, std::move(*kept)};
}

// What the share loop makes of a URL that is only a parent of share server paths.
struct VirtualFolder {
  bool seen = false;
  bool restricted = false;
  bool restrictedForGood = false;  // an unrestricted share below the URL: anybody may list it
  QString users;
};

void addParentShare(VirtualFolder& folder, const core::ShareEntry& share) {
  folder.seen = true;
  if (!folder.restrictedForGood) {
    folder.restricted = share.restricted;
    folder.restrictedForGood = !share.restricted;
  }
  if (!share.users.isEmpty()) {
    folder.users = folder.users.isEmpty() ? share.users : folder.users + QLatin1Char(':') + share.users;
  }
}

// Among the shares whose server path prefixes the URL, the one with the longest (the
// earlier of a tie), with the local path the URL would have under it.
struct PrefixShare {
  qsizetype length = -1;
  core::ShareEntry share;
  QString localPath;
};

// With rootFound false (nothing at the root-based path), a URL under a share's server path
// that names nothing anywhere is answered as that share would answer it: a restricted
// share asks for identification first, so that what it holds and what it does not look
// the same to a client without credentials.
//
// The decoded path is compared with the decoded server paths: a browser sends "( ) ~ ' ! ,
// ; +" as they are where the store has them percent-encoded, and a server path written by
// hand into config.xml may not be encoded at all. The path is decoded once, and what lies
// under the share's folder is the rest of that same decoded text.
void mapToShares(RequestContext& context, const QString& path, bool rootFound) {
  const core::tShares& shares = gConfiguration.Shared;
  const QString normalizedPath = path.endsWith(kSeparator) ? path : path + kSeparator;
  qsizetype takenLength = -1;
  VirtualFolder parent;
  parent.users = shares.RootShare.users;
  PrefixShare prefix;

  for (qsizetype position = 1; position <= shares.count(); ++position) {
    const core::ShareEntry share = shares.entryAt(position);
    const QString serverPath = decodePath(share.serverPath);
    if (serverPath.isEmpty() ||
        !normalizedPath.startsWith(QStringView(serverPath).left(normalizedPath.size()), Qt::CaseInsensitive)) {
      continue;
    }
    if (serverPath.size() <= path.size()) {
      if (serverPath.size() <= takenLength) {
        continue;  // a tie keeps the earlier share
      }
      const QString relative = path.mid(serverPath.size());
      if (hasDotSegment(relative)) {
        continue;
      }
      Target candidate = lookUp(joinLocalPath(share.localPath, kSeparator + relative), share.localPath);
      if (serverPath.size() > prefix.length) {
        prefix = {serverPath.size(), share, candidate.localPath};
      }
      if (candidate.judged.isFound()) {
        apply(context, std::move(candidate));
        context.share = shareValuesOf(share);
        takenLength = serverPath.size();
      }
    } else if (takenLength < 0) {
      addParentShare(parent, share);
    }
  }

  if (takenLength < 0 && parent.seen) {
    applyAbsent(context, std::move(context.localPath));
    context.folderState = PathState::VirtualFolder;
    context.share.restricted = parent.restricted;
    context.share.users = parent.users;
    context.share.shareVirtualFolder = true;
  } else if (takenLength < 0 && !rootFound && prefix.length >= 0) {
    applyAbsent(context, prefix.localPath);
    context.share = shareValuesOf(prefix.share);
  }
}

// Logins that are in both ":"-lists, in the order of the first (case ignored). A
// restricted share admits only the accounts it lists: none when its list is empty.
QString commonUsers(const QString& first, const QString& second) {
  const QStringList others = second.split(QLatin1Char(':'));
  QStringList common;
  for (const QString& login : first.split(QLatin1Char(':'))) {
    if (!login.isEmpty() && core::isValueInArray(others, login)) {
      common << login;
    }
  }
  return common.join(QLatin1Char(':'));
}

// The deepest position in the chain of a folder the share's text stands for, or -1. A
// restricted share also stands for the folders its text named before in this run: renamed,
// or moved under another share, a restricted folder keeps its login.
qsizetype positionOfShare(const std::vector<platform::FileIdentity>& chain, const core::ShareEntry& share) {
  const ServingFolderIdentities identities = servingFolderIdentities(share.localPath);
  qsizetype deepest = -1;
  const auto consider = [&](const platform::FileIdentity& identity) {
    const auto found = std::find(chain.rbegin(), chain.rend(), identity);
    if (found != chain.rend()) {
      deepest = std::max(deepest, static_cast<qsizetype>(chain.rend() - found) - 1);
    }
  };
  if (identities.now) {
    consider(*identities.now);
  }
  if (share.restricted) {
    std::for_each(identities.before.begin(), identities.before.end(), consider);
  }
  return deepest;
}

// The position of the deepest folder of the identity in the chain, or -1.
qsizetype deepestPositionOf(const std::vector<platform::FileIdentity>& chain, const platform::FileIdentity& folder) {
  const auto found = std::find(chain.rbegin(), chain.rend(), folder);
  return found == chain.rend() ? -1 : static_cast<qsizetype>(chain.rend() - found) - 1;
}

// The identities towards what the request names, for the look at the shares that hold it:
// what routing found, or where the path would lie. A path that leads out of the serving
// folder (a link to elsewhere, refused) is looked at as the serving folder itself, so that
// no other share's login is asked for what will not be served anyway.
std::vector<platform::FileIdentity> chainOfRequest(const RequestContext& context) {
  if (!context.identitiesOnTheWay.empty()) {
    return context.identitiesOnTheWay;
  }
  std::vector<platform::FileIdentity> towards = identitiesTowards(context.localPath);
  const std::optional<platform::FileIdentity> serving = servingFolderIdentities(context.share.localFolder).now;
  if (serving && deepestPositionOf(towards, *serving) < 0) {
    if (const std::optional<ServingFolder> folder = openServingFolder(context.share.localFolder)) {
      return *folder->chain;
    }
  }
  return towards;
}

void applyClosestShare(RequestContext& context) {
  const core::tShares& shares = gConfiguration.Shared;
  if (context.folderState == PathState::VirtualFolder || context.localPath.isEmpty() || !shares.hasRestrictedShare()) {
    return;
  }
  const std::optional<platform::FileIdentity> serving =
      context.servingFolder ? context.servingFolder : servingFolderIdentities(context.share.localFolder).now;
  if (const std::optional<ShareAdmission> admission = fnctClosestShareAdmission(chainOfRequest(context), serving)) {
    context.share.restricted = admission->restricted;
    context.share.users = admission->users;
  }
}

}  // namespace

std::optional<ShareAdmission> fnctClosestShareAdmission(const std::vector<platform::FileIdentity>& chain,
                                                        std::optional<platform::FileIdentity> servingFolder) {
  const core::tShares& shares = gConfiguration.Shared;
  if (chain.empty()) {
    return std::nullopt;
  }
  std::vector<std::pair<qsizetype, core::ShareEntry>> holding;
  qsizetype closest = -1;
  const auto hold = [&](const core::ShareEntry& share) {
    const qsizetype position = positionOfShare(chain, share);
    if (position >= 0) {
      holding.emplace_back(position, share);
      closest = std::max(closest, position);
    }
  };
  hold(shares.RootShare);
  for (qsizetype position = 1; position <= shares.count(); ++position) {
    hold(shares.entryAt(position));
  }
  if (closest < 0 || (servingFolder && deepestPositionOf(chain, *servingFolder) == closest)) {
    return std::nullopt;
  }
  ShareAdmission admission;
  for (const auto& [position, share] : holding) {
    if (position != closest || !share.restricted) {
      continue;
    }
    admission.users = admission.restricted ? commonUsers(admission.users, share.users) : share.users;
    admission.restricted = true;
  }
  return admission;
}

qsizetype fnctDecodedUrlLength(const QString& url) {
  const qsizetype question = url.indexOf(QLatin1Char('?'));
  if (question < 0) {
    return decodePath(url).size();
  }
  return decodePath(url.first(question)).size() + decodeQuery(url.sliced(question)).size();
}

RoadDecision fnctRouteRequest(RequestContext& context) {
  const core::ShareEntry& root = gConfiguration.Shared.RootShare;
  // The URL is cut into its path and its query where it lies: the context has it back, cut,
  // once the query is known.
  QString url = std::move(context.url);
  context.rawQuery.clear();
  context.decodedQuery.clear();
  const qsizetype question = url.indexOf(QLatin1Char('?'));
  if (question >= 0) {
    if (question == 1 && url.startsWith(kSeparator)) {
      // The URL of every resource request is "/": the literal saves making a copy of it, and
      // the query keeps the received text, without its first character.
      context.rawQuery = std::move(url);
      context.rawQuery.remove(0, 1);
      url = QStringLiteral("/");
    } else {
      context.rawQuery = url.mid(question);
      url.truncate(question);
    }
    context.decodedQuery = decodeQuery(context.rawQuery);
  }
  if (context.decodedQuery.contains(kNul)) {
    context.url = url + context.rawQuery;
    logRefusal(QStringLiteral("NUL character in the query refused"));
    return fnctErrorPage(400);
  }

  context.kind = RequestKind::Path;
  context.sectionName.clear();
  Target resource;
  if (startsWithKey(context.decodedQuery, QLatin1StringView("?res=")) && url == QStringLiteral("/")) {
    resource = findResource(context.decodedQuery);
    if (resource.judged.isFound()) {
      context.kind = RequestKind::Resource;
    }
  }
  if (startsWithKey(context.decodedQuery, QLatin1StringView("?miniature=")) && context.rawQuery.size() > 11 &&
      gConfiguration.HtmlDisplay.ALLOW_MINIATURES) {
    url += queryValueAsPath(withoutKey(context.rawQuery, QLatin1StringView("?miniature=")));
    context.kind = RequestKind::Thumbnail;
  }
  if (startsWithKey(context.decodedQuery, QLatin1StringView("?item.xml=")) && context.rawQuery.size() > 10) {
    url += queryValueAsPath(withoutKey(context.rawQuery, QLatin1StringView("?item.xml=")));
    context.kind = RequestKind::SingleItem;
  }
  if (startsWithKey(context.decodedQuery, QLatin1StringView("?section.xml="))) {
    const QString section = getParamValue(context.decodedQuery, QStringLiteral("section.xml"), QStringLiteral("&"));
    if (isValidItemType(section)) {
      context.kind = RequestKind::Section;
      context.sectionName = section;
    }
  }

  context.url = url;
  context.path = decodePath(url);
  if (context.path.contains(kNul)) {
    logRefusal(QStringLiteral("NUL character in the path refused"));
    return fnctErrorPage(400);
  }
  context.audioPlayer = context.kind != RequestKind::Resource && context.kind != RequestKind::Thumbnail &&
                        isTextContainingListItem(gConfiguration.AppsNameManagement.AUDIO_PLAYERS_KEYWORDS,
                                                 platform::fromAnsi(context.request.getClientUserAgent()));
  context.share = shareValuesOf(root);

  if (context.kind == RequestKind::Resource) {
    apply(context, std::move(resource));
    return {};
  }
  const QString rootPath = joinLocalPath(root.localPath, context.path);
  if (hasDotSegment(context.path)) {
    logRefusal(QStringLiteral("Path outside the shared folders refused : ") + rootPath);
    applyAbsent(context, rootPath);
    return {};
  }
  Target rootTarget = lookUp(rootPath, root.localPath);
  const bool rootUsable = rootTarget.judged.isUsable();
  const bool rootFound = rootTarget.judged.isFound();
  apply(context, std::move(rootTarget));
  if (!rootUsable) {
    mapToShares(context, context.path, rootFound);
  }
  applyClosestShare(context);
  return {};
}

}  // namespace orv::server
