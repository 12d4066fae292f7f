#pragma once

#include <QStyledItemDelegate>

// The rows of a list with check boxes, their boxes as plain to see as a check box on a
// window. A style rims a check box with a shade of the window colour, which stands out on a
// window; a list's ground is the base colour, and under a dark palette the boxes of its rows
// all but vanish there. Each box gets a rim of the text colour, which stands out on any
// ground the palette gives.
namespace orv::editors {

class VisibleCheckDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace orv::editors
