#include "file_transfer_host.h"

#include "core/file_utils.h"
#include "platform/clock.h"
#include "server/deflate.h"
#include "server/entity_tags.h"
#include "server/http_request.h"

#include <QFile>

#include <zlib.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace transfertest {
namespace {

using orv::core::gHistoryLists;
using orv::core::gUploadedLists;

// The body of Content-Encoding "deflate" inflated as the zlib stream it is, header and
// Adler-32 checked, as the strictest clients read it.
QByteArray inflateStream(const QByteArray& body) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, MAX_WBITS), Z_OK);
  QByteArray out;
  std::vector<char> chunk(65536);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
  stream.avail_in = static_cast<uInt>(body.size());
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk.data(), static_cast<qsizetype>(chunk.size() - stream.avail_out));
  }
  EXPECT_EQ(status, Z_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0u) << "nothing follows the stream's Adler-32 trailer";
  inflateEnd(&stream);
  return out;
}

// Tue, 05 Mar 2024 14:05:09 GMT is "now"; the files were last written a day earlier.
class FileResponseTest : public FileTransferTest {
 protected:
  void SetUp() override {
    FileTransferTest::SetUp();
    orv::platform::setFixedDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 5, 9), Qt::UTC).toLocalTime());
  }
  void TearDown() override {
    orv::platform::clearFixedDateTime();
    FileTransferTest::TearDown();
  }

  QString writeFile(const QString& name, const QByteArray& content) {
    const QString path = folder.write(name, content);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(
        file.setFileTime(QDateTime(QDate(2024, 3, 4), QTime(10, 0, 0), Qt::UTC), QFileDevice::FileModificationTime));
    return path;
  }

  // Serves the file once on a fresh connection; the reader is set up by the caller first.
  QByteArray serve(TransferHost& host, const std::function<void(usrFileReader&)>& setUp) {
    TcpPeer& peer = host.connect();
    setUp(*host.reader);
    host.reader->SendData();
    EXPECT_TRUE(processEventsUntil([&] { return !host.socket || !host.reader->getIsActiveUpload(); }));
    // A kept connection stays open: wait for the whole response.
    processEventsUntil([&] {
      const Response response = Response::of(peer.received);
      return peer.endOfStream ||
             (!response.head.isEmpty() && response.header("Content-Length").toLongLong() == response.body.size());
    });
    return peer.received;
  }
};

// ---- Response heads, byte for byte ----

struct HeadCase {
  const char* name;
  const char* fileName;
  qint64 fileSize;
  double range;
  bool invisible;
  bool keep;
  int requestNumber;
  double keepAliveMax;
  const char* httpVersion;
  bool deflate;                // the client accepts deflate, and compression is on
  const char* expectedHead;    // {ETAG} and {LENGTH} (the deflated length) stand for their values
  qint64 bodyStart;            // the body is the file's bytes from here (inflated when deflated)
  bool compressionOn = false;  // compression is on for a client that does not accept deflate
};

void PrintTo(const HeadCase& row, std::ostream* out) {
  *out << row.name;
}

constexpr char kDatesAndServer[] =
    "Date: Tue, 05 Mar 2024 14:05:09 GMT\r\nServer: Orvendale 1.02\r\nLast-Modified: Mon, 04 Mar 2024 10:00:00 "
    "GMT\r\nEtag: \"{ETAG}\"\r\n";

