#pragma once

#include <QComboBox>

// A combo box that a screen reader names by what it chooses: its accessible name, else the
// text of the label it is the buddy of; the chosen item is its value. The desktop's own
// accessible combo box gives the chosen item as the name, so that a user would hear the
// value ("English") and never what the box chooses ("Language"). The chosen item is the
// selected item of its list, open or closed.
namespace orv::editors {

class LabelledComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit LabelledComboBox(QWidget* parent = nullptr);
};

}  // namespace orv::editors
