/*
 * Implements the shares window's logic without any widget, working on a tShares store and the
 * global configuration. It converts paths between their stored and shown forms, checks editor
 * input, and adds, modifies and removes shares. It also turns dropped file addresses into new
 * shares, builds the share list items, and keeps the state of the users check list and the editor
 * buttons. Every change to the store goes through shares.add, rewriteShare, a RootShare assignment
 * or shares.remove, and is followed by markModified. The plan functions only read the store and
 * build a question text; removeShares and addDroppedFolders then take the plan's keys or folders.
 */
#include "editors/share_editing.h"

#include "core/file_utils.h"
#include "core/language.h"
#include "core/lists.h"
#include "core/local_paths.h"
#include "core/server_paths.h"
#include "core/text_encoding.h"
#include "platform/surrogate_escape.h"

#include <QDir>

#include <algorithm>

namespace orv::editors {
namespace {

using core::gAppFolder;
using core::gConfiguration;
using core::ShareEntry;
using core::tShares;

// fnctShownLocalPath writes this token exactly as it appears here, while fnctStoredLocalPath also
// accepts it in any letter case.
const QString kAppPlaceholder = QStringLiteral("{folder:app}");
// isRootKey compares against this key ignoring case, so the root share is recognised however its
// key is written.
const QString kRootKey = QString::fromLatin1(core::kRootShareId);

bool isRootKey(const QString& key) {
  return key.compare(kRootKey, Qt::CaseInsensitive) == 0;
}

// Each successful add, modify, remove or drop ends here.
void markModified() {
  gConfiguration.AppState.blnConfigModified = true;
}

// Only C0 controls (0x00 to 0x1F) and DEL count; every character from 0x80 up passes.
bool isControlCharacter(QChar character) {
  return character.unicode() < 0x20 || character.unicode() == 0x7F;
}

// Each segment is trimmed before the test, so "/a/ .. /b" is caught as well as "/a/../b". The
// empty segments at the ends of "/a/" match neither value.
bool hasDotSegment(const QString& path) {
  const QStringList segments = path.split(QLatin1Char('/'));
  return std::any_of(segments.cbegin(), segments.cend(), [](const QString& segment) {
    const QString trimmed = segment.trimmed();
    return trimmed == QLatin1String(".") || trimmed == QLatin1String("..");
  });
}

// The values of the store taken from the editor: the kinds from the boxes, the users from
// the check list.
ShareEntry entryFromInput(const QString& key, const QString& serverPath, const ShareEditorInput& input) {
  // serverPath must already be in stored (encoded) form; only the local path is converted here.
  ShareEntry entry;
  entry.id = key;
  entry.serverPath = serverPath;
  entry.localPath = fnctStoredLocalPath(input.localPath);
  entry.users = input.users;
  // An empty users text means everybody, so restricted follows from it and is not taken from the
  // editor.
  entry.restricted = !input.users.isEmpty();
  // The editor's one folder box drives both folder kinds.
  entry.sharePhysicalFolder = input.folder;
  entry.shareVirtualFolder = input.folder;
  entry.shareOther = input.other;
  entry.shareSound = input.sound;
  entry.shareImage = input.image;
  entry.shareVideo = input.video;
  return entry;
}

// Rewrites the share's values in place: its key and its place in the order of adding stay.
void rewriteShare(tShares& shares, const ShareEntry& entry) {
  // Each find result is dereferenced without a check, so key must be present in every one of these
  // maps.
  const QString& key = entry.id;
  *shares.serverPath.find(key) = entry.serverPath;
  *shares.localPath.find(key) = entry.localPath;
  *shares.users.find(key) = entry.users;
  *shares.restricted.find(key) = entry.restricted;
  *shares.sharePhysicalFolder.find(key) = entry.sharePhysicalFolder;
  *shares.shareVirtualFolder.find(key) = entry.shareVirtualFolder;
  *shares.shareOther.find(key) = entry.shareOther;
  *shares.shareSound.find(key) = entry.shareSound;
  *shares.shareImage.find(key) = entry.shareImage;
  *shares.shareVideo.find(key) = entry.shareVideo;
}

// Only ExistenceCode::Usable counts; any other code, for a missing folder or otherwise, is
// refused.
bool isUsableFolder(const QString& path) {
  return core::fnctFolderExists(path, false) == core::ExistenceCode::Usable;
}

// A name from the folder listing, or the text of a drive: percent-encodes one character
// (its UTF-8 bytes; an escaped byte as itself).
QString percentEncoded(QStringView character) {
  // Each byte becomes "%" followed by two uppercase hex digits. For example, byte 0x23 gives 0x23
  // >> 4 = 2 and 0x23 & 15 = 3, so "%23".
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  QString encoded;
  for (const char byte : platform::encodeUtf8Escaped(character)) {
    const auto code = static_cast<unsigned char>(byte);
    encoded += QLatin1Char('%');
    encoded += QLatin1Char(kHexDigits[code >> 4]);
    encoded += QLatin1Char(kHexDigits[code & 15]);
  }
  return encoded;
}

// These characters, and control characters, are always percent-encoded in a folder name; other
// characters are kept.
bool mustBeEscapedInName(QChar character) {
  static const QString kRefused = QStringLiteral("%#|<>\"?*:\\");
  return kRefused.contains(character) || isControlCharacter(character);
}

}  // namespace

// ---- Texts of the editor ----

QString fnctShownLocalPath(const QString& localPath) {
  // The trailing separator is removed first, so a stored "/opt/orv/" still matches an application
  // folder of "/opt/orv".
  const QString path = core::fnctRemoveTrailingBackslash(localPath);
  // With an empty application folder or "/", no placeholder is shown, since "/" + "/" would never
  // match and "/" itself would hide the root.
  if (gAppFolder.isEmpty() || gAppFolder == QLatin1String("/")) {
    return path;
  }
  if (path == gAppFolder) {
    return kAppPlaceholder;
  }
  if (path.startsWith(gAppFolder + QLatin1Char('/'))) {
    // The slice keeps the separator: with the application folder "/opt/orv", "/opt/orv/music"
    // becomes "{folder:app}/music".
    return kAppPlaceholder + path.sliced(gAppFolder.size());
  }
  return path;
}

// The placeholder is substituted before the trailing separator is removed, so "{folder:app}/"
// becomes the application folder itself.
QString fnctStoredLocalPath(const QString& editorText) {
  return core::fnctRemoveTrailingBackslash(
      QString(editorText).replace(kAppPlaceholder, gAppFolder, Qt::CaseInsensitive));
}

QString fnctShownServerPath(const QString& storedServerPath) {
  return core::fnctUrlDecodePath(storedServerPath);
}

QString fnctStoredServerPath(const QString& editorText) {
  return core::fnctUrlEncode(core::fnctNormalizeServerPath(editorText));
}

std::optional<ShareEditorInput> fnctEditorInputOf(const tShares& shares, const QString& key) {
  ShareEntry entry;
  if (isRootKey(key)) {
    entry = shares.RootShare;
  } else {
    const qsizetype position = shares.ids.positionOf(key);
    // Positions start at 1, so 0 means the key is not in the store.
    if (position == 0) {
      return std::nullopt;
    }
    entry = shares.entryAt(position);
  }
  ShareEditorInput input;
  // The root share is always shown as "/", whatever its stored server path.
  input.serverPath = isRootKey(key) ? QStringLiteral("/") : fnctShownServerPath(entry.serverPath);
  input.localPath = fnctShownLocalPath(entry.localPath);
  // Users are shown only for a restricted share, so an open share never shows stale logins.
  input.users = entry.restricted ? entry.users : QString();
  // The folder box is ticked when either folder kind is on.
  input.folder = entry.sharePhysicalFolder || entry.shareVirtualFolder;
  input.other = entry.shareOther;
  input.sound = entry.shareSound;
  input.image = entry.shareImage;
  input.video = entry.shareVideo;
  return input;
}

// ---- Refusals ----

std::optional<QString> fnctServerPathRefusal(const QString& text) {
  // The checks run in order and only the first broken rule is reported.
  if (!core::isValidServerPath(text)) {
    return QStringLiteral("MSGBOX/ERRORS/INVALID_SHARE_SERVER_PATH");
  }
  if (std::any_of(text.cbegin(), text.cend(), isControlCharacter)) {
    return QStringLiteral("MSGBOX/ERRORS/SERVER_PATH_CONTROL_CHARACTER");
  }
  if (hasDotSegment(text)) {
    return QStringLiteral("MSGBOX/ERRORS/SERVER_PATH_DOT_SEGMENT");
  }
  if (text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('#'))) {
    return QStringLiteral("MSGBOX/ERRORS/SERVER_PATH_RESERVED_CHARACTER");
  }
  // The length is measured after encoding, because each non-ASCII character becomes several "%XX"
  // triples.
  if (static_cast<double>(fnctStoredServerPath(text).size()) > gConfiguration.AdvancedParameters.HTTP_MAX_URL_SIZE) {
    return QStringLiteral("MSGBOX/ERRORS/SERVER_PATH_TOO_LONG");
  }
  return std::nullopt;
}

