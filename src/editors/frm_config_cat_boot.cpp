/*
 * Edits the boot settings: loadValues reads the tray and server flags from the configuration and
 * the autostart box from the session's autostart entry, and cmdSaveConfig_Click applies the box to
 * that entry before writing the other two flags. startWinAtLoad_ records what the entry held when
 * last read or written, and the change to apply is worked out against it.
 */
#include "editors/frm_config_cat_boot.h"

#include "core/configuration.h"
#include "editors/boot_settings.h"
#include "editors/config_category_save.h"
#include "editors/config_form_parts.h"
#include "platform/autostart_entry.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>

namespace orv::editors {
using core::gConfiguration;

frmConfig_CatBoot::frmConfig_CatBoot(QWidget* parent)
    : ConfigCategoryForm(ConfigCategory::Boot, parent), programPath_(QCoreApplication::applicationFilePath()) {
  setObjectName(QStringLiteral("frmConfig_CatBoot"));
  fraBoot_ = named(new QGroupBox(this), "fraBoot");
  chkStartWin_ = named(new QCheckBox(fraBoot_), "chkStartWin");
  chkStartTray_ = named(new QCheckBox(fraBoot_), "chkStartTray");
  chkStartServOnLoad_ = named(new QCheckBox(fraBoot_), "chkStartServOnLoad");
  createSaveButton();

  stackInFrame(fraBoot_, {chkStartWin_, chkStartTray_, chkStartServOnLoad_});
  layOutForm({fraBoot_});
  setTabChain({chkStartWin_, chkStartTray_, chkStartServOnLoad_, cmdSaveConfig_});

  offerSaveOnEdit({chkStartWin_, chkStartTray_, chkStartServOnLoad_});

  Form_Load();
}

void frmConfig_CatBoot::RefreshFormLang() {
  setFormTexts({{fraBoot_, u"FRAMES/BOOT"},
                {chkStartWin_, u"CHECKBOX/WIN_START"},
                {chkStartTray_, u"CHECKBOX/TRAY_START"},
                {chkStartServOnLoad_, u"CHECKBOX/START_SERVER_ON_LOAD"}});
}

void frmConfig_CatBoot::loadValues() {
  const BootFields fields = fnctBootFields(gConfiguration.Other);
  chkStartTray_->setChecked(fields.startInTray);
  chkStartServOnLoad_->setChecked(fields.startServerOnLoad);
  const std::optional<QByteArray> entry = platform::readAutostartEntry();
  // Checked only when an entry was read and isAutostartEntryStarting accepts it for programPath_.
  startWinAtLoad_ = entry && isAutostartEntryStarting(*entry, programPath_);
  chkStartWin_->setChecked(startWinAtLoad_);
}

void frmConfig_CatBoot::cmdSaveConfig_Click() {
  const bool startWin = chkStartWin_->isChecked();
  // The change is worked out from startWinAtLoad_, not from config.xml; on success the box becomes
  // the new baseline, on failure the baseline stays so a later Save tries the same change again.
  const AutostartChange change = fnctAutostartChange(startWinAtLoad_, startWin);
  const platform::WriteResult autostart = fnctApplyAutostartChange(change, programPath_);
  if (autostart.ok) {
    startWinAtLoad_ = startWin;
  } else {
    showConfigError(fnctAutostartFailureText(change, autostart));
  }
  const BootFields fields{chkStartTray_->isChecked(), chkStartServOnLoad_->isChecked()};
  // config.xml is written even when the autostart change failed.
  const bool written = subSaveCategory([&fields](core::tConfiguration& record) { subStoreBoot(fields, record.Other); });
  // Save stays offered while the entry or config.xml does not hold what the boxes show.
  if (written && autostart.ok) {
    cmdSaveConfig_->setEnabled(false);
  }
}

}  // namespace orv::editors
