/*
 * Builds the start-failure text from the trimmed port and the reason, then adds one advice line
 * chosen by the Winsock error number.
 */
#include "desktop/start_failure.h"

#include "core/language.h"
#include "platform/winsock_errors.h"

namespace orv::desktop {

QString fnctStartFailureMessage(const QString& port, int errorNumber, const QString& reason) {
  using core::gLanguage;
  QString message = gLanguage.text(u"MSGBOX/ERRORS/START_FAILED").arg(port.trimmed(), reason);
  if (errorNumber == platform::kWsaEaddrinuse) {
    message += QLatin1Char('\n') + gLanguage.text(u"MSGBOX/ERRORS/PORT_ALREADY_OPEN");
  } else if (errorNumber == platform::kWsaEacces) {
    bool isNumber = false;
    const int number = port.trimmed().toInt(&isNumber);
    // A port text of " 80" trims to 80 and gets the privileged-port advice. A text such as "http"
    // fails toInt and gets none.
    if (isNumber && number > 0 && number < 1024) {
      message += QLatin1Char('\n') + gLanguage.text(u"MSGBOX/ERRORS/PRIVILEGED_PORT");
    }
  }
  return message;
}

}  // namespace orv::desktop