bool isTypedServerPathAcceptable(const QString& text) {
  return !fnctServerPathRefusal(text).has_value();
}

std::optional<ShareRefusal> IsShareInputValid(const ShareEditorInput& input, const QString& ownServerPath) {
  // Both sides are compared in stored form, so typing back the share's own path skips every
  // server-path check.
  const bool ownPath = !ownServerPath.isEmpty() && fnctStoredServerPath(input.serverPath) == ownServerPath;
  if (const std::optional<QString> refused = ownPath ? std::nullopt : fnctServerPathRefusal(input.serverPath)) {
    return ShareRefusal{*refused, EditorField::ServerPath};
  }
  const QString localPath = fnctStoredLocalPath(input.localPath);
  // The placeholder is substituted first, so "{folder:app}/x" is checked as an absolute path.
  if (!QDir::isAbsolutePath(localPath) || !isUsableFolder(localPath)) {
    return ShareRefusal{QStringLiteral("MSGBOX/ERRORS/INVALID_SHARE_LOCAL_PATH"), EditorField::LocalPath};
  }
  return std::nullopt;
}

// ---- Keys ----

int GetFreeShareId(const tShares& shares) {
  // The scan is linear from 1. For example, with id1, id2 and id4 taken, the result is 3.
  for (int n = 1; n <= kLastShareNumber; ++n) {
    if (!shares.ids.contains(QStringLiteral("id") + QString::number(n))) {
      return n;
    }
  }
  return 0;
}

