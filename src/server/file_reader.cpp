#include "server/file_reader.h"

#include "core/configuration.h"
#include "core/debug_log.h"
#include "core/file_utils.h"
#include "core/history_store.h"
#include "core/uploaded_store.h"
#include "net/socket_errors.h"
#include "net/usr_socket.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/message_loop.h"
#include "server/byte_ranges.h"
#include "server/deflate.h"
#include "server/entity_tags.h"
#include "server/http_dates.h"
#include "server/http_request.h"
#include "server/mime_types.h"
#include "server/response_head.h"
#include "server/response_values.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

namespace orv::server {
namespace {

quint64 gLastTransferId = 0;

const core::tAdvancedParameters& tuning() {
  return core::gConfiguration.AdvancedParameters;
}

bool isApplicationLogOn() {
  return core::gConfiguration.AppState.blnDebugFormLoaded && tuning().APP_DEBUG;
}

// A number as the log and the head write it: whole numbers without a fraction or an
// exponent, others with their decimals.
QString numberText(double value) {
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15) {
    return QString::number(static_cast<qint64>(value));
  }
  return QString::number(value, 'g', 15);
}

// An entity tag is ASCII: quoted in the room of text (reuseRoom), without a conversion.
const QByteArray& writeQuotedEtag(QByteArray& text, QLatin1StringView etag) {
  char* out = reuseRoom(text, etag.size() + 2);
  *out++ = '"';
  out = std::copy(etag.begin(), etag.end(), out);
  *out = '"';
  return text;
}

// The block of the tuning parameter as a byte count; a fraction is dropped, never below 1.
qint64 blockSizeBytes() {
  const double size = tuning().APP_FILE_READER_BLOCK_SIZE;
  if (!(size >= 1)) {
    return 1;
  }
  if (size >= static_cast<double>(std::numeric_limits<qint64>::max())) {
    return std::numeric_limits<qint64>::max();
  }
  return static_cast<qint64>(size);
}

// A count in decimal, written in the room of text (reuseRoom).
const QByteArray& writeCount(QByteArray& text, qint64 count) {
  char digits[24];
  const qsizetype size = std::to_chars(digits, digits + sizeof digits, count).ptr - digits;
  std::memcpy(reuseRoom(text, size), digits, static_cast<std::size_t>(size));
  return text;
}

bool isBodyMethod(HttpMethodCode method) {
  return method == HttpMethodCode::GET || method == HttpMethodCode::POST;
}

}  // namespace

usrFileReader::usrFileReader(net::usrSocket& socket, int index)
    : socket_(&socket), socketIndex_(index), fileHandle_(platform::kInvalidFileHandle) {
  trmUploadInfosRefresh.setInterval(1000);
  trmUploadInfosRefresh.setRepeating(true);
  trmUploadInfosRefresh.setAction([this] { trmUploadInfosRefresh_Timer(); });
}

usrFileReader::~usrFileReader() {
  alive_.end();
  closeFile();
}

double usrFileReader::getBodyBytesSent() const {
  return std::max(0.0, socket_->BytesSent() - headUnsent_);
}

tUploadInProgressInfos usrFileReader::getUploadInProgressInfos() const {
  tUploadInProgressInfos infos;
  const double sent = getBodyBytesSent();
  infos.filePath = transferPath_;
  infos.startDate = transferStartDate_;
  infos.remainingBytes = requiredFileSize_ - sent;
  infos.rangeStart = bitRange_;
  infos.isPartialTransfer = isPartial_;
  infos.rangeEnd = bitRange_ + requiredFileSize_;
  infos.fileSize = fileSize_;
  infos.currentRate = uploadRate_;
  const qint64 seconds = transferStartDate_.isValid() ? transferStartDate_.secsTo(platform::currentDateTime()) : 0;
  infos.averageRate = sent == 0 || seconds <= 0 ? -1 : sent / static_cast<double>(seconds);
  infos.clientAppName = clientAppName_;
  infos.clientInfos = transferClient_;
  return infos;
}

void usrFileReader::log(const QString& message) const {
  core::subAddDebugEvent(message, core::DebugEventCategory::Application);
}

