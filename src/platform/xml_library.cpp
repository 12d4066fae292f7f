#include "platform/xml_library.h"

#include "platform/block_pools.h"

#include <libxml/xmlerror.h>
#include <libxslt/security.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>

namespace orv::xml::internal {
namespace {

QString& lastLibraryMessage() {
  static QString message;
  return message;
}

int& firstLine() {
  static int line = 0;
  return line;
}

// The last message collected is whole: the next one is set apart from it.
bool& messageEnded() {
  static bool ended = false;
  return ended;
}

// Adds a message, or a piece of one, to those collected. Each whole message stands apart
// from the one before it ("; "), so that a reader tells where one ends: the parser gives them
// without a mark of their end, and a piece of a printf-style one ends its message with a line
// break.
void collect(QStringView text, bool whole) {
  const QStringView shown = whole ? text.trimmed() : text;
  QString& message = lastLibraryMessage();
  if (messageEnded() && !message.isEmpty() && !shown.trimmed().isEmpty()) {
    message += QStringLiteral("; ");
  }
  const bool endsMessage = whole || shown.endsWith(u'\n');
  message += endsMessage ? shown.trimmed() : shown;
  messageEnded() = endsMessage;
}

// libxml2 hands over printf-style messages; the attribute lets the compiler check the
// forwarding instead of warning about a format it cannot see.
__attribute__((format(printf, 2, 3))) void collectGenericError(void*, const char* format, ...) {
  char buffer[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  collect(QString::fromUtf8(buffer), false);
}

void collectStructuredError(void*, const xmlError* error) {
  if (error != nullptr && error->message != nullptr) {
    collect(QString::fromUtf8(error->message), true);
  }
  if (error != nullptr && error->line > 0 && firstLine() == 0) {
    firstLine() = error->line;
  }
}

struct LibraryInit {
  LibraryInit() {
    platform::useBlockPoolsForXml();
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, collectGenericError);
    xmlSetStructuredErrorFunc(nullptr, reinterpret_cast<xmlStructuredErrorFunc>(collectStructuredError));
    xsltSetGenericErrorFunc(nullptr, collectGenericError);
    // Stylesheets may read files (imports of the resources folder) but never write
    // files, create folders or reach the network.
    xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    xsltSetDefaultSecurityPrefs(prefs);
  }
};

}  // namespace

void ensureLibrary() {
  static const LibraryInit init;
}

void beginCollecting() {
  ensureLibrary();
  lastLibraryMessage().clear();
  firstLine() = 0;
  messageEnded() = false;
}

int firstErrorLine() {
  return firstLine();
}

void reportTo(QString* error, const QString& fallback) {
  if (error != nullptr) {
    *error = lastLibraryMessage().isEmpty() ? fallback : lastLibraryMessage();
  }
}

void fileError(QString* error, const QString& message) {
  if (error != nullptr) {
    *error = message;
  }
}

}  // namespace orv::xml::internal
