/*
 * Applies a category's values to gConfiguration and writes the whole record to config.xml, putting
 * the record back when the write fails. subSaveCategory adds the critical message box that tells
 * the user about the failure.
 */
#include "editors/config_category_save.h"

#include "core/app_info.h"
#include "core/application_folder.h"
#include "core/config_file.h"
#include "desktop/message_box.h"

#include <utility>

namespace orv::editors {

using core::gConfiguration;

platform::FileInFolder fnctConfigFile() {
  return core::applicationFile(QStringLiteral("config.xml"));
}

platform::WriteResult fnctSaveCategory(const std::function<void(core::tConfiguration& record)>& storeValues) {
  // A copy taken before the change, so that a failed write can restore it.
  core::tConfiguration before = gConfiguration;
  storeValues(gConfiguration);
  // The whole record is written, not only the fields storeValues changed.
  const platform::WriteResult result = core::subSaveConfiguration(fnctConfigFile());
  if (!result.ok) {
    // The run-time state is not a setting: it stays as it is now.
    core::tAppState state = std::move(gConfiguration.AppState);
    gConfiguration = std::move(before);
    gConfiguration.AppState = std::move(state);
    // Set on the restored record, after the run-time state is moved back in.
    gConfiguration.AppState.blnConfigModified = true;
  }
  return result;
}

QString fnctSaveFailureText(const platform::WriteResult& result) {
  return QStringLiteral("The configuration could not be saved: ") + result.error +
         QStringLiteral(".\nThe changes are not in effect; press Save again once the cause is mended.");
}

bool subSaveCategory(const std::function<void(core::tConfiguration& record)>& storeValues) {
  const platform::WriteResult result = fnctSaveCategory(storeValues);
  if (!result.ok) {
    desktop::showMessageBox({fnctSaveFailureText(result), core::applicationTitle(), desktop::MessageIcon::Critical,
                             desktop::MessageButtons::Ok});
  }
  return result.ok;
}

}  // namespace orv::editors
