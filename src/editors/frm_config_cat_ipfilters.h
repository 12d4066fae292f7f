#pragma once

#include "editors/config_categories.h"
#include "editors/config_list_editor.h"

#include <QString>

#include <optional>

class QGroupBox;
class QRadioButton;

// The IP filters category: the client addresses and whether the list names the only
// clients refused or the only clients admitted. The list and the options hold the working
// copy; the configuration record changes only on Save.
namespace orv::editors {

class frmConfig_CatIpFilters : public ConfigCategoryForm {
  Q_OBJECT

 public:
  explicit frmConfig_CatIpFilters(QWidget* parent = nullptr);

  void cmdSaveConfig_Click() override;

 private:
  void RefreshFormLang() override;
  void loadValues() override;
  std::optional<QString> acceptedAddress(const QString& text);

  ConfigListWidgets addresses_;
  QGroupBox* fraMethod_ = nullptr;
  QRadioButton* optAllowExcept_ = nullptr;
  QRadioButton* optDenyExcept_ = nullptr;
  ConfigListEditor* list_ = nullptr;
};

}  // namespace orv::editors