bool isServerPathUsedByOther(const QString& text, const tShares& shares, const QString& exceptKey) {
  const QString wanted = fnctStoredServerPath(text);
  // "/" always counts as used, since it belongs to the root share.
  if (wanted == QLatin1String("/")) {
    return true;
  }
  // Compared decoded: a server path written by hand into config.xml may not be encoded.
  const QString decoded = core::fnctUrlDecodePath(wanted);
  // Every share except exceptKey (ignoring case) is compared, each stored path decoded first.
  return std::any_of(shares.serverPath.begin(), shares.serverPath.end(), [&](const auto& entry) {
    return entry.key.compare(exceptKey, Qt::CaseInsensitive) != 0 &&
           core::fnctUrlDecodePath(entry.value).compare(decoded, Qt::CaseInsensitive) == 0;
  });
}

// ---- Add, Modify, Remove ----

ShareEditOutcome cmdAddShare(tShares& shares, const ShareEditorInput& input) {
  ShareEditOutcome outcome;
  // The assignment inside the condition stores the refusal in the outcome that is returned.
  if ((outcome.refusal = IsShareInputValid(input))) {
    return outcome;
  }
  const QString trimmed = input.serverPath.trimmed();
  if (core::isServerPathUsed(trimmed, shares)) {
    // The trimmed text goes back to the caller, so the server-path box shows what was checked.
    outcome.serverPathText = trimmed;
    outcome.refusal = ShareRefusal{QStringLiteral("MSGBOX/ERRORS/SERVER_PATH_ALREADY_USED"), EditorField::ServerPath};
    return outcome;
  }
  const int number = GetFreeShareId(shares);
  if (number == 0) {
    // With no free key left, nothing changes and no refusal is given.
    return outcome;
  }
  const QString key = QStringLiteral("id") + QString::number(number);
  shares.add(entryFromInput(key, fnctStoredServerPath(input.serverPath), input));
  markModified();
  outcome.changed = true;
  outcome.key = key;
  return outcome;
}

