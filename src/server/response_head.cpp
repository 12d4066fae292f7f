#include "server/response_head.h"

#include "platform/byte_words.h"
#include "server/http_dates.h"
#include "server/status_texts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

namespace orv::server {
namespace {

struct HeaderLine {
  std::string_view name;
  QByteArray ResponseHead::*text;
  std::optional<qint64> ResponseHead::*date;
};

constexpr std::array<HeaderLine, 26> kHeaderLines{{
    {"Date: ", nullptr, &ResponseHead::date},
    {"Server: ", &ResponseHead::server, nullptr},
    {"Last-Modified: ", nullptr, &ResponseHead::lastModified},
    {"Etag: ", &ResponseHead::etag, nullptr},
    {"Keep-Alive: ", &ResponseHead::keepAlive, nullptr},
    {"Connection: ", &ResponseHead::connection, nullptr},
    {"Transfer-Encoding: ", &ResponseHead::transferEncoding, nullptr},
    {"Accept-Ranges: ", &ResponseHead::acceptRange, nullptr},
    {"Content-Encoding: ", &ResponseHead::contentEncoding, nullptr},
    {"Content-Language: ", &ResponseHead::contentLanguage, nullptr},
    {"Content-Length: ", &ResponseHead::contentLength, nullptr},
    {"Content-Type: ", &ResponseHead::contentType, nullptr},
    {"Expires: ", &ResponseHead::expires, nullptr},
    {"Location: ", &ResponseHead::location, nullptr},
    {"Allow: ", &ResponseHead::allow, nullptr},
    {"Retry-After: ", &ResponseHead::retryAfter, nullptr},
    {"Age: ", &ResponseHead::age, nullptr},
    {"WWW-Authenticate: ", &ResponseHead::wwwAuthenticate, nullptr},
    {"Content-Location: ", &ResponseHead::contentLocation, nullptr},
    {"Content-MD5: ", &ResponseHead::contentMD5, nullptr},
    {"Content-Range: ", &ResponseHead::contentRange, nullptr},
    {"Trailer: ", &ResponseHead::trailer, nullptr},
    {"Upgrade: ", &ResponseHead::upgrade, nullptr},
    {"Via: ", &ResponseHead::via, nullptr},
    {"Warning: ", &ResponseHead::warning, nullptr},
    {"Vary: ", &ResponseHead::vary, nullptr},
}};

constexpr std::size_t kDateLineCount = static_cast<std::size_t>(std::count_if(
    kHeaderLines.begin(), kHeaderLines.end(), [](const HeaderLine& line) { return line.date != nullptr; }));

// The texts of the date lines, in their order.
using DateTexts = std::array<QByteArray, kDateLineCount>;

// Where the date line of that place of the table keeps its text in DateTexts.
constexpr std::size_t dateSlotOf(std::size_t place) {
  return static_cast<std::size_t>(std::count_if(kHeaderLines.begin(), kHeaderLines.begin() + place,
                                                [](const HeaderLine& line) { return line.date != nullptr; }));
}

// The places of the date lines in the table.
constexpr std::array<std::size_t, kDateLineCount> kDatePlaces = [] {
  std::array<std::size_t, kDateLineCount> places{};
  for (std::size_t place = 0, slot = 0; place < kHeaderLines.size(); ++place) {
    if (kHeaderLines[place].date != nullptr) {
      places[slot++] = place;
    }
  }
  return places;
}();

// A CR or LF inside a value would end the header early and let the rest pass for a header
// or a body of its own (RFC 7230 section 3.2.4); long Base64 texts, for one, carry line
// breaks that would cut a cookie in two. Writes the value without them and moves out past it.
bool isCut(char c) {
  return c == '\r' || c == '\n' || c == '\0';
}

// A word with no byte below 14 holds none of the three cut bytes.
bool hasByteBelow14(quint64 word) {
  return platform::bytesBelow(word, 14) != 0;
}

quint64 loadWord(const char* from) {
  quint64 word;
  std::memcpy(&word, from, sizeof word);
  return word;
}

quint32 loadHalf(const char* from) {
  quint32 half;
  std::memcpy(&half, from, sizeof half);
  return half;
}

// Whether a value may hold a cut byte; false proves it holds none. Values hold none nearly
// always and are short: they are looked at a word at a time, the last word overlapping the
// one before rather than leaving single bytes, and a value shorter than a word is gathered
// into one, its missing bytes 0xFF.
bool mayHoldCut(const char* from, qsizetype size) {
  if (size >= 8) {
    const char* const last = from + size - 8;
    for (; from < last; from += 8) {
      if (hasByteBelow14(loadWord(from))) {
        return true;
      }
    }
    return hasByteBelow14(loadWord(last));
  }
  if (size >= 4) {
    return hasByteBelow14(loadHalf(from) | quint64{loadHalf(from + size - 4)} << 32);
  }
  if (size > 0) {
    const auto byte = [from](qsizetype at) { return quint64{static_cast<unsigned char>(from[at])}; };
    return hasByteBelow14(byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16 | ~quint64{0xFFFFFF});
  }
  return false;
}

// The first CR, LF or NUL from from on, or end.
const char* findCut(const char* from, const char* end) {
  while (end - from >= 8 && !hasByteBelow14(loadWord(from))) {
    from += 8;
  }
  return std::find_if(from, end, isCut);
}

void writeValue(char*& out, QByteArrayView value) {
  if (value.isEmpty()) {
    return;  // an empty value may have no bytes at all to copy from
  }
  const char* run = value.data();
  const char* const end = run + value.size();
  if (!mayHoldCut(run, value.size())) {
    std::memcpy(out, run, static_cast<std::size_t>(value.size()));
    out += value.size();
    return;
  }
  while (run != end) {
    const char* cut = findCut(run, end);
    std::memcpy(out, run, static_cast<std::size_t>(cut - run));
    out += cut - run;
    run = cut == end ? end : cut + 1;
  }
}

void writeText(char*& out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  out += text.size();
}

void writeLine(char*& out, std::string_view name, QByteArrayView value) {
  writeText(out, name);
  writeValue(out, value);
  writeText(out, "\r\n");
}

// The lines of the table are measured and written one by one, each with its own name and
// field known when compiling: no loop over the table and no copy of a name of unknown size.
template <std::size_t Place>
const QByteArray& lineValue(const ResponseHead& head, const DateTexts& dates) {
  constexpr HeaderLine line = kHeaderLines[Place];
  if constexpr (line.date != nullptr) {
    return dates[dateSlotOf(Place)];
  } else {
    return head.*(line.text);
  }
}

template <std::size_t Place>
qsizetype lineSize(const ResponseHead& head, const DateTexts& dates) {
  const QByteArray& value = lineValue<Place>(head, dates);
  return value.isEmpty() ? 0 : static_cast<qsizetype>(kHeaderLines[Place].name.size()) + value.size() + 2;
}

template <std::size_t Place>
void writeLineOf(char*& out, const ResponseHead& head, const DateTexts& dates) {
  if (const QByteArray& value = lineValue<Place>(head, dates); !value.isEmpty()) {
    constexpr HeaderLine line = kHeaderLines[Place];
    if constexpr (line.date != nullptr) {
      // A date is written here from a number: it holds no byte to cut.
      writeText(out, line.name);
      writeText(out, std::string_view(value.constData(), static_cast<std::size_t>(value.size())));
      writeText(out, "\r\n");
    } else {
      writeLine(out, line.name, value);
    }
  }
}

template <std::size_t... Place>
qsizetype linesSize(const ResponseHead& head, const DateTexts& dates, std::index_sequence<Place...>) {
  return (lineSize<Place>(head, dates) + ...);
}

template <std::size_t... Place>
void writeLines(char*& out, const ResponseHead& head, const DateTexts& dates, std::index_sequence<Place...>) {
  (writeLineOf<Place>(out, head, dates), ...);
}

}  // namespace

QByteArray cookieText(const QByteArray& cookieName, const QByteArray& cookieValue, const QByteArray& cookieExpires,
                      const QByteArray& cookiePath, const QByteArray& cookieDomain) {
  QByteArray text = cookieName + '=' + cookieValue;
  if (!cookieExpires.isEmpty()) {
    text += "; expires=" + cookieExpires;
  }
  if (!cookiePath.isEmpty()) {
    text += "; path=" + cookiePath;
  }
  if (!cookieDomain.isEmpty()) {
    text += "; domain=" + cookieDomain;
  }
  return text;
}

char* reuseRoom(QByteArray& text, qsizetype size) {
  if (text.isDetached() && text.capacity() >= size) {
    text.resize(size);
  } else {
    // Nothing of the old text is kept: a new buffer, not a reallocation that copies it.
    text = QByteArray(size, Qt::Uninitialized);
  }
  return text.data();
}

QByteArray buildResponseHead(const ResponseHead& head) {
  QByteArray text;
  buildResponseHead(head, text);
  return text;
}

void buildResponseHead(const ResponseHead& head, QByteArray& text) {
  const QLatin1StringView phrase = getRequestStatusMsg(head.statusNb);
  // Every answer has a head: its parts are measured first and written into place, the
  // cut bytes of the values making it at most shorter.
  DateTexts dates;
  for (std::size_t slot = 0; slot < kDateLineCount; ++slot) {
    if (const std::optional<qint64>& date = head.*(kHeaderLines[kDatePlaces[slot]].date)) {
      dates[slot] = getRFC1123DateFormat(*date);
    }
  }
  constexpr auto kPlaces = std::make_index_sequence<kHeaderLines.size()>();
  qsizetype size = 5 + head.httpVersion.size() + 1 + head.statusNb.size() + 1 + phrase.size() + 2 + 2 +
                   linesSize(head, dates, kPlaces);
  constexpr std::string_view kCookieName = "Set-Cookie: ";
  for (const QByteArray& cookie : head.cookies) {
    size += static_cast<qsizetype>(kCookieName.size()) + cookie.size() + 2;
  }

  char* out = reuseRoom(text, size);
  writeText(out, "HTTP/");
  writeValue(out, head.httpVersion);
  *out++ = ' ';
  writeValue(out, head.statusNb);
  *out++ = ' ';
  out = std::copy(phrase.data(), phrase.data() + phrase.size(), out);
  writeText(out, "\r\n");
  writeLines(out, head, dates, kPlaces);
  for (const QByteArray& cookie : head.cookies) {
    writeLine(out, kCookieName, cookie);
  }
  writeText(out, "\r\n");
  text.truncate(out - text.constData());
}

}  // namespace orv::server
