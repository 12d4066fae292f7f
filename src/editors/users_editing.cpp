/*
 * Checks and applies edits to a working copy of the user accounts, then writes that copy back to
 * the configuration. ValidateUserFields runs the field checks in a fixed order and stops at the
 * first failure, returning the message and the field it concerns. UsersWorkLists copies the
 * accounts from a tConfUsers when it is built. Adding, modifying and removing work only on that
 * vector, and subStoreUsers replaces the target store with it. fnctPickedIcon and fnctDroppedIcon
 * turn a chosen or dropped file into the bare icon name that the fields hold.
 */
#include "editors/users_editing.h"

#include "core/application_folder.h"
#include "core/file_utils.h"
#include "core/language.h"
#include "core/lists.h"
#include "core/local_paths.h"
#include "platform/codepage.h"

#include <algorithm>

namespace orv::editors {
namespace {

// Refused in both logins and passwords.
const QString kLoginSeparator = QStringLiteral(":");

QString errorText(const char16_t* key) {
  // The key is appended to the section prefix, so u"EMPTY_LOGIN" is looked up as
  // "MSGBOX/ERRORS/EMPTY_LOGIN".
  return core::gLanguage.text(QStringLiteral("MSGBOX/ERRORS/") + QString::fromUtf16(key));
}

UserRefusal refusal(const char16_t* key, UserField field) {
  return {errorText(key), field};
}

// The characters of the text that the code page of the stored passwords lacks, each once.
QString charactersOutsideCodePage(const QString& text) {
  QString outside;
  for (const QChar character : text) {
    // A negative code means the character has no place in the code page. The contains test keeps
    // repeats out, so a password with the same missing character three times lists it once.
    if (platform::ansiCodeOf(character) < 0 && !outside.contains(character)) {
      outside.append(character);
    }
  }
  return outside;
}

// A ticked icon names a readable file directly in the resources folder: a bare file name,
// without any folder, since the pages fetch it from there by that name.
bool isUsableIconName(const QString& name, const QString& resourcesFolder) {
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
      name == QLatin1String(".") || name == QLatin1String("..")) {
    return false;
  }
  return core::fnctFileExists(resourcesFolder + QLatin1Char('/') + name, false) == core::ExistenceCode::Usable;
}

QString storedIcon(bool ticked, const QString& name) {
  // An unticked icon is stored as the empty string, whatever name its field still holds.
  return ticked ? name : QString();
}

}  // namespace

QString fnctResourcesFolder() {
  return core::applicationFile(QStringLiteral("resources")).path();
}

// The order decides which refusal the user sees first: an empty login with a bad icon reports only
// the login.
std::optional<UserRefusal> ValidateUserFields(const UserFields& fields, const QString& resourcesFolder) {
  if (fields.login.isEmpty()) {
    return refusal(u"EMPTY_LOGIN", UserField::Login);
  }
  if (fields.login.contains(kLoginSeparator)) {
    return refusal(u"INVALID_LOGIN", UserField::Login);
  }
  if (fields.password.isEmpty()) {
    return refusal(u"EMPTY_PASSWORD", UserField::Password);
  }
  if (fields.password.contains(kLoginSeparator)) {
    return refusal(u"INVALID_PASSWORD", UserField::Password);
  }
  // The stored password and the credentials of the clients go through the code page: a
  // character it lacks would come back as "?" and the account could never log in.
  if (const QString outside = charactersOutsideCodePage(fields.password); !outside.isEmpty()) {
    // Unlike the other refusals, this one appends a space and the offending characters to the
    // message.
    return UserRefusal{errorText(u"PASSWORD_OUTSIDE_CODE_PAGE") + QLatin1Char(' ') + outside, UserField::Password};
  }
  // Only ticked icons are checked, since unticked ones are stored empty anyway.
  if (fields.pageIconTicked && !isUsableIconName(fields.pageIcon, resourcesFolder)) {
    return refusal(u"PAGES_ICON_NOT_FOUND", UserField::PageIcon);
  }
  if (fields.urlIconTicked && !isUsableIconName(fields.urlIcon, resourcesFolder)) {
    return refusal(u"URLS_ICON_NOT_FOUND", UserField::UrlIcon);
  }
  return std::nullopt;
}

UsersWorkLists::UsersWorkLists(const core::tConfUsers& accounts) {
  accounts_.reserve(static_cast<std::size_t>(accounts.count()));
  // The store counts positions from 1, so the loop runs over 1 to count inclusive.
  for (qsizetype position = 1; position <= accounts.count(); ++position) {
    accounts_.push_back(accounts.accountAt(position));
  }
}

const core::UserAccount* UsersWorkLists::find(const QString& id) const {
  const auto found = std::find_if(accounts_.begin(), accounts_.end(), [&id](const core::UserAccount& account) {
    // Ids match without regard to case, so "ID2" finds "id2".
    return account.id.compare(id, Qt::CaseInsensitive) == 0;
  });
  return found == accounts_.end() ? nullptr : &*found;
}