ShareEditOutcome cmdModifyShare(tShares& shares, const QString& key, const ShareEditorInput& input) {
  ShareEditOutcome outcome;
  const bool root = isRootKey(key);
  if (!root && !shares.ids.contains(key)) {
    return outcome;
  }
  // The share's current stored path lets IsShareInputValid accept an unchanged path as it is; the
  // root share passes none.
  const QString ownPath = root ? QString() : shares.serverPath.value(key);
  if ((outcome.refusal = IsShareInputValid(input, ownPath))) {
    return outcome;
  }
  if (root) {
    // The root share always keeps "/" as its server path.
    ShareEntry entry = entryFromInput(kRootKey, QStringLiteral("/"), input);
    // ChosenRootShare is kept only when the folder shown is unchanged, and it then takes the other
    // edited values. When the user picks any other folder, that choice replaces it.
    if (shares.ChosenRootShare && entry.localPath == shares.RootShare.localPath) {
      // The folder shown is the one that stands in for the chosen root folder, missing since
      // start-up: the user changed the rest, not the choice of folder.
      ShareEntry chosen = entry;
      chosen.localPath = shares.ChosenRootShare->localPath;
      shares.ChosenRootShare = chosen;
    } else {
      shares.ChosenRootShare.reset();
    }
    shares.RootShare = entry;
  } else {
    if (isServerPathUsedByOther(input.serverPath, shares, key)) {
      outcome.serverPathText = input.serverPath.trimmed();
      outcome.refusal = ShareRefusal{QStringLiteral("MSGBOX/ERRORS/SERVER_PATH_ALREADY_USED"), EditorField::ServerPath};
      return outcome;
    }
    // The entry takes the key as the store holds it from shares.ids, so rewriteShare finds it in
    // each map.
    rewriteShare(shares, entryFromInput(shares.ids.value(key), fnctStoredServerPath(input.serverPath), input));
  }
  markModified();
  outcome.changed = true;
  outcome.key = root ? kRootKey : shares.ids.value(key);
  return outcome;
}

RemovalPlan planShareRemoval(const tShares& shares, const QStringList& selectedKeys, bool currentSelected) {
  RemovalPlan plan;
  QStringList paths;
  for (const QString& key : selectedKeys) {
    // The root share and keys missing from the store are dropped silently.
    if (isRootKey(key) || !shares.ids.contains(key)) {
      continue;
    }
    plan.keys.append(key);
    paths.append(shares.localPath.value(key));
  }
  if (plan.keys.isEmpty()) {
    // The refusal is given only when a selection exists but none of it can be removed. For
    // example, {root} with the current item selected is refused, while an empty selection gives an
    // empty plan.
    if (currentSelected && !selectedKeys.isEmpty()) {
      plan.refusal = ShareRefusal{QStringLiteral("MSGBOX/ERRORS/DELETE_ROOT_SHARE"), EditorField::None};
    }
    return plan;
  }
  // The question text is chosen by the number of shares: one or several.
  const QString question = plan.keys.size() == 1 ? QStringLiteral("MSGBOX/QUESTIONS/SHARE_DELETE_CONFIRMATION")
                                                 : QStringLiteral("MSGBOX/QUESTIONS/SHARES_DELETE_CONFIRMATION");
  plan.question = fnctListQuestion(core::gLanguage.text(question), paths);
  return plan;
}

