#include "server/request_parser.h"

#include "platform/byte_words.h"
#include "server/decimal_value.h"
#include "server/http_dates.h"

#include <QtEndian>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace orv::server {
namespace {

// The name of each header, in the order of ClientHeader: a line begins with the name and a
// colon, except Range, whose line begins with "Range: bytes=".
constexpr std::array<std::string_view, kClientHeaderCount> kClientHeaderNames{
    "Accept",
    "Accept-Charset",
    "Accept-Encoding",
    "Accept-Language",
    "Allow",
    "Authorization",
    "Connection",
    "Cache-Control",
    "Content-Encoding",
    "Content-Language",
    "Content-Length",
    "Content-Type",
    "Cookie",
    "Date",
    "From",
    "If-Modified-Since",
    "If-Unmodified-Since",
    "If-None-Match",
    "Keep-Alive",
    "Host",
    "Last-Modified",
    "Range",
    "Referer",
    "User-Agent",
    "Expect",
    "Expires",
    "If-Match",
    "If-Range",
    "Max-Forwards",
    "Pragma",
    "Proxy-Authorization",
    "Retry-After",
    "TE",
    "Transfer-Encoding",
    "Vary",
    "Content-Location",
    "Content-MD5",
    "Content-Range",
    "Trailer",
    "Upgrade",
    "Via",
    "Warning",
};

constexpr std::string_view kRangeUnit = " bytes=";
constexpr std::size_t kLongestNameSize = 19;
constexpr std::size_t kMostNamesOfOneSize = 6;

// The headers of each name size: a line's name is compared with those of its size only.
struct NamesBySize {
  std::array<std::array<std::uint8_t, kMostNamesOfOneSize>, kLongestNameSize + 1> headers{};
  std::array<std::uint8_t, kLongestNameSize + 1> counts{};
};

constexpr NamesBySize namesBySize() {
  NamesBySize table;
  for (std::size_t i = 0; i < kClientHeaderNames.size(); ++i) {
    const std::size_t size = kClientHeaderNames[i].size();
    table.headers[size][table.counts[size]++] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr NamesBySize kNamesBySize = namesBySize();
static_assert(kNamesBySize.counts[kLongestNameSize] > 0);

constexpr char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// The names in lower case: a line's name is lowered byte by byte and compared with them.
using LowerName = std::array<char, kLongestNameSize>;
constexpr std::array<LowerName, kClientHeaderCount> kLowerNames = [] {
  std::array<LowerName, kClientHeaderCount> lower{};
  for (std::size_t i = 0; i < kClientHeaderNames.size(); ++i) {
    for (std::size_t c = 0; c < kClientHeaderNames[i].size(); ++c) {
      lower[i][c] = asciiLower(kClientHeaderNames[i][c]);
    }
  }
  return lower;
}();

constexpr std::array<std::string_view, 7> kKnownMethods{"CONNECT", "DELETE", "GET", "HEAD", "POST", "PUT", "TRACE"};

constexpr QByteArrayView kCrLf("\r\n");
constexpr QByteArrayView kEndOfHead("\r\n\r\n");

QByteArrayView view(std::string_view text) {
  return QByteArrayView(text.data(), static_cast<qsizetype>(text.size()));
}

std::size_t indexOf(ClientHeader name) {
  return static_cast<std::size_t>(name);
}

// Where the byte first stands in the text, or -1: the byte searches of every head, without
// the general search of a text in a text that Qt's indexOf of one character goes through.
qsizetype indexOfByte(QByteArrayView text, char byte) {
  if (text.isEmpty()) {
    return -1;
  }
  const auto* found = static_cast<const char*>(std::memchr(text.data(), byte, static_cast<std::size_t>(text.size())));
  return found == nullptr ? -1 : found - text.data();
}

// Whether the URL holds an encoded NUL byte ("%00"): most URLs hold no "%" at all.
bool holdsEncodedNul(QByteArrayView url) {
  for (qsizetype at = indexOfByte(url, '%'); at >= 0;) {
    const QByteArrayView rest = url.sliced(at + 1);
    if (rest.size() >= 2 && rest[0] == '0' && rest[1] == '0') {
      return true;
    }
    const qsizetype next = indexOfByte(rest, '%');
    at = next < 0 ? -1 : at + 1 + next;
  }
  return false;
}

// False when the byte can never equal the other with case ignored; a cheap test before the
// comparison, since every line of every head is compared with the names of all known
// headers. Qt folds Latin-1 letters too, none of them to an ASCII one.
bool mayEqualIgnoringCase(char byte, char other) {
  if (static_cast<unsigned char>(other) >= 0x80) {
    return true;
  }
  const bool letter = (other >= 'A' && other <= 'Z') || (other >= 'a' && other <= 'z');
  return letter ? (byte | 0x20) == (other | 0x20) : byte == other;
}

bool startsWithIgnoringCase(QByteArrayView text, QByteArrayView start) {
  return text.size() >= start.size() && (start.isEmpty() || mayEqualIgnoringCase(text[0], start[0])) &&
         text.first(start.size()).compare(start, Qt::CaseInsensitive) == 0;
}

qsizetype lastIndexOfIgnoringCase(QByteArrayView text, QByteArrayView part) {
  for (qsizetype from = text.size() - part.size(); from >= 0; --from) {
    if ((part.isEmpty() || mayEqualIgnoringCase(text[from], part[0])) &&
        text.sliced(from, part.size()).compare(part, Qt::CaseInsensitive) == 0) {
      return from;
    }
  }
  return -1;
}

bool isBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}

// Only blanks count here, as in the header values the server has always read: a tab stays.
QByteArrayView withoutLeadingBlanks(QByteArrayView text) {
  qsizetype start = 0;
  while (start < text.size() && text[start] == ' ') {
    ++start;
  }
  return text.sliced(start);
}

QByteArrayView withoutBlanks(QByteArrayView text) {
  text = withoutLeadingBlanks(text);
  qsizetype end = text.size();
  while (end > 0 && text[end - 1] == ' ') {
    --end;
  }
  return text.first(end);
}

// Empty lines before a request line are ignored (RFC 7230 section 3.5): some clients end a
// body with an extra CR LF.
qsizetype requestLineStart(QByteArrayView buffer) {
  qsizetype start = 0;
  while (buffer.sliced(start).startsWith(kCrLf)) {
    start += kCrLf.size();
  }
  return start;
}

// The head's lines after the request line: from the end of the request line to the blank
// line, or to the end of the text when it has no blank line yet.
QByteArrayView headerBlock(QByteArrayView request) {
  request = request.sliced(requestLineStart(request));
  const qsizetype firstLineEnd = request.indexOf(kCrLf);
  if (firstLineEnd < 0) {
    return {};
  }
  const qsizetype headEnd = request.indexOf(kEndOfHead);
  const qsizetype blockEnd = headEnd < 0 ? request.size() : headEnd + kCrLf.size();
  return request.sliced(firstLineEnd + kCrLf.size(), blockEnd - firstLineEnd - kCrLf.size());
}

// Calls visit(line) for every line of the block, each without its CR LF.
template <typename Visit>
void forEachLine(QByteArrayView block, Visit visit) {
  while (!block.isEmpty()) {
    const qsizetype end = block.indexOf(kCrLf);
    if (end < 0) {
      visit(block);
      return;
    }
    visit(block.first(end));
    block = block.sliced(end + kCrLf.size());
  }
}

// The words the parse looks for are ASCII, given in lower case: Qt folds Latin-1 letters
// too, but none of them to an ASCII one, so this finds what a case-insensitive comparison of
// Qt does, without a call per comparison.
bool equalsLowerIgnoringCase(const char* text, const char* lower, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (asciiLower(text[i]) != lower[i]) {
      return false;
    }
  }
  return true;
}

bool equalsLowerIgnoringCase(const char* text, std::string_view lower) {
  return equalsLowerIgnoringCase(text, lower.data(), lower.size());
}

qsizetype lastIndexOfLowerIgnoringCase(QByteArrayView text, std::string_view lower) {
  for (qsizetype from = text.size() - static_cast<qsizetype>(lower.size()); from >= 0; --from) {
    if (equalsLowerIgnoringCase(text.data() + from, lower)) {
      return from;
    }
  }
  return -1;
}

bool containsLowerIgnoringCase(QByteArrayView text, std::string_view lower) {
  return lastIndexOfLowerIgnoringCase(text, lower) >= 0;
}

// The same bytes exactly; a few bytes compared in place.
bool equals(QByteArrayView text, std::string_view word) {
  return text.size() == static_cast<qsizetype>(word.size()) && std::memcmp(text.data(), word.data(), word.size()) == 0;
}

// The header whose name is the text, case ignored; -1 for none.
int headerNamed(QByteArrayView name) {
  const auto size = static_cast<std::size_t>(name.size());
  if (size == 0 || size > kLongestNameSize) {
    return -1;
  }
  const char first = asciiLower(name[0]);
  for (std::size_t i = 0; i < kNamesBySize.counts[size]; ++i) {
    const std::uint8_t header = kNamesBySize.headers[size][i];
    const LowerName& known = kLowerNames[header];
    // Clients nearly always write a name as it is written here: one comparison of the bytes.
    if (known[0] == first && (std::memcmp(name.data(), kClientHeaderNames[header].data(), size) == 0 ||
                              equalsLowerIgnoringCase(name.data(), known.data(), size))) {
      return header;
    }
  }
  return -1;
}

// Where the head ends, or why it can never be read.
struct HeadScan {
  qsizetype firstLineEnd = -1;  // the CR that ends the request line
  qsizetype end = -1;           // just past the blank line; -1 while it has not come
  const char* fault = nullptr;
};

// Flags (high bit set) the bytes of the word below 14, as NUL, LF and CR are, read with its
// first byte lowest. A byte above a flagged one may be flagged too (a borrow), but the lowest
// flag is always right: the bytes before it are none of those.
quint64 lineBytesOf(quint64 word) {
  return platform::bytesBelow(word, 14);
}

// A NUL byte, or a CR or LF outside a CR LF pair, can never be part of a head the server
// reads (RFC 7230 section 3.5): a lone LF would let a value end a line for the client but
// not for the server. A CR at the very end may still get its LF. The head is read from
// from up to its blank line, eight bytes at a time where none of them can end a line.
HeadScan scanHead(QByteArrayView buffer, qsizetype from) {
  HeadScan scan;
  const char* const data = buffer.data();
  const qsizetype size = buffer.size();
  qsizetype lineStart = from;
  qsizetype i = from;
  while (i < size) {
    if (i + 8 <= size) {
      const quint64 lineBytes = lineBytesOf(qFromLittleEndian<quint64>(data + i));
      if (lineBytes == 0) {
        i += 8;
        continue;
      }
      // Straight to the first byte that may end a line, not byte by byte up to it.
      i += std::countr_zero(lineBytes) / 8;
    }
    const char c = data[i];
    if (c == '\0') {
      scan.fault = "NUL byte in the request head";
      return scan;
    }
    if (c == '\n') {
      // The LF of a CR LF pair is passed over with its CR.
      scan.fault = "line feed without carriage return in the request head";
      return scan;
    }
    if (c != '\r') {
      ++i;
      continue;
    }
    if (i + 1 == size) {
      return scan;
    }
    if (data[i + 1] != '\n') {
      scan.fault = "carriage return without line feed in the request head";
      return scan;
    }
    if (i == lineStart && lineStart > from) {
      scan.end = i + 2;
      return scan;
    }
    if (scan.firstLineEnd < 0) {
      scan.firstLineEnd = i;
    }
    i += 2;
    lineStart = i;
  }
  return scan;
}

QByteArray knownMethod(QByteArrayView method) {
  // Nearly every request says GET: its text needs no copy.
  if (equals(method, "GET")) {
    return QByteArrayLiteral("GET");
  }
  for (const std::string_view known : kKnownMethods) {
    if (method.compare(view(known), Qt::CaseInsensitive) == 0) {
      return method.toByteArray();
    }
  }
  return {};
}

QByteArray knownVersion(QByteArrayView requestLine) {
  if (requestLine.size() >= 3) {
    const QByteArrayView version = requestLine.last(3);
    if (equals(version, "1.0")) {
      return QByteArrayLiteral("1.0");
    }
    if (equals(version, "0.9")) {
      return QByteArrayLiteral("0.9");
    }
  }
  return QByteArrayLiteral("1.1");
}

// The URL's place in the request line, which begins at lineStart of the text.
TextSpan urlOf(QByteArrayView requestLine, qsizetype lineStart, qsizetype firstBlank) {
  const QByteArrayView rest = withoutBlanks(requestLine.sliced(firstBlank + 1));
  const qsizetype versionStart = lastIndexOfLowerIgnoringCase(rest, " http/");
  if (versionStart < 0) {
    return {};
  }
  const QByteArrayView url = withoutBlanks(rest.first(versionStart));
  return {lineStart + (url.data() - requestLine.data()), url.size()};
}

// A result that is not Ok holds no request, whatever was read before the parse stopped.
void wait(RequestParseResult& result) {
  result = RequestParseResult{};
}

void refuse(RequestParseResult& result, const char* why) {
  wait(result);
  result.status = RequestParseStatus::Bad;
  result.error = why;
}

// Finds the header values in the header lines of the request's text, from linesStart to
// linesEnd (each line ended by CR LF, no lone CR or LF left); the error of a head the server
// must refuse.
const char* readHeaders(ParsedRequest& request, qsizetype linesStart, qsizetype linesEnd) {
  const char* const data = request.text.constData();
  const char* fault = nullptr;
  qsizetype lineStart = linesStart;
  while (lineStart < linesEnd) {
    const auto* lineFeed = static_cast<const char*>(std::memchr(data + lineStart, '\n', linesEnd - lineStart));
    const qsizetype lineEnd = lineFeed - data - 1;  // the CR before it
    const QByteArrayView line(data + lineStart, lineEnd - lineStart);
    const qsizetype thisStart = lineStart;
    lineStart = lineEnd + 2;
    // A line that begins with a blank continues the one before it (obsolete line folding):
    // a proxy before the server may join the two and read a header that the server never
    // sees, a Content-Length or a Transfer-Encoding among them (RFC 7230 section 3.2.4).
    if (!line.isEmpty() && isBlankOrTab(line[0])) {
      return "folded header line";
    }
    const qsizetype colon = indexOfByte(line, ':');
    if (colon < 0) {
      continue;
    }
    // "Content-Length : 5" names no header here, but a proxy may read it as one (RFC 7230
    // section 3.2.4).
    if (colon > 0 && isBlankOrTab(line[colon - 1])) {
      return "blank before the colon of a header name";
    }
    const int header = headerNamed(line.first(colon));
    if (header < 0) {
      continue;
    }
    const auto i = static_cast<std::size_t>(header);
    qsizetype valueStart = colon + 1;
    if (i == indexOf(ClientHeader::Range)) {
      if (line.size() - valueStart < static_cast<qsizetype>(kRangeUnit.size()) ||
          !equalsLowerIgnoringCase(line.data() + valueStart, kRangeUnit)) {
        continue;
      }
      valueStart += static_cast<qsizetype>(kRangeUnit.size());
    }
    while (valueStart < line.size() && line[valueStart] == ' ') {
      ++valueStart;
    }
    const QByteArrayView value = line.sliced(valueStart);
    if (i == indexOf(ClientHeader::TransferEncoding)) {
      // The server reads bodies by Content-Length only: a chunked body would be taken for
      // the next request, and any other coding leaves the body's length unknown, which a
      // proxy before the server may settle otherwise (RFC 7230 section 3.3.3).
      return "Transfer-Encoding is not supported";
    }
    if (i == indexOf(ClientHeader::ContentLength) && !decimalValue(value.trimmed())) {
      // "+5", "0x5", "5, 5" or "-5" would be read as no body at all, the body then as the
      // next request, while a proxy may have read a length (RFC 7230 section 3.3.3).
      return "Content-Length is not a number";
    }
    TextSpan& span = request.headerSpans[i];
    if (span.start == 0) {
      span = {thisStart + valueStart, value.size()};
    } else if (i == indexOf(ClientHeader::AcceptEncoding)) {
      if (request.joinedAcceptEncoding.isNull()) {
        request.joinedAcceptEncoding = request.headerView(ClientHeader::AcceptEncoding).toByteArray();
      }
      request.joinedAcceptEncoding.append(", ").append(value);
    } else if (i == indexOf(ClientHeader::Host)) {
      // Two hosts leave in doubt which site is asked for, and a proxy before the server
      // may have read the other one (RFC 7230 section 5.4).
      fault = "two Host headers";
    } else if (i == indexOf(ClientHeader::ContentLength) &&
               value.trimmed() != request.headerView(ClientHeader::ContentLength).trimmed()) {
      // Two lengths leave the end of the body, and so the start of the next request, in
      // doubt (RFC 7230 section 3.3.3).
      fault = "two different Content-Length headers";
    }
  }
  return fault;
}

// Most requests carry none of the four date headers: the field of an absent one stays null,
// as getStandardDateFormat would give it, without a call and a date to drop.
void readDate(QDateTime& field, QByteArrayView value) {
  if (!value.isEmpty()) {
    field = getStandardDateFormat(value);
  }
}

void readTypedValues(ParsedRequest& request) {
  request.contentLength = getContentLengthValue(request.headerView(ClientHeader::ContentLength));
  const QByteArrayView range = request.headerView(ClientHeader::Range);
  const qsizetype dash = range.lastIndexOf('-');
  request.rangeStart = dash < 0 ? 0 : decimalValue(withoutBlanks(range.first(dash))).value_or(0);
  readDate(request.date, request.headerView(ClientHeader::Date));
  readDate(request.ifModifiedSince, request.headerView(ClientHeader::IfModifiedSince));
  readDate(request.ifUnmodifiedSince, request.headerView(ClientHeader::IfUnmodifiedSince));
  readDate(request.lastModified, request.headerView(ClientHeader::LastModified));
}

}  // namespace

