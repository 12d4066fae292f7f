/*
 * Builds and drives an editable list of texts for a settings category: makeConfigListFrame creates
 * and lays out the widgets, and ConfigListEditor wires them together. Each item keeps its last
 * accepted text in a data role beside its shown text; texts() reads that role, and itemChanged
 * compares against it. Typed and edited texts pass through the typed_ and edited_ acceptors, which
 * may rewrite or refuse them. Each accepted user change enables the shared Save button.
 */
#include "editors/config_list_editor.h"

#include "desktop/desktop_utils.h"
#include "desktop/item_view_keyboard.h"
#include "editors/config_form_parts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <utility>

namespace orv::editors {
namespace {

// The text an item had before an edit in place, to put back when the edit is refused.
constexpr int kAcceptedTextRole = Qt::UserRole;

}  // namespace

// Row 0 holds the list across three columns; row 1 holds the box, Add and Remove, and column 0
// takes the spare width.
ConfigListWidgets makeConfigListFrame(QWidget* form, const ConfigListNames& names) {
  ConfigListWidgets widgets;
  widgets.frame = named(new QGroupBox(form), names.frame);
  widgets.list = named(new QListWidget(widgets.frame), names.list);
  widgets.box = named(new QLineEdit(widgets.frame), names.box);
  widgets.add = named(new QPushButton(widgets.frame), names.add);
  widgets.remove = named(new QPushButton(widgets.frame), names.remove);
  auto* grid = new QGridLayout(widgets.frame);
  grid->addWidget(widgets.list, 0, 0, 1, 3);
  grid->addWidget(widgets.box, 1, 0);
  grid->addWidget(widgets.add, 1, 1);
  grid->addWidget(widgets.remove, 1, 2);
  grid->setColumnStretch(0, 1);
  return widgets;
}

// Parented to the list, so the editor goes when the list does.
ConfigListEditor::ConfigListEditor(const ConfigListWidgets& widgets, QPushButton* save, QIcon icon, Acceptor typed,
                                   Acceptor edited)
    : QObject(widgets.list),
      frame_(widgets.frame),
      list_(widgets.list),
      box_(widgets.box),
      add_(widgets.add),
      remove_(widgets.remove),
      save_(save),
      icon_(std::move(icon)),
      typed_(std::move(typed)),
      edited_(std::move(edited)) {
  list_->setViewMode(QListView::ListMode);
  list_->setFlow(QListView::TopToBottom);
  list_->setWrapping(true);
  list_->setResizeMode(QListView::Adjust);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::EditKeyPressed);
  list_->setIconSize(QSize(16, 16));
  list_->installEventFilter(this);
  desktop::useItemViewByKeyboard(*list_);

  connect(box_, &QLineEdit::textChanged, this, [this](const QString& text) { add_->setEnabled(!text.isEmpty()); });
  connect(box_, &QLineEdit::returnPressed, this, &ConfigListEditor::cmdAdd_Click);
  connect(add_, &QPushButton::clicked, this, &ConfigListEditor::cmdAdd_Click);
  connect(remove_, &QPushButton::clicked, this, &ConfigListEditor::cmdRemove_Click);
  connect(list_, &QListWidget::itemSelectionChanged, this, &ConfigListEditor::refreshRemove);
  connect(list_, &QListWidget::itemChanged, this, &ConfigListEditor::itemChanged);
  add_->setEnabled(false);
  remove_->setEnabled(false);
}

void ConfigListEditor::refreshTexts(QStringView frameName) {
  setControlTexts({{frame_, frameName}, {add_, u"BUTTONS/ADD"}, {remove_, u"BUTTONS/REMOVE"}});
  list_->setAccessibleName(configText(frameName));
  nameScrollBars(*list_, list_->accessibleName());
  // The list and the box that adds to it are told apart by name.
  box_->setAccessibleName(configText(u"LABELS/NEW_ENTRY").arg(configText(frameName)));
}

void ConfigListEditor::addItem(const QString& text) {
  // Signals are blocked while the item is built; otherwise setting its flags and role would emit
  // itemChanged and run edited_ on a text nobody edited.
  const QSignalBlocker blocker(list_);
  auto* item = new QListWidgetItem(icon_, text, list_);
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  item->setData(kAcceptedTextRole, text);
}

void ConfigListEditor::fill(const QStringList& texts) {
  // At load Save is left alone; refreshRemove runs because clear() drops the selection.
  list_->clear();
  for (const QString& text : texts) {
    addItem(text);
  }
  refreshRemove();
}

void ConfigListEditor::append(const QString& text) {
  addItem(text);
  enableSave();
}

QStringList ConfigListEditor::texts() const {
  QStringList all;
  for (int row = 0; row < list_->count(); ++row) {
    // Reads the accepted role, not the shown text.
    all.append(list_->item(row)->data(kAcceptedTextRole).toString());
  }
  return all;
}

void ConfigListEditor::cmdAdd_Click() {
  if (box_->text().isEmpty()) {
    return;
  }
  // A refused text stays in the box with the focus, to be corrected; the acceptor's result, not
  // the typed text, is what gets appended.
  const std::optional<QString> accepted = typed_(box_->text());
  if (!accepted) {
    box_->setFocus(Qt::OtherFocusReason);
    return;
  }
  // append enables Save before the focus moves there, since a disabled button cannot take the
  // focus.
  append(*accepted);
  box_->clear();
  save_->setFocus(Qt::OtherFocusReason);
}

void ConfigListEditor::cmdRemove_Click() {
  bool removed = false;
  // Rows go from the end so taking one out never shifts a row still to check: with rows 1 and 2
  // selected, row 2 goes first and row 1 keeps its index.
  for (int row = list_->count() - 1; row >= 0; --row) {
    if (list_->item(row)->isSelected()) {
      delete list_->takeItem(row);
      removed = true;
    }
  }
  if (removed) {
    enableSave();
    save_->setFocus(Qt::OtherFocusReason);
  }
  refreshRemove();
}

void ConfigListEditor::itemChanged(QListWidgetItem* item) {
  // itemChanged also fires for changes that leave the text as accepted, such as setData; those end
  // here.
  const QString before = item->data(kAcceptedTextRole).toString();
  if (item->text() == before) {
    return;
  }
  const std::optional<QString> accepted = edited_(item->text());
  // Keeps the setText and setData below from emitting itemChanged and re-entering this method.
  const QSignalBlocker blocker(list_);
  if (!accepted) {
    item->setText(before);
    return;
  }
  item->setText(*accepted);
  item->setData(kAcceptedTextRole, *accepted);
  enableSave();
  save_->setFocus(Qt::OtherFocusReason);
}

void ConfigListEditor::refreshRemove() {
  remove_->setEnabled(desktop::isListViewItemSelected(*list_) != 0);
}

void ConfigListEditor::enableSave() {
  save_->setEnabled(true);
}

bool ConfigListEditor::eventFilter(QObject* watched, QEvent* event) {
  // The editor of an item in place takes its own keys: a Delete that reaches the list is
  // meant for the selected items.
  if (watched == list_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    cmdRemove_Click();
    return true;
  }
  return false;
}

}  // namespace orv::editors
