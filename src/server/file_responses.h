#pragma once

#include "server/request_context.h"

#include <QDateTime>
#include <QString>

// The step of dispatch for every request whose target is a file: a path, a resource, a
// thumbnail (after subServeThumbnail) or a section or folder URL that names a file.
namespace orv::server {

class ServerEngine;

// The extension a file is served with: what follows the last "." of its name, "" when the
// name has none. A "." in a folder of the path does not count.
QString getResponseExtension(const QString& localPath);

// True when If-Modified-Since names a date (the request object holds a null one for an absent
// or unreadable header) and the file's last write, in UTC, is not later than it. Whole seconds
// are compared: an HTTP date has none of the fractions a file time may carry, so the
// Last-Modified the client got back must match the file it came from.
bool isNotModifiedSince(const QDateTime& ifModifiedSince, const QDateTime& lastWriteGmt);

// Answers the request for the file context.localPath on its connection:
// - the client holds the answer: 304 with the head only, sent here, with the entity tag of
//   the answer it stands for (the file's own, or that of the deflated body when the answer
//   would be the whole file deflated). With If-None-Match, when that value names this tag
//   (isIfNoneMatchMatching); If-Modified-Since is then not read. Without it, when the file
//   is not modified since If-Modified-Since. Either is decided before any Range: a client
//   that holds the answer gets 304, not a part of it;
// - otherwise the connection's file reader sends it (usrFileReader::SendData), whole or the
//   part its Range asks for (206; 416 for one past the end; If-Range decides whether the
//   range still holds), deflated when whole and the client accepts it and
//   ENABLE_COMPRESSION is on, one piece or block by block.
// With ENABLE_COMPRESSION on, the whole answer of a file sent in one piece depends on the
// client's Accept-Encoding: it carries "Vary: Accept-Encoding", deflated or not, and so do
// its parts (206) and the 304 that stands for it.
// Only resources and thumbnails keep their connection (when the client asks for it and the
// connection has served fewer than HTTP_KEEP_ALIVE_MAX requests); every other file closes it
// after its answer. Those other files are uploads for GET and POST: the reader records them
// in the history and the store of sent files, and shows them in the uploads window.
//
// The extension is context.responseExtension for a thumbnail, else getResponseExtension. The
// answer may close the connection inside the call.
void subServeFile(ServerEngine& server, RequestContext& context);

}  // namespace orv::server
