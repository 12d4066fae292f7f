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

// libxml2 hands over printf-style messages; the attribute lets the compiler check the
// forwarding instead of warning about a format it cannot see.
__attribute__((format(printf, 2, 3))) void collectGenericError(void*, const char* format, ...) {
  char buffer[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  lastLibraryMessage() += QString::fromUtf8(buffer);
}

void collectStructuredError(void*, const xmlError* error) {
  if (error != nullptr && error->message != nullptr) {
    lastLibraryMessage() += QString::fromUtf8(error->message).trimmed();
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
