// Serves one file through the file reader over a real listening socket, without the request
// road: every connection's first request (whatever it asks) gets the file as a GET of the
// whole file, then the connection closes. Prints "PORT <n>" once listening; ends after the
// given number of responses.
//
//   file_transfer_bench FILE [--count N] [--block BYTES] [--max-send BYTES] [--sndbuf BYTES]
//
// The three sizes are the tuning parameters APP_FILE_READER_BLOCK_SIZE,
// APP_MAX_SEND_TO_SOCKET_SIZE and SKT_SNDBUF (-1: the system's own); left out, they keep
// their defaults.

#include "core/configuration.h"
#include "net/send_complete_pump.h"
#include "net/usr_socket.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "server/file_reader.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <map>
#include <memory>

namespace {

using orv::net::SocketState;
using orv::net::usrSocket;
using orv::server::usrFileReader;

struct Slot {
  std::unique_ptr<usrSocket> socket;
  std::unique_ptr<usrFileReader> reader;
  QByteArray request;
  bool answered = false;
};

class BenchServer {
 public:
  // Each Slot stays in slots_ from accept() until close() erases it; next-block messages reach a
  // reader through its index, so the handler drops any that arrive for a slot already closed.
  BenchServer(QString path, int count) : path_(std::move(path)), remaining_(count) {
    orv::net::modSubClsCustWinMsg::HookCustWinMsg();
    // lParam is the transfer id that sendComplete() posts with SendCompleteMessage, so each
    // completed send of a large upload comes back here to push that reader's next block.
    orv::net::modSubClsCustWinMsg::setNextBlockHandler([this](int index, qintptr lParam) {
      if (Slot* slot = find(index); slot != nullptr && slot->reader) {
        slot->reader->SendDataToSocket(static_cast<quint64>(lParam));
      }
    });
    listener_.events.ConnectionRequest = [this](int requestID) { accept(requestID); };
    // Port 0 lets the system choose a free port, which is printed so that a client can find it.
    listener_.Bind(0, QStringLiteral("127.0.0.1"));
    listener_.Listen();
    std::printf("PORT %d\n", listener_.LocalPort());
    std::fflush(stdout);
  }

  // The handler captures this, so it is emptied before the object goes away; a message handled
  // later cannot reach a destroyed server.
  ~BenchServer() {
    slots_.clear();
    orv::net::modSubClsCustWinMsg::setNextBlockHandler({});
    orv::net::modSubClsCustWinMsg::UnhookCustWinMsg();
  }

 private:
  Slot* find(int index) {
    const auto it = slots_.find(index);
    return it == slots_.end() ? nullptr : &it->second;
  }

  // Takes the lowest free index from 1 up: with slots 1, 2 and 4 open, the new one gets 3. The
  // reader is built with the same index.
  void accept(int requestID) {
    int index = 1;
    while (slots_.contains(index)) {
      ++index;
    }
    Slot& slot = slots_[index];
    slot.socket = std::make_unique<usrSocket>();
    slot.reader = std::make_unique<usrFileReader>(*slot.socket, index);
    usrSocket& socket = *slot.socket;
    usrFileReader& reader = *slot.reader;
    // Bytes for a socket that is no longer connected are dropped, not sent.
    reader.events.DataArrival = [&socket](QByteArray& bytData) {
      if (socket.State() == SocketState::sckConnected) {
        socket.SendDataB(bytData);
      }
    };
    // As the server's engine does: the blocks leave from the file itself.
    reader.events.FileDataArrival = [&socket](const orv::server::FileBlock& block) {
      if (socket.State() == SocketState::sckConnected) {
        socket.SendFileB(block.file, block.offset, block.length);
      }
    };
    // The tag is how sendComplete() learns that the reader wants the connection closed once the
    // response has left.
    reader.events.SendComplete = [&socket](bool& KeepConnection) {
      if (!KeepConnection) {
        socket.setTag(QStringLiteral("terminate"));
      }
    };
    socket.events.DataArrival = [this, index](int) { dataArrival(index); };
    socket.events.SendComplete = [this, index] { sendComplete(index); };
    socket.events.CloseSck = [this, index] { close(index); };
    socket.CloseSck();
    socket.Accept(requestID);
  }