void usrFileReader::closeFile() {
  if (sharedFile_ != nullptr) {
    // The shared file holds the handle: it closes once the last block sent from it is out.
    sharedFile_.reset();
  } else if (fileHandle_ != platform::kInvalidFileHandle) {
    core::fnctCloseFileHandle(fileHandle_);
  }
  fileHandle_ = platform::kInvalidFileHandle;
}

bool usrFileReader::raiseDataArrival(QByteArray& bytes) {
  return core::raiseWhileAlive(alive_, events.DataArrival, bytes);
}

bool usrFileReader::raiseFileDataArrival(const FileBlock& block) {
  return core::raiseWhileAlive(alive_, events.FileDataArrival, block);
}

bool usrFileReader::raiseSendComplete() {
  bool keep = isKeepConnection_;
  return core::raiseWhileAlive(alive_, events.SendComplete, keep);
}

bool usrFileReader::sendHead(const QByteArray& head) {
  const core::LifeWatch alive = alive_.watch();
  socket_->ResetBytesSent();
  try {
    socket_->SendDataB(head);
  } catch (const net::SocketError&) {
    if (alive.isAlive()) {
      failTransfer();
    }
    return false;
  }
  if (!alive.isAlive()) {
    return false;
  }
  // What the socket could not take at once still counts in its BytesSent later; the
  // progress and the end of the upload count body bytes only.
  headUnsent_ = std::max(0.0, static_cast<double>(head.size()) - socket_->BytesSent());
  socket_->ResetBytesSent();
  return true;
}

FileBlock usrFileReader::fileBlock(qint64 offset, qint64 count) {
  // A file cut short meanwhile is found by the send, which then fails the connection with
  // what the file still held sent.
  if (sharedFile_ == nullptr) {
    sharedFile_ = std::make_shared<const platform::SharedFile>(fileHandle_);
  }
  return FileBlock{sharedFile_, offset, count};
}

bool usrFileReader::readBlock(qint64 offset, qint64 count) {
  // A kept file's bytes, read when it was kept, are the file's while its folder's watch
  // reports no change: the whole of them is shared, not copied.
  if (sharedFile_ != nullptr && !sharedFile_->bytes().isEmpty()) {
    const QByteArray& held = sharedFile_->bytes();
    if (offset >= 0 && count <= held.size() - offset) {
      buffer_ = offset == 0 && count == held.size() ? held : held.sliced(offset, count);
      return true;
    }
  }
  if (buffer_.size() != count) {
    buffer_.resize(count);
  }
  if (platform::readFileWholeAt(fileHandle_, offset, buffer_.data(), count) != count) {
    buffer_.clear();
    return false;
  }
  return true;
}

bool isSentInOnePiece(qint64 fileSize, bool invisibleTransfer) {
  return static_cast<float>(fileSize) <= static_cast<float>(tuning().APP_FILE_READER_BLOCK_SIZE) || invisibleTransfer;
}

