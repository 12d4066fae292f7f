#include "desktop/item_view_keyboard.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

namespace orv::desktop {
namespace {

// The frame's width along the view's edge: over the view's own one-pixel frame and the
// first pixel inside it, as a focused field draws its own.
constexpr int kFrameWidth = 2;

// Drawn over the whole view, shown only while the view has the focus. It takes no mouse
// event and no focus: the view under it is used as ever. It lies beside the view rather
// than in it, where the view raises its scroll bars over whatever else it holds.
class FocusMark : public QWidget {
 public:
  explicit FocusMark(QAbstractItemView& view) : QWidget(view.parentWidget()), view_(view) {
    setObjectName(QStringLiteral("itemViewFocusMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    const QPalette& palette = view_.palette();
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    // The current item's frame: a line of the highlight with one of the selected text
    // inside it, so that it shows on the ground and on a selection alike.
    const QRect item = currentItemArea();
    if (!item.isEmpty()) {
      painter.setPen(highlight);
      painter.drawRect(item.adjusted(0, 0, -1, -1));
      painter.setPen(palette.color(QPalette::Active, QPalette::HighlightedText));
      painter.drawRect(item.adjusted(1, 1, -2, -2));
    }
    // Drawn last: an item along the view's edge never hides it.
    painter.setPen(highlight);
    for (int inset = 0; inset < kFrameWidth; ++inset) {
      painter.drawRect(rect().adjusted(inset, inset, -1 - inset, -1 - inset));
    }
  }

 private:
  // Where the current item lies in sight, in this widget's coordinates; empty when none.
  QRect currentItemArea() const {
    const QModelIndex current = view_.currentIndex();
    if (!current.isValid()) {
      return {};
    }
    const QWidget* viewport = view_.viewport();
    QRect item = view_.visualRect(current);
    if (view_.selectionBehavior() == QAbstractItemView::SelectRows) {
      item.setLeft(0);
      item.setRight(viewport->width() - 1);
    }
    return item.intersected(viewport->rect()).translated(viewport->pos());
  }

  QAbstractItemView& view_;
};

class ItemViewKeyboard : public QObject {
 public:
  explicit ItemViewKeyboard(QAbstractItemView& view) : QObject(&view), view_(view), mark_(new FocusMark(view)) {
    // A table walks its cells with Tab by default, and wraps: the keyboard would never
    // leave it.
    view.setTabKeyNavigation(false);
    view.installEventFilter(this);
    if (QItemSelectionModel* selection = view.selectionModel()) {
      // The row marked whole is wider than what the view repaints for a new current item.
      connect(selection, &QItemSelectionModel::currentChanged, mark_, qOverload<>(&QWidget::update));
      connect(selection, &QItemSelectionModel::selectionChanged, mark_, qOverload<>(&QWidget::update));
    }
  }

  ~ItemViewKeyboard() override { delete mark_; }

  ItemViewKeyboard(const ItemViewKeyboard&) = delete;
  ItemViewKeyboard& operator=(const ItemViewKeyboard&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &view_ || mark_.isNull()) {
      return false;
    }
    switch (event->type()) {
      case QEvent::KeyPress:
        return leaveWithControlTab(*static_cast<QKeyEvent*>(event));
      case QEvent::FocusIn:
        if (view_.parentWidget() != nullptr) {
          mark_->setGeometry(view_.geometry());
          mark_->raise();
          mark_->show();
        }
        break;
      case QEvent::FocusOut:
      case QEvent::Hide:
        mark_->hide();
        break;
      case QEvent::Move:
      case QEvent::Resize:
        mark_->setGeometry(view_.geometry());
        break;
      case QEvent::ParentChange:
        mark_->hide();
        mark_->setParent(view_.parentWidget());
        break;
      default:
        break;
    }
    return false;
  }

 private:
  // Ctrl+Tab and Ctrl+Shift+Tab are the keys that leave a control keeping Tab for itself:
  // here they leave as Tab and Shift+Tab do, rather than search the items for a tab.
  bool leaveWithControlTab(const QKeyEvent& key) {
    const bool tab = key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
    if (!tab || (key.modifiers() & Qt::ControlModifier) == 0) {
      return false;
    }
    const bool back = key.key() == Qt::Key_Backtab || (key.modifiers() & Qt::ShiftModifier) != 0;
    QKeyEvent plain(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    QCoreApplication::sendEvent(&view_, &plain);
    return true;
  }

  QAbstractItemView& view_;
  // Gone with the view, or before it with the view's parent.
  QPointer<FocusMark> mark_;
};

}  // namespace

void useItemViewByKeyboard(QAbstractItemView& view) {
  new ItemViewKeyboard(view);
}

}  // namespace orv::desktop
