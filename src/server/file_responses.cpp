#include "server/file_responses.h"

#include "core/configuration.h"
#include "core/debug_log.h"
#include "core/file_utils.h"
#include "core/local_paths.h"
#include "net/usr_socket.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/file_system.h"
#include "server/byte_ranges.h"
#include "server/entity_tags.h"
#include "server/file_reader.h"
#include "server/http_dates.h"
#include "server/response_values.h"
#include "server/server_engine.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace orv::server {
namespace {

using core::gConfiguration;

// The whole second a date-time falls in, counted from 1970 (rounded down, before 1970 too).
qint64 wholeSeconds(const QDateTime& dateTime) {
  const qint64 msecs = dateTime.toMSecsSinceEpoch();
  return msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
}

// The last write as getFileLastWriteDate gives it, to the whole second, in UTC.
QDateTime wholeSecondsUtc(const QDateTime& lastWriteUtc) {
  return QDateTime::fromSecsSinceEpoch(lastWriteUtc.toSecsSinceEpoch(), Qt::UTC);
}

// What getResponseExtension gives, as a view of the path; a null view when the name has no
// extension. Views of the name spare the copies of it that every file response made. The
// name is short: a plain scan back from the end costs less than the general search.
QStringView responseExtensionView(const QString& localPath) {
  const QStringView path(localPath);
  const auto nameStart = std::find(path.rbegin(), path.rend(), QLatin1Char('/')).base();
  const auto extensionStart = std::find(path.rbegin(), std::make_reverse_iterator(nameStart), QLatin1Char('.')).base();
  return extensionStart == nameStart ? QStringView() : QStringView(extensionStart, path.end());
}

// Resources and thumbnails are the only files whose answer may keep the connection.
bool isInvisibleKind(RequestKind kind) {
  return kind == RequestKind::Resource || kind == RequestKind::Thumbnail;
}

// Whether a whole answer of one piece goes deflated.
bool isDeflated(const RequestContext& context) {
  return context.deflate && gConfiguration.Protocol.ENABLE_COMPRESSION;
}

bool asksForKeepAlive(const clsHttpRequest& request) {
  return request.clientHeaderEquals(ClientHeader::Connection, "Keep-Alive");
}

// Whether the reader answers the request with the whole file, rather than a part (206) or
// 416: no Range, a range it ignores, or an If-Range that names another copy than the file's
// plain tag and last write (as the reader decides it).
bool isAnsweredWhole(const clsHttpRequest& request, QByteArrayView quotedEtag, qint64 lastWriteSeconds, qint64 size) {
  const QByteArrayView range = request.clientHeaderView(ClientHeader::Range);
  if (range.isNull() || decideByteRange(range, size).answer == RangeAnswer::WholeFile) {
    return true;
  }
  const QByteArrayView ifRange = request.clientHeaderView(ClientHeader::IfRange);
  return !ifRange.isEmpty() && !isIfRangeCurrent(ifRange, quotedEtag, lastWriteSeconds);
}

// The entity tag of the answer the file reader would send, between double quotes, so that a
// client keeps the one validator for its copy: the file's own, or the deflated body's when
// the answer would be the whole file deflated. The whole file's answer depends on
// Accept-Encoding when a client that accepts deflate would get it deflated: compression is
// on and the file goes in one piece; its parts say so too.
struct AnswerTag {
  QByteArray quoted;
  bool deflated = false;
  bool variesWithEncoding = false;
  // The file is there to answer with: a tag that names it.
  bool isCurrent = false;
};

AnswerTag answerTagOf(const RequestContext& context) {
  const std::optional<platform::PathStatus> status =
      context.openedFile ? std::optional<platform::PathStatus>(context.openedFile->status()) : std::nullopt;
  const qint64 size = status ? status->size : qint64{-1};
  const core::OpenFileStampText stamp = core::getOpenFileStampText(context.localPath, status, size);
  const QLatin1StringView etag = stamp.etag();
  AnswerTag tag;
  tag.isCurrent = etag != QLatin1StringView("-1");
  tag.quoted.reserve(etag.size() + 2);
  tag.quoted.append('"').append(etag.data(), etag.size()).append('"');
  tag.variesWithEncoding = gConfiguration.Protocol.ENABLE_COMPRESSION && status &&
                           isSentInOnePiece(status->size, isInvisibleKind(context.kind));
  tag.deflated = tag.variesWithEncoding && context.deflate &&
                 isAnsweredWhole(context.request, tag.quoted, stamp.lastWriteSeconds, size);
  if (tag.deflated) {
    tag.quoted = deflatedEntityTag(tag.quoted);
  }
  return tag;
}

// The head of a 304, sent on the request object, with the fields of the answer it stands
// for that a cache updates its copy by (RFC 9110 section 15.4.5): Date, ETag, Vary and, for
// a resource or a thumbnail, Expires. The connection stays open only for a resource or a
// thumbnail; otherwise the socket is marked to close when the head is out.
void subSendNotModified(RequestContext& context, const AnswerTag& tag, net::usrSocket& socket, usrFileReader& reader) {
  clsHttpRequest& request = context.request;
  request.setServerStatusNb(QByteArrayLiteral("304"));
  request.setServerHttpVersion(QByteArrayLiteral("1.1"));
  const qint64 now = platform::currentSecsSinceEpoch();
  request.setServerDateSeconds(now);
  request.setServerServer(fnctServerHeaderValue());
  request.setServerEtag(tag.quoted);
  if (tag.variesWithEncoding) {
    request.setServerVary(QByteArrayLiteral("Accept-Encoding"));
  }
  if (isInvisibleKind(context.kind)) {
    request.setServerExpires(fnctKeptAnswerExpiresValue(now));
  }
  if (isInvisibleKind(context.kind) && isKeepAliveGranted(request, context.servedRequestCount)) {
    request.setServerConnection(QByteArrayLiteral("Keep-Alive"));
    request.setServerKeepAlive(fnctKeepAliveValue(context.servedRequestCount));
    reader.setIsKeepConnection(true);
  } else {
    if (request.getClientHttpVersion().compare("1.1", Qt::CaseInsensitive) == 0) {
      request.setServerConnection(QByteArrayLiteral("Close"));
    }
    socket.setTag(QStringLiteral("terminate"));
    reader.setIsKeepConnection(false);
  }
  request.buildServerRequest();
  core::subAddDebugEvent(QStringLiteral("File already cached by client on usrSocket(") +
                             QString::number(context.connectionIndex) + QLatin1Char(')'),
                         core::DebugEventCategory::Application);
  // The send may complete at once and close the connection: nothing of the slot is used
  // after it.
  socket.SendDataB(request.getServerFullRequest());
}

void subStartFileReader(RequestContext& context, usrFileReader& reader) {
  const clsHttpRequest& request = context.request;
  // The reader itself drops the keep flag once the connection has served
  // HTTP_KEEP_ALIVE_MAX requests.
  reader.setIsKeepConnection(asksForKeepAlive(request) && isInvisibleKind(context.kind));
  reader.setIsDeflateCompression(isDeflated(context));
  reader.setSocketIndex(context.connectionIndex);
  reader.setFilePath(context.localPath);
  reader.setOpenedFile(std::move(context.openedFile));
  reader.setFileExtension(context.responseExtension);
  reader.setBitRange(static_cast<double>(request.getClientRange()));
  // Most requests carry no Range: the reader then has no text to copy or forget.
  if (const QByteArrayView range = request.clientHeaderView(ClientHeader::Range); !range.isNull()) {
    reader.setByteRange(range.toByteArray(), request.clientHeaderView(ClientHeader::IfRange).toByteArray());
  }
  reader.setIsInvibleTransfer(isInvisibleKind(context.kind));
  reader.setTransferStartDate(platform::currentDateTime());
  reader.setClientAppName(platform::fromAnsi(request.getClientUserAgent()));
  reader.setClientHttpVersion(request.getClientHttpVersion());
  reader.setHttpMethod(context.methodCode);
  reader.setServerCookies(request.getServerCookies());
  reader.SendData();
}

}  // namespace