void usrFileReader::SendData() {
  const core::LifeWatch alive = alive_.watch();
  // A response still going out when the next one starts is cut off here: its bytes can no
  // longer be told from the new one's.
  if (isActiveUpload_) {
    DestroyFileReaderOnClose();
  }
  closeFile();
  buffer_.clear();
  QByteArray rangeSpec;
  QByteArray ifRange;
  if (!rangeSpec_.isNull() || !ifRange_.isNull()) {
    rangeSpec = std::exchange(rangeSpec_, {});
    ifRange = std::exchange(ifRange_, {});
  }
  transferId_ = ++gLastTransferId;
  transferPath_ = filePath_;
  transferClient_ = clientInfos_;
  transferInvisible_ = isInvibleTransfer_;
  isLargeUpload_ = false;
  lastDataHandedOver_ = false;
  preparingBlock_ = false;
  headUnsent_ = 0;
  uploadPercent_ = 0;
  uploadRate_ = 0;
  lastSample_ = 0;
  requiredCompressedFileSize_ = 0;

  std::optional<platform::PathStatus> openedStatus;
  if (const std::shared_ptr<platform::OpenedFile> opened = std::exchange(openedFile_, {});
      opened && opened->isValid()) {
    openedStatus = opened->status();
    // A file kept open between requests is read through its holder, which other answers
    // may share: it stays open for them after this one.
    if (opened->shared() != nullptr) {
      sharedFile_ = opened->shared();
      fileHandle_ = sharedFile_->handle();
    } else {
      fileHandle_ = opened->takeHandle();
    }
  }
  const qint64 size = openedStatus ? openedStatus->size : -1;
  if (fileHandle_ == platform::kInvalidFileHandle || size < 0) {
    log(QStringLiteral("Cannot open ") + filePath_ + QStringLiteral(" on usrFileReader(") +
        QString::number(socketIndex_) + QLatin1Char(')'));
    failTransfer();
    return;
  }
  fileSize_ = static_cast<double>(size);
  if (tuning().HTTP_KEEP_ALIVE_MAX < nbConnectionRequest_) {
    isKeepConnection_ = false;
  }

  clsHttpRequest response;
  response.setServerHttpVersion(QByteArrayLiteral("1.1"));
  response.setServerContentType(getMimeType(fileExtension_));
  // Dates go out in UTC, whole seconds: taken so, they need no date-time and no look at the
  // time zone.
  const qint64 now = platform::currentSecsSinceEpoch();
  const core::OpenFileStampText stamp = core::getOpenFileStampText(filePath_, openedStatus, size);
  response.setServerDateSeconds(now);
  response.setServerLastModifiedSeconds(stamp.lastWriteSeconds);
  response.setServerAcceptRange(QByteArrayLiteral("bytes"));
  response.setServerServer(fnctServerHeaderValue());
  response.setServerEtag(writeQuotedEtag(etagText_, stamp.etag()));

  ByteRangeDecision range;
  if (!rangeSpec.isNull()) {
    range = decideByteRange(rangeSpec, size);
  } else if (bitRange_ != 0) {
    range = decideRangeFrom(bitRange_, size);
  }
  // A range of a copy the client no longer holds would stitch two versions of the file
  // together: the client gets the whole file instead.
  if (range.answer != RangeAnswer::WholeFile && !ifRange.isEmpty() &&
      !isIfRangeCurrent(ifRange, etagText_, stamp.lastWriteSeconds)) {
    range = {};
  }
  isPartial_ = range.answer == RangeAnswer::Part;
  rangeStart_ = isPartial_ ? range.first : 0;
  bitRange_ = static_cast<double>(rangeStart_);
  bytesLeft_ = isPartial_ ? range.last - range.first + 1 : range.answer == RangeAnswer::WholeFile ? size : 0;
  bytesRead_ = 0;
  requiredFileSize_ = static_cast<double>(bytesLeft_);
  if (isInvibleTransfer_) {
    response.setServerExpires(fnctKeptAnswerExpiresValue(now));
  }
  response.addServerCookieLines(std::exchange(serverCookies_, {}));
  if (isKeepConnection_) {
    response.setServerConnection(QByteArrayLiteral("Keep-Alive"));
    // The requests counted include this one.
    fnctKeepAliveValue(nbConnectionRequest_ - 1, keepAliveText_);
    response.setServerKeepAlive(keepAliveText_);
  } else if (clientHttpVersion_ == "1.1") {
    response.setServerConnection(QByteArrayLiteral("Close"));
  }
  if (isPartial_) {
    response.setServerStatusNb(QByteArrayLiteral("206"));
    response.setServerContentRange("bytes " + QByteArray::number(range.first) + '-' + QByteArray::number(range.last) +
                                   '/' + QByteArray::number(size));
  } else if (range.answer == RangeAnswer::NotSatisfiable) {
    response.setServerStatusNb(QByteArrayLiteral("416"));
    response.setServerContentRange("bytes */" + QByteArray::number(size));
  } else {
    response.setServerStatusNb(QByteArrayLiteral("200"));
  }

  try {
    if (range.answer == RangeAnswer::NotSatisfiable) {
      sendNotSatisfiable(response);
    } else if (isSentInOnePiece(size, isInvibleTransfer_)) {
      sendOnePiece(response);
    } else {
      sendBlockByBlock(response);
    }
  } catch (const std::bad_alloc&) {
    if (alive.isAlive()) {
      failTransfer();
    }
  }
}