const HeadCase kHeadCases[] = {
    {"WholeFileForHttp11Closes", "page.txt", 1000, 0, false, false, 1, 300, "1.1", false,
     "HTTP/1.1 200 OK\r\n{DATES}Connection: Close\r\nAccept-Ranges: bytes\r\nContent-Length: 1000\r\n"
     "Content-Type: text/plain\r\n\r\n",
     0},
    {"RangeGets206WithContentRange", "page.txt", 1000, 100, false, false, 1, 300, "1.1", false,
     "HTTP/1.1 206 Partial Content\r\n{DATES}Connection: Close\r\nAccept-Ranges: bytes\r\nContent-Length: 900\r\n"
     "Content-Type: text/plain\r\nContent-Range: bytes 100-999/1000\r\n\r\n",
     100},
    {"Http10GetsNoConnectionHeader", "page.txt", 1000, 0, false, false, 1, 300, "1.0", false,
     "HTTP/1.1 200 OK\r\n{DATES}Accept-Ranges: bytes\r\nContent-Length: 1000\r\nContent-Type: text/plain\r\n\r\n", 0},
    {"KeptResourceWithExpires", "style.css", 700, 0, true, true, 1, 300, "1.1", false,
     "HTTP/1.1 200 OK\r\n{DATES}Keep-Alive: timeout=15, max=300\r\nConnection: Keep-Alive\r\nAccept-Ranges: "
     "bytes\r\nContent-Length: 700\r\nContent-Type: text/css\r\nExpires: Wed, 06 Mar 2024 14:05:09 GMT\r\n\r\n",
     0},
    {"LastRequestAllowedKeepsWithMaxOne", "style.css", 700, 0, true, true, 100, 100, "1.1", false,
     "HTTP/1.1 200 OK\r\n{DATES}Keep-Alive: timeout=15, max=1\r\nConnection: Keep-Alive\r\nAccept-Ranges: "
     "bytes\r\nContent-Length: 700\r\nContent-Type: text/css\r\nExpires: Wed, 06 Mar 2024 14:05:09 GMT\r\n\r\n",
     0},
    {"RequestBeyondTheMaxCloses", "style.css", 700, 0, true, true, 101, 100, "1.1", false,
     "HTTP/1.1 200 OK\r\n{DATES}Connection: Close\r\nAccept-Ranges: bytes\r\nContent-Length: 700\r\n"
     "Content-Type: text/css\r\nExpires: Wed, 06 Mar 2024 14:05:09 GMT\r\n\r\n",
     0},
    // Large enough to leave from the file where the socket sends so.
    {"LargeBodyInOnePiece", "page.txt", 40000, 0, false, false, 1, 300, "1.1", false,
     "HTTP/1.1 200 OK\r\n{DATES}Connection: Close\r\nAccept-Ranges: bytes\r\nContent-Length: 40000\r\n"
     "Content-Type: text/plain\r\n\r\n",
     0},
    {"LargeRangeInOnePiece", "page.txt", 40000, 5000, false, false, 1, 300, "1.1", false,
     "HTTP/1.1 206 Partial Content\r\n{DATES}Connection: Close\r\nAccept-Ranges: bytes\r\nContent-Length: 35000\r\n"
     "Content-Type: text/plain\r\nContent-Range: bytes 5000-39999/40000\r\n\r\n",
     5000},
    {"LargeDeflatedBody", "page.txt", 40000, 0, false, false, 1, 300, "1.1", true,
     "HTTP/1.1 200 OK\r\n{DEFLATED_DATES}Connection: Close\r\nAccept-Ranges: bytes\r\nContent-Encoding: deflate\r\n"
     "Content-Length: {LENGTH}\r\nContent-Type: text/plain\r\nVary: Accept-Encoding\r\n\r\n",
     0},
    {"DeflatedBody", "page.txt", 30000, 0, false, false, 1, 300, "1.1", true,
     "HTTP/1.1 200 OK\r\n{DEFLATED_DATES}Connection: Close\r\nAccept-Ranges: bytes\r\nContent-Encoding: deflate\r\n"
     "Content-Length: {LENGTH}\r\nContent-Type: text/plain\r\nVary: Accept-Encoding\r\n\r\n",
     0},
    // A part of a file goes as it is: its Content-Range counts the file's own bytes. It
    // carries the Vary of the whole answer it is a part of, which is deflated for some.
    {"RangeIsNeverDeflated", "page.txt", 30000, 29000, false, false, 1, 300, "1.1", true,
     "HTTP/1.1 206 Partial Content\r\n{DATES}Connection: Close\r\nAccept-Ranges: bytes\r\nContent-Length: 1000\r\n"
     "Content-Type: text/plain\r\nContent-Range: bytes 29000-29999/30000\r\nVary: Accept-Encoding\r\n\r\n",
     29000},
    {"RangeOfAFileOthersGetDeflated", "page.txt", 30000, 29000, false, false, 1, 300, "1.1", false,
     "HTTP/1.1 206 Partial Content\r\n{DATES}Connection: Close\r\nAccept-Ranges: bytes\r\nContent-Length: 1000\r\n"
     "Content-Type: text/plain\r\nContent-Range: bytes 29000-29999/30000\r\nVary: Accept-Encoding\r\n\r\n",
     29000, true},
    // Another client gets the same file deflated: a cache must not hand this one the other's.
    {"PlainBodyThatOthersGetDeflated", "page.txt", 30000, 0, false, false, 1, 300, "1.1", false,
     "HTTP/1.1 200 OK\r\n{DATES}Connection: Close\r\nAccept-Ranges: bytes\r\nContent-Length: 30000\r\n"
     "Content-Type: text/plain\r\nVary: Accept-Encoding\r\n\r\n",
     0, true},
    {"PlainResourceThatOthersGetDeflated", "style.css", 700, 0, true, true, 1, 300, "1.1", false,
     "HTTP/1.1 200 OK\r\n{DATES}Keep-Alive: timeout=15, max=300\r\nConnection: Keep-Alive\r\nAccept-Ranges: "
     "bytes\r\nContent-Length: 700\r\nContent-Type: text/css\r\nExpires: Wed, 06 Mar 2024 14:05:09 GMT\r\n"
     "Vary: Accept-Encoding\r\n\r\n",
     0, true},
};

