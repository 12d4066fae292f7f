// The identification category driven as a user drives it, with config.xml read back.

#include "editors/frm_config_cat_identification.h"
#include "config_form_fixture.h"

#include <QLabel>
#include <QRadioButton>

namespace {

using namespace orv::editors;
using orv::core::gConfiguration;

// Fixture that stores a 5-error limit, a 600-second ban and method 1 before showing the form, then
// keeps the two boxes and two options the tests drive.
class IdentificationForm : public ConfigFormTest<frmConfig_CatIdentification> {
 protected:
  void SetUp() override {
    ConfigFormTest::SetUp();
    gConfiguration.Protocol.MAX_IDENTIFICATION_ERROR = 5;
    gConfiguration.Protocol.BAN_DURATION = 600;
    gConfiguration.Protocol.IDENTIFICATION_METHOD = 1;
    // Stops SetUp if the form fails to show, before any child lookup.
    ASSERT_NO_FATAL_FAILURE(showForm(560, 420));
    limit_ = child<QLineEdit>("txtMaxIdentificationErrors");
    ban_ = child<QLineEdit>("txtBanDuration");
    html_ = child<QRadioButton>("optHtml");
    http_ = child<QRadioButton>("optHttp");
  }

  QLineEdit* limit_ = nullptr;
  QLineEdit* ban_ = nullptr;
  QRadioButton* html_ = nullptr;
  QRadioButton* http_ = nullptr;
};

TEST_F(IdentificationForm, ShowsTheStoredSettingsWithSaveDisabled) {
  EXPECT_EQ(limit_->text(), QStringLiteral("5"));
  EXPECT_EQ(ban_->text(), QStringLiteral("600"));
  EXPECT_TRUE(http_->isChecked());
  expectLoaded(ConfigCategory::Identification, {{"fraIdentificationConfig", u"FRAMES/IDENTIFICATION_CONFIG"},
                                                {"fraIdentificationMethod", u"FRAMES/IDENTIFICATION_METHOD"},
                                                {"optHtml", u"RADIO/IDENTIFICATION_HTML"},
                                                {"optHttp", u"RADIO/IDENTIFICATION_HTTP"},
                                                {"cmdSaveConfig", u"BUTTONS/SAVE"}});
  EXPECT_EQ(child<QLabel>("lblBanDuration_Unit")->text(), QStringLiteral("s"));
  EXPECT_EQ(child<QLabel>("lblBanDuration")->text(), text(u"CONFIG_FORM/LABELS/BAN_DURATION") + QStringLiteral(" :"));
  EXPECT_EQ(limit_->accessibleName(), text(u"CONFIG_FORM/LABELS/MAX_IDENTIFICATION_ERROR"));
}

TEST_F(IdentificationForm, LeavingABoxPutsTheStoredValueBackForARefusedText) {
  struct Case {
    const char* typed;
    const char* limitKept;
    const char* banKept;
  };
  // Each row types the same text into both boxes. The limit keeps fractions, -1 and 86401 but
  // refuses 0, -2 and letters. The ban keeps fractions and 86400 but refuses -1 and 86401, so
  // 86400 is its largest value.
  const std::vector<Case> cases = {
      {"2.5", "2.5", "2.5"},     {"0.6", "0.6", "0.6"}, {"0", "5", "600"},   {"-2", "5", "600"},
      {"86401", "86401", "600"}, {"abc", "5", "600"},   {"-1", "-1", "600"}, {"86400", "86400", "86400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    typeInto(limit_, QLatin1String(c.typed));
    typeInto(ban_, QLatin1String(c.typed));  // the limit box loses the focus
    html_->setFocus();                       // and now the ban box
    EXPECT_EQ(limit_->text(), QLatin1String(c.limitKept));
    EXPECT_EQ(ban_->text(), QLatin1String(c.banKept));
  }
  // Leaving a box changes only the form, never the record.
  EXPECT_EQ(gConfiguration.Protocol.MAX_IDENTIFICATION_ERROR, 5);
}

TEST_F(IdentificationForm, EnterMovesToSaveOnlyWhenSaveIsEnabledAndEscapeShowsTheStoredValue) {
  limit_->setFocus();
  QTest::keyClick(limit_, Qt::Key_Return);
  EXPECT_TRUE(limit_->hasFocus());  // Save is disabled

  typeInto(limit_, QStringLiteral("9"));
  typeInto(ban_, QStringLiteral("1234"));
  ASSERT_TRUE(save_->isEnabled());
  // Escape restores the stored ban of 600 and, with Save enabled, moves the focus there; the limit
  // keeps its edit.
  QTest::keyClick(ban_, Qt::Key_Escape);
  EXPECT_EQ(ban_->text(), QStringLiteral("600"));
  EXPECT_TRUE(save_->hasFocus());
  EXPECT_EQ(limit_->text(), QStringLiteral("9"));

  typeInto(limit_, QStringLiteral("0"));
  QTest::keyClick(limit_, Qt::Key_Enter);
  EXPECT_TRUE(save_->hasFocus());
  EXPECT_EQ(limit_->text(), QStringLiteral("5"));  // checked when it lost the focus
}

TEST_F(IdentificationForm, SaveChecksTheBoxThatStillHasTheFocusAndWritesConfig) {
  typeInto(limit_, QStringLiteral("2.5"));
  typeInto(ban_, QStringLiteral("86401"));  // never loses the focus
  html_->click();
  ASSERT_TRUE(ban_->hasFocus());
  form_->cmdSaveConfig_Click();
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_FALSE(save_->isEnabled());
  EXPECT_EQ(ban_->text(), QStringLiteral("600"));
  const orv::core::tConfiguration reloaded = reload();
  // "2.5" is stored as 2.
  EXPECT_EQ(reloaded.Protocol.MAX_IDENTIFICATION_ERROR, 2);
  EXPECT_EQ(reloaded.Protocol.BAN_DURATION, 600);
  // The HTML option is stored as 2; the HTTP option, as set up, is 1.
  EXPECT_EQ(reloaded.Protocol.IDENTIFICATION_METHOD, 2);
  EXPECT_EQ(gConfiguration.Protocol.IDENTIFICATION_METHOD, 2);
}

TEST_F(IdentificationForm, SwitchingTheMethodAndBackEnablesSaveWhichRewritesConfigUnchanged) {
  // The file is removed first, so the check below reads a file written by this Save.
  QFile::remove(configPath());
  html_->click();
  http_->click();
  ASSERT_TRUE(save_->isEnabled());
  QTest::mouseClick(save_, Qt::LeftButton);
  EXPECT_FALSE(save_->isEnabled());
  // Back on HTTP, method 1 is written even though no value changed.
  EXPECT_EQ(reload().Protocol.IDENTIFICATION_METHOD, 1);
  saveArtifact(*form_, QStringLiteral("config-identification"));
}

TEST_F(IdentificationForm, AnOptionToggledByAnAssistiveToolEnablesSave) {
  // toggle changes the option without a click, as an assistive tool would, and Save must still
  // notice.
  html_->toggle();
  EXPECT_TRUE(html_->isChecked());
  EXPECT_TRUE(save_->isEnabled());
}

TEST_F(IdentificationForm, ASaveIntoAReadOnlyFolderSaysSoAndKeepsSaveEnabled) {
  typeInto(limit_, QStringLiteral("3"));
  html_->click();
  ASSERT_NO_FATAL_FAILURE(clickWithFolderReadOnly(save_, app_.path()));
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].startsWith(QStringLiteral("The configuration could not be saved")));
  EXPECT_TRUE(save_->isEnabled());
  // The failed save leaves the edit pending: the record is unchanged and still marked modified,
  // and the form keeps the typed 3.
  EXPECT_TRUE(gConfiguration.AppState.blnConfigModified);
  EXPECT_EQ(gConfiguration.Protocol.MAX_IDENTIFICATION_ERROR, 5);
  EXPECT_EQ(gConfiguration.Protocol.IDENTIFICATION_METHOD, 1);
  EXPECT_EQ(limit_->text(), QStringLiteral("3"));
  EXPECT_EQ(reload().Protocol.MAX_IDENTIFICATION_ERROR, 20);  // the file as it was: no setting

  QTest::mouseClick(save_, Qt::LeftButton);  // the folder is writable again
  EXPECT_EQ(messages_.size(), 1);
  EXPECT_FALSE(gConfiguration.AppState.blnConfigModified);
  EXPECT_EQ(reload().Protocol.MAX_IDENTIFICATION_ERROR, 3);
}

}  // namespace
