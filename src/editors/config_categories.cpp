/*
 * Holds each configuration category's key, list text name and form object name in a table indexed
 * by code minus one, and a table of form makers filled with the seven forms on first use.
 * createConfigCategoryForm calls the registered maker, or builds an empty form when a slot has
 * none. ConfigCategoryForm gives every form its Save button, its language texts, a scrolling
 * column of frames, Save enabled by edits, and the save through subSaveCategory. Building an empty
 * form and finishing a load both record the category in gShownConfigCategory.
 */
#include "editors/config_categories.h"

#include "core/configuration.h"
#include "core/language.h"
#include "editors/config_category_save.h"
#include "editors/config_form_parts.h"
#include "editors/config_number_box.h"
#include "editors/frm_config_cat_boot.h"
#include "editors/frm_config_cat_general.h"
#include "editors/frm_config_cat_html.h"
#include "editors/frm_config_cat_identification.h"
#include "editors/frm_config_cat_ipfilters.h"
#include "editors/frm_config_cat_localpaths.h"
#include "editors/frm_config_cat_users.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

namespace orv::editors {
namespace {

struct CategoryNames {
  const char* key;
  const char* textName;
  const char* formName;
};

// In the order of the codes.
constexpr std::array<CategoryNames, kConfigCategoryCount> kCategories = {{
    {"general", "CONFIG_FORM/LISTVIEW/CONFIG_CATS_GENERAL", "frmConfig_CatGeneral"},
    {"html", "CONFIG_FORM/LISTVIEW/CONFIG_CATS_HTML", "frmConfig_CatHtml"},
    {"boot", "CONFIG_FORM/LISTVIEW/CONFIG_CATS_BOOT", "frmConfig_CatBoot"},
    {"localpaths", "CONFIG_FORM/LISTVIEW/CONFIG_CATS_LOCAL_PATHS", "frmConfig_CatLocalPaths"},
    {"ipfilters", "CONFIG_FORM/LISTVIEW/CONFIG_CATS_IP_FILTERS", "frmConfig_CatIpFilters"},
    {"users", "CONFIG_FORM/LISTVIEW/CONFIG_CATS_USERS", "frmConfig_CatUsers"},
    {"identification", "CONFIG_FORM/LISTVIEW/CONFIG_CATS_IDENTIFICATION", "frmConfig_CatIdentification"},
}};

// Codes start at 1, so IpFilters (5) is slot 4; the category must be one of the seven codes.
std::size_t slotOf(ConfigCategory category) {
  return static_cast<std::size_t>(static_cast<int>(category) - 1);
}

std::array<ConfigCategoryMaker, kConfigCategoryCount>& makers() {
  // Built once, on the first call; setConfigCategoryMaker later replaces single slots in it.
  static std::array<ConfigCategoryMaker, kConfigCategoryCount> registered = [] {
    std::array<ConfigCategoryMaker, kConfigCategoryCount> initial;
    initial[slotOf(ConfigCategory::General)] = [](QWidget* parent) { return new frmConfig_CatGeneral(parent); };
    initial[slotOf(ConfigCategory::Html)] = [](QWidget* parent) { return new frmConfig_CatHtml(parent); };
    initial[slotOf(ConfigCategory::Boot)] = [](QWidget* parent) { return new frmConfig_CatBoot(parent); };
    initial[slotOf(ConfigCategory::LocalPaths)] = [](QWidget* parent) { return new frmConfig_CatLocalPaths(parent); };
    initial[slotOf(ConfigCategory::IpFilters)] = [](QWidget* parent) { return new frmConfig_CatIpFilters(parent); };
    initial[slotOf(ConfigCategory::Users)] = [](QWidget* parent) { return new frmConfig_CatUsers(parent); };
    initial[slotOf(ConfigCategory::Identification)] = [](QWidget* parent) {
      return new frmConfig_CatIdentification(parent);
    };
    return initial;
  }();
  return registered;
}

// The form of a category that is not built yet: it only says which category is shown, so
// that the last category comes back when the window is restored.
class EmptyCategoryForm : public ConfigCategoryForm {
 public:
  EmptyCategoryForm(ConfigCategory category, QWidget* parent) : ConfigCategoryForm(category, parent) {
    setObjectName(QLatin1String(kCategories[slotOf(category)].formName));
    core::gConfiguration.AppDisplay.gShownConfigCategory = static_cast<int>(category);
  }
};

}  // namespace

QString configCategoryKey(ConfigCategory category) {
  return QLatin1String(kCategories[slotOf(category)].key);
}

std::optional<ConfigCategory> configCategoryOfKey(const QString& key) {
  // A linear search over the seven keys; the matching slot plus one is the code, so "USERS"
  // matches slot 5 and gives Users (6).
  for (int code = 1; code <= kConfigCategoryCount; ++code) {
    if (key.compare(QLatin1String(kCategories[static_cast<std::size_t>(code - 1)].key), Qt::CaseInsensitive) == 0) {
      return static_cast<ConfigCategory>(code);
    }
  }
  return std::nullopt;
}

QString configCategoryTextName(ConfigCategory category) {
  return QLatin1String(kCategories[slotOf(category)].textName);
}

ConfigCategoryForm::ConfigCategoryForm(ConfigCategory category, QWidget* parent)
    : QWidget(parent), category_(category) {
  // A first name for the form; setFormTexts sets it again whenever the texts are refreshed.
  setAccessibleName(core::gLanguage.text(configCategoryTextName(category)));
}

void ConfigCategoryForm::createSaveButton() {
  cmdSaveConfig_ = named(new QPushButton(this), "cmdSaveConfig");
  // The lambda calls the virtual cmdSaveConfig_Click, so a category's own override runs.
  connect(cmdSaveConfig_, &QPushButton::clicked, this, [this] { cmdSaveConfig_Click(); });
}

void ConfigCategoryForm::Form_Load() {
  // finishLoad runs last: the textChanged and toggled signals fired while loadValues fills the
  // controls enable Save, and finishLoad disables it again.
  RefreshFormLang();
  loadValues();
  finishLoad();
}

void ConfigCategoryForm::setFormTexts(std::initializer_list<ControlText> texts) {
  setControlTexts(texts);
  // Save is named apart because cmdSaveConfig_ belongs to the base; before createSaveButton it is
  // null, and qobject_cast of null matches neither branch, so it is skipped.
  setControlTexts({{cmdSaveConfig_, u"BUTTONS/SAVE"}});
  const QString name = core::gLanguage.text(configCategoryTextName(category_));
  setAccessibleName(name);
  // framesArea_ is set only by layOutForm; texts set before the layout leave the scroll bars
  // unnamed.
  if (framesArea_ != nullptr) {
    nameScrollBars(*framesArea_, name);
  }
}

void ConfigCategoryForm::offerSaveOnEdit(std::initializer_list<QWidget*> controls) {
  for (QWidget* control : controls) {
    // Controls that are neither line edits nor buttons get no connection.
    if (auto* box = qobject_cast<QLineEdit*>(control)) {
      connect(box, &QLineEdit::textChanged, this, &ConfigCategoryForm::enableSave);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      // A toggle counts as an edit whether it comes from a click, a key or an assistive tool.
      connect(button, &QAbstractButton::toggled, this, &ConfigCategoryForm::enableSave);
    }
  }
}

NumberBoxKeys* ConfigCategoryForm::makeNumberBox(QLineEdit* box, QStringView widest,
                                                 std::function<QString(const QString& text)> checkedText,
                                                 std::function<QString()> storedText) {
  box->setMaximumWidth(numberBoxWidth(*this, widest));
  // The text check and the stored text go to the keys, with Save as their target.
  auto* keys = new NumberBoxKeys(box, cmdSaveConfig_, std::move(checkedText), std::move(storedText));
  offerSaveOnEdit({box});
  return keys;
}

void ConfigCategoryForm::layOutForm(std::initializer_list<QWidget*> frames, QWidget* stretched) {
  auto* buttons = new QHBoxLayout;
  // The stretch pushes Save to the right edge.
  buttons->addStretch(1);
  buttons->addWidget(cmdSaveConfig_);

  // Larger text on a small screen: the frames scroll rather than squeeze over each other.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("scrConfigFrames"));
  scroll->setFrameShape(QFrame::NoFrame);
  // The column follows the scroll area's size, and scrolls only when the area is smaller than the
  // column needs.
  scroll->setWidgetResizable(true);
  scroll->setFocusPolicy(Qt::NoFocus);
  frames_ = new QWidget;
  frames_->setObjectName(QStringLiteral("fraConfigFrames"));
  auto* column = new QVBoxLayout(frames_);
  column->setContentsMargins(0, 0, 0, 0);
  for (QWidget* frame : frames) {
    // Each frame moves into the scrolled column, whatever its parent was.
    frame->setParent(frames_);
    column->addWidget(frame, frame == stretched ? 1 : 0);
  }
  // With no stretched frame, a trailing stretch keeps the frames together at the top.
  if (stretched == nullptr) {
    column->addStretch(1);
  }
  scroll->setWidget(frames_);
  framesArea_ = scroll;

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll, 1);
  layout->addLayout(buttons);
}

