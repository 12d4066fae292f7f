#pragma once

#include "core/life_flag.h"
#include "platform/deadline.h"
#include "platform/file_system.h"
#include "server/http_method_code.h"
#include "server/upload_views.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orv::net {
class usrSocket;
}

// The file reader of a connection slot: sends one file as an HTTP response, its head on the
// slot's socket and its body through its own events, in one piece (optionally deflated) or
// block by block, and keeps the upload's progress for the uploads window.
//
// How the engine uses the reader of slot i:
// - Creation, with the slot's socket on accept: usrFileReader(*socket, i). The socket must
//   outlive the reader (the clean-up unloads the reader before the socket). Route the
//   events to the socket:
//     DataArrival(bytData): when the socket's State is sckConnected, SendDataB(bytData);
//       otherwise the block is dropped.
//     FileDataArrival(block): the same with SendFileB(block.file, block.offset,
//       block.length), so that a body leaves from the file itself.
//     SendComplete(KeepConnection): when KeepConnection is false, the socket's Tag becomes
//       "terminate".
//   A handler may destroy the reader (a send that completes at once closes a connection
//   marked "terminate"); the reader touches nothing of itself afterwards.
// - Hand-off of one file request: the lets (setIsKeepConnection, setIsDeflateCompression,
//   setSocketIndex, setFilePath, setOpenedFile, setFileExtension, setBitRange, setIsInvibleTransfer,
//   setTransferStartDate, setClientAppName, setClientHttpVersion, setHttpMethod; the
//   request number and the client text are set earlier on the road), then SendData.
// - The socket's SendComplete, in this order: EndUploadAtSendComplete; when
//   getIsKeepConnection and not getIsActiveUpload, the socket's idle timer; then either the
//   close of a socket tagged "terminate" (DestroyFileReader, unload the reader, then the
//   socket), or, when getIsLargeUpload and getIsActiveUpload, one yield and
//   modSubClsCustWinMsg::SendCompleteMessage(i, getTransferId()). The pump's next-block
//   handler calls SendDataToSocket(lParam) on the reader of the slot when it is loaded.
// - The per-connection clean-up: DestroyFileReaderOnClose, then unload the reader.
//
// A transfer the reader cannot finish (the file is gone before it opens, or it shrank so a
// read comes back short) is not reported as sent: the reader records what was really sent
// as an interrupted upload and then has the connection closed, by raising the slot socket's
// CloseSck event from the event loop, as the peer's close or the idle timer would.
namespace orv::server {

class clsHttpRequest;

// Bytes of the open file being sent, for a socket that sends them from the file itself.
struct FileBlock {
  std::shared_ptr<const platform::SharedFile> file;
  qint64 offset = 0;
  qint64 length = 0;
};

// The reader's events; a handler receives the reader's slot from the way it was connected.
struct FileReaderEvents {
  // Send these bytes on the slot's socket now.
  std::function<void(QByteArray& bytData)> DataArrival;
  // Send these bytes of the file on the slot's socket now, from the file itself. Raised in
  // place of DataArrival, when a handler is set, for the blocks of a large transfer and for
  // a body of at least kSmallestBodyFromTheFile sent in one piece as the file holds it (not
  // deflated); without one the reader reads the bytes and raises DataArrival.
  std::function<void(const FileBlock& block)> FileDataArrival;
  // The last body data has been read: a connection that is not kept is to be closed after
  // the current send. Raised before the DataArrival (or FileDataArrival) that carries the
  // last data.
  std::function<void(bool& KeepConnection)> SendComplete;
};

// True when a file of this size goes in one piece, the only way it may go deflated: up to
// APP_FILE_READER_BLOCK_SIZE bytes, or any size for a resource or thumbnail (invisible).
bool isSentInOnePiece(qint64 fileSize, bool invisibleTransfer);

class usrFileReader {
 public:
  // The smallest body sent in one piece that leaves from the file itself. Up to 16 KiB the
  // two ways cost the sender about the same, and a whole request cost less with the read;
  // from 32 KiB sending from the file cost less in every measure (bench/body_sends_bench).
  static constexpr qint64 kSmallestBodyFromTheFile = 32 * 1024;

  usrFileReader(net::usrSocket& socket, int index);
  ~usrFileReader();
  usrFileReader(const usrFileReader&) = delete;
  usrFileReader& operator=(const usrFileReader&) = delete;