QString getResponseExtension(const QString& localPath) {
  const QStringView extension = responseExtensionView(localPath);
  return extension.isNull() ? QString() : extension.toString();
}

bool isNotModifiedSince(const QDateTime& ifModifiedSince, const QDateTime& lastWriteGmt) {
  if (!ifModifiedSince.isValid() || !lastWriteGmt.isValid()) {
    return false;
  }
  return wholeSeconds(lastWriteGmt) - wholeSeconds(ifModifiedSince) <= 0;
}

void subServeFile(ServerEngine& server, RequestContext& context) {
  ConnectionSlot* slot = server.slots().find(context.connectionIndex);
  if (slot == nullptr || slot->socket == nullptr || slot->fileReader == nullptr) {
    return;
  }
  if (context.kind != RequestKind::Thumbnail) {
    // A kept connection mostly asks for files of one type: the extension of its last answer
    // is taken again when it is the same, rather than copied out of the path anew.
    const QStringView extension = responseExtensionView(context.localPath);
    const QString& last = slot->fileReader->getFileExtension();
    context.responseExtension =
        !extension.isNull() && !last.isNull() && last == extension ? last : extension.toString();
  }
  // A handle routing opened is of this very path; a thumbnail's is the one its maker opened.
  if (context.openedFile && !context.openedFile->isValid()) {
    context.openedFile.reset();
  }
  // A client that names its copies by their tags is answered by the tags alone, and its date
  // is not read: a file put back to an older copy is older than the client's copy, yet it is
  // not that copy (RFC 9110 section 13.2.2).
  if (const QByteArrayView ifNoneMatch = context.request.clientHeaderView(ClientHeader::IfNoneMatch);
      !ifNoneMatch.isNull()) {
    const AnswerTag tag = answerTagOf(context);
    if (tag.isCurrent && isIfNoneMatchMatching(ifNoneMatch, tag.quoted)) {
      subSendNotModified(context, tag, *slot->socket, *slot->fileReader);
      return;
    }
    subStartFileReader(context, *slot->fileReader);
    return;
  }
  // Without a date of the client's copy there is nothing to compare: the file is not opened
  // again for its date.
  const QDateTime ifModifiedSince = context.request.getClientIfModifiedSince();
  if (ifModifiedSince.isValid() && context.openedFile &&
      isNotModifiedSince(ifModifiedSince, wholeSecondsUtc(context.openedFile->status().lastWriteUtc))) {
    subSendNotModified(context, answerTagOf(context), *slot->socket, *slot->fileReader);
    return;
  }
  subStartFileReader(context, *slot->fileReader);
}

}  // namespace orv::server
