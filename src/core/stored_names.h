#pragma once

#include "platform/xml.h"

#include <QString>
#include <QStringView>

#include <optional>

// Names kept in the program's XML files (local paths, logins, exclusions, paths of sent files
// and of thumbnail sources) come from folder listings and editors, and a Linux name may hold
// what XML 1.0 cannot carry: a byte of a name that is not valid UTF-8 (held as a lone
// surrogate, platform/surrogate_escape.h) or a control character. Written as they are, such
// characters would come back as U+FFFD, and the name would point at nothing, or at another
// file whose name differs only there.
//
// Such a name is written twice: its usual attribute holds the name with U+FFFD in place of
// each character XML cannot carry (what a reader of that attribute alone takes), and an
// attribute of the same name followed by "Bytes" holds its exact bytes, percent-encoded in
// plain ASCII. Every other name is written alone, in its usual attribute, so a file of
// ordinary names holds nothing else, and a file without exact forms reads as its usual
// attributes say.
namespace orv::core {

// True when the text holds a control character (code below 32) or a unit XML 1.0 cannot
// hold: the text would not read back as it was written.
bool fnctNeedsExactForm(QStringView text);

// The exact form of the text: its UTF-8 bytes (an escaped byte as itself), each byte other
// than the letters, the digits and "&*-./=?@_" as "%" and two upper-case hexadecimal digits.
QString fnctExactFormOf(const QString& text);

// The text of an exact form, or nothing when the form is not one fnctExactFormOf writes (a
// "%" without two hexadecimal digits, a character outside printable ASCII).
std::optional<QString> fnctTextOfExactForm(QStringView form);

// What the usual attribute holds for such a text: U+FFFD in place of every control character
// and every unit XML cannot hold.
QString fnctPlainFormOf(const QString& text);

// The name read from the usual attribute's value and, when present, the exact form's value:
// the exact form when it is well made and stands for that plain value; the plain value
// otherwise (a file without exact forms, or one whose usual attribute was edited by hand).
QString fnctStoredNameOf(const QString& plain, std::optional<QStringView> exact);

// The name of the attribute that holds the exact form beside attribute.
QString fnctExactAttributeName(const QString& attribute);

// Writes the name into the attribute, and its exact form beside it when it needs one.
void setNameAttribute(xml::Element element, const QString& attribute, const QString& name);

// Reads the name that setNameAttribute wrote (or a usual attribute written alone).
QString getNameAttribute(const xml::Element& element, const QString& attribute);

// The same for a name held as an element's text (a file name among the settings): the
// text holds the plain form and, when the name needs one, the attribute "bytes" its exact
// form.
void setNameText(xml::Element element, const QString& name);
QString getNameText(const xml::Element& element);

}  // namespace orv::core