  // A request may arrive in several pieces: bytes pile up in request until a blank line ends the
  // head. What the request asks is never read, and once answered is set, later bytes start no
  // second response.
  void dataArrival(int index) {
    Slot* slot = find(index);
    QByteArray data;
    slot->socket->GetData(data);
    slot->request += data;
    if (slot->answered || !slot->request.contains("\r\n\r\n")) {
      return;
    }
    slot->answered = true;
    usrFileReader& reader = *slot->reader;
    reader.setClientInfos(QStringLiteral("127.0.0.1"));
    reader.setNbConnectionRequest(1);
    reader.setIsKeepConnection(false);
    reader.setIsDeflateCompression(false);
    reader.setSocketIndex(index);
    reader.setFilePath(path_);
    qint64 size = 0;
    // When the handle's status cannot be read, no opened file is given to the reader.
    const int handle = orv::platform::openRegularFileForRead(path_, size);
    if (const std::optional<orv::platform::PathStatus> status = orv::platform::statusOfHandle(handle)) {
      reader.setOpenedFile(std::make_shared<orv::platform::OpenedFile>(handle, *status));
    }
    reader.setFileExtension(QStringLiteral("bin"));
    reader.setBitRange(0);
    reader.setIsInvibleTransfer(false);
    reader.setTransferStartDate(orv::platform::currentDateTime());
    reader.setClientAppName(QStringLiteral("bench"));
    reader.setClientHttpVersion("1.1");
    reader.setHttpMethod(orv::server::HttpMethodCode::GET);
    reader.SendData();
  }

  // Either ends the connection, or, while a large upload is still active, yields to the loop and
  // posts the message that the handler in the constructor turns into the next block.
  void sendComplete(int index) {
    Slot* slot = find(index);
    usrFileReader& reader = *slot->reader;
    reader.EndUploadAtSendComplete();
    if (slot->socket->Tag() == QLatin1String("terminate")) {
      close(index);
    } else if (reader.getIsLargeUpload() && reader.getIsActiveUpload()) {
      const quint64 transfer = reader.getTransferId();
      orv::platform::yieldToMessageLoop();
      orv::net::modSubClsCustWinMsg::SendCompleteMessage(index, static_cast<qintptr>(transfer));
    }
  }

  // Can be reached both from sendComplete() and from the socket's CloseSck event; the second call
  // finds no slot and returns. Only answered connections count: with --count 3, the program quits
  // after the third answered connection closes.
  void close(int index) {
    Slot* slot = find(index);
    if (slot == nullptr) {
      return;
    }
    const bool answered = slot->answered;
    slot->reader->DestroyFileReaderOnClose();
    // The reader is reset before the socket because it was built on a reference to that socket.
    slot->reader.reset();
    slot->socket.reset();
    slots_.erase(index);
    if (answered && --remaining_ <= 0) {
      QCoreApplication::quit();
    }
  }

  QString path_;
  int remaining_;
  usrSocket listener_;
  std::map<int, Slot> slots_;
};

}  // namespace

int main(int argc, char** argv) {
  orv::platform::selectMessageLoop();
  QCoreApplication app(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() < 2) {
    std::fprintf(stderr,
                 "usage: file_transfer_bench FILE [--count N] [--block BYTES] [--max-send BYTES] "
                 "[--sndbuf BYTES]\n");
    return 2;
  }
  orv::core::tAdvancedParameters& tuning = orv::core::gConfiguration.AdvancedParameters;
  int count = 1;
  // Options are read in name-value pairs from the second argument on; a last name with no value is
  // skipped, and text that is not a number becomes 0.
  for (int i = 2; i + 1 < arguments.size(); i += 2) {
    const QString& name = arguments.at(i);
    const QString& value = arguments.at(i + 1);
    if (name == QLatin1String("--count")) {
      count = value.toInt();
    } else if (name == QLatin1String("--block")) {
      tuning.APP_FILE_READER_BLOCK_SIZE = value.toDouble();
    } else if (name == QLatin1String("--max-send")) {
      tuning.APP_MAX_SEND_TO_SOCKET_SIZE = value.toInt();
    } else if (name == QLatin1String("--sndbuf")) {
      tuning.SKT_SNDBUF = value.toInt();
    } else {
      std::fprintf(stderr, "unknown option %s\n", qPrintable(name));
      return 2;
    }
  }
  // The first argument is the file served; count answered connections end the program, 1 by
  // default.
  BenchServer server(arguments.at(1), count);
  return QCoreApplication::exec();
}
