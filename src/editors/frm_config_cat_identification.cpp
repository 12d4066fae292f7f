/*
 * Builds the identification category form: two number boxes for the error limit and the ban
 * duration, each driven by a NumberBoxKeys helper, and two options for the identification method.
 * loadValues turns gConfiguration.Protocol into texts through fnctIdentificationFields. Save
 * reruns both box checks, gathers IdentificationFields and hands them to subStoreIdentification
 * inside saveCategory.
 */
#include "editors/frm_config_cat_identification.h"

#include "core/configuration.h"
#include "editors/config_form_parts.h"
#include "editors/config_number_box.h"
#include "editors/identification_settings.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace orv::editors {

using core::gConfiguration;

frmConfig_CatIdentification::frmConfig_CatIdentification(QWidget* parent)
    : ConfigCategoryForm(ConfigCategory::Identification, parent) {
  setObjectName(QStringLiteral("frmConfig_CatIdentification"));
  fraIdentificationConfig_ = named(new QGroupBox(this), "fraIdentificationConfig");
  lblMaxIdentificationErrors_ = named(new QLabel(fraIdentificationConfig_), "lblMaxIdentificationErrors");
  txtMaxIdentificationErrors_ = named(new QLineEdit(fraIdentificationConfig_), "txtMaxIdentificationErrors");
  lblBanDuration_ = named(new QLabel(fraIdentificationConfig_), "lblBanDuration");
  txtBanDuration_ = named(new QLineEdit(fraIdentificationConfig_), "txtBanDuration");
  // The unit label is a fixed "s" and RefreshFormLang never sets it, so it stays the same in every
  // language.
  lblBanDuration_Unit_ = named(new QLabel(QStringLiteral("s"), fraIdentificationConfig_), "lblBanDuration_Unit");
  fraIdentificationMethod_ = named(new QGroupBox(this), "fraIdentificationMethod");
  optHtml_ = named(new QRadioButton(fraIdentificationMethod_), "optHtml");
  optHttp_ = named(new QRadioButton(fraIdentificationMethod_), "optHttp");
  createSaveButton();

  lblMaxIdentificationErrors_->setBuddy(txtMaxIdentificationErrors_);
  lblBanDuration_->setBuddy(txtBanDuration_);

  auto* limits = new QGridLayout(fraIdentificationConfig_);
  limits->addWidget(lblMaxIdentificationErrors_, 0, 0);
  limits->addWidget(txtMaxIdentificationErrors_, 0, 1);
  limits->addWidget(lblBanDuration_, 1, 0);
  limits->addWidget(txtBanDuration_, 1, 1);
  limits->addWidget(lblBanDuration_Unit_, 1, 2);
  // Column 0, the labels, takes the spare width, which pushes each box and the unit to the right
  // at their natural sizes.
  limits->setColumnStretch(0, 1);

  stackInFrame(fraIdentificationMethod_, {optHtml_, optHttp_});
  layOutForm({fraIdentificationConfig_, fraIdentificationMethod_});
  setTabChain({txtMaxIdentificationErrors_, txtBanDuration_, optHtml_, optHttp_, cmdSaveConfig_});

  constexpr QStringView widest = u"-0000000000";
  // Each checking lambda reads gConfiguration.Protocol when it is called, so it judges against the
  // record as it stands after any earlier Save. The second lambda gives the stored value back as
  // text.
  maxErrorsKeys_ = makeNumberBox(
      txtMaxIdentificationErrors_, widest,
      [](const QString& text) { return fnctCheckedMaxIdentificationErrorsText(text, gConfiguration.Protocol); },
      [] { return QString::number(gConfiguration.Protocol.MAX_IDENTIFICATION_ERROR); });
  banDurationKeys_ = makeNumberBox(
      txtBanDuration_, widest,
      [](const QString& text) { return fnctCheckedBanDurationText(text, gConfiguration.Protocol); },
      [] { return QString::number(gConfiguration.Protocol.BAN_DURATION); });
  offerSaveOnEdit({optHtml_, optHttp_});

  Form_Load();
}

void frmConfig_CatIdentification::RefreshFormLang() {
  setFormTexts({{fraIdentificationConfig_, u"FRAMES/IDENTIFICATION_CONFIG"},
                {fraIdentificationMethod_, u"FRAMES/IDENTIFICATION_METHOD"},
                {optHtml_, u"RADIO/IDENTIFICATION_HTML"},
                {optHttp_, u"RADIO/IDENTIFICATION_HTTP"}});
  setFieldLabel(lblMaxIdentificationErrors_, u"LABELS/MAX_IDENTIFICATION_ERROR");
  setFieldLabel(lblBanDuration_, u"LABELS/BAN_DURATION");
}

// Exactly one option ends up checked: optHtml_ when htmlForm is true, otherwise optHttp_. Both sit
// in one frame, so checking one unchecks the other.
void frmConfig_CatIdentification::loadValues() {
  const IdentificationFields fields = fnctIdentificationFields(gConfiguration.Protocol);
  txtMaxIdentificationErrors_->setText(fields.maxIdentificationErrors);
  txtBanDuration_->setText(fields.banDuration);
  (fields.htmlForm ? optHtml_ : optHttp_)->setChecked(true);
}

void frmConfig_CatIdentification::cmdSaveConfig_Click() {
  // A box that still has the focus has not run its check yet.
  maxErrorsKeys_->runCheck();
  banDurationKeys_->runCheck();
  // The texts are read only after both checks have run, so they hold checked values. The method is
  // stored as whether the HTML form option is on.
  const IdentificationFields fields{txtMaxIdentificationErrors_->text(), txtBanDuration_->text(),
                                    optHtml_->isChecked()};
  // fields is captured by reference, which holds here because saveCategory is given the lambda
  // while fields is still in scope.
  saveCategory([&fields](core::tConfiguration& record) { subStoreIdentification(fields, record.Protocol); });
}

}  // namespace orv::editors
