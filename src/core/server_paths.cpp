/*
 * Normalises, checks and proposes server paths for shares, and filters and gathers the ":"-joined
 * login lists that shares hold. isServerPathUsed normalises the asked path before comparing it
 * with each stored path, so a caller can pass the text as typed. The two user-list functions split
 * on ":" and test membership with isValueInArray, so what counts as the same login is up to that
 * helper.
 */
#include "core/server_paths.h"

#include "core/lists.h"
#include "core/text_encoding.h"

#include <array>
#include <limits>

namespace orv::core {
namespace {

// Only the characters "0" to "9" count, and an empty suffix (as in "/music_/") is no number.
bool isDecimalNumber(const QString& text) {
  if (text.isEmpty()) {
    return false;
  }
  for (const QChar character : text) {
    if (character < QLatin1Char('0') || character > QLatin1Char('9')) {
      return false;
    }
  }
  return true;
}

}  // namespace

QString fnctNormalizeServerPath(const QString& path) {
  if (path.isEmpty()) {
    return {};
  }
  // The tests look at the trimmed text: "/music/ " is "/music/", where testing the text as
  // given would add a second "/" that the validity rules then refuse.
  QString normalized = path.trimmed();
  // A text of blanks maps to "/", the root share's path, which isServerPathUsed always reports as
  // taken.
  if (normalized.isEmpty()) {
    return QStringLiteral("/");
  }
  if (!normalized.startsWith(QLatin1Char('/'))) {
    normalized.prepend(QLatin1Char('/'));
  }
  if (!normalized.endsWith(QLatin1Char('/'))) {
    normalized.append(QLatin1Char('/'));
  }
  return normalized;
}

bool isValidServerPath(const QString& path) {
  if (path.trimmed().isEmpty()) {
    return false;
  }
  // Plain substring tests: "//" catches a doubled separator, and "/ " and " /" catch a blank
  // beside one.
  static const std::array<QString, 11> kRefused = {
      QStringLiteral("/ "), QStringLiteral(" /"), QStringLiteral("//"), QStringLiteral("|"),
      QStringLiteral(">"),  QStringLiteral("<"),  QStringLiteral("\""), QStringLiteral("?"),
      QStringLiteral("*"),  QStringLiteral(":"),  QStringLiteral("\\"),
  };
  for (const QString& refused : kRefused) {
    if (path.contains(refused)) {
      return false;
    }
  }
  return true;
}

QString fnctIncrementServerPathSuffix(const QString& serverPath) {
  const qsizetype underscore = serverPath.lastIndexOf(QLatin1Char('_'));
  if (underscore >= 0) {
    // remove drops every "/" after the underscore, so "/a_5/x/" gives the suffix "5x", no number,
    // and the result is "/a_5/x_2/".
    const QString suffix = serverPath.sliced(underscore + 1).remove(QLatin1Char('/'));
    if (isDecimalNumber(suffix)) {
      bool converted = false;
      const uint number = suffix.toUInt(&converted);
      // The test is strict, so the highest number this branch writes is 32767.
      if (converted && number < static_cast<uint>(std::numeric_limits<qint16>::max())) {
        // The result always ends in one "/", even when the input had none: "/a_4" gives "/a_5/".
        return serverPath.first(underscore + 1) + QString::number(number + 1) + QLatin1Char('/');
      }
    }
  }
  QString stem = serverPath;
  // "/music" and "/music/" both give "/music_2/".
  if (stem.endsWith(QLatin1Char('/'))) {
    stem.chop(1);
  }
  return stem + QStringLiteral("_2/");
}

bool isServerPathUsed(const QString& path, const tShares& shares) {
  const QString wanted = fnctNormalizeServerPath(path);
  if (wanted == QLatin1String("/")) {
    return true;
  }
  // Compared decoded: a server path written by hand into config.xml may not be encoded.
  for (const auto& entry : shares.serverPath) {
    // Only the stored value is decoded, and with fnctUrlDecodePath, which keeps "+", so "/c++/"
    // matches a stored "/c++/".
    if (fnctUrlDecodePath(entry.value).compare(wanted, Qt::CaseInsensitive) == 0) {
      return true;
    }
  }
  return false;
}

QString fnctFilterUsersList(const QString& users, const QStringList& knownLogins) {
  QStringList kept;
  for (const QString& login : users.split(QLatin1Char(':'))) {
    // The split keeps empty parts, which this test drops: "a::b:c" with known logins a and b gives
    // "a:b".
    if (!login.isEmpty() && isValueInArray(knownLogins, login)) {
      kept.append(login);
    }
  }
  return kept.join(QLatin1Char(':'));
}

QStringList getUsersUsedByShares(const tShares& shares) {
  QStringList used;
  const auto collect = [&used](const QString& users) {
    for (const QString& login : users.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
      if (!isValueInArray(used, login)) {
        used.append(login);
      }
    }
  };
  // The root share comes first, so its logins lead the result.
  collect(shares.RootShare.users);
  for (const auto& entry : shares.users) {
    collect(entry.value);
  }
  return used;
}

}  // namespace orv::core