bool removeShares(tShares& shares, const QStringList& keys) {
  bool removed = false;
  for (const QString& key : keys) {
    // shares.remove is evaluated before "|| removed", so every key is tried even after an earlier
    // removal succeeded.
    removed = (!isRootKey(key) && shares.remove(key)) || removed;
  }
  if (removed) {
    markModified();
  }
  return removed;
}

// ---- Dropped folders ----

std::optional<QString> fnctDroppedLocalPath(const QUrl& url) {
  // Only the "file" scheme is accepted, compared ignoring case.
  if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0) {
    return std::nullopt;
  }
  const QString host = url.host();
  // An empty host or "localhost" means this machine; any other host is refused.
  if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) {
    return std::nullopt;
  }
  // The path's own bytes: a name that is not UTF-8 keeps them instead of turning into
  // U+FFFD, so that the folder is found.
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  // A relative path is refused, and so is a NUL byte, which could come from an escaped "%00".
  if (bytes.isEmpty() || !bytes.startsWith('/') || bytes.contains('\0')) {
    return std::nullopt;
  }
  return core::fnctRemoveTrailingBackslash(platform::decodeUtf8Escaped(bytes));
}

QString fnctServerPathOfFolderName(const QString& name) {
  QString escaped;
  const qsizetype size = name.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar character = name.at(i);
    const bool atEdge = i == 0 || i == size - 1;
    // A surrogate pair is copied whole, so a character outside the BMP is never encoded or split
    // in half.
    if (QChar::isHighSurrogate(character.unicode()) && i + 1 < size && name.at(i + 1).isLowSurrogate()) {
      escaped += QStringView(name).sliced(i, 2);
      ++i;
    } else if (mustBeEscapedInName(character) || (atEdge && character.isSpace())) {
      escaped += percentEncoded(QStringView(name).sliced(i, 1));
    } else {
      escaped += character;
    }
  }
  return core::fnctNormalizeServerPath(escaped);
}

QString fnctListQuestion(const QString& question, const QStringList& items) {
  QString text = question + QLatin1Char('\n');
  // Twenty-five items give twenty lines followed by "- …"; exactly twenty items give no ellipsis.
  const qsizetype shown = std::min<qsizetype>(items.size(), kMostQuestionLines);
  for (qsizetype i = 0; i < shown; ++i) {
    text += QStringLiteral("\n- ") + items.at(i);
  }
  if (items.size() > shown) {
    text += QStringLiteral("\n- \u2026");
  }
  return text;
}

DropPlan planFolderDrop(const QList<QUrl>& urls) {
  DropPlan plan;
  for (const QUrl& url : urls) {
    const std::optional<QString> path = fnctDroppedLocalPath(url);
    // Duplicates are detected by exact string match, so only the first copy of a folder is kept.
    if (!path || plan.folders.contains(*path) || !isUsableFolder(*path)) {
      continue;
    }
    plan.folders.append(*path);
  }
  if (plan.folders.isEmpty()) {
    return plan;
  }
  const QString question = plan.folders.size() == 1 ? QStringLiteral("MSGBOX/QUESTIONS/SHARE_LIST_DROP_FOLDER")
                                                    : QStringLiteral("MSGBOX/QUESTIONS/SHARE_LIST_DROP_FOLDERS");
  plan.question = fnctListQuestion(core::gLanguage.text(question), plan.folders);
  return plan;
}

DropOutcome addDroppedFolders(tShares& shares, const QStringList& folders) {
  DropOutcome outcome;
  for (const QString& folder : folders) {
    // A free key is looked up for each folder, since each add takes the last one found.
    const int number = GetFreeShareId(shares);
    if (number == 0) {
      outcome.complete = false;
      break;
    }
    ShareEntry entry;
    entry.id = QStringLiteral("id") + QString::number(number);
    entry.localPath = core::fnctRemoveTrailingBackslash(folder);
    QString path = fnctServerPathOfFolderName(core::getDefaultShareName(entry.localPath));
    // The check runs against the store including shares added earlier in this loop, so two folders
    // with the same name get different paths.
    while (core::isServerPathUsed(path, shares)) {
      path = core::fnctIncrementServerPathSuffix(path);
    }
    // The suffix search works on the unencoded path; only the final path is encoded for the store.
    entry.serverPath = core::fnctUrlEncode(path);
    entry.sharePhysicalFolder = entry.shareVirtualFolder = true;
    entry.shareOther = entry.shareSound = entry.shareImage = entry.shareVideo = true;
    shares.add(entry);
    outcome.keys.append(entry.id);
  }
  if (!outcome.keys.isEmpty()) {
    markModified();
  }
  return outcome;
}

