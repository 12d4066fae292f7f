/*
 * Checks and converts the texts of the general settings fields against the stored configuration:
 * the local port, the cache size, ';'-separated lists and the language choice. A field is checked
 * first and then turned into the value to store. When the text is refused, the stored value is
 * kept. The language lists are read at positions 1 through their count, while callers pass
 * zero-based indexes.
 */
#include "editors/general_settings.h"

#include "core/lists.h"
#include "editors/config_numbers.h"

#include <cmath>

namespace orv::editors {

using desktop::applicationVersion;
using desktop::isLanguageVersionCompatible;

std::optional<int> fnctCheckLocalPort(const QString& text) {
  const std::optional<int> value = fnctReadLong(text);
  if (!value || *value < 1 || *value > 65535) {
    return std::nullopt;
  }
  return value;
}

QString fnctCheckedLocalPortText(const QString& text, const core::tConfProtocol& protocol) {
  return fnctCheckLocalPort(text) ? text : protocol.LOCAL_PORT;
}

// A valid port is stored as the number rewritten by QString::number rather than as the typed text.
QString fnctLocalPortToStore(const QString& text, const core::tConfProtocol& protocol) {
  const std::optional<int> port = fnctCheckLocalPort(text);
  return port ? QString::number(*port) : protocol.LOCAL_PORT;
}

// The two values are compared as numbers, so differently written texts of the same port count as
// unchanged.
bool isLocalPortChanged(const QString& text, const core::tConfProtocol& protocol) {
  const std::optional<int> port = fnctCheckLocalPort(text);
  if (!port) {
    return false;
  }
  // A stored text that is no port (a hand-edited file) is replaced by any valid one.
  return fnctReadLong(protocol.LOCAL_PORT) != port;
}

// The shown value is the nearest whole megabyte. A nonzero store that rounds to 0 is shown as 1,
// since 0 is refused on input.
QString fnctCacheSizeShownText(int storedBytes) {
  const double megabytes = std::nearbyint(double(storedBytes) / double(kBytesPerMegabyte));
  return megabytes == 0 ? QStringLiteral("1") : QString::number(qint64(megabytes));
}

QString fnctCacheSizeExactText(int storedBytes) {
  // A quotient by a power of two is exact in a double; 'g' with 17 digits writes it whole
  // without trailing zeros (10000000 bytes: 9.5367431640625).
  return QString::number(double(storedBytes) / double(kBytesPerMegabyte), 'g', 17);
}

// Accepts -1 or a value from 1 to kLargestCacheSizeMegabytes; 0 and anything below -1 are refused.
std::optional<int> fnctCheckCacheSizeMegabytes(const QString& text) {
  const std::optional<int> value = fnctReadLong(text);
  if (!value || *value == 0 || *value < -1 || *value > kLargestCacheSizeMegabytes) {
    return std::nullopt;
  }
  return value;
}

QString fnctCheckedCacheSizeText(const QString& text, int storedBytes) {
  return fnctCheckCacheSizeMegabytes(text) ? text : fnctCacheSizeShownText(storedBytes);
}

int fnctCacheSizeBytesToStore(const QString& text, int storedBytes) {
  // Text that still shows the stored size keeps the exact byte count. For example, 10000000 bytes
  // are shown as "10", and storing that back keeps 10000000 instead of 10 whole megabytes.
  if (text == fnctCacheSizeShownText(storedBytes) || text == fnctCacheSizeExactText(storedBytes)) {
    return storedBytes;
  }
  const std::optional<int> megabytes = fnctCheckCacheSizeMegabytes(text);
  if (!megabytes) {
    return storedBytes;
  }
  // At most 2047 MB, so the product fits in 32 bits.
  return static_cast<int>(qint64(*megabytes) * kBytesPerMegabyte);
}

QString fnctNormalizeListText(const QString& text) {
  return fnctArrayToListText(fnctListTextToArray(text));
}

// Items are trimmed and empty ones are dropped. A non-empty result gets an empty last item, so "
// a; ;b" gives a, b and "".
QStringList fnctListTextToArray(const QString& text) {
  QStringList items;
  for (const QString& item : text.split(QLatin1Char(';'))) {
    const QString trimmed = item.trimmed();
    if (!trimmed.isEmpty()) {
      items.append(trimmed);
    }
  }
  if (!items.isEmpty()) {
    items.append(QString());
  }
  return items;
}

QString fnctArrayToListText(const QStringList& array) {
  return core::fnctJoinList(array, QStringLiteral(";"));
}

bool isDomainsChoiceRefused(bool allowOnlyDomains, const QString& domainsText) {
  // The list is empty only when the text has no non-blank item, because the trailing empty item is
  // added only after a real one.
  return allowOnlyDomains && fnctListTextToArray(domainsText).isEmpty();
}

int fnctLanguageIndex(const core::tLanguagesList& list, const QString& fileName) {
  // Positions run from 1, and the returned index is that position less one, in the form
  // fnctChooseLanguage takes.
  for (qsizetype position = 1; position <= list.colFileName.count(); ++position) {
    if (list.colFileName.at(position).compare(fileName, Qt::CaseInsensitive) == 0) {
      return static_cast<int>(position - 1);
    }
  }
  return -1;
}

LanguageChoice fnctChooseLanguage(const core::tLanguagesList& list, int index, const QString& currentFileName,
                                  core::tLanguage* loaded) {
  if (index < 0 || index >= list.colFileName.count()) {
    return LanguageChoice::Unchanged;
  }
  const qsizetype position = index + 1;
  // The checks run in a fixed order: a bad index or the current file comes first, then an
  // out-of-date version, and only then is the file loaded. *loaded is written only on Changed.
  if (list.colFileName.at(position).compare(currentFileName, Qt::CaseInsensitive) == 0) {
    return LanguageChoice::Unchanged;
  }
  if (!isLanguageVersionCompatible(list.colMaxAppVersion.at(position), applicationVersion())) {
    return LanguageChoice::OutOfDate;
  }
  core::tLanguage language = core::fnctLoadLanguage(list.fileAt(position));
  if (!language.blnLoaded) {
    return LanguageChoice::NotLoaded;
  }
  if (loaded != nullptr) {
    *loaded = std::move(language);
  }
  return LanguageChoice::Changed;
}

}  // namespace orv::editors
