/*
 * Implements the uploads window's two table models on a shared sort base. The base class reads
 * each row's sort value once, stable-sorts the row numbers, and passes the result to the
 * subclass's reorder, remapping the view's persistent indexes so selection and current row follow
 * their rows. The in-progress model keeps full copies of its rows and re-sorts after each add or
 * refresh while the sorted switch is on. The sent-files model keeps only a transfer number and an
 * adding order per row, and reads everything else from core::gUploadedLists each time data is
 * asked. addNewest has to run right after the store records a transfer, since it works out from
 * the store's size how many old rows the store let go.
 */
#include "desktop/uploads_models.h"

#include "core/language.h"
#include "core/uploaded_store.h"
#include "desktop/uploads_texts.h"
#include "server/upload_details.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <numeric>

namespace orv::desktop {
namespace {

using core::gUploadedLists;

QIcon drawUploadPicture(int number) {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  // A sheet of paper, and a mark: green when it was sent to its end, red when cut off; a
  // whole mark for the whole file, half of one for a range.
  painter.setPen(QColor(96, 96, 96));
  painter.setBrush(QColor(255, 255, 255));
  painter.drawRect(2, 0, 10, 15);
  // Numbers up to 2 get the green mark and 1 or 3 the whole one: number 2 gives a green strip 4
  // pixels high at the sheet's foot, and number 3 a red 9 by 9 square.
  const bool finished = number <= 2;
  const bool whole = number == 1 || number == 3;
  const QColor mark = finished ? QColor(40, 150, 60) : QColor(200, 50, 40);
  painter.setPen(Qt::NoPen);
  painter.setBrush(mark);
  painter.drawRect(whole ? QRect(6, 6, 9, 9) : QRect(6, 11, 9, 4));
  painter.end();
  return QIcon(picture);
}

// When the store has no row for the number (a null pointer), a shared default row is returned
// instead, so data() and sortValue() read its fields without a check.
const core::tUploadedTransfer& storeRow(qsizetype transfer) {
  static const core::tUploadedTransfer kNone;
  const core::tUploadedTransfer* row = gUploadedLists.transfer(transfer);
  return row == nullptr ? kNone : *row;
}

// The finished count is kept per file path, so every row of the same path shows and sorts by the
// same number; an unknown path gives 0.
qint64 finishedTotal(const QString& path) {
  const core::tUploadedFile* file = gUploadedLists.filePaths.find(path);
  return file == nullptr ? 0 : file->nbFinishedTotal;
}

}  // namespace

QIcon uploadPicture(int number) {
  // The four pictures are drawn once, on the first call, and reused after that.
  static const QIcon pictures[4] = {drawUploadPicture(1), drawUploadPicture(2), drawUploadPicture(3),
                                    drawUploadPicture(4)};
  // Out-of-range numbers take the nearest picture: 0 or less gives picture 1, and 7 gives picture
  // 4.
  return pictures[std::clamp(number, 1, 4) - 1];
}

// ---- Sorting ----

void UploadsListModel::setSortState(int key, int order, bool sorted) {
  sortKey_ = key;
  // Any order other than 1 means ascending; nothing is sorted here, the state is only recorded.
  sortOrder_ = order == 1 ? 1 : 0;
  sorted_ = sorted;
}

namespace {

// The old row numbers in sorted order: a stable sort on values read once.
template <typename Value>
std::vector<int> sortedRows(int count, bool descending, Value value) {
  // Keys are computed once per row, because a sort value may read the store and cut a file name
  // from a path. Descending compares right < left rather than reversing the result, so ties keep
  // their old order both ways: values 5, 3, 5 give rows 1, 0, 2 ascending and 0, 2, 1 descending.
  std::vector<int> rows(static_cast<std::size_t>(count));
  std::iota(rows.begin(), rows.end(), 0);
  using Key = decltype(value(0));
  std::vector<Key> keys;
  keys.reserve(rows.size());
  for (int row = 0; row < count; ++row) {
    keys.push_back(value(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
    const Key& left = keys[static_cast<std::size_t>(a)];
    const Key& right = keys[static_cast<std::size_t>(b)];
    return descending ? right < left : left < right;
  });
  return rows;
}

// Gives a text key an operator< that ignores case, which is what sortedRows compares with.
struct TextKey {
  QString text;
  bool operator<(const TextKey& other) const { return text.compare(other.text, Qt::CaseInsensitive) < 0; }
};

}  // namespace

void UploadsListModel::sortRows() {
  // The sorted switch is turned on even when no row moves.
  sorted_ = true;
  const int count = rowCountNow();
  const bool descending = sortOrder_ == 1;
  std::vector<int> order;
  if (isNumericKey(sortKey_)) {
    order = sortedRows(count, descending, [this](int row) { return sortValue(row, sortKey_).number; });
  } else {
    order = sortedRows(count, descending, [this](int row) { return TextKey{sortValue(row, sortKey_).text}; });
  }
  bool moved = false;
  // When the order is the identity permutation, the method returns without sending any layout
  // signal to the view.
  for (int row = 0; row < count && !moved; ++row) {
    moved = order[static_cast<std::size_t>(row)] != row;
  }
  if (!moved) {
    return;
  }
  // Qt requires this signal before the rows change, and the persistent indexes have to be updated
  // before layoutChanged.
  Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> newRowOf(order.size());
  // Inverts the order: order holds the old row for each new position, and newRowOf holds the new
  // position of each old row. Order 2, 0, 1 gives newRowOf 1, 2, 0.
  for (std::size_t position = 0; position < order.size(); ++position) {
    newRowOf[static_cast<std::size_t>(order[position])] = static_cast<int>(position);
  }
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& index : before) {
    // The new indexes are built before reorder runs; this works because the row and column counts
    // stay the same.
    after.append(this->index(newRowOf[static_cast<std::size_t>(index.row())], index.column()));
  }
  reorder(order);
  changePersistentIndexList(before, after);
  Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Uses the same comparison as sortRows, pair by pair, with ties counted as in order. Swapping the
// pair handles descending order, and zero or one row is always in order.
bool UploadsListModel::isInOrder() const {
  const int count = rowCountNow();
  const bool numeric = isNumericKey(sortKey_);
  for (int row = 1; row < count; ++row) {
    SortValue previous = sortValue(row - 1, sortKey_);
    SortValue current = sortValue(row, sortKey_);
    if (sortOrder_ == 1) {
      std::swap(previous, current);
    }
    const bool less =
        numeric ? current.number < previous.number : current.text.compare(previous.text, Qt::CaseInsensitive) < 0;
    if (less) {
      return false;
    }
  }
  return true;
}

// ---- Uploads in progress ----

int UploadsInProgressModel::rowCount(const QModelIndex& parent) const {
  // A flat table: any valid parent has no rows.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int UploadsInProgressModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 5;
}

QVariant UploadsInProgressModel::data(const QModelIndex& index, int role) const {
  // Rows outside the list give an empty value instead of reading past rows_.
  if (!index.isValid() || index.row() >= rowCount()) {
    return {};
  }
  const Row& row = at(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      switch (index.column()) {
        case 0:
          return fnctUploadFileName(row.filePath);
        case 1:
          // Column 1 has no display text; the percentage reaches a view through PercentRole, and
          // only the accessible text spells it out, as in "42%".
          return role == Qt::AccessibleTextRole ? QVariant(QString::number(row.percent) + QLatin1Char('%'))
                                                : QVariant();
        case 2:
          return transferredOnTotalText(row.bytesSent, row.requiredFileSize);
        case 3:
          return rateText(row.rate);
        // Column 4 and any higher column show the client text.
        default:
          return row.clientInfos;
      }
    case Qt::DecorationRole:
      return index.column() == 0 ? QVariant(uploadPicture(inProgressIconNumber(row.isPartialTransfer))) : QVariant();
    case Qt::ToolTipRole:
      return {};
    case Qt::AccessibleDescriptionRole:
      // Told once for the row, on its first cell, which a screen reader reads first.
      return index.column() == 0 && details_ ? QVariant(details_(row.index)) : QVariant();
    case PercentRole:
      return row.percent;
    case ConnectionIndexRole:
      return row.index;
    // Columns 1 and 2 both sort by the percentage padded to three digits ("042"), and column 3 by
    // the rate padded to twenty. Other columns sort by their display text, fetched by calling data
    // again with DisplayRole.
    case SortKeyRole:
      switch (index.column()) {
        case 1:
        case 2:
          return percentSortKey(row.percent);
        case 3:
          return rateSortKey(row.rate);
        default:
          return data(index, Qt::DisplayRole);
      }
    default:
      return {};
  }
}

QVariant UploadsInProgressModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 5) {
    return {};
  }
  // Column 1's title is always "%"; refreshHeaders never fills headers_[1].
  return section == 1 ? QStringLiteral("%") : headers_[section];
}