class ResponseHeadTest : public FileResponseTest, public ::testing::WithParamInterface<HeadCase> {};

TEST_P(ResponseHeadTest, HeadAndBodyAreExact) {
  const HeadCase& row = GetParam();
  gConfiguration.AdvancedParameters.HTTP_KEEP_ALIVE_MAX = row.keepAliveMax;
  gConfiguration.Protocol.ENABLE_COMPRESSION = row.deflate || row.compressionOn;
  // Text that compresses, so that a deflated body is visibly smaller.
  QByteArray content;
  while (content.size() < row.fileSize) {
    content += "line " + QByteArray::number(content.size()) + " of a page\n";
  }
  content.truncate(row.fileSize);
  const QString path = writeFile(QString::fromLatin1(row.fileName), content);
  // A deflated body is other bytes than the file's: its tag is its own.
  QByteArray expected =
      QByteArray(row.expectedHead)
          .replace("{DEFLATED_DATES}", QByteArray(kDatesAndServer).replace("{ETAG}\"", "{ETAG}-deflate\""))
          .replace("{DATES}", kDatesAndServer);
  expected.replace("{ETAG}", orv::core::getFileEtag(path).toLatin1());
  expected.replace("{LENGTH}", QByteArray::number(orv::server::fnctCompressBytes(content)->size()));
  const bool deflated = row.deflate && row.bodyStart == 0;
  const bool bodyFromTheFile = !deflated && row.fileSize - row.bodyStart >= usrFileReader::kSmallestBodyFromTheFile;
  // Read by the reader, or sent by the socket from the file where the body goes as it is.
  for (const bool fromTheFile : {false, true}) {
    SCOPED_TRACE(fromTheFile ? "sent from the file" : "read by the reader");
    TransferHost host(fromTheFile);
    const Response response = Response::of(serve(host, [&](usrFileReader& reader) {
      host.handOff(path);
      reader.setBitRange(row.range);
      reader.setIsInvibleTransfer(row.invisible);
      reader.setIsKeepConnection(row.keep);
      reader.setNbConnectionRequest(row.requestNumber);
      reader.setClientHttpVersion(row.httpVersion);
      reader.setIsDeflateCompression(row.deflate);
    }));
    EXPECT_EQ(response.head, expected);
    const QByteArray body = deflated ? inflateStream(response.body) : response.body;
    EXPECT_TRUE(body == content.sliced(row.bodyStart)) << "body of " << body.size() << " bytes differs";
    EXPECT_EQ(host.fileArrivals, fromTheFile && bodyFromTheFile ? 1 : 0);
    EXPECT_EQ(host.dataArrivals, fromTheFile && bodyFromTheFile ? 0 : 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Heads, ResponseHeadTest, ::testing::ValuesIn(kHeadCases),
                         [](const ::testing::TestParamInfo<HeadCase>& param) { return std::string(param.param.name); });

// The cookies a form login earned travel with the file's head, after every other header, and
// with that response only: the next response of the same reader carries none.
TEST_F(FileResponseTest, LoginCookiesGoWithTheFilesHeadOnce) {
  const QString path = writeFile(QStringLiteral("style.css"), QByteArray(700, 'c'));
  TransferHost host;
  TcpPeer& peer = host.connect();
  host.handOff(path);
  host.reader->setIsInvibleTransfer(true);
  host.reader->setIsKeepConnection(true);
  host.reader->setServerCookies({"user=alice; expires=Wed, 06 Mar 2024 14:05:09 GMT; path=/",
                                 "password=c2VjcmV0; expires=Wed, 06 Mar 2024 14:05:09 GMT; path=/"});
  QByteArray expected = QByteArray("HTTP/1.1 200 OK\r\n") + kDatesAndServer +
                        "Keep-Alive: timeout=15, max=300\r\nConnection: Keep-Alive\r\nAccept-Ranges: bytes\r\n"
                        "Content-Length: 700\r\nContent-Type: text/css\r\nExpires: Wed, 06 Mar 2024 14:05:09 GMT\r\n"
                        "Set-Cookie: user=alice; expires=Wed, 06 Mar 2024 14:05:09 GMT; path=/\r\n"
                        "Set-Cookie: password=c2VjcmV0; expires=Wed, 06 Mar 2024 14:05:09 GMT; path=/\r\n\r\n";
  expected.replace("{ETAG}", orv::core::getFileEtag(path).toLatin1());
  const QByteArray body(700, 'c');

  host.reader->SendData();
  ASSERT_TRUE(processEventsUntil([&] { return peer.received.size() == expected.size() + body.size(); }));
  EXPECT_EQ(peer.received, expected + body);

  peer.received.clear();
  host.reader->setOpenedFile(openedFileAt(path));
  host.reader->SendData();
  QByteArray withoutCookies = expected;
  withoutCookies.truncate(withoutCookies.indexOf("Set-Cookie: "));
  withoutCookies += "\r\n";
  ASSERT_TRUE(processEventsUntil([&] { return peer.received.size() == withoutCookies.size() + body.size(); }));
  EXPECT_EQ(peer.received, withoutCookies + body);
}

// ---- Responses one after another on a kept connection ----

// The reader keeps the room of its buffers from one response to the next: each response of a
// kept connection must still be, byte for byte and event for event, the one a fresh
// connection gets, whatever the sizes before it.
struct KeptResponse {
  qint64 fileSize;  // -1 ends the sequence
  HttpMethodCode method;
  bool deflate;
  bool cookies;
};

struct KeptSequenceCase {
  const char* name;
  KeptResponse responses[3];
};

void PrintTo(const KeptSequenceCase& row, std::ostream* out) {
  *out << row.name;
}

constexpr KeptResponse kEnd{-1, HttpMethodCode::GET, false, false};

const KeptSequenceCase kKeptSequenceCases[] = {
    {"LargerAfterSmaller",
     {{700, HttpMethodCode::GET, false, false}, {12000, HttpMethodCode::GET, false, false}, kEnd}},
    {"SmallerAfterLarger",
     {{12000, HttpMethodCode::GET, false, false},
      {700, HttpMethodCode::GET, false, false},
      {3000, HttpMethodCode::GET, false, false}}},
    {"HeadAloneAfterABody",
     {{12000, HttpMethodCode::GET, false, false},
      {5000, HttpMethodCode::HEAD, false, false},
      {700, HttpMethodCode::GET, false, false}}},
    {"EmptyFileAfterABody", {{5000, HttpMethodCode::GET, false, false}, {0, HttpMethodCode::GET, false, false}, kEnd}},
    {"BodiesBeyondTheKeptRoom",
     {{100000, HttpMethodCode::GET, false, false},
      {700, HttpMethodCode::GET, false, false},
      {100000, HttpMethodCode::GET, false, false}}},
    {"DeflatedBetweenPlain",
     {{700, HttpMethodCode::GET, false, false},
      {30000, HttpMethodCode::GET, true, false},
      {700, HttpMethodCode::GET, false, false}}},
    {"CookiesMakeALargerHead",
     {{700, HttpMethodCode::GET, false, false},
      {700, HttpMethodCode::GET, false, true},
      {700, HttpMethodCode::GET, false, false}}},
};

class KeptSequenceTest : public FileResponseTest, public ::testing::WithParamInterface<KeptSequenceCase> {
 protected:
  // The counts of what the host saw, to be compared as a whole.
  struct Seen {
    QByteArray received;
    int dataArrivals = 0;
    int readerCompletions = 0;
    int socketCompletions = 0;
    int uploadEnds = 0;
  };

  static Seen seen(const TransferHost& host, const QByteArray& received) {
    return {received, host.dataArrivals, host.readerCompletions, host.socketCompletions, host.uploadEnds};
  }

  // Text of its own for each response, that compresses.
  QString fileFor(int number, qint64 size) {
    QByteArray content;
    while (content.size() < size) {
      content += "response " + QByteArray::number(number) + " byte " + QByteArray::number(content.size()) + "\n";
    }
    content.truncate(size);
    return writeFile(QStringLiteral("file%1.txt").arg(number), content);
  }

  static void handOff(TransferHost& host, const QString& path, int number, const KeptResponse& response) {
    host.handOff(path, response.method);
    host.reader->setIsKeepConnection(true);
    // In one piece at any size, as a resource goes.
    host.reader->setIsInvibleTransfer(true);
    host.reader->setNbConnectionRequest(number);
    host.reader->setIsDeflateCompression(response.deflate);
    if (response.cookies) {
      host.reader->setServerCookies({"user=" + QByteArray(300, 'u') + "; path=/", "theme=" + QByteArray(300, 't')});
    }
  }

  // Waits for the whole response (a head alone for HEAD), and takes it from the peer.
  static QByteArray takeResponse(TcpPeer& peer, HttpMethodCode method) {
    EXPECT_TRUE(processEventsUntil([&] {
      const Response response = Response::of(peer.received);
      return peer.received.contains("\r\n\r\n") &&
             (method == HttpMethodCode::HEAD || response.header("Content-Length").toLongLong() == response.body.size());
    }));
    // Nothing more than that response comes.
    QCoreApplication::processEvents();
    return std::exchange(peer.received, {});
  }
};

TEST_P(KeptSequenceTest, EachResponseIsTheOneAFreshConnectionGets) {
  const KeptSequenceCase& row = GetParam();
  std::vector<Seen> alone;
  std::vector<QString> paths;
  for (int i = 0; i < 3 && row.responses[i].fileSize >= 0; ++i) {
    const KeptResponse& response = row.responses[i];
    paths.push_back(fileFor(i + 1, response.fileSize));
    TransferHost host;
    TcpPeer& peer = host.connect();
    handOff(host, paths.back(), i + 1, response);
    host.reader->SendData();
    const QByteArray received = takeResponse(peer, response.method);
    alone.push_back(seen(host, received));
  }

  TransferHost host;
  TcpPeer& peer = host.connect();
  Seen before;
  for (std::size_t i = 0; i < alone.size(); ++i) {
    const KeptResponse& response = row.responses[i];
    handOff(host, paths[i], static_cast<int>(i) + 1, response);
    host.reader->SendData();
    const Seen now = seen(host, takeResponse(peer, response.method));
    ASSERT_TRUE(host.socket) << "the connection stays open";
    EXPECT_EQ(now.received, alone[i].received) << "response " << i + 1;
    EXPECT_EQ(now.dataArrivals - before.dataArrivals, alone[i].dataArrivals) << "response " << i + 1;
    EXPECT_EQ(now.readerCompletions - before.readerCompletions, alone[i].readerCompletions) << "response " << i + 1;
    EXPECT_EQ(now.socketCompletions - before.socketCompletions, alone[i].socketCompletions) << "response " << i + 1;
    EXPECT_EQ(now.uploadEnds - before.uploadEnds, alone[i].uploadEnds) << "response " << i + 1;
    before = now;
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, KeptSequenceTest, ::testing::ValuesIn(kKeptSequenceCases),
                         [](const ::testing::TestParamInfo<KeptSequenceCase>& param) {
                           return std::string(param.param.name);
                         });

// ---- Ranges ----

// The Range and If-Range headers as the client sends them, through the request object as the
// engine reads them, against a file of 1000 bytes: what comes back. In If-Range, {ETAG}
// stands for the file's quoted entity tag.
struct RangeCase {
  const char* range;    // nullptr: no Range header
  const char* ifRange;  // nullptr: no If-Range header
  const char* status;
  qint64 firstByte;  // of the body sent; with 416, none is
  qint64 lastByte;
};

// A failing row is named by what the client sent and what it expected.
void PrintTo(const RangeCase& row, std::ostream* out) {
  *out << "Range " << (row.range == nullptr ? "(none)" : row.range) << ", If-Range "
       << (row.ifRange == nullptr ? "(none)" : row.ifRange) << " -> " << row.status;
}

constexpr char kLastWrite[] = "Mon, 04 Mar 2024 10:00:00 GMT";

const RangeCase kRangeCases[] = {
    {nullptr, nullptr, "200", 0, 999},
    {"bytes=100-", nullptr, "206", 100, 999},
    {"bytes=100-199", nullptr, "206", 100, 199},
    {"bytes=0-0", nullptr, "206", 0, 0},  // the usual probe: one byte, not the file
    {"bytes=0-499", nullptr, "206", 0, 499},
    {"bytes=999-", nullptr, "206", 999, 999},
    {"bytes=999-999", nullptr, "206", 999, 999},
    {"bytes=990-5000", nullptr, "206", 990, 999},  // an end past the end means the end
    {"bytes=-1", nullptr, "206", 999, 999},        // the last bytes
    {"bytes=-500", nullptr, "206", 500, 999},
    {"bytes=-1000", nullptr, "200", 0, 999},  // the whole file, asked one way or another
    {"bytes=-5000", nullptr, "200", 0, 999},
    {"bytes=0-", nullptr, "200", 0, 999},
    {"bytes=0-999", nullptr, "200", 0, 999},
    {"bytes=0-99999999999999999999999", nullptr, "200", 0, 999},
    {"bytes=1000-", nullptr, "416", 0, -1},  // starts past the end
    {"bytes=5000-", nullptr, "416", 0, -1},
    {"bytes=1000-2000", nullptr, "416", 0, -1},
    {"bytes=-0", nullptr, "416", 0, -1},
    {"bytes=99999999999999999999999999-", nullptr, "416", 0, -1},  // beyond 64 bits
    {"bytes=9223372036854775807-", nullptr, "416", 0, -1},
    // Several ranges, or a text of no known form: the header is ignored.
    {"bytes=0-99,200-299", nullptr, "200", 0, 999},
    {"bytes=0-0,-1", nullptr, "200", 0, 999},
    {"bytes=500-100", nullptr, "200", 0, 999},
    {"bytes=abc-", nullptr, "200", 0, 999},
    {"bytes=+100-", nullptr, "200", 0, 999},
    {"bytes=-+5", nullptr, "200", 0, 999},
    {"bytes=5-10-15", nullptr, "200", 0, 999},
    {"bytes=-", nullptr, "200", 0, 999},
    {"bytes=", nullptr, "200", 0, 999},
    {"bytes= 100 -", nullptr, "206", 100, 999},
    {"items=100-", nullptr, "200", 0, 999},
    // If-Range: the range only while the client's validator is the file's own.
    {"bytes=100-199", "{ETAG}", "206", 100, 199},
    {"bytes=100-199", "\"7E8\"", "200", 0, 999},
    {"bytes=100-199", "W/{ETAG}", "200", 0, 999},  // a weak tag never matches
    {"bytes=100-199", kLastWrite, "206", 100, 199},
    {"bytes=100-199", "Mon, 4 Mar 2024 10:00:00 GMT", "206", 100, 199},  // the day as it was once written
    {"bytes=100-199", "Mon, 4 Mar 2024 09:59:59 GMT", "200", 0, 999},
    {"bytes=100-199", "Mon, 4 Mar 2024 10:00:01 GMT", "200", 0, 999},
    {"bytes=100-199", "yesterday", "200", 0, 999},
    // A date counts only in GMT, with the week day it falls on and a year of four digits.
    {"bytes=100-199", "Mon, 4 Mar 2024 10:00:00 +0100", "200", 0, 999},
    {"bytes=100-199", "Mon, 4 Mar 2024 11:00:00 +0100", "200", 0, 999},
    {"bytes=100-199", "Mon, 4 Mar 2024 10:00:00 CET", "200", 0, 999},
    {"bytes=100-199", "Mon, 4 Mar 2024 10:00:00 UTC", "200", 0, 999},
    {"bytes=100-199", "Tue, 4 Mar 2024 10:00:00 GMT", "200", 0, 999},
    {"bytes=100-199", "Mon 4 Mar 2024 10:00:00 GMT", "200", 0, 999},
    {"bytes=100-199", "mon, 04 mar 2024 10:00:00 gmt", "206", 100, 199},
    {"bytes=100-199", "Mon, 04 Mar 24 10:00:00 GMT", "200", 0, 999},
    // The tag of the deflated answer names other bytes: its range is never a part of them.
    {"bytes=100-199", "{DEFLATED_ETAG}", "200", 0, 999},
    {"bytes=5000-", "\"7E8\"", "200", 0, 999},  // stale: the whole file, not 416
    {"bytes=5000-", "{ETAG}", "416", 0, -1},
    {nullptr, "\"7E8\"", "200", 0, 999},
};

class RangeTest : public FileResponseTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeTest, SendsTheBytesAskedOrTheWholeFileOr416) {
  const RangeCase& row = GetParam();
  const QByteArray content = patterned(1000);
  const QString path = writeFile(QStringLiteral("data.bin"), content);
  const QByteArray etag = '"' + orv::core::getFileEtag(path).toLatin1() + '"';
  QByteArray requestText = "GET /data.bin HTTP/1.1\r\nHost: here\r\n";
  if (row.range != nullptr) {
    requestText += QByteArray("Range: ") + row.range + "\r\n";
  }
  if (row.ifRange != nullptr) {
    requestText += "If-Range: " +
                   QByteArray(row.ifRange)
                       .replace("{DEFLATED_ETAG}", orv::server::deflatedEntityTag(etag))
                       .replace("{ETAG}", etag) +
                   "\r\n";
  }
  requestText += "\r\n";
  orv::server::clsHttpRequest request;
  ASSERT_EQ(request.initClientRequestValues(requestText), orv::server::RequestParseStatus::Ok);
  TransferHost host;
  const Response response = Response::of(serve(host, [&](usrFileReader& reader) {
    host.handOff(path);
    reader.setBitRange(static_cast<double>(request.getClientRange()));
    reader.setByteRange(request.clientHeaderView(orv::server::ClientHeader::Range).toByteArray(),
                        request.clientHeaderView(orv::server::ClientHeader::IfRange).toByteArray());
  }));
  const QByteArray status(row.status);
  EXPECT_TRUE(response.statusLine().startsWith("HTTP/1.1 " + status)) << response.statusLine().toStdString();
  const qint64 length = row.lastByte - row.firstByte + 1;
  EXPECT_EQ(response.header("Content-Length"), QByteArray::number(length));
  EXPECT_TRUE(response.body == content.sliced(row.firstByte, length)) << "body of " << response.body.size() << " bytes";
  EXPECT_EQ(response.header("Etag"), etag);
  if (status == "206") {
    EXPECT_EQ(response.header("Content-Range"),
              "bytes " + QByteArray::number(row.firstByte) + '-' + QByteArray::number(row.lastByte) + "/1000");
  } else if (status == "416") {
    EXPECT_EQ(response.header("Content-Range"), "bytes */1000");
  } else {
    EXPECT_TRUE(response.header("Content-Range").isEmpty());
  }
  // The store of sent files counts the bytes of the part; a 416 sends none and is no upload.
  if (status == "416") {
    EXPECT_TRUE(gUploadedLists.transfers.empty());
  } else {
    ASSERT_EQ(gUploadedLists.transfers.size(), 1u);
    EXPECT_EQ(gUploadedLists.transfers[0].completeFile, status == "200");
    EXPECT_EQ(gUploadedLists.transfers[0].transferred, static_cast<double>(length));
  }
}

INSTANTIATE_TEST_SUITE_P(Ranges, RangeTest, ::testing::ValuesIn(kRangeCases));

// Range starts that no request object gives, handed to the reader directly.
TEST_F(FileResponseTest, RangeStartsThatAreNoOffsetInTheFileGetTheWholeFile) {
  const QByteArray content = patterned(1000);
  const QString path = writeFile(QStringLiteral("data.bin"), content);
  const double starts[] = {-5,
                           -0.0,
                           1.5,
                           999.999,
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           1e300};
  for (const double start : starts) {
    SCOPED_TRACE(start);
    TransferHost host;
    const Response response = Response::of(serve(host, [&](usrFileReader& reader) {
      host.handOff(path);
      reader.setBitRange(start);
    }));
    EXPECT_EQ(response.statusLine(), "HTTP/1.1 200 OK");
    EXPECT_TRUE(response.body == content);
  }
}

TEST_F(FileResponseTest, RangeOnAOneByteFileGetsTheWholeFile) {
  const QString path = writeFile(QStringLiteral("one.bin"), "x");
  TransferHost host;
  const Response response = Response::of(serve(host, [&](usrFileReader& reader) {
    host.handOff(path);
    reader.setBitRange(1);
  }));
  EXPECT_EQ(response.statusLine(), "HTTP/1.1 200 OK");
  EXPECT_EQ(response.body, "x");
}

// ---- Empty files ----

TEST_F(FileResponseTest, EmptyFileSendsTheHeadAloneAndEndsAsAFinishedUpload) {
  const QString path = writeFile(QStringLiteral("empty.txt"), {});
  TransferHost host;
  const Response response = Response::of(serve(host, [&](usrFileReader&) { host.handOff(path); }));
  EXPECT_EQ(response.statusLine(), "HTTP/1.1 200 OK");
  EXPECT_EQ(response.header("Content-Length"), "0");
  EXPECT_TRUE(response.body.isEmpty());
  EXPECT_EQ(host.dataArrivals, 0);
  EXPECT_EQ(host.readerCompletions, 1);
  EXPECT_EQ(host.uploadEnds, 1);
  ASSERT_EQ(gUploadedLists.transfers.size(), 1u);
  EXPECT_TRUE(gUploadedLists.transfers[0].finished);
  EXPECT_EQ(gUploadedLists.transfers[0].transferred, 0.0);
}

}  // namespace
}  // namespace transfertest
