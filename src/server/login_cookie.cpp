/*
 * Keeps the key for the login cookie, and makes and checks cookie values with it. The key is read
 * from a file of the application folder, or made at random and written there with mode 0600 when
 * missing, then cached with the gAppFolder it came from. A cookie value is the lower-case hex
 * HMAC-SHA256 of the login, a NUL and the password under that key. Checking recomputes that value
 * for each account whose login matches and that is listed among the share users.
 */
#include "server/login_cookie.h"

#include "core/application_folder.h"
#include "core/configuration.h"
#include "core/debug_log.h"
#include "core/lists.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

#include <array>

namespace orv::server {
namespace {

constexpr qint64 kKeySize = 32;

// Remembers which gAppFolder the key came from, so that a changed folder makes getLoginCookieKey
// load the key again.
struct KeyCache {
  QString appFolder;
  QByteArray key;
};

KeyCache& keyCache() {
  static KeyCache cache;
  return cache;
}

QByteArray randomKey() {
  // Eight 32-bit words from the system generator fill exactly the 32 bytes of the key.
  std::array<quint32, kKeySize / 4> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  return QByteArray(reinterpret_cast<const char*>(words.data()), kKeySize);
}

// The key the file holds; empty when it holds none (missing, a link, too short, unreadable).
QByteArray readKeyFile(const platform::FileInFolder& file) {
  qint64 size = 0;
  const int handle = platform::openRegularFileForRead(file, size, false);
  if (handle == platform::kInvalidFileHandle) {
    return {};
  }
  QByteArray key(kKeySize, '\0');
  // A file shorter than 32 bytes gives no key, since read stays -1; a longer one gives its first
  // 32 bytes. The handle is closed before the result is judged.
  const qint64 read = size >= kKeySize ? platform::readFileAt(handle, 0, key.data(), kKeySize) : -1;
  platform::closeFile(handle);
  return read == kKeySize ? key : QByteArray();
}

// Read and written through the application folder held since start-up, wherever it lies now.
QByteArray loadOrMakeKey() {
  const platform::FileInFolder file = core::applicationFile(QLatin1String(kLoginKeyFileName));
  QByteArray key = readKeyFile(file);
  if (!key.isEmpty()) {
    return key;
  }
  key = randomKey();
  const platform::WriteResult written = platform::writeFileAtomically(file, key, 0600);
  // A failed write still returns the new key: it serves this run, and the next run finds no file
  // and makes another.
  if (!written.ok) {
    core::subAddDebugEvent(
        QStringLiteral("Login key not saved, remembered logins end with this run : ") + written.error,
        core::DebugEventCategory::Application);
  }
  return key;
}

}  // namespace

QByteArray getLoginCookieKey() {
  KeyCache& cache = keyCache();
  if (cache.key.isEmpty() || cache.appFolder != core::gAppFolder) {
    cache.appFolder = core::gAppFolder;
    // With no application folder, a random key is made and then cached under the empty folder name
    // for as long as gAppFolder stays empty.
    cache.key = core::gAppFolder.isEmpty() ? randomKey() : loadOrMakeKey();
  }
  return cache.key;
}

void subForgetLoginCookieKey() {
  keyCache() = {};
}

QByteArray fnctLoginCookieValue(const QString& login, const QString& password) {
  // A NUL between the two: a login never holds one, so no other pair gives the same text.
  const QByteArray message = login.toUtf8() + '\0' + password.toUtf8();
  return QMessageAuthenticationCode::hash(message, getLoginCookieKey(), QCryptographicHash::Sha256).toHex();
}

QString getUserFromLoginCookie(const QString& login, const QString& value, const QString& shareUsers) {
  const QString noAccount = QStringLiteral("-1");
  if (login.isEmpty() || value.isEmpty() || shareUsers.isEmpty()) {
    return noAccount;
  }
  const QStringList users = shareUsers.split(QLatin1Char(':'));
  const QByteArray given = value.toLatin1();
  const core::tConfUsers& accounts = core::gConfiguration.Users;
  for (qsizetype k = 1; k <= accounts.count(); ++k) {
    const QString& accountLogin = accounts.login.at(k);
    if (accountLogin.compare(login, Qt::CaseInsensitive) != 0 || !core::isValueInArray(users, accountLogin)) {
      continue;
    }
    const QByteArray expected = fnctLoginCookieValue(accountLogin, accounts.password.at(k));
    if (given.size() != expected.size()) {
      continue;
    }
    // ORs every byte's XOR, so the loop reads all bytes whatever the position of the first
    // difference; zero means the values are equal.
    char difference = 0;
    for (qsizetype i = 0; i < expected.size(); ++i) {
      difference = static_cast<char>(difference | (given[i] ^ expected[i]));
    }
    if (difference == 0) {
      return accounts.ids.at(k);
    }
  }
  return noAccount;
}

}  // namespace orv::server
