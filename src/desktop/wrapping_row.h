#pragma once

#include <QLayout>
#include <QList>

// A row of controls, aligned to its right, that goes on over more lines when its room is
// narrower than the row: on a small screen with large text the controls stay whole and in
// reach, and the window around them can be as narrow as its widest control.
namespace orv::desktop {

class WrappingRowLayout : public QLayout {
 public:
  WrappingRowLayout() = default;
  ~WrappingRowLayout() override;

  WrappingRowLayout(const WrappingRowLayout&) = delete;
  WrappingRowLayout& operator=(const WrappingRowLayout&) = delete;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;

  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  // One line of every control.
  QSize sizeHint() const override;
  // As wide as the widest control, as high as the line of each control under the other.
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Lays the controls out in the rectangle when asked to place them, and tells the height
  // they take there.
  int arrange(const QRect& rect, bool place) const;
  int gap() const;

  QList<QLayoutItem*> items_;
};

}  // namespace orv::desktop