  FileReaderEvents events;

  // ---- Lets: each only stores its value ----
  void setFilePath(const QString& value) { filePath_ = value; }
  // The file to send, as the request road opened and judged it: the next SendData reads its
  // handle and status, and never opens the path, which only names the file in the lists and
  // the log. Without it SendData fails as for a file that does not open. Set after
  // setFilePath; SendData forgets it either way.
  void setOpenedFile(std::shared_ptr<platform::OpenedFile> file) { openedFile_ = std::move(file); }
  void setFileExtension(const QString& value) { fileExtension_ = value; }  // without the dot
  // The first byte of a range; 0 for the whole file. A value that is not a whole number
  // inside the file is answered with the whole file. Without a range text (setByteRange)
  // the part runs from there to the end of the file.
  void setBitRange(double value) { bitRange_ = value; }
  // The Range of the request, the text after "bytes=" (a null text without one), and its
  // If-Range (empty without one): when given, they decide what is sent (decideByteRange,
  // isIfRangeCurrent) instead of the range start. The next SendData takes both and
  // forgets them.
  void setByteRange(const QByteArray& rangeSpec, const QByteArray& ifRange) {
    rangeSpec_ = rangeSpec;
    ifRange_ = ifRange;
  }
  void setSocketIndex(int value) { socketIndex_ = value; }
  // The IP address, or the address, " (", the login and ")".
  void setClientInfos(const QString& value) { clientInfos_ = value; }
  // Set-Cookie lines the request earned on the road (a form login), sent with the head.
  void setServerCookies(const QList<QByteArray>& lines) { serverCookies_ = lines; }
  void setIsKeepConnection(bool value) { isKeepConnection_ = value; }
  // A resource or thumbnail: one piece, an Expires header, never an upload.
  void setIsInvibleTransfer(bool value) { isInvibleTransfer_ = value; }
  void setIsActiveUpload(bool value) { isActiveUpload_ = value; }
  void setIsDeflateCompression(bool value) { isDeflateCompression_ = value; }
  void setClientAppName(const QString& value) { clientAppName_ = value; }
  void setTransferStartDate(const QDateTime& value) { transferStartDate_ = value; }
  void setClientHttpVersion(const QByteArray& value) { clientHttpVersion_ = value; }
  // The number of this request on its connection, 1 for the first.
  void setNbConnectionRequest(int value) { nbConnectionRequest_ = value; }
  void setHttpMethod(HttpMethodCode value) { httpMethod_ = value; }

  // ---- Gets ----
  const QString& getFilePath() const { return filePath_; }
  const QString& getFileExtension() const { return fileExtension_; }
  int getUploadPercent() const { return uploadPercent_; }
  double getUploadRate() const { return uploadRate_; }  // bytes per second
  // The bytes of the file the response carries: the whole file, or the part a range asked for.
  double getRequiredFileSize() const { return requiredFileSize_; }
  // The body bytes the response carries (after compression; 0 for HEAD).
  double getRequiredCompressedFileSize() const { return requiredCompressedFileSize_; }
  double GetFileSize() const { return fileSize_; }  // on disk when the transfer started
  double getBitRange() const { return bitRange_; }  // after SendData: the range start it used
  // After SendData: a part of the file is sent (206), not all of it.
  bool getIsPartialTransfer() const { return isPartial_; }
  const QString& getClientInfos() const { return clientInfos_; }
  bool getIsKeepConnection() const { return isKeepConnection_; }
  bool getIsActiveUpload() const { return isActiveUpload_; }
  bool getIsInvibleTransfer() const { return isInvibleTransfer_; }
  bool getIsLargeUpload() const { return isLargeUpload_; }  // sent block by block
  const QString& getClientAppName() const { return clientAppName_; }
  const QDateTime& getTransferStartDate() const { return transferStartDate_; }
  int getNbConnectionRequest() const { return nbConnectionRequest_; }
  int getSocketIndex() const { return socketIndex_; }
  HttpMethodCode getHttpMethod() const { return httpMethod_; }

  // The body bytes of this response that the socket has sent: its BytesSent, less what it
  // still had to send of the head when the reader reset the count.
  double getBodyBytesSent() const;
  // A number for each SendData of the run, never 0: what the pump message carries.
  quint64 getTransferId() const { return transferId_; }
  // The tooltip record of the upload in progress.
  tUploadInProgressInfos getUploadInProgressInfos() const;

