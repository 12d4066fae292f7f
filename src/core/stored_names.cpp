/*
 * Writes names into XML elements so that they read back unchanged, and reads them back. Writing
 * tests each name with fnctNeedsExactForm; only a name that fails gets the U+FFFD plain form plus
 * a percent-encoded exact form beside it. Reading goes through fnctStoredNameOf, which decodes the
 * exact form and keeps it only when its plain form equals what the usual value holds, so a hand
 * edit of the usual value wins.
 */
#include "core/stored_names.h"

#include "core/text_encoding.h"
#include "platform/surrogate_escape.h"

#include <QByteArray>

namespace orv::core {
namespace {

bool isControl(QChar character) {
  return character.unicode() < 0x20;
}

}  // namespace

// A store writes thousands of names: each is looked at once, without a copy.
bool fnctNeedsExactForm(QStringView text) {
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t unit = text[i].unicode();
    // Most units fall in this range and pass at once; units from 0xE000 to 0xFFFD pass below
    // without a return.
    if (unit >= 0x20 && unit < 0xD800) {
      continue;
    }
    if (unit < 0x20 || unit == 0xFFFE || unit == 0xFFFF) {
      return true;
    }
    // A high surrogate with a low one after it is a valid pair and both are skipped; any other
    // surrogate is lone, so "a" followed by U+DC80 returns true.
    if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
      ++i;
    } else if (QChar::isSurrogate(unit)) {
      return true;
    }
  }
  return false;
}

QString fnctExactFormOf(const QString& text) {
  return fnctUrlEncode(text);
}

std::optional<QString> fnctTextOfExactForm(QStringView form) {
  QByteArray bytes;
  bytes.reserve(form.size());
  const qsizetype size = form.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t code = form[i].unicode();
    // Blanks, controls and every non-ASCII character are refused outright.
    if (code <= 0x20 || code >= 0x7F) {
      return std::nullopt;
    }
    if (code != u'%') {
      bytes += static_cast<char>(code);
      continue;
    }
    // A "%" needs two characters after it: "%4" at the end is refused, while "%41" gives the byte
    // 0x41.
    if (i + 2 >= size) {
      return std::nullopt;
    }
    const int high = hexValue(form[i + 1]);
    const int low = hexValue(form[i + 2]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Bytes that are not valid UTF-8 come back as lone surrogates, so the name's exact bytes
  // survive.
  return platform::decodeUtf8Escaped(bytes);
}

QString fnctPlainFormOf(const QString& text) {
  QString plain = xml::toXmlSafeText(text);
  for (QChar& character : plain) {
    // The same codes below 32 that fnctNeedsExactForm flags, so tab, line feed and carriage return
    // are replaced too, although XML 1.0 allows them.
    if (isControl(character)) {
      character = QChar(0xFFFD);
    }
  }
  return plain;
}

QString fnctStoredNameOf(const QString& plain, std::optional<QStringView> exact) {
  if (!exact) {
    return plain;
  }
  const std::optional<QString> name = fnctTextOfExactForm(*exact);
  // An exact "a%01" decodes to "a" and U+0001, whose plain form is "a" and U+FFFD; if the usual
  // value now reads anything else, that value is returned instead.
  if (!name || fnctPlainFormOf(*name) != plain) {
    return plain;
  }
  return *name;
}

QString fnctExactAttributeName(const QString& attribute) {
  // "path" gives "pathBytes", the name the sent-files reader looks up.
  return attribute + QStringLiteral("Bytes");
}

void setNameAttribute(xml::Element element, const QString& attribute, const QString& name) {
  if (!fnctNeedsExactForm(name)) {
    element.setAttribute(attribute, name);
    return;
  }
  element.setAttribute(attribute, fnctPlainFormOf(name));
  element.setAttribute(fnctExactAttributeName(attribute), fnctExactFormOf(name));
}

QString getNameAttribute(const xml::Element& element, const QString& attribute) {
  const QString plain = element.attribute(attribute);
  const QString exactName = fnctExactAttributeName(attribute);
  // hasAttribute tells a missing exact form from an empty one, which goes through
  // fnctStoredNameOf.
  if (!element.hasAttribute(exactName)) {
    return plain;
  }
  const QString exact = element.attribute(exactName);
  return fnctStoredNameOf(plain, QStringView(exact));
}

void setNameText(xml::Element element, const QString& name) {
  if (!fnctNeedsExactForm(name)) {
    element.setText(name);
    return;
  }
  element.setText(fnctPlainFormOf(name));
  // Element text has no attribute name to derive from, so the exact form sits in the fixed
  // attribute "bytes".
  element.setAttribute(QStringLiteral("bytes"), fnctExactFormOf(name));
}

QString getNameText(const xml::Element& element) {
  const QString plain = element.text();
  if (!element.hasAttribute(QStringLiteral("bytes"))) {
    return plain;
  }
  const QString exact = element.attribute(QStringLiteral("bytes"));
  return fnctStoredNameOf(plain, QStringView(exact));
}

}  // namespace orv::core