std::optional<QString> fnctDroppedLocalPathText(const QList<QUrl>& urls) {
  if (urls.isEmpty()) {
    return std::nullopt;
  }
  // Only the first address is considered; the rest of the drop is ignored.
  const std::optional<QString> path = fnctDroppedLocalPath(urls.first());
  if (!path || !isUsableFolder(*path)) {
    return std::nullopt;
  }
  return fnctShownLocalPath(*path);
}

// ---- Proposal of a free server path ----

QString fnctProposeServerPath(const QString& text, const tShares& shares) {
  // Trimmed first: the proposal is a path Add accepts, never "/music//" for "/music/ ".
  QString proposal = text.trimmed();
  // Whitespace or "/" alone becomes "new location" before normalisation.
  if (proposal.isEmpty() || proposal == QLatin1String("/")) {
    proposal = QStringLiteral("new location");
  }
  proposal = core::fnctNormalizeServerPath(proposal);
  while (core::isServerPathUsed(proposal, shares)) {
    proposal = core::fnctIncrementServerPathSuffix(proposal);
  }
  return proposal;
}

// ---- Share list ----

QString fnctShareIconDescription(ShareIcon icon) {
  switch (icon) {
    case ShareIcon::Restricted:
      return core::gLanguage.text(u"SHARES_FORM/LISTVIEW/RESTRICTED_MARK");
    case ShareIcon::Missing:
      return core::gLanguage.text(u"SHARES_FORM/LISTVIEW/MISSING_FOLDER_MARK");
    // An open share has no description.
    default:
      return {};
  }
}

QList<ShareListItem> fnctShareListItems(const tShares& shares, const core::tConfAppDisplay& display) {
  const auto iconOf = [](const ShareEntry& share) {
    // A missing folder takes precedence over the restricted mark.
    if (!isUsableFolder(share.localPath)) {
      return ShareIcon::Missing;
    }
    return share.restricted ? ShareIcon::Restricted : ShareIcon::Open;
  };
  QList<ShareListItem> items;
  const ShareEntry& root = shares.RootShare;
  QString rootText = core::gLanguage.text(u"SHARES_FORM/LISTVIEW/ROOT_SHARE");
  // A value of 2 shows the local path and 3 shows the server path; any other value keeps the
  // language text for the root share and the default name for the others.
  if (display.SHARES_LIST_ITEMS_TEXT == 2) {
    rootText = root.localPath;
  } else if (display.SHARES_LIST_ITEMS_TEXT == 3) {
    rootText = QStringLiteral("/");
  }
  items.append({kRootKey, rootText, iconOf(root)});
  // Positions run from 1 to count, matching entryAt.
  for (qsizetype position = 1; position <= shares.count(); ++position) {
    const ShareEntry share = shares.entryAt(position);
    QString text = core::getDefaultShareName(share.localPath);
    if (display.SHARES_LIST_ITEMS_TEXT == 2) {
      text = share.localPath;
    } else if (display.SHARES_LIST_ITEMS_TEXT == 3) {
      text = fnctShownServerPath(share.serverPath);
    }
    items.append({share.id, text, iconOf(share)});
  }
  if (display.SHARES_LIST_SORT_BY == 1) {
    // The sort is stable, so equal texts keep their order of adding. The root share is sorted with
    // the others, not kept first.
    std::stable_sort(items.begin(), items.end(), [](const ShareListItem& a, const ShareListItem& b) {
      return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
    });
  }
  return items;
}

