#pragma once

#include "editors/config_categories.h"
#include "editors/config_list_editor.h"

#include <QList>
#include <QUrl>

class QGroupBox;
class QRadioButton;

// The local path exclusions category: patterns of local paths that the server never
// serves, typed (a contained text or an exact path) or made by dropping files and folders.
// The list holds the working copy; the configuration record changes only on Save.
namespace orv::editors {

class frmConfig_CatLocalPaths : public ConfigCategoryForm {
  Q_OBJECT

 public:
  explicit frmConfig_CatLocalPaths(QWidget* parent = nullptr);

  void cmdSaveConfig_Click() override;
  // What a drop of these addresses on the list or on the text box does.
  void lvwExclusions_Drop(const QList<QUrl>& urls);
  void txtExclusion_Drop(const QList<QUrl>& urls);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RefreshFormLang() override;
  void loadValues() override;

  ConfigListWidgets exclusions_;
  QGroupBox* fraExclusionMethod_ = nullptr;
  QRadioButton* optLocalPathContains_ = nullptr;
  QRadioButton* optLocalPathIs_ = nullptr;
  ConfigListEditor* list_ = nullptr;
};

}  // namespace orv::editors