void usrFileReader::sendOnePiece(clsHttpRequest& response) {
  const core::LifeWatch alive = alive_.watch();
  const bool sendsBody = isBodyMethod(httpMethod_);
  const bool deflates = isDeflateCompression_ && !isPartial_;
  // A large body that goes out as the file holds it leaves from the file itself where the
  // socket can send so: the system hands the file's pages to the connection, without a read
  // into this program and a copy back out of it.
  const bool fromFile = sendsBody && !deflates && bytesLeft_ >= kSmallestBodyFromTheFile && events.FileDataArrival;
  isLargeUpload_ = false;
  if (bytesLeft_ > 0 && !fromFile && !readBlock(rangeStart_, bytesLeft_)) {
    log(QStringLiteral("Short read of ") + filePath_ + QStringLiteral(" on usrFileReader(") +
        QString::number(socketIndex_) + QLatin1Char(')'));
    failTransfer();
    return;
  }
  if (isApplicationLogOn()) {
    log(QStringLiteral("Starting file read on usrFileReader(") + QString::number(socketIndex_) + QLatin1Char(')'));
  }
  // A head alone is no upload: its completion must let a kept connection wait for the next
  // request, and a close must not record it as interrupted.
  isActiveUpload_ = sendsBody;
  socket_->ResetBytesSent();
  if (sendsBody && !isInvibleTransfer_) {
    startUpload(true);
  }

  // A part of a file is sent as it is: its Content-Range counts bytes of the file itself.
  // A whole file of one piece goes deflated to a client that accepts it when compression is
  // on: the answer of every client then depends on its Accept-Encoding, and a shared cache
  // must keep the deflated and the plain one apart. A part says so too, as the whole answer
  // would (RFC 9110 section 15.3.7): a cache keeps the parts of an answer under the key of
  // the whole, and Accept-Encoding is part of that key.
  if (core::gConfiguration.Protocol.ENABLE_COMPRESSION) {
    response.setServerVary(QByteArrayLiteral("Accept-Encoding"));
  }
  if (deflates) {
    if (std::optional<QByteArray> compressed = fnctCompressBytes(buffer_)) {
      buffer_ = std::move(*compressed);
      response.setServerContentEncoding(QByteArrayLiteral("deflate"));
      // Other bytes, another tag: an If-Range that names it can never splice a part of
      // the file into the deflated copy.
      response.setServerEtag(deflatedEntityTag(etagText_));
    }
  }
  const qint64 bodyBytes = fromFile ? bytesLeft_ : buffer_.size();
  requiredCompressedFileSize_ = sendsBody ? static_cast<double>(bodyBytes) : 0;
  response.setServerContentLength(writeCount(contentLengthText_, bodyBytes));
  response.buildServerRequest(head_);

  if (bodyBytes > 0 && sendsBody) {
    if (!sendHead(head_)) {
      return;
    }
    lastDataHandedOver_ = true;
    if (!raiseSendComplete()) {
      return;
    }
    if (isApplicationLogOn()) {
      const QString required = numberText(requiredFileSize_);
      log(QStringLiteral("usrFileReader(") + QString::number(socketIndex_) + QStringLiteral(") send to socket : [0-") +
          required + QStringLiteral("]/") + required + QStringLiteral(" (") + required + QStringLiteral(" bytes)"));
    }
    if (fromFile ? !raiseFileDataArrival(fileBlock(rangeStart_, bytesLeft_)) : !raiseDataArrival(buffer_)) {
      return;
    }
  } else {
    socket_->ResetBytesSent();
    lastDataHandedOver_ = true;
    if (!raiseSendComplete()) {
      return;
    }
    if (!sendHead(head_)) {
      return;
    }
  }
  buffer_.clear();
  closeFile();
}

void usrFileReader::sendNotSatisfiable(clsHttpRequest& response) {
  // The head alone, as for HEAD: no byte of the file goes out, so it is no upload.
  closeFile();
  isLargeUpload_ = false;
  isActiveUpload_ = false;
  response.setServerContentLength(writeCount(contentLengthText_, 0));
  response.buildServerRequest(head_);
  socket_->ResetBytesSent();
  lastDataHandedOver_ = true;
  if (!raiseSendComplete()) {
    return;
  }
  sendHead(head_);
}

void usrFileReader::sendBlockByBlock(clsHttpRequest& response) {
  response.setServerContentLength(writeCount(contentLengthText_, bytesLeft_));
  response.buildServerRequest(head_);
  if (!isBodyMethod(httpMethod_)) {
    if (!isKeepConnection_) {
      socket_->setTag(QStringLiteral("terminate"));
    }
    closeFile();
    lastDataHandedOver_ = true;
    sendHead(head_);
    return;
  }
  if (isApplicationLogOn()) {
    log(QStringLiteral("Starting file read on usrFileReader(") + QString::number(socketIndex_) + QLatin1Char(')'));
  }
  isLargeUpload_ = true;
  if (!sendHead(head_)) {
    return;
  }
  isActiveUpload_ = true;
  startUpload(false);
  requiredCompressedFileSize_ = requiredFileSize_;
  SendDataToSocket();
}

