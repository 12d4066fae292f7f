// The message of a failed start, for each kind of failure, without binding anything: the
// privileged case needs no ordinary user, only the error number the system gives one.

#include "desktop/start_failure.h"

#include "core/language.h"
#include "platform/winsock_errors.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using namespace Qt::StringLiterals;
using orv::core::gLanguage;
using orv::desktop::fnctStartFailureMessage;
using orv::platform::winsockErrorFromErrno;

// One failed start. port is the configured text and may carry blanks or not be a number.
// errorNumber is a winsock-style code made from an errno, and reason is the system's wording
// passed through unchanged.
struct FailureCase {
  const char* what;
  QString port;
  int errorNumber;
  QString reason;
  QString advice;  // the language text of the second line, or none
};

TEST(StartFailure, TheMessageNamesThePortAndTheReasonAndSaysWhatToDo) {
  const orv::core::tLanguage saved = gLanguage;
  // The real English file is loaded so that the advice lines are compared with the shipped texts.
  // The previous global record is kept in saved.
  gLanguage = orv::core::fnctLoadLanguage(QStringLiteral(ORV_SOURCE_DIR "/lang/english.xml"));
  ASSERT_TRUE(gLanguage.blnLoaded);
  const QString inUse = u"MSGBOX/ERRORS/PORT_ALREADY_OPEN"_s;
  const QString privileged = u"MSGBOX/ERRORS/PRIVILEGED_PORT"_s;
  // For example, " 443 " with EACCES gives a first line naming port 443 (trimmed), plus the
  // privileged-port advice, since 443 is below 1024. The same error on 1024 gives one line only.
  const FailureCase cases[] = {
      {"the default port refused to an ordinary user", u"80"_s, winsockErrorFromErrno(EACCES), u"Permission denied."_s,
       privileged},
      {"the last port below 1024", u"1023"_s, winsockErrorFromErrno(EACCES), u"Permission denied."_s, privileged},
      {"a blank around the port", u" 443 "_s, winsockErrorFromErrno(EACCES), u"Permission denied."_s, privileged},
      {"a port from 1024 up refused by a rule", u"1024"_s, winsockErrorFromErrno(EACCES), u"Permission denied."_s,
       QString()},
      {"a port held by another program", u"8080"_s, winsockErrorFromErrno(EADDRINUSE), u"Address already in use."_s,
       inUse},
      {"a low port held by another program", u"80"_s, winsockErrorFromErrno(EADDRINUSE), u"Address already in use."_s,
       inUse},
      {"another failure", u"8080"_s, winsockErrorFromErrno(EADDRNOTAVAIL), u"Cannot assign requested address."_s,
       QString()},
      {"a port that is no number", u"eighty"_s, 0, u"Invalid argument."_s, QString()},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QString message = fnctStartFailureMessage(c.port, c.errorNumber, c.reason);
    const QStringList lines = message.split(u'\n');
    // The first line always reads "port <trimmed text>: <reason>", whatever the error number.
    EXPECT_EQ(lines.first(), u"The server could not listen on port "_s + c.port.trimmed() + u": "_s + c.reason);
    if (c.advice.isEmpty()) {
      EXPECT_EQ(lines.size(), 1) << message.toStdString();
    } else {
      ASSERT_EQ(lines.size(), 2) << message.toStdString();
      const QString advice = c.advice == inUse ? gLanguage.text(c.advice) : gLanguage.text(c.advice);
      EXPECT_EQ(lines[1], advice);
    }
  }
  // The privileged-port advice tells the user to pick a port from 1024 up.
  EXPECT_TRUE(gLanguage.text(privileged).contains(u"from 1024 up in the general settings"_s));
  // A reason that holds a place marker is shown as it is.
  EXPECT_EQ(fnctStartFailureMessage(u"8080"_s, 0, u"odd %1 reason"_s),
            u"The server could not listen on port 8080: odd %1 reason"_s);
  // Puts back the global language record for later tests.
  gLanguage = saved;
}

}  // namespace
