#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QLineEdit;
class QPushButton;

// The list handling that the local path exclusions and the IP filters categories share: a
// list of texts with a text box, Add and Remove. Enter in the box adds, Delete in the list
// removes every selected item, F2 edits the current item in place; Add is offered while the
// box holds text, Remove while an item is selected. Every change of the list enables Save.
namespace orv::editors {

// The controls of a list category's frame.
struct ConfigListWidgets {
  QGroupBox* frame = nullptr;
  QListWidget* list = nullptr;
  QLineEdit* box = nullptr;
  QPushButton* add = nullptr;
  QPushButton* remove = nullptr;
};

// Their names (objectName).
struct ConfigListNames {
  const char* frame;
  const char* list;
  const char* box;
  const char* add;
  const char* remove;
};

// The frame on the form, the list across it and under it the text box with Add and Remove,
// each control named.
ConfigListWidgets makeConfigListFrame(QWidget* form, const ConfigListNames& names);

class ConfigListEditor : public QObject {
  Q_OBJECT

 public:
  // What a typed or edited text becomes in the list; nothing refuses it (the function says
  // why itself, when it should).
  using Acceptor = std::function<std::optional<QString>(const QString& text)>;

  // The editor wires the widgets the form made and lives as long as the list.
  ConfigListEditor(const ConfigListWidgets& widgets, QPushButton* save, QIcon icon, Acceptor typed, Acceptor edited);

  // The texts of the frame's controls in the language: frameName names the frame's title,
  // which the list and the text box also take as their accessible name.
  void refreshTexts(QStringView frameName);

  // Fills the list (at load); Save keeps its state.
  void fill(const QStringList& texts);
  // Appends an item, enables Save.
  void append(const QString& text);
  QStringList texts() const;

  void cmdAdd_Click();
  void cmdRemove_Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void addItem(const QString& text);
  void itemChanged(QListWidgetItem* item);
  void refreshRemove();
  void enableSave();

  QGroupBox* frame_;
  QListWidget* list_;
  QLineEdit* box_;
  QPushButton* add_;
  QPushButton* remove_;
  QPushButton* save_;
  QIcon icon_;
  Acceptor typed_;
  Acceptor edited_;
};

}  // namespace orv::editors
