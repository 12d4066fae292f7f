#pragma once

#include <QByteArrayView>

// What a file response sends of a file for the Range and If-Range of its request
// (RFC 9110 sections 14.2 and 13.1.5).
namespace orv::server {

enum class RangeAnswer {
  WholeFile,       // 200 and the whole file
  Part,            // 206 and the bytes first to last of the file
  NotSatisfiable,  // 416 with "Content-Range: bytes */size" and no body
};

struct ByteRangeDecision {
  RangeAnswer answer = RangeAnswer::WholeFile;
  qint64 first = 0;  // with Part: the first and the last byte sent, both inside the file
  qint64 last = -1;
};

// rangeSpec: the text after "Range: bytes=" as the request holds it; a null view when the
// request has no Range header.
// - "A-B": bytes A to B, a B past the end meaning the end; "A-": from A to the end;
//   "-N": the last N bytes. A first byte at or past the end, or "-0", is not satisfiable.
// - A range that covers the whole file, several ranges ("0-9,20-29"), and a text of any
//   other form (no number, B before A, signs, junk) get the whole file: a server may
//   ignore a Range header, and the whole file is what an ignored one gives.
// - An empty file is always sent whole: it has no byte a range could name.
ByteRangeDecision decideByteRange(QByteArrayView rangeSpec, qint64 fileSize);

// The decision for a range start alone, as a caller that knows only the first byte gives
// it: a whole number inside the file gives the part from there to the end; anything else
// (0, negative, fractional, at or past the end) the whole file.
ByteRangeDecision decideRangeFrom(double rangeStart, qint64 fileSize);

// Whether the If-Range validator names the file as it is now: an entity tag that equals
// quotedEtag exactly (a weak tag never does), or an HTTP date in GMT (getHttpGmtDate) equal
// to the file's last write (whole seconds since 1970, UTC). Anything else, an unreadable
// date, another zone or a wrong week day included, does not, and the range is then
// answered with the whole file.
bool isIfRangeCurrent(QByteArrayView ifRange, QByteArrayView quotedEtag, qint64 lastWriteSeconds);

}  // namespace orv::server
