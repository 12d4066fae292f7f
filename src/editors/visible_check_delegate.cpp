/*
 * Draws each row the normal way, then, for rows with a check indicator, outlines the indicator's
 * box in the text colour at 60% opacity.
 */
#include "editors/visible_check_delegate.h"

#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QStyle>

namespace orv::editors {

void VisibleCheckDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  QStyleOptionViewItem shown(option);
  // The incoming option lacks the model's data; initStyleOption fills in the features, so rows
  // without a check box are left as drawn.
  initStyleOption(&shown, index);
  if (!shown.features.testFlag(QStyleOptionViewItem::HasCheckIndicator)) {
    return;
  }
  const QWidget* view = shown.widget;
  const QStyle* style = view != nullptr ? view->style() : QApplication::style();
  const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &shown, view);
  QColor rim = shown.palette.color(QPalette::Text);
  rim.setAlphaF(0.6F);
  painter->save();
  painter->setPen(rim);
  painter->setBrush(Qt::NoBrush);
  // Shrinking by one pixel on the right and bottom keeps the pen's outline inside the box, since
  // drawRect draws one pixel past a QRect's width and height.
  painter->drawRect(box.adjusted(0, 0, -1, -1));
  painter->restore();
}

}  // namespace orv::editors
