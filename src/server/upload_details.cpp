/*
 * Turns what the file readers of the connection slots and the store of sent files hold into the
 * records the desktop shows. readUpload copies one reader into an UploadReading at one moment, and
 * fnctUploadInProgressInfos derives the tooltip record from that copy and a moment passed in, so
 * the arithmetic needs no live reader or clock. The get functions look up the reader or the
 * transfer row and run it through these steps. The totals walk every slot index or every transfer
 * row, and the tray tip's line is built from the in-progress totals.
 */
#include "server/upload_details.h"

#include "core/formats.h"
#include "core/language.h"
#include "core/uploaded_store.h"
#include "platform/clock.h"
#include "server/connection_slots.h"
#include "server/file_reader.h"

#include <algorithm>
#include <cmath>

namespace orv::server {
namespace {

// The second boundaries passed from start to now (what a clock showing whole seconds
// counts), not the whole seconds of the difference.
qint64 secondBoundaries(const QDateTime& start, const QDateTime& now) {
  // Maps a moment to the whole second it falls in, rounding down for moments before the epoch as
  // well. With a start at 10.900 s and now at 11.100 s the result is 11 - 10 = 1, though only 0.2
  // s passed. With 10.100 s and 10.900 s it is 0.
  const auto second = [](const QDateTime& moment) {
    const qint64 ms = moment.toMSecsSinceEpoch();
    // Plain division would round toward zero. For ms = -1500 this branch gives -((1500 + 999) /
    // 1000) = -2, the second before, as it must to count boundaries.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  };
  return second(now) - second(start);
}

// A reader that counted more than it had to send has nothing left, not a negative amount.
double remainingOf(const UploadReading& upload) {
  // For example, a required size of 1000 with 1200 counted gives 0, not -200.
  return std::max(0.0, upload.requiredFileSize - upload.bodyBytesSent);
}

}  // namespace

UploadReading readUpload(const usrFileReader& reader) {
  // The path and client the transfer started with: the lets of a next request may already
  // have replaced the reader's own.
  const tUploadInProgressInfos started = reader.getUploadInProgressInfos();
  UploadReading upload;
  upload.isActiveUpload = reader.getIsActiveUpload();
  upload.isInvisibleTransfer = reader.getIsInvibleTransfer();
  // The started record may have empty fields when the reader never filled them, so each falls back
  // to the reader's current value.
  upload.filePath = started.filePath.isEmpty() ? reader.getFilePath() : started.filePath;
  upload.startDate = reader.getTransferStartDate();
  upload.requiredFileSize = reader.getRequiredFileSize();
  upload.bodyBytesSent = reader.getBodyBytesSent();
  upload.bitRange = reader.getBitRange();
  upload.isPartialTransfer = reader.getIsPartialTransfer();
  upload.fileSize = reader.GetFileSize();
  upload.uploadRate = reader.getUploadRate();
  upload.clientAppName = reader.getClientAppName();
  upload.clientInfos = started.clientInfos.isEmpty() ? reader.getClientInfos() : started.clientInfos;
  return upload;
}

tUploadInProgressInfos fnctUploadInProgressInfos(const UploadReading& upload, const QDateTime& now) {
  tUploadInProgressInfos infos;
  infos.filePath = upload.filePath;
  infos.startDate = upload.startDate;
  infos.remainingBytes = remainingOf(upload);
  infos.rangeStart = upload.bitRange;
  infos.isPartialTransfer = upload.isPartialTransfer;
  // The byte after the last one asked for: a range from 100 with 50 required gives 150. For the
  // whole file bitRange is 0, so the end is requiredFileSize.
  infos.rangeEnd = upload.bitRange + upload.requiredFileSize;
  infos.fileSize = upload.fileSize;
  // A NaN or infinite rate shows as 0. Under the default rounding mode 2.5 becomes 2 and 3.5
  // becomes 4.
  infos.currentRate = std::isfinite(upload.uploadRate) ? std::nearbyint(upload.uploadRate) : 0;
  // With no valid start, elapsed stays 0 and the average below is -1.
  const qint64 elapsed = upload.startDate.isValid() ? secondBoundaries(upload.startDate, now) : 0;
  // For example, 3000 bytes over 2 boundaries give 1500. With 0 bytes, or with no boundary passed
  // yet, the result is -1 rather than a division by zero.
  infos.averageRate = upload.bodyBytesSent <= 0 || elapsed <= 0
                          ? -1
                          : std::nearbyint(upload.bodyBytesSent / static_cast<double>(elapsed));
  infos.clientAppName = upload.clientAppName;
  infos.clientInfos = upload.clientInfos;
  return infos;
}

tUploadInProgressInfos getUploadInProgressInfos(const ConnectionSlots& slots, int index) {
  const usrFileReader* reader = slots.usrFileReader(index);
  // A slot with no reader gives the default-constructed record, not an error.
  if (reader == nullptr) {
    return {};
  }
  return fnctUploadInProgressInfos(readUpload(*reader), platform::currentDateTime());
}

tUploadedFileInfos getUploadedFileInfos(qsizetype n) {
  // Null when n is not a row; the caller then gets the default record.
  const core::tUploadedTransfer* row = core::gUploadedLists.transfer(n);
  if (row == nullptr) {
    return {};
  }
  // Per-file values are looked up by the row's path, so rows of the same path share them.
  const core::tUploadedFile file = core::gUploadedLists.file(row->path);
  tUploadedFileInfos infos;
  infos.clientInfos = row->clientInfos;
  infos.transferred = row->transferred;
  infos.isCompleteFile = row->completeFile;
  infos.isFinished = row->finished;
  infos.filePath = row->path;
  infos.nbFinishedSession = file.nbFinishedSession;
  infos.nbFinishedTotal = file.nbFinishedTotal;
  infos.nbAbortSession = file.nbAbortSession;
  infos.sizeSentSession = file.sizeSentSession;
  infos.sizeSentTotal = file.sizeSentTotal;
  return infos;
}

tUploadsInProgressTotals getUploadsInProgressTotals(const ConnectionSlots& slots) {
  tUploadsInProgressTotals totals;
  for (const int index : slots.indexes()) {
    const usrFileReader* reader = slots.usrFileReader(index);
    // Idle readers and invisible transfers (resources, thumbnails) count in neither the number nor
    // the sums.
    if (reader == nullptr || !reader->getIsActiveUpload() || reader->getIsInvibleTransfer()) {
      continue;
    }
    const UploadReading upload = readUpload(*reader);
    ++totals.nbUploads;
    totals.remainingBytes += remainingOf(upload);
    // The sum is rounded after each addition, so it stays a whole number. Under the default
    // rounding mode, rates 1.5 and 1.5 give 2 and then nearbyint(3.5) = 4, not 3.
    totals.rate = std::nearbyint(totals.rate + (std::isfinite(upload.uploadRate) ? upload.uploadRate : 0));
  }
  return totals;
}

tUploadedFilesTotals getUploadedFilesTotals() {
  tUploadedFilesTotals totals;
  for (const core::tUploadedTransfer& row : core::gUploadedLists.transfers) {
    totals.transferredTotal += row.transferred;
    if (row.finished) {
      ++totals.nbFinished;
    }
  }
  // Counts every row, finished or not; nbFinished above counts only the finished ones.
  totals.nbTransfers = static_cast<double>(core::gUploadedLists.transfers.size());
  return totals;
}

QString fnctSystrayTooltipText(const tUploadsInProgressTotals& totals) {
  const core::tLanguage& language = core::gLanguage;
  // The labels are looked up on every call, so a change of language shows at the next tip. The
  // spacing " :" versus " : " follows the header's pattern.
  return language.text(u"SYSTEM_MENU/NB_UPLOADS_IN_PROGRESS") + QStringLiteral(" :") +
         QString::number(totals.nbUploads) + QStringLiteral(", ") + language.text(u"SYSTEM_MENU/RATE") +
         QStringLiteral(" : ") + core::fnctFormatSize(totals.rate) + QStringLiteral("/s, ") +
         language.text(u"SYSTEM_MENU/REMAINING") + QStringLiteral(" :") + core::fnctFormatSize(totals.remainingBytes);
}

QString getSystrayTooltipText(const ConnectionSlots& slots) {
  return fnctSystrayTooltipText(getUploadsInProgressTotals(slots));
}

}  // namespace orv::server
