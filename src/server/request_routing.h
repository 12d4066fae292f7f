#pragma once

#include "server/request_context.h"
#include "server/road_decision.h"

#include <optional>
#include <vector>

// Routing and share mapping: what a request asks for and where that lies on disk.
namespace orv::server {

// Splits the query off context.url and recognises the request kind from its keys ("?res="
// only for the URL "/", "?miniature=", "?item.xml=", "?section.xml="). Maps the URL to a
// local path: under the root share's folder when a file or folder is there; otherwise under
// the share with the longest server path that prefixes the URL and holds the file or
// folder; otherwise a URL that is only a parent of share server paths is a virtual folder.
// Fills path, the queries, kind, local and resolved path, the two states, the section name,
// the audio-player flag and the serving share's values; reads the User-Agent of
// context.request, the share store and the configuration as they are now.
//
// The URL and the query are percent-decoded once each, and the decoded text is what is
// mapped, so "%2e%2e" and "..%2f" are ".." and "../" and nothing is decoded again. A "+" is
// a plus in the path and a blank in the query (and in a "?miniature=" or "?item.xml="
// value); the server paths of the shares are compared decoded too, however they are stored. No
// request maps outside the folder that serves it: a decoded path with a "." or ".."
// segment, a path whose resolved form (symbolic links followed) leaves the share's folder
// (the resources folder for "?res="), and the application's own files count as absent, with
// a debug line, and are answered 404 further on the road like any path where nothing is.
// Once a share is restricted, who may see what the request names is then decided by the share
// that holds it most closely (fnctClosestShareAdmission), which sets the restricted flag and
// the users of the share values.
//
// Answers GoOn, or the 400 error page when the decoded path or query holds a NUL character.
RoadDecision fnctRouteRequest(RequestContext& context);

// Who may see what a chain of identities leads to ("/", the folders down to it, its own):
// restricted, and then to which accounts (logins joined by ":"; none when empty).
struct ShareAdmission {
  bool restricted = false;
  QString users;
  friend bool operator==(const ShareAdmission&, const ShareAdmission&) = default;
};

// The share whose folder holds what the chain leads to most closely decides who may see it,
// whichever share a request names: a public share of a folder inside a restricted one is
// public, through its own server path and through the restricted share's; a share nested in
// another for other accounts admits its own accounts; and a restricted folder asks for its
// login through any share above it, by its identity, so through a bind mount or a link too.
// Nothing when the serving folder (when given) holds it as closely as any share does, whose
// share then decides, or when no share holds it. Where several other shares hold it equally
// closely, it is restricted to the accounts every restricted one of them admits, and public
// only when none is restricted. A restricted share stands for the folders its text named
// before in this run too (servingFolderIdentities).
std::optional<ShareAdmission> fnctClosestShareAdmission(const std::vector<platform::FileIdentity>& chain,
                                                        std::optional<platform::FileIdentity> servingFolder);

// The length of what a URL names: its path and its query, each percent-decoded as
// fnctRouteRequest decodes them. Decoding never makes a text longer, so this is never more
// than the URL's own length.
qsizetype fnctDecodedUrlLength(const QString& url);

}  // namespace orv::server