// ---- Users check list ----

void UsersCheckList::fill(const core::tConfUsers& users) {
  items_.clear();
  // Index 0 is always the "all users" item; the other methods rely on this position.
  items_.append({kRootKey, core::gLanguage.text(u"SHARES_FORM/TREEVIEW/ALL_USERS"), false});
  for (qsizetype position = 1; position <= users.count(); ++position) {
    const core::UserAccount account = users.accountAt(position);
    items_.append({account.id, account.login, false});
  }
}

void UsersCheckList::tickFromShare(bool restricted, const QString& users) {
  const QStringList logins = users.split(QLatin1Char(':'));
  for (qsizetype i = 0; i < items_.size(); ++i) {
    // Item 0 is ticked exactly when the share is open to everybody; every other item is ticked
    // only for a restricted share that lists its login.
    items_[i].ticked = i == 0 ? !restricted : restricted && core::isValueInArray(logins, items_[i].text);
  }
}

void UsersCheckList::untickAll() {
  for (Item& item : items_) {
    item.ticked = false;
  }
}

void UsersCheckList::toggle(int index) {
  // An index out of range is ignored.
  if (index < 0 || index >= items_.size()) {
    return;
  }
  Item& item = items_[index];
  item.ticked = !item.ticked;
  // Unticking changes nothing else, and neither does ticking when "all users" is the only item.
  if (!item.ticked || items_.size() < 2) {
    return;
  }
  if (index == 0) {
    // Ticking "all users" clears every login; ticking a login clears "all users". For example,
    // ticking index 2 unticks index 0.
    for (qsizetype i = 1; i < items_.size(); ++i) {
      items_[i].ticked = false;
    }
  } else {
    items_[0].ticked = false;
  }
}

QString UsersCheckList::checkedUsers() const {
  QStringList logins;
  // Index 0 is skipped, so "all users" ticked alone gives "" (everybody), the same as nothing
  // ticked.
  for (qsizetype i = 1; i < items_.size(); ++i) {
    if (items_[i].ticked) {
      logins.append(items_[i].text);
    }
  }
  return logins.join(QLatin1Char(':'));
}

// ---- Buttons of the editor ----

void ShareEditorButtons::reset() {
  loadedKey_.clear();
  selectedCount_ = 0;
  modifyEdited_ = false;
  add_ = false;
  remove_ = false;
}

void ShareEditorButtons::loaded(const QString& key) {
  loadedKey_ = key;
  // A loaded share counts as one selected item.
  selectedCount_ = 1;
  modifyEdited_ = false;
  add_ = false;
  remove_ = true;
}

void ShareEditorButtons::selectionChanged(int selectedCount) {
  selectedCount_ = selectedCount;
  // This only turns Remove on; a count of 0 or 1 leaves it as it was.
  if (selectedCount > 1) {
    remove_ = true;
  }
}

void ShareEditorButtons::serverPathEdited() {
  // With nothing loaded, a server-path edit leaves every button as it was.
  if (loadedKey_.isEmpty()) {
    return;
  }
  add_ = true;
  remove_ = false;
  // For the root share, a path edit never turns Modify on, but an earlier edit that did keeps it
  // on.
  modifyEdited_ = modifyEdited_ || !isRootKey(loadedKey_);
}

void ShareEditorButtons::otherEdited() {
  // With nothing loaded, the editor is preparing a new share, so only Add applies.
  if (loadedKey_.isEmpty()) {
    add_ = true;
    remove_ = false;
    return;
  }
  modifyEdited_ = true;
}

// ---- The root page ----

QString fnctWebSharesAddress(const QString& boundAddress, int port) {
  const QString address =
      boundAddress.isEmpty() || boundAddress == QLatin1String("0.0.0.0") ? QStringLiteral("127.0.0.1") : boundAddress;
  return QStringLiteral("http://") + address + QLatin1Char(':') + QString::number(port) + QLatin1Char('/');
}

}  // namespace orv::editors