void usrFileReader::startUpload(bool historyFirst) {
  if (transferInvisible_) {
    return;
  }
  if (historyFirst) {
    core::subAddEntryInHistory(core::HistoryEventType::FILE_START_UPLOAD, transferClient_, transferPath_);
  }
  trmUploadInfosRefresh_Timer();
  trmUploadInfosRefresh.start();
  subRefreshSystrayIconWhenShown();
  if (!historyFirst) {
    core::subAddEntryInHistory(core::HistoryEventType::FILE_START_UPLOAD, transferClient_, transferPath_);
  }
}

void usrFileReader::SendDataToSocket(quint64 transferId) {
  if (transferId == transferId_) {
    SendDataToSocket();
  }
}

void usrFileReader::SendDataToSocket() {
  if (!isActiveUpload_ || !isLargeUpload_ || preparingBlock_ || lastDataHandedOver_) {
    return;
  }
  const core::LifeWatch alive = alive_.watch();
  if (bytesRead_ == 0 && headUnsent_ == 0) {
    socket_->ResetBytesSent();
  }
  const qint64 count = std::min(bytesLeft_, blockSizeBytes());
  preparingBlock_ = true;
  // Where the socket sends from the file itself, the block is not read here.
  std::optional<FileBlock> block;
  bool read = false;
  try {
    if (events.FileDataArrival) {
      block = fileBlock(rangeStart_ + bytesRead_, count);
    }
    read = block.has_value() || readBlock(rangeStart_ + bytesRead_, count);
  } catch (const std::bad_alloc&) {
    read = false;
  }
  if (!read) {
    preparingBlock_ = false;
    log(QStringLiteral("Short read of ") + filePath_ + QStringLiteral(" on usrFileReader(") +
        QString::number(socketIndex_) + QLatin1Char(')'));
    failTransfer();
    return;
  }
  if (isApplicationLogOn()) {
    log(QStringLiteral("usrFileReader(") + QString::number(socketIndex_) + QStringLiteral(") send to socket(") +
        QString::number(socketIndex_) + QStringLiteral(") : [") + QString::number(bytesRead_) + QLatin1Char('-') +
        QString::number(bytesRead_ + count) + QStringLiteral("]/") + numberText(requiredFileSize_) +
        QStringLiteral(" (") + QString::number(bytesLeft_) + QStringLiteral(" bytes)"));
  }
  // Compared as whole numbers: a count taken as a single-precision number can look like the
  // last block while bytes are left.
  if (count == bytesLeft_) {
    lastDataHandedOver_ = true;
    if (!raiseSendComplete()) {
      return;
    }
    closeFile();
  }
  bytesRead_ += count;
  bytesLeft_ -= count;
  platform::yieldToMessageLoop();
  if (!alive.isAlive()) {
    return;
  }
  preparingBlock_ = false;
  if (block.has_value()) {
    raiseFileDataArrival(*block);
    return;
  }
  raiseDataArrival(buffer_);
}

void usrFileReader::failTransfer() {
  if (isActiveUpload_ && !transferInvisible_) {
    core::subAddEntryInHistory(core::HistoryEventType::FILE_ABORT_UPLOAD, transferClient_, transferPath_);
  }
  DestroyFileReader();
  lastDataHandedOver_ = true;
  // Nothing more can be sent for this response: the connection ends as if the client had
  // closed it, from the loop, since the caller may still be inside one of its handlers.
  socket_->setTag(QStringLiteral("terminate"));
  const core::LifeWatch alive = alive_.watch();
  net::usrSocket* socket = socket_;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [alive, socket] {
        if (!alive.isAlive()) {
          return;
        }
        const auto handler = socket->events.CloseSck;
        if (handler) {
          handler();
        }
      },
      Qt::QueuedConnection);
}