void parseHttpRequest(const QByteArray& buffer, RequestParseResult& result) {
  const qsizetype start = requestLineStart(buffer);
  const HeadScan scan = scanHead(buffer, start);
  if (scan.fault != nullptr) {
    return refuse(result, scan.fault);
  }
  if (scan.end < 0) {
    return wait(result);
  }
  const qsizetype bodyStart = scan.end;

  const QByteArrayView requestLine = QByteArrayView(buffer).sliced(start, scan.firstLineEnd - start);
  const qsizetype firstBlank = indexOfByte(requestLine, ' ');
  if (firstBlank < 0) {
    return refuse(result, "no blank in the request line");
  }
  if (!containsLowerIgnoringCase(requestLine, "http")) {
    return refuse(result, "no HTTP version in the request line");
  }

  ParsedRequest& request = result.request;
  request.text = buffer;
  request.method = knownMethod(requestLine.first(firstBlank));
  request.httpVersion = knownVersion(requestLine);
  request.urlSpan = urlOf(requestLine, start, firstBlank);
  // The path and the query are decoded later; a NUL byte in either would cut a name short.
  if (holdsEncodedNul(request.url())) {
    return refuse(result, "encoded NUL byte in the URL");
  }
  // The header lines, each with its CR LF, without the blank line.
  if (const char* fault = readHeaders(request, scan.firstLineEnd + kCrLf.size(), bodyStart - kCrLf.size())) {
    return refuse(result, fault);
  }
  readTypedValues(request);

  if (buffer.size() - bodyStart < request.contentLength) {
    return wait(result);
  }
  request.bodySpan = {bodyStart, static_cast<qsizetype>(request.contentLength)};
  result.status = RequestParseStatus::Ok;
  result.bytesUsed = bodyStart + static_cast<qsizetype>(request.contentLength);
}

