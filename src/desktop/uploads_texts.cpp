/*
 * Computes what the uploads window shows from plain values, with no widget involved. Labels come
 * from core::gLanguage by name, and sizes, durations and dates from the core formatters. Sort keys
 * are zero-padded decimal strings, so comparing them as text orders them like their numbers.
 * Details-window lines are built as lists that tooltipDescription joins for screen readers, while
 * tooltipPosition and progressBarGeometry work out pixel placement from sizes alone.
 */
#include "desktop/uploads_texts.h"

#include "core/formats.h"
#include "core/language.h"

#include <algorithm>
#include <cmath>

namespace orv::desktop {
namespace {

QString text(std::u16string_view name) {
  return core::gLanguage.text(name);
}

// A detail line: the label, " : " and the value.
QString detail(std::u16string_view label, const QString& value) {
  return text(label) + QStringLiteral(" : ") + value;
}

QString yesNo(bool value) {
  return text(value ? u"UPLOADS_FORM/TOOLTIPS/YES" : u"UPLOADS_FORM/TOOLTIPS/NO");
}

qsizetype lastSeparator(const QString& path) {
  // Accepts both slash kinds. lastIndexOf returns -1 when a kind is absent, so the larger value is
  // the last separator of either kind, or -1 when there is none.
  return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

QString padded(double value, int width) {
  // NaN, infinity and negative values become 0, and others are rounded in the current rounding
  // mode: padded(7.6, 3) gives "008". A number longer than the width is kept whole, not cut.
  const double whole = std::isfinite(value) ? std::max(0.0, std::nearbyint(value)) : 0.0;
  return QString::number(whole, 'f', 0).rightJustified(width, QLatin1Char('0'));
}

// The one line of a path in a details window.
QString pathLine(const QString& path) {
  return core::fnctWrapText(path, 36, 1, QString());
}

}  // namespace

QString fnctUploadFileName(const QString& path) {
  // With no separator, -1 + 1 takes the whole path; a path ending in a separator gives an empty
  // name.
  return path.mid(lastSeparator(path) + 1);
}

QString fnctUploadFolder(const QString& path) {
  const qsizetype separator = lastSeparator(path);
  // "C:\x\f.txt" gives "C:\x\", with its final separator kept.
  return separator < 0 ? QString() : path.left(separator + 1);
}

int boundedPercent(int percent) {
  return std::clamp(percent, 0, 100);
}

QString percentSortKey(int percent) {
  // Clamped before padding: 150 gives "100" and 7 gives "007".
  return padded(boundedPercent(percent), 3);
}

QString rateSortKey(double rate) {
  return padded(rate, 20);
}

QString orderSortKey(qint64 order) {
  return padded(static_cast<double>(order), 10);
}

QString finishedSortKey(qint64 count) {
  return padded(static_cast<double>(count), 10);
}

QString transferredOnTotalText(double bytesSent, double requiredFileSize) {
  return core::fnctFormatSize(bytesSent) + QLatin1Char('/') + core::fnctFormatSize(requiredFileSize);
}

QString rateText(double rate) {
  return core::fnctFormatSize(rate) + QStringLiteral("/s");
}

int uploadedIconNumber(bool isFinished, bool isCompleteFile) {
  if (isFinished) {
    // Finished transfers map to 1 or 2 and aborted ones to 3 or 4; within each pair, the whole
    // file takes the lower number.
    return isCompleteFile ? 1 : 2;
  }
  return isCompleteFile ? 3 : 4;
}

int inProgressIconNumber(bool isPartialTransfer) {
  return isPartialTransfer ? 2 : 1;
}

QColor uploadedRowColour(bool isSessionTransfer) {
  // An invalid QColor stands for the palette's own text colour.
  return isSessionTransfer ? QColor() : QColor(128, 128, 128);
}

QString inProgressFrameCaption(bool showInfos, const server::tUploadsInProgressTotals& totals) {
  const QString caption = text(u"UPLOADS_FORM/FRAMES/IN_PROGRESS");
  if (!showInfos) {
    return caption;
  }
  return caption + QStringLiteral(" (") + text(u"UPLOADS_FORM/FRAMES/TRANSFERS") + QStringLiteral(": ") +
         QString::number(totals.nbUploads) + QStringLiteral(", ") + text(u"UPLOADS_FORM/FRAMES/REMAINING") +
         QStringLiteral(": ") + core::fnctFormatSize(totals.remainingBytes) + QLatin1Char(')');
}

QString uploadedFrameCaption(bool showInfos, const server::tUploadedFilesTotals& totals) {
  const QString caption = text(u"UPLOADS_FORM/FRAMES/FINISHED");
  if (!showInfos) {
    return caption;
  }
  // The transfer count is formatted with no decimals.
  return caption + QStringLiteral(" (") + text(u"UPLOADS_FORM/FRAMES/TRANSFERS") + QStringLiteral(": ") +
         QString::number(totals.nbTransfers, 'f', 0) + QStringLiteral(", ") + text(u"UPLOADS_FORM/FRAMES/TRANSFERRED") +
         QStringLiteral(": ") + core::fnctFormatSize(totals.transferredTotal) + QLatin1Char(')');
}

QString stopUploadsQuestion(const QStringList& paths) {
  // Lines are separated by CR LF, with a blank line between the question and the first path.
  QString question = text(u"MSGBOX/QUESTIONS/UPLOAD_DELETE_CONFIRMATION") + QStringLiteral(" :\r\n");
  for (const QString& path : paths) {
    question += QStringLiteral("\r\n- ") + path;
  }
  return question;
}

QStringList uploadInProgressTooltipLines(const server::tUploadInProgressInfos& infos) {
  // Rounded seconds left at the current rate, or "?" when the rate is zero, which also avoids
  // dividing by zero.
  const QString remainingTime = infos.currentRate != 0
                                    ? core::fnctFormatDuration(std::nearbyint(infos.remainingBytes / infos.currentRate))
                                    : QStringLiteral("?");
  // A part is told by its flag, not by its first byte: a part may begin at byte 0 and still
  // end before the end of the file.
  const QString completeFile =
      !infos.isPartialTransfer ? yesNo(true)
                               : yesNo(false) + QStringLiteral(" (") + core::fnctFormatSize(infos.rangeStart) +
                                     QStringLiteral(" > ") + core::fnctFormatSize(infos.rangeEnd) +
                                     QStringLiteral(" / ") + core::fnctFormatSize(infos.fileSize) + QLatin1Char(')');
  // An average rate of -1 shows as "-", followed by "/s" further down.
  const QString averageRate = infos.averageRate != -1 ? core::fnctFormatSize(infos.averageRate) : QStringLiteral("-");
  // An invalid start date leaves the value after the label empty.
  const QString startDate = infos.startDate.isValid() ? core::fnctFormatDate(infos.startDate) : QString();
  return {
      text(u"UPLOADS_FORM/TOOLTIPS/TITLE_TRANSFER_DETAILS"),
      detail(u"UPLOADS_FORM/TOOLTIPS/FILE_DETAILS_PATH", pathLine(infos.filePath)),
      detail(u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_CLIENT_INFOS", infos.clientInfos),
      detail(u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_CLIENT_APP_NAME", infos.clientAppName),
      detail(u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_REMAINING",
             core::fnctFormatSize(infos.remainingBytes) + QStringLiteral(" (") + remainingTime + QLatin1Char(')')),
      detail(u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_COMPLETE_FILE", completeFile),
      detail(u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_START_DATE", startDate),
      detail(u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_CURRENT_RATE", rateText(infos.currentRate)),
      detail(u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_AVERAGE_RATE", averageRate + QStringLiteral("/s")),
  };
}

QStringList uploadedFileTooltipLines(const server::tUploadedFileInfos& infos) {
  return {
      text(u"UPLOADS_FORM/TOOLTIPS/TITLE_TRANSFER_DETAILS"),
      detail(u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_CLIENT_INFOS", infos.clientInfos),
      detail(u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_TRANSFERRED", core::fnctFormatSize(infos.transferred)),
      detail(u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_COMPLETE_FILE", yesNo(infos.isCompleteFile)),
      detail(u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_FINISHED", yesNo(infos.isFinished)),
      QString(),
      text(u"UPLOADS_FORM/TOOLTIPS/TITLE_FILE_DETAILS"),
      detail(u"UPLOADS_FORM/TOOLTIPS/FILE_DETAILS_PATH", pathLine(infos.filePath)),
      detail(u"UPLOADS_FORM/TOOLTIPS/FILE_DETAILS_NB_FINISHED_SESSION", QString::number(infos.nbFinishedSession)),
      detail(u"UPLOADS_FORM/TOOLTIPS/FILE_DETAILS_NB_FINISHED_TOTAL", QString::number(infos.nbFinishedTotal)),
      detail(u"UPLOADS_FORM/TOOLTIPS/FILE_DETAILS_NB_ABORT_SESSION", QString::number(infos.nbAbortSession)),
      detail(u"UPLOADS_FORM/TOOLTIPS/FILE_DETAILS_SIZE_SENT_SESSION", core::fnctFormatSize(infos.sizeSentSession)),
      detail(u"UPLOADS_FORM/TOOLTIPS/FILE_DETAILS_SIZE_SENT_TOTAL", core::fnctFormatSize(infos.sizeSentTotal)),
  };
}

QString tooltipDescription(const QStringList& lines) {
  QStringList shown;
  for (const QString& line : lines) {
    // Lines that are empty or only whitespace are dropped, including the sixth, empty line of the
    // sent-file list.
    if (!line.trimmed().isEmpty()) {
      shown << line;
    }
  }
  return shown.join(QLatin1Char('\n'));
}

QPoint tooltipPosition(QPoint cursor, QSize window, const QRect& screen) {
  constexpr int kGap = 10;
  // The comparison is strict, so a window that would end exactly on the screen's edge goes before
  // the pointer instead. On a 1920-wide screen, a pointer at x 1800 with a 300-wide window gives
  // max(0, 1800 - 300 - 10) = 1490.
  const auto place = [](int pointer, int size, int screenStart, int screenEnd) {
    const int after = pointer + kGap;
    if (pointer + size + kGap < screenEnd) {
      return after;
    }
    return std::max(screenStart, pointer - size - kGap);
  };
  return {place(cursor.x(), window.width(), screen.left(), screen.left() + screen.width()),
          place(cursor.y(), window.height(), screen.top(), screen.top() + screen.height())};
}

ProgressBarGeometry progressBarGeometry(QSize cell, int percent) {
  ProgressBarGeometry geometry;
  const int shown = boundedPercent(percent);
  // The text and its colour are set even when the column is too narrow for the bar to be drawn.
  geometry.text = QString::number(shown) + QLatin1Char('%');
  geometry.textColour = shown >= 49 ? QColor(255, 255, 255) : QColor(0, 0, 0);
  if (cell.width() <= 15) {
    return geometry;
  }
  const int width = cell.width() - 9;
  const int height = std::max(0, cell.height() - 2);
  geometry.drawn = true;
  geometry.picture = QRect(4, 1, width, height);
  geometry.frame = QRect(QPoint(1, 1), QPoint(width - 2, height - 2));
  geometry.background = QRect(QPoint(2, 2), QPoint(width - 3, height - 3));
  // For a 109 by 20 cell at 50 %, width is 100 and height 18, and right is nearbyint(97 * 0.5) =
  // 48, so the bar spans (2,2) to (48,15). At 1 %, right rounds to 1 and no bar is set.
  const int right = static_cast<int>(std::nearbyint((width - 3) * shown / 100.0));
  if (right > 1) {
    geometry.bar = QRect(QPoint(2, 2), QPoint(right, height - 3));
  }
  return geometry;
}

int firstColumnWidth(int listWidth, int otherColumns, int extra) {
  // The 50-pixel floor applies even when the other columns already fill the list.
  return std::max(50, listWidth - otherColumns - extra);
}

int upperFrameHeight(int innerHeight) {
  // Integer division gives the upper frame 2610/6090 of the height, rounded down: 600 gives 257.
  return innerHeight * 2610 / 6090;
}

}  // namespace orv::desktop