bool usrFileReader::EndUploadAtSendComplete() {
  if (!isActiveUpload_ || !lastDataHandedOver_) {
    return false;
  }
  const double sent = getBodyBytesSent();
  if (requiredCompressedFileSize_ > 0 && sent < requiredCompressedFileSize_) {
    return false;
  }
  isActiveUpload_ = false;
  if (transferInvisible_) {
    return true;
  }
  const bool completeFile = !isPartial_;
  core::subAddEntryInHistory(core::HistoryEventType::FILE_END_UPLOAD, transferClient_, transferPath_);
  core::subAddUploadInUploadedLists(transferPath_, transferClient_, requiredCompressedFileSize_ > 0 ? sent : 0, true,
                                    completeFile);
  if (UploadsWindowView* window = getUploadsWindow(); window != nullptr && window->IsUploadExistInList(socketIndex_)) {
    window->RemoveUploadInProgressInList(socketIndex_);
    window->addUploadedFileInList(transferPath_, platform::currentDateTime(), true, completeFile, true, true, true);
    if (core::gConfiguration.AppDisplay.SHOW_TRANSFERS_LISTS_INFOS) {
      window->RefreshUploadsInProgressFrameText();
      window->RefreshUploadedFilesFrameText();
    }
  }
  subRefreshSystrayIconWhenShown();
  return true;
}

void usrFileReader::DestroyFileReader() {
  const bool completeFile = !isPartial_;
  if (!transferInvisible_ && isActiveUpload_) {
    const double sent = getBodyBytesSent();
    core::subAddUploadInUploadedLists(transferPath_, transferClient_, sent, false, completeFile);
    if (UploadsWindowView* window = getUploadsWindow();
        window != nullptr && window->IsUploadExistInList(socketIndex_)) {
      window->RemoveUploadInProgressInList(socketIndex_);
      window->addUploadedFileInList(transferPath_, platform::currentDateTime(), false, completeFile, true, true, true);
    }
  }
  isActiveUpload_ = false;
  closeFile();
  buffer_.clear();
  trmUploadInfosRefresh.stop();
  if (UploadsWindowView* window = getUploadsWindow();
      window != nullptr && core::gConfiguration.AppDisplay.SHOW_TRANSFERS_LISTS_INFOS) {
    window->RefreshUploadsInProgressFrameText();
    window->RefreshUploadedFilesFrameText();
  }
  subRefreshSystrayIconWhenShown();
}

void usrFileReader::DestroyFileReaderOnClose() {
  if (!transferInvisible_ && isActiveUpload_) {
    core::subAddEntryInHistory(core::HistoryEventType::FILE_ABORT_UPLOAD, transferClient_, transferPath_);
  }
  DestroyFileReader();
}

void usrFileReader::trmUploadInfosRefresh_Timer() {
  if (!isActiveUpload_) {
    trmUploadInfosRefresh.stop();
    return;
  }
  const double sent = getBodyBytesSent();
  if (lastSample_ > 0) {
    uploadRate_ = sent - lastSample_;
  }
  lastSample_ = sent;
  const double percent = requiredFileSize_ > 0 ? std::nearbyint(sent / requiredFileSize_ * 100.0) : 100.0;
  if (!(percent >= 0 && percent <= 255)) {
    return;  // more counted than the file holds: this tick is abandoned, the next tries again
  }
  uploadPercent_ = static_cast<int>(percent);
  subRefreshSystrayIconWhenShown();
  UploadsWindowView* window = getUploadsWindow();
  if (window == nullptr) {
    return;
  }
  if (!window->IsUploadExistInList(socketIndex_)) {
    window->addUploadInProgressInList(socketIndex_, transferPath_, 0, sent, requiredFileSize_, uploadRate_,
                                      transferClient_, isPartial_);
  } else {
    window->RefreshUploadInProgressList(socketIndex_, uploadPercent_, sent, requiredFileSize_, uploadRate_);
  }
  const core::tConfAppDisplay& display = core::gConfiguration.AppDisplay;
  if (display.SHOW_TRANSFERS_LISTS_INFOS) {
    window->RefreshUploadsInProgressFrameText();
  }
  if (display.blnUploadInProgressTooltipShown && display.intUploadInProgressTooltipIndex == socketIndex_) {
    window->subShowUploadInProgressTooltip(socketIndex_, getUploadInProgressInfos(), 0, 0, true);
  }
}

}  // namespace orv::server