  // ---- Methods ----

  // Sends the response for the file: the head, then the body in one piece, or the first
  // block of a large one. One call per file request.
  void SendData();
  // The next block of a large transfer; nothing unless a large upload is active, or while a
  // block is being prepared. With a transfer number, only for that transfer.
  void SendDataToSocket();
  void SendDataToSocket(quint64 transferId);

  // The end of an upload at a send completion of the slot's socket. When an upload is
  // active and all its body bytes are out (or it has none): clears the active flag and,
  // unless invisible, records FILE_END_UPLOAD and the finished transfer with the body bytes
  // sent, moves its row to the sent files of the uploads window and refreshes the tray
  // icon. True when the upload ended here.
  bool EndUploadAtSendComplete();
  // Before the reader is unloaded: records a visible upload that is still active as not
  // finished with the body bytes sent, closes the file, refreshes the uploads window's
  // captions and the tray icon.
  void DestroyFileReader();
  // The per-connection clean-up's share: FILE_ABORT_UPLOAD for a visible upload that is
  // still active, then DestroyFileReader.
  void DestroyFileReaderOnClose();

  // One progress tick: the rate, the percentage, the uploads window's row and tooltip, the
  // tray icon. Runs every 1000 ms while an upload is active, and once when it starts.
  void trmUploadInfosRefresh_Timer();
  const platform::Deadline& uploadInfosRefreshTimer() const { return trmUploadInfosRefresh; }

 private:
  void sendOnePiece(clsHttpRequest& response);
  void sendNotSatisfiable(clsHttpRequest& response);
  void sendBlockByBlock(clsHttpRequest& response);
  // Sends the head and resets the socket's count; false when the reader is gone or the
  // socket refused it.
  bool sendHead(const QByteArray& head);
  bool readBlock(qint64 offset, qint64 count);
  // The next block as a span of the file, which from then on the reader shares with the
  // socket instead of owning it alone.
  FileBlock fileBlock(qint64 offset, qint64 count);
  void startUpload(bool historyFirst);
  void failTransfer();
  void closeFile();
  bool raiseDataArrival(QByteArray& bytes);
  bool raiseFileDataArrival(const FileBlock& block);
  bool raiseSendComplete();
  void log(const QString& message) const;

  net::usrSocket* socket_;
  int socketIndex_;

  QString filePath_;
  std::shared_ptr<platform::OpenedFile> openedFile_;
  QString fileExtension_;
  double bitRange_ = 0;
  QByteArray rangeSpec_;
  QByteArray ifRange_;
  QString clientInfos_;
  QList<QByteArray> serverCookies_;
  bool isKeepConnection_ = false;
  bool isInvibleTransfer_ = false;
  bool isActiveUpload_ = false;
  bool isDeflateCompression_ = false;
  QString clientAppName_;
  QDateTime transferStartDate_;
  QByteArray clientHttpVersion_;
  int nbConnectionRequest_ = 1;
  HttpMethodCode httpMethod_ = HttpMethodCode::GET;

  int uploadPercent_ = 0;
  double uploadRate_ = 0;
  double lastSample_ = 0;
  double requiredFileSize_ = 0;
  double requiredCompressedFileSize_ = 0;
  double fileSize_ = 0;
  bool isLargeUpload_ = false;

  int fileHandle_;
  // Once a block is sent from the file: the owner of fileHandle_, shared with the spans the
  // socket still has to send.
  std::shared_ptr<const platform::SharedFile> sharedFile_;
  qint64 rangeStart_ = 0;
  bool isPartial_ = false;
  qint64 bytesRead_ = 0;
  qint64 bytesLeft_ = 0;
  QByteArray buffer_;
  // The head of the response and three of its values, each written in the room of the
  // previous response's.
  QByteArray head_;
  QByteArray keepAliveText_;
  QByteArray contentLengthText_;
  QByteArray etagText_;
  double headUnsent_ = 0;  // head bytes still queued when the count was reset
  bool lastDataHandedOver_ = false;
  bool preparingBlock_ = false;
  quint64 transferId_ = 0;
  // What the transfer was started with: the lets of the next request may come before it ends.
  QString transferPath_;
  QString transferClient_;
  bool transferInvisible_ = false;

  platform::Deadline trmUploadInfosRefresh;
  core::LifeFlag alive_;
};

}  // namespace orv::server
