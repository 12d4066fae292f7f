#pragma once

// The XML layer's hold on libxml2 and libxslt: the one set-up of both, the options every
// parse uses, and the parser's messages collected for the caller. Only src/platform's XML
// files include it; xml.h stays the layer's one public face.

#include <libxml/parser.h>

#include <QString>
#include <QtGlobal>

namespace orv::xml::internal {

// No network, no external DTD, no entity substitution; errors are collected, not printed.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Larger files are refused before parsing: no store of the system comes near this.
constexpr qint64 kMaxDocumentBytes = 256LL * 1024 * 1024;

// Sets the libraries up once: their allocators, where their messages go, and what a
// stylesheet may not do.
void ensureLibrary();

// Forgets the messages of earlier calls; from here on they belong to this one.
void beginCollecting();

// The line of the first error the parser reported since collecting began; 0 when none
// named a line.
int firstErrorLine();

// Tells error the libraries' messages since collecting began, or fallback when they said
// nothing.
void reportTo(QString* error, const QString& fallback);

// A failure before the parser ran: the parser's last message belongs to another document.
void fileError(QString* error, const QString& message);

}  // namespace orv::xml::internal
