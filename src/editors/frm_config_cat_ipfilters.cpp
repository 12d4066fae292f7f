/*
 * Builds the IP filters category form: an address list frame made by makeConfigListFrame and run
 * by ConfigListEditor, plus two options. The options say whether the listed addresses are the
 * exceptions to allowing or to denying. Typed and edited addresses pass through acceptedAddress,
 * which accepts only what fnctCanonicalIpAddress turns into a canonical text. Save asks for
 * confirmation when isRefusingEveryone holds, then stores IpFilterFields through saveCategory.
 */
#include "editors/frm_config_cat_ipfilters.h"

#include "core/app_info.h"
#include "core/configuration.h"
#include "core/language.h"
#include "desktop/message_box.h"
#include "editors/config_form_parts.h"
#include "editors/config_list_editor.h"
#include "editors/ip_filter_settings.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

namespace orv::editors {
namespace {

using core::gConfiguration;

// A screen on its foot: one client machine.
QIcon addressIcon(const QPalette& palette) {
  // Drawn at run time with the palette's highlight and base colours, so the icon follows the
  // current theme.
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(QPen(palette.color(QPalette::Highlight), 1.5));
  painter.setBrush(palette.color(QPalette::Base));
  painter.drawRoundedRect(QRectF(1.5, 2.5, 13, 9), 1, 1);
  painter.drawLine(QPointF(8, 11.5), QPointF(8, 14));
  painter.drawLine(QPointF(4.5, 14.25), QPointF(11.5, 14.25));
  return QIcon(picture);
}

}  // namespace

frmConfig_CatIpFilters::frmConfig_CatIpFilters(QWidget* parent)
    : ConfigCategoryForm(ConfigCategory::IpFilters, parent) {
  setObjectName(QStringLiteral("frmConfig_CatIpFilters"));
  addresses_ = makeConfigListFrame(
      this, {"fraIpAddress", "lvwIpAddressList", "txtIpAddress", "cmdAddIpAddress", "cmdRemoveIpAddress"});
  fraMethod_ = named(new QGroupBox(this), "fraMethod");
  optAllowExcept_ = named(new QRadioButton(fraMethod_), "optAllowExcept");
  optDenyExcept_ = named(new QRadioButton(fraMethod_), "optDenyExcept");
  createSaveButton();

  stackInFrame(fraMethod_, {optAllowExcept_, optDenyExcept_});
  layOutForm({addresses_.frame, fraMethod_}, addresses_.frame);
  setTabChain({addresses_.list, addresses_.box, addresses_.add, addresses_.remove, optAllowExcept_, optDenyExcept_,
               cmdSaveConfig_});

  // One check serves both for an address typed in the box and for an address edited in the list.
  const auto accept = [this](const QString& text) { return acceptedAddress(text); };
  list_ = new ConfigListEditor(addresses_, cmdSaveConfig_, addressIcon(palette()), accept, accept);
  // A click counts even on the option already chosen; a toggle counts from any source.
  offerSaveOnEdit({optAllowExcept_, optDenyExcept_});
  for (QRadioButton* option : {optAllowExcept_, optDenyExcept_}) {
    connect(option, &QRadioButton::clicked, this, &frmConfig_CatIpFilters::enableSave);
  }

  Form_Load();
}

void frmConfig_CatIpFilters::RefreshFormLang() {
  list_->refreshTexts(u"FRAMES/IP_FILTERS_LIST");
  setFormTexts({{fraMethod_, u"FRAMES/IP_FILTERS_METHOD"},
                {optAllowExcept_, u"RADIO/IP_FILTERS_ALLOW_EXCEPT"},
                {optDenyExcept_, u"RADIO/IP_FILTERS_DENY_EXCEPT"}});
}

void frmConfig_CatIpFilters::loadValues() {
  // allowExcept picks optAllowExcept_, otherwise optDenyExcept_, so exactly one option is on after
  // loading.
  const IpFilterFields fields = fnctIpFilterFields(gConfiguration.IpFilters);
  (fields.allowExcept ? optAllowExcept_ : optDenyExcept_)->setChecked(true);
  list_->fill(fields.addresses);
}

// Returns the canonical text or nothing. The error message is shown here, so callers only have to
// drop input that comes back empty.
std::optional<QString> frmConfig_CatIpFilters::acceptedAddress(const QString& text) {
  std::optional<QString> address = fnctCanonicalIpAddress(text);
  if (!address) {
    showConfigError(core::gLanguage.text(u"MSGBOX/ERRORS/INVALID_IP"));
  }
  return address;
}

void frmConfig_CatIpFilters::cmdSaveConfig_Click() {
  // Each address added or edited in the form went through acceptedAddress before reaching the
  // list.
  const IpFilterFields fields{list_->texts(), optAllowExcept_->isChecked()};
  // The question is asked only when isRefusingEveryone holds. Any answer other than Yes leaves the
  // record untouched and Save still on.
  if (isRefusingEveryone(fields) &&
      desktop::showMessageBox({fnctRefuseEveryoneQuestion(), core::applicationTitle(), desktop::MessageIcon::Question,
                               desktop::MessageButtons::YesNo}) != desktop::MessageAnswer::Yes) {
    return;
  }
  saveCategory([&fields](core::tConfiguration& record) { subStoreIpFilters(fields, record.IpFilters); });
}

}  // namespace orv::editors
