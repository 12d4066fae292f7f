#include "editors/labelled_combo_box.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>

namespace orv::editors {
namespace {

// The box as the desktop's own combo box shows it to assistive tools (its list of items as
// its one child, a press or "show menu" opening and closing that list), named as any other
// control is.
class LabelledComboBoxInterface : public QAccessibleWidget {
 public:
  explicit LabelledComboBoxInterface(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Value ? box()->currentText() : QAccessibleWidget::text(kind);
  }

  int childCount() const override { return box()->view() != nullptr ? 1 : 0; }

  QAccessibleInterface* child(int index) const override {
    return index == 0 && box()->view() != nullptr ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr && box()->view() != nullptr && child->object() == box()->view() ? 0 : -1;
  }

  QAccessible::State state() const override {
    QAccessible::State shown = QAccessibleWidget::state();
    shown.expandable = true;
    shown.expanded = box()->isVisible() && box()->view() != nullptr && box()->view()->isVisible();
    return shown;
  }

  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

  QStringList keyBindingsForAction(const QString& /*actionName*/) const override { return {}; }

  void doAction(const QString& actionName) override {
    if (actionName != showMenuAction() && actionName != pressAction()) {
      QAccessibleWidget::doAction(actionName);
    } else if (box()->view() != nullptr && box()->view()->isVisible()) {
      box()->hidePopup();
    } else {
      box()->showPopup();
    }
  }

 private:
  QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* makeInterface(const QString& className, QObject* object) {
  if (className == QLatin1String(LabelledComboBox::staticMetaObject.className())) {
    if (auto* box = qobject_cast<LabelledComboBox*>(object)) {
      return new LabelledComboBoxInterface(box);
    }
  }
  return nullptr;
}

}  // namespace

LabelledComboBox::LabelledComboBox(QWidget* parent) : QComboBox(parent) {
  [[maybe_unused]] static const bool installed = [] {
    QAccessible::installFactory(&makeInterface);
    return true;
  }();
  // The chosen item is the selected item of the list even while the list is closed: there an
  // assistive tool reads the box's value.
  connect(this, &QComboBox::currentIndexChanged, this,
          [this](int index) { view()->setCurrentIndex(model()->index(index, modelColumn(), rootModelIndex())); });
}

}  // namespace orv::editors
