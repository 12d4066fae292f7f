/*
 * Moves a store file that could not be read aside with platform::setBadFileAside and reports the
 * outcome, with the reader's reason, to both the debug log and the console.
 */
#include "core/unread_store.h"

#include "core/debug_log.h"
#include "platform/set_aside.h"

namespace orv::core {

bool subSetUnreadStoreAside(const platform::FileInFolder& file, const QString& what, const QString& why) {
  QString error;
  const QString aside = platform::setBadFileAside(file, &error);
  const QString message = what + QStringLiteral(" could not be read whole (") + why +
                          (aside.isEmpty() ? QStringLiteral(") and could not be kept aside: ") + error
                                           : QStringLiteral("); the file is kept as ") + aside);
  subAddDebugEvent(message, DebugEventCategory::Always);
  subWriteConsoleLine(message);
  // Success follows only from a non-empty new name.
  return !aside.isEmpty();
}

}  // namespace orv::core
