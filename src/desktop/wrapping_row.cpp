/*
 * Lays controls out in right-aligned lines that wrap when the room is narrower than the row. A
 * single pass, arrange, both measures the height (heightForWidth, minimumSize) and places the
 * controls (setGeometry), so the height asked for and the lines drawn come from the same rules.
 * Hidden controls take no room and no gap. The layout owns the items added to it and deletes them
 * when it is destroyed.
 */
#include "desktop/wrapping_row.h"

#include <algorithm>

namespace orv::desktop {

WrappingRowLayout::~WrappingRowLayout() {
  // takeAt(0) returns nullptr once items_ is empty, which ends the loop.
  while (QLayoutItem* item = takeAt(0)) {
    delete item;
  }
}

void WrappingRowLayout::addItem(QLayoutItem* item) {
  items_.append(item);
}

int WrappingRowLayout::count() const {
  return static_cast<int>(items_.size());
}

// An index out of range gives nullptr, which QLayout's walks over the items take as the end.
QLayoutItem* WrappingRowLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* WrappingRowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations WrappingRowLayout::expandingDirections() const {
  return {};
}

bool WrappingRowLayout::hasHeightForWidth() const {
  return true;
}

// A measuring pass: with place false no control moves, and the rectangle's zero height is not
// used.
int WrappingRowLayout::heightForWidth(int width) const {
  return arrange(QRect(0, 0, width, 0), false);
}

QSize WrappingRowLayout::sizeHint() const {
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) {
      continue;
    }
    // The gap goes only between two shown controls: widths 80 and 60 with a gap of 6 give 146.
    width += (width > 0 ? gap() : 0) + item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins margins = contentsMargins();
  return QSize(width, height).grownBy(margins);
}

QSize WrappingRowLayout::minimumSize() const {
  int width = 0;
  for (const QLayoutItem* item : items_) {
    if (!item->isEmpty()) {
      width = std::max(width, item->minimumSize().width());
    }
  }
  const QMargins margins = contentsMargins();
  // The height is what arrange needs at that width, with the lines built from the controls' size
  // hints.
  return {width + margins.left() + margins.right(), heightForWidth(width + margins.left() + margins.right())};
}

void WrappingRowLayout::setGeometry(const QRect& rect) {
  // The base setGeometry runs first so that geometry() holds the new rectangle.
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int WrappingRowLayout::arrange(const QRect& rect, bool place) const {
  const QRect room = rect.marginsRemoved(contentsMargins());
  // Kept at 1 or more, so a room with no width still gives lines of one control and no negative
  // widths.
  const int roomWidth = std::max(1, room.width());
  const int spacing = gap();
  int height = 0;
  qsizetype first = 0;
  while (first < items_.size()) {
    // The line: as many controls as fit, at least one.
    int lineWidth = 0;
    int lineHeight = 0;
    qsizetype end = first;
    for (; end < items_.size(); ++end) {
      const QLayoutItem* item = items_.at(end);
      if (item->isEmpty()) {
        continue;
      }
      // A control wider than the room is cut to the room's width.
      const int width = std::min(item->sizeHint().width(), roomWidth);
      const int wider = lineWidth + (lineWidth > 0 ? spacing : 0) + width;
      // The first shown control of a line is always taken, so each line moves first forward. Room
      // 100, gap 6, widths 50 and 50: the second would make 106, so it starts the next line.
      if (lineWidth > 0 && wider > roomWidth) {
        break;
      }
      lineWidth = wider;
      lineHeight = std::max(lineHeight, item->sizeHint().height());
    }
    if (lineWidth == 0) {
      break;  // nothing but hidden controls left
    }
    if (height > 0) {
      height += spacing;
    }
    const int top = room.top() + height;
    if (place) {
      // Right alignment: the line starts after the slack, so with room 100 and a line of 56 the
      // first control sits 44 in.
      int left = room.left() + std::max(0, room.width() - lineWidth);
      for (qsizetype index = first; index < end; ++index) {
        QLayoutItem* item = items_.at(index);
        if (item->isEmpty()) {
          continue;
        }
        const QSize size(std::min(item->sizeHint().width(), roomWidth), item->sizeHint().height());
        item->setGeometry(QRect(QPoint(left, top + (lineHeight - size.height()) / 2), size));
        left += size.width() + spacing;
      }
    }
    height += lineHeight;
    first = end;
  }
  // Margins are added back, since room left them out.
  return height + contentsMargins().top() + contentsMargins().bottom();
}

// The spacing set, else the one of the layout or widget it lies in.
int WrappingRowLayout::gap() const {
  return std::max(0, spacing());
}

}  // namespace orv::desktop
