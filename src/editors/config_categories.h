#pragma once

#include "editors/config_form_parts.h"

#include <QString>
#include <QStringView>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>

class QAbstractScrollArea;
class QLineEdit;
class QPushButton;

namespace orv::core {
struct tConfiguration;
}

// The seven categories of the configuration panel: their codes, keys and list texts, and
// the makers of their forms. A category whose form is not registered shows an empty form.
namespace orv::editors {

class NumberBoxKeys;

// The codes of gShownConfigCategory; each is also the item's position in the category list.
enum class ConfigCategory {
  General = 1,
  Html = 2,
  Boot = 3,
  LocalPaths = 4,
  IpFilters = 5,
  Users = 6,
  Identification = 7,
};

inline constexpr int kConfigCategoryCount = 7;

// "general", "html", "boot", "localpaths", "ipfilters", "users", "identification".
QString configCategoryKey(ConfigCategory category);
// The category of a key, compared ignoring case; nothing for any other text.
std::optional<ConfigCategory> configCategoryOfKey(const QString& key);
// The name of the category's list text in the language record ("CONFIG_FORM/LISTVIEW/...").
QString configCategoryTextName(ConfigCategory category);

// What every category form is: a widget whose Save button writes config.xml. The host
// only creates, places and destroys it. A form makes its controls, then Save
// (createSaveButton), lays them out (layOutForm), and ends its making with Form_Load.
class ConfigCategoryForm : public QWidget {
  Q_OBJECT

 public:
  explicit ConfigCategoryForm(ConfigCategory category, QWidget* parent = nullptr);

  ConfigCategory category() const { return category_; }

  // What the frames need unscrolled, with Save under them: the host's window grows to it
  // where the screen allows, and the frames scroll below it.
  QSize minimumSizeHint() const override;

  // Save's click: the category's values go into the record and config.xml.
  virtual void cmdSaveConfig_Click() {}

 protected:
  // Makes cmdSaveConfig_, its click calling cmdSaveConfig_Click; called after the category's
  // own controls are made.
  void createSaveButton();
  // The load: the texts of the language, the record's values into the controls, then
  // finishLoad.
  void Form_Load();
  // The texts of the category's controls in the language (setFormTexts).
  virtual void RefreshFormLang() {}
  // The record's values into the controls.
  virtual void loadValues() {}
  // setControlTexts of the category's controls, Save's text, and the category's name for
  // the form and the scroll bars of its frames.
  void setFormTexts(std::initializer_list<ControlText> texts);
  // Any edit of these controls offers Save: a check box or option toggled, a text box's
  // text changed.
  void offerSaveOnEdit(std::initializer_list<QWidget*> controls);
  // A number box of the category: as wide as the widest text it shows, its keys and its check
  // (NumberBoxKeys, Save its target), its edits offering Save. The keys live as long as the box.
  NumberBoxKeys* makeNumberBox(QLineEdit* box, QStringView widest,
                               std::function<QString(const QString& text)> checkedText,
                               std::function<QString()> storedText);
  // The frames one under the other and Save under them at the right. The stretched frame
  // takes the height left; with none, the room left stays under the frames. The frames
  // scroll when the form is smaller than they need; Save stays in sight.
  void layOutForm(std::initializer_list<QWidget*> frames, QWidget* stretched = nullptr);
  // Any edit offers Save.
  void enableSave();
  // The end of a load: nothing is edited yet, and the panel comes back to this category.
  void finishLoad();
  // subSaveCategory; once written, Save waits for the next edit.
  bool saveCategory(const std::function<void(core::tConfiguration& record)>& storeValues);

  QPushButton* cmdSaveConfig_ = nullptr;

 private:
  ConfigCategory category_;
  QWidget* frames_ = nullptr;                  // the scrolled column of frames
  QAbstractScrollArea* framesArea_ = nullptr;  // what scrolls it
};

// Makes a new form of one category. Every category's form is registered from the start;
// a category without a maker gets an empty form.
using ConfigCategoryMaker = std::function<ConfigCategoryForm*(QWidget* parent)>;
void setConfigCategoryMaker(ConfigCategory category, ConfigCategoryMaker maker);
ConfigCategoryForm* createConfigCategoryForm(ConfigCategory category, QWidget* parent);

}  // namespace orv::editors