QSize ConfigCategoryForm::minimumSizeHint() const {
  // Before layOutForm and createSaveButton there is nothing to measure, so the widget's own hint
  // is used.
  if (frames_ == nullptr || layout() == nullptr || cmdSaveConfig_ == nullptr) {
    return QWidget::minimumSizeHint();
  }
  const QMargins margins = layout()->contentsMargins();
  const QSize column = frames_->minimumSizeHint();
  const QSize save = cmdSaveConfig_->sizeHint();
  // The column and Save stacked: column 300×400, Save 80×30, margins 9 and spacing 6 give 318×454.
  return {std::max(column.width(), save.width()) + margins.left() + margins.right(),
          column.height() + layout()->spacing() + save.height() + margins.top() + margins.bottom()};
}

void ConfigCategoryForm::enableSave() {
  cmdSaveConfig_->setEnabled(true);
}

void ConfigCategoryForm::finishLoad() {
  cmdSaveConfig_->setEnabled(false);
  core::gConfiguration.AppDisplay.gShownConfigCategory = static_cast<int>(category_);
}

bool ConfigCategoryForm::saveCategory(const std::function<void(core::tConfiguration& record)>& storeValues) {
  // On a failure Save stays enabled, so the user can press it again.
  if (!subSaveCategory(storeValues)) {
    return false;
  }
  cmdSaveConfig_->setEnabled(false);
  return true;
}

void setConfigCategoryMaker(ConfigCategory category, ConfigCategoryMaker maker) {
  makers()[slotOf(category)] = std::move(maker);
}

ConfigCategoryForm* createConfigCategoryForm(ConfigCategory category, QWidget* parent) {
  // An empty maker, as set by setConfigCategoryMaker with no function, gives the empty form.
  if (const ConfigCategoryMaker& maker = makers()[slotOf(category)]) {
    return maker(parent);
  }
  return new EmptyCategoryForm(category, parent);
}

}  // namespace orv::editors