void UploadsInProgressModel::refreshHeaders() {
  // The titles stay empty until this runs, and it has to run again whenever the language changes.
  headers_[0] = core::gLanguage.text(u"UPLOADS_FORM/LISTVIEW/FILE_NAME");
  headers_[2] = core::gLanguage.text(u"UPLOADS_FORM/LISTVIEW/TRANSFERRED_ON_TOTAL");
  headers_[3] = core::gLanguage.text(u"UPLOADS_FORM/LISTVIEW/RATE");
  headers_[4] = core::gLanguage.text(u"UPLOADS_FORM/LISTVIEW/CLIENT");
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, 4);
}

// A linear search that returns the first row holding the slot.
int UploadsInProgressModel::rowOf(int connectionIndex) const {
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (rows_[row].index == connectionIndex) {
      return static_cast<int>(row);
    }
  }
  return -1;
}

void UploadsInProgressModel::add(const Row& row) {
  const int position = rowCount();
  beginInsertRows({}, position, position);
  rows_.push_back(row);
  // The percentage is clamped on the stored copy, so a value of 120 from the caller shows as 100.
  rows_.back().percent = boundedPercent(row.percent);
  endInsertRows();
  // Re-sorting comes after endInsertRows, so the view already knows about the new row before it
  // can move.
  keepInOrder();
}