bool ParsedRequest::headerEquals(ClientHeader name, std::string_view asciiWord) const {
  const QByteArrayView value = headerView(name);
  if (value.size() != static_cast<qsizetype>(asciiWord.size())) {
    return false;
  }
  // Clients write the word as the caller does, nearly always: one comparison of the bytes.
  if (std::memcmp(value.data(), asciiWord.data(), asciiWord.size()) == 0) {
    return true;
  }
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (asciiLower(value[i]) != asciiLower(asciiWord[static_cast<std::size_t>(i)])) {
      return false;
    }
  }
  return true;
}

RequestParseResult parseHttpRequest(const QByteArray& buffer) {
  RequestParseResult result;
  parseHttpRequest(buffer, result);
  return result;
}

qint64 getContentLengthValue(QByteArrayView value) {
  return decimalValue(value.trimmed()).value_or(0);
}

QByteArray getRequestValue(QByteArrayView request, QByteArrayView start, QByteArrayView end) {
  QByteArray value;
  bool found = false;
  forEachLine(headerBlock(request), [&](QByteArrayView line) {
    if (!found && !start.isEmpty() && startsWithIgnoringCase(line, start)) {
      found = true;
      value = withoutLeadingBlanks(line.sliced(start.size())).toByteArray();
    }
  });
  if (!found || end.isEmpty()) {
    return value;
  }
  const qsizetype endStart = lastIndexOfIgnoringCase(value, end);
  return endStart < 0 ? QByteArray() : withoutBlanks(QByteArrayView(value).first(endStart)).toByteArray();
}

}  // namespace orv::server
