#pragma once

#include "core/configuration.h"
#include "platform/atomic_file.h"

#include <QString>

#include <optional>

// config.xml, the settings file of the application folder: the share store, the user
// accounts, the local-path exclusions, the IP filter and the settings of every category.
namespace orv::core {

// A settings file that is there but could not be read: where it is wrong, and where it was
// kept so that the next save of the defaults does not replace the user's shares and
// accounts.
struct tConfigurationReadFault {
  QString path;       // the file as it was found
  int line = 0;       // the line of its first fault; 0 when no line is to blame
  QString reason;     // the reader's words
  QString keptAs;     // the name the file now has; empty when it could not be moved
  QString keepError;  // why it could not be moved

  // The words for the user: which file, which line, where it is kept, and that the run goes
  // on with the default settings.
  QString message() const;
};

// Reads the file into a new record (gConfiguration is not touched): the tuning
// parameters at their defaults, every value the file holds that passes its checks, and the
// defaults of fnctCheckConfiguration for the rest. Never fails: a missing, empty or broken
// file gives the record of defaults. Also scans the resources folder for file-type icons.
// A regular file that is not empty but is not a readable settings document (not XML,
// unreadable, or without its CONFIGURATION element) is first renamed to its name, ".bad-"
// and the date and time (never replacing an earlier one), reported in the debug log and on
// the console, and described in fault when one is given. One that cannot be renamed sets
// blnUnreadConfigNotKept: subSaveConfiguration then renames it first, or refuses.
tConfiguration fnctLoadConfiguration(const platform::FileInFolder& file,
                                     std::optional<tConfigurationReadFault>* fault = nullptr);

// The XML text that subSaveConfiguration writes for the record.
QByteArray fnctBuildConfigurationBytes(const tConfiguration& record);

// Writes gConfiguration to the file, replacing the file only once the new one is complete on
// disk and readable by the owner alone (it holds passwords); then clears blnConfigModified.
// A failure leaves the old file as it was and blnConfigModified set, writes the reason to
// the debug log and the console, and is returned so that the caller can show it. A file
// start-up could neither read nor keep aside is kept aside now, or left whole and the save
// refused.
platform::WriteResult subSaveConfiguration(const platform::FileInFolder& file);

}  // namespace orv::core