bool UploadsInProgressModel::refresh(int connectionIndex, int percent, double bytesSent, double requiredFileSize,
                                     double rate) {
  const int position = rowOf(connectionIndex);
  if (position < 0) {
    return false;
  }
  Row& row = rows_[static_cast<std::size_t>(position)];
  row.percent = boundedPercent(percent);
  row.bytesSent = bytesSent;
  row.requiredFileSize = requiredFileSize;
  row.rate = rate;
  Q_EMIT dataChanged(index(position, 1), index(position, 3));
  keepInOrder();
  return true;
}

bool UploadsInProgressModel::remove(int connectionIndex) {
  const int position = rowOf(connectionIndex);
  if (position < 0) {
    return false;
  }
  // No re-sort follows, because taking out one row leaves the others in their order.
  beginRemoveRows({}, position, position);
  rows_.erase(rows_.begin() + position);
  endRemoveRows();
  return true;
}

void UploadsInProgressModel::keepInOrder() {
  // The cheap isInOrder pass runs first, so a refresh that keeps the order sends no layout
  // signals.
  if (isSorted() && !isInOrder()) {
    sortRows();
  }
}

bool UploadsInProgressModel::isNumericKey(int key) const {
  // Keys 1 to 3 are numeric; keys 0 and 4 compare file name and client text.
  return key == 1 || key == 2 || key == 3;
}

UploadsListModel::SortValue UploadsInProgressModel::sortValue(int row, int key) const {
  const Row& upload = at(row);
  switch (key) {
    case 0:
      return {0, fnctUploadFileName(upload.filePath)};
    case 1:
    case 2:
      // Keys 1 and 2 both sort by the percentage, matching SortKeyRole.
      return {static_cast<double>(upload.percent), {}};
    case 3:
      return {upload.rate, {}};
    default:
      return {0, upload.clientInfos};
  }
}

void UploadsInProgressModel::reorder(const std::vector<int>& oldRows) {
  std::vector<Row> sorted;
  sorted.reserve(rows_.size());
  for (const int row : oldRows) {
    // oldRows has to list every row exactly once; each row is moved out of rows_, and the emptied
    // vector is then replaced.
    sorted.push_back(std::move(rows_[static_cast<std::size_t>(row)]));
  }
  rows_ = std::move(sorted);
}

// ---- Sent files ----

int UploadedFilesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int UploadedFilesModel::columnCount(const QModelIndex& parent) const {
  // Columns: file name, date, finished total.
  return parent.isValid() ? 0 : 3;
}

QVariant UploadedFilesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) {
    return {};
  }
  const Row& line = rows_[static_cast<std::size_t>(index.row())];
  // Only the transfer number is held for a line; name, date, flags and session mark are read from
  // the store on every call.
  const core::tUploadedTransfer& row = storeRow(line.transfer);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      switch (index.column()) {
        case 0:
          return fnctUploadFileName(row.path);
        case 1:
          return row.date;
        default:
          return QString::number(finishedTotal(row.path));
      }
    case Qt::DecorationRole:
      return index.column() == 0 ? QVariant(uploadPicture(uploadedIconNumber(row.finished, row.completeFile)))
                                 : QVariant();
    case Qt::ForegroundRole: {
      const QColor colour = uploadedRowColour(row.isSessionTransfer);
      // Transfers of this run get an invalid colour, which becomes an empty value so the view
      // keeps its palette's text colour.
      return colour.isValid() ? QVariant(colour) : QVariant();
    }
    case Qt::AccessibleDescriptionRole:
      // What the pointer's details window shows, once for the row, on its first cell.
      if (index.column() != 0) {
        return {};
      }
      // Built fresh from the server's details on each request, then joined without blank lines.
      return tooltipDescription(uploadedFileTooltipLines(server::getUploadedFileInfos(line.transfer)));
    case TransferRole:
      return static_cast<qlonglong>(line.transfer);
    case SortKeyRole:
      switch (index.column()) {
        case 1:
          // The date column sorts by the adding order as ten padded digits, not by the date text.
          return orderSortKey(line.order);
        case 2:
          return finishedSortKey(finishedTotal(row.path));
        default:
          return fnctUploadFileName(row.path);
      }
    default:
      return {};
  }
}