// Returns the lowest number not yet used in an id, so gaps are reused: with id1, id2 and id4
// present, n passes 1 and 2 and returns 3.
int UsersWorkLists::GetFreeUserId() const {
  int n = 1;
  while (find(QStringLiteral("id") + QString::number(n)) != nullptr) {
    ++n;
  }
  return n;
}

std::optional<UserRefusal> UsersWorkLists::fnctAddUser(const UserFields& fields, const QString& resourcesFolder) {
  if (std::optional<UserRefusal> refused = ValidateUserFields(fields, resourcesFolder)) {
    return refused;
  }
  // Duplicate logins are looked for only after the fields pass, and they are compared without
  // regard to case.
  const bool used = std::any_of(accounts_.begin(), accounts_.end(), [&fields](const core::UserAccount& account) {
    return account.login.compare(fields.login, Qt::CaseInsensitive) == 0;
  });
  if (used) {
    return refusal(u"LOGIN_ALREADY_EXIST", UserField::Login);
  }
  // New accounts go at the end with a fresh "id" plus number, e.g. "id3".
  accounts_.push_back({QStringLiteral("id") + QString::number(GetFreeUserId()), fields.login, fields.password,
                       storedIcon(fields.pageIconTicked, fields.pageIcon),
                       storedIcon(fields.urlIconTicked, fields.urlIcon)});
  return std::nullopt;
}

std::optional<UserRefusal> UsersWorkLists::fnctModifyUser(const QString& id, const UserFields& fields,
                                                          const QString& resourcesFolder) {
  const core::UserAccount* found = find(id);
  if (found == nullptr) {
    // An unknown id gets a refusal with empty text, pointing at the login field.
    return UserRefusal{QString(), UserField::Login};
  }
  if (std::optional<UserRefusal> refused = ValidateUserFields(fields, resourcesFolder)) {
    return refused;
  }
  // find returns a pointer into accounts_, so its distance from data() is the account's index. The
  // login and id are left unchanged.
  core::UserAccount& account = accounts_[static_cast<std::size_t>(found - accounts_.data())];
  account.password = fields.password;
  account.pagesicon = storedIcon(fields.pageIconTicked, fields.pageIcon);
  account.urlsicon = storedIcon(fields.urlIconTicked, fields.urlIcon);
  return std::nullopt;
}

// All or nothing: if any chosen account's login is in usedLogins, nothing is removed, and the
// message lists each such login on its own "\n - " line.
std::optional<QString> UsersWorkLists::fnctRemoveUsers(const QStringList& ids, const QStringList& usedLogins) {
  const auto isChosen = [&ids](const core::UserAccount& account) {
    return ids.contains(account.id, Qt::CaseInsensitive);
  };
  QString refusedLines;
  for (const core::UserAccount& account : accounts_) {
    if (isChosen(account) && core::isValueInArray(usedLogins, account.login)) {
      refusedLines += QStringLiteral("\n - ") + account.login;
    }
  }
  if (!refusedLines.isEmpty()) {
    return errorText(u"USERS_USED_BY_SHARE") + QStringLiteral(" :\n") + refusedLines;
  }
  // Uses the same predicate as the check, so exactly the chosen accounts go.
  accounts_.erase(std::remove_if(accounts_.begin(), accounts_.end(), isChosen), accounts_.end());
  return std::nullopt;
}

void UsersWorkLists::subStoreUsers(core::tConfUsers& accounts) const {
  // The target is emptied first, so accounts removed here do not survive in it; the order of the
  // vector is kept.
  accounts = core::tConfUsers();
  for (const core::UserAccount& account : accounts_) {
    accounts.add(account);
  }
}

// An empty file gives an empty choice. A file directly in the resources folder gives its name
// after the last '/', e.g. ".../resources/home.png" gives "home.png". Any other file gives no name
// with the second member true.
IconChoice fnctPickedIcon(const QString& file, const QString& resourcesFolder) {
  if (file.isEmpty()) {
    return {};
  }
  if (core::isFileDirectlyInFolder(file, resourcesFolder)) {
    return {file.mid(file.lastIndexOf(QLatin1Char('/')) + 1), false};
  }
  return {std::nullopt, true};
}

IconChoice fnctDroppedIcon(const QList<QUrl>& urls, const QString& resourcesFolder) {
  // Only the first URL counts, and it must be a local file that exists and is usable.
  if (urls.isEmpty() || !urls.first().isLocalFile()) {
    return {};
  }
  const QString file = urls.first().toLocalFile();
  if (core::fnctFileExists(file, true) != core::ExistenceCode::Usable) {
    return {};
  }
  return fnctPickedIcon(file, resourcesFolder);
}

}  // namespace orv::editors