QVariant UploadedFilesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 3) {
    return {};
  }
  return headers_[section];
}

void UploadedFilesModel::refreshHeaders() {
  headers_[0] = core::gLanguage.text(u"UPLOADS_FORM/LISTVIEW/FILE_NAME");
  headers_[1] = core::gLanguage.text(u"UPLOADS_FORM/LISTVIEW/DATE");
  headers_[2] = core::gLanguage.text(u"UPLOADS_FORM/LISTVIEW/FINISHED_NB_TOTAL");
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, 2);
}

int UploadedFilesModel::rowOfTransfer(qsizetype transfer) const {
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (rows_[row].transfer == transfer) {
      return static_cast<int>(row);
    }
  }
  return -1;
}

void UploadedFilesModel::fill() {
  // Store transfers are numbered from 1, the oldest. nextOrder_ is never reset, so each refill
  // gets adding orders higher than all earlier ones.
  beginResetModel();
  const qsizetype count = static_cast<qsizetype>(gUploadedLists.transfers.size());
  rows_.clear();
  rows_.reserve(static_cast<std::size_t>(count));
  for (qsizetype transfer = 1; transfer <= count; ++transfer) {
    rows_.push_back({transfer, ++nextOrder_});
  }
  endResetModel();
}

void UploadedFilesModel::addNewest() {
  const qsizetype stored = static_cast<qsizetype>(gUploadedLists.transfers.size());
  if (stored == 0) {
    return;
  }
  // The store keeps its newest rows only: what it let go leaves the list, and every other
  // line takes the number its transfer has now.
  const qsizetype dropped = static_cast<qsizetype>(rows_.size()) - (stored - 1);
  if (dropped == 1) {
    // With one row dropped, only the line of transfer 1 goes, using remove signals so the view
    // keeps its selection on the other lines.
    const int row = rowOfTransfer(1);
    if (row >= 0) {
      beginRemoveRows({}, row, row);
      rows_.erase(rows_.begin() + row);
      endRemoveRows();
    }
  } else if (dropped > 1) {
    // With several rows dropped, every line numbered up to dropped goes, under a model reset.
    beginResetModel();
    std::erase_if(rows_, [dropped](const Row& row) { return row.transfer <= dropped; });
    endResetModel();
  }
  if (dropped > 0) {
    for (Row& row : rows_) {
      // Each remaining line follows its transfer to its new number: with dropped 1, transfer 2
      // becomes 1.
      row.transfer -= dropped;
    }
    if (!rows_.empty()) {
      // Every line's transfer number has changed, so the whole table is marked changed.
      Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 2));
    }
  }
  const int position = rowCount();
  beginInsertRows({}, position, position);
  // The newest transfer has the store's highest number and is appended at the end with the next
  // adding order.
  rows_.push_back({stored, ++nextOrder_});
  endInsertRows();
}

void UploadedFilesModel::refreshCounts() {
  if (!rows_.empty()) {
    // Only the finished-total column changes here.
    Q_EMIT dataChanged(index(0, 2), index(rowCount() - 1, 2));
  }
}

void UploadedFilesModel::clear() {
  beginResetModel();
  // nextOrder_ is kept, so rows added later still order after every earlier row.
  rows_.clear();
  endResetModel();
}

bool UploadedFilesModel::isNumericKey(int key) const {
  // Key 1 is the adding order, key 2 the finished total, and any other key the file name.
  return key == 1 || key == 2;
}

UploadsListModel::SortValue UploadedFilesModel::sortValue(int row, int key) const {
  const Row& line = rows_[static_cast<std::size_t>(row)];
  switch (key) {
    case 1:
      return {static_cast<double>(line.order), {}};
    case 2:
      return {static_cast<double>(finishedTotal(storeRow(line.transfer).path)), {}};
    default:
      return {0, fnctUploadFileName(storeRow(line.transfer).path)};
  }
}

void UploadedFilesModel::reorder(const std::vector<int>& oldRows) {
  std::vector<Row> sorted;
  sorted.reserve(rows_.size());
  for (const int row : oldRows) {
    // Rows are copied, since each is just two numbers; oldRows has to be a permutation of all
    // rows.
    sorted.push_back(rows_[static_cast<std::size_t>(row)]);
  }
  rows_ = std::move(sorted);
}

}  // namespace orv::desktop
