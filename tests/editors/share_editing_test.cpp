/*
 * Tests the functions behind the share editor: adding, modifying and removing shares, turning
 * dropped folders into shares, and the texts the editor shows and proposes. Each test works on the
 * global gConfiguration through fixture helpers: folder makes real folders, addStoredShare puts
 * shares in place, storeBytes snapshots the store so a refused command can be shown to leave it
 * byte for byte, and savedAndReloadedShares proves a change survives writing and reading the file.
 * Loops clear gConfiguration.Shared or reset blnConfigModified at the top of each case, so every
 * case starts from a known store and sees only its own changes.
 */
#include "editors/share_editing.h"

#include "core/server_paths.h"
#include "core/text_encoding.h"
#include "platform/surrogate_escape.h"

#include "editors/exclusion_patterns.h"
#include "editors/shares_fixture.h"
#include "support/file_permissions.h"

#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace {

using namespace Qt::StringLiterals;
using orv::core::gAppFolder;
using orv::core::gConfiguration;
using orv::editors::EditorField;
using orv::editors::ShareEditorInput;
using orv::editors::ShareRefusal;

// Text names of the refusal messages; tests compare them with a refusal's textName and pass them
// to text() to check that each names a real, non-empty message.
const QString kInvalidServerPath = u"MSGBOX/ERRORS/INVALID_SHARE_SERVER_PATH"_s;
const QString kInvalidLocalPath = u"MSGBOX/ERRORS/INVALID_SHARE_LOCAL_PATH"_s;
const QString kAlreadyUsed = u"MSGBOX/ERRORS/SERVER_PATH_ALREADY_USED"_s;
const QString kDotSegment = u"MSGBOX/ERRORS/SERVER_PATH_DOT_SEGMENT"_s;
const QString kReservedCharacter = u"MSGBOX/ERRORS/SERVER_PATH_RESERVED_CHARACTER"_s;
const QString kControlCharacter = u"MSGBOX/ERRORS/SERVER_PATH_CONTROL_CHARACTER"_s;
const QString kTooLong = u"MSGBOX/ERRORS/SERVER_PATH_TOO_LONG"_s;

// Adds to SharesFixture the building of editor input and of folders whose names are raw bytes,
// along with their removal.
class ShareEditing : public SharesFixture {
 protected:
  // Sets only the two paths; every other field keeps ShareEditorInput's defaults, so a test
  // changes just what it is about.
  ShareEditorInput input(const QString& serverPath, const QString& localPath) const {
    ShareEditorInput in;
    in.serverPath = serverPath;
    in.localPath = localPath;
    return in;
  }

  // The file URL a drag and drop would carry for an ordinary path.
  static QUrl urlOf(const QString& path) { return QUrl::fromLocalFile(path); }

  // A folder whose last name is the given bytes, which need not be UTF-8; its path as the
  // program holds it.
  // The temporary folder cannot remove such a name itself: it goes at the end of the test.
  QString rawFolder(const QByteArray& name) {
    // Joined as bytes, not as a QString, so mkdir receives the given name exactly, even where it
    // is not valid UTF-8.
    const QByteArray path = shared_.path().toUtf8() + '/' + name;
    // EXPECT rather than ASSERT, so a failed mkdir still returns a path and the test reports later
    // checks too.
    EXPECT_EQ(::mkdir(path.constData(), 0700), 0);
    // Recorded so TearDown can remove the folder by the same bytes.
    rawFolders_.push_back(path);
    // The bytes become the escaped QString form the program keeps for such names; tests compare
    // stored local paths with this value.
    return orv::platform::decodeUtf8Escaped(path);
  }
  // Removes the raw folders before the base teardown runs; rmdir only removes empty folders, and
  // these tests put nothing inside them.
  void TearDown() override {
    for (const QByteArray& path : rawFolders_) {
      ::rmdir(path.constData());
    }
    SharesFixture::TearDown();
  }
  // Turns the program's form back into the original bytes and percent-encodes all of them but '/',
  // so a byte such as 0xE9 travels as %E9 and the drop sees the exact name.
  static QUrl rawUrl(const QString& path) {
    return QUrl(u"file://"_s + QString::fromLatin1(orv::platform::encodeUtf8Escaped(path).toPercentEncoding("/")));
  }

  // Raw byte paths made by rawFolder during the test, kept for TearDown.
  std::vector<QByteArray> rawFolders_;
};

// A share numbered n: for n = 3 the key is id3, the server path /p3/ and the local path /tmp; used
// where only the keys matter.
orv::core::ShareEntry numberedShare(int n) {
  orv::core::ShareEntry entry;
  entry.id = u"id"_s + QString::number(n);
  entry.serverPath = u"/p"_s + QString::number(n) + u"/"_s;
  entry.localPath = u"/tmp"_s;
  return entry;
}

// ---- Adding ----

TEST_F(ShareEditing, AddStoresTheTypedServerPathNormalisedAndEncoded) {
  struct Case {
    QString typed;
    QString stored;
  };
  // Typed text on the left, stored value on the right: leading and trailing blanks go, a leading
  // and a trailing slash are added, a space becomes %20 and é its UTF-8 escapes. "/.../" is kept
  // because only "." and ".." are dot segments, and 1990 letters plus two slashes make 1992
  // characters, still accepted, whereas 2000 letters are refused as too long.
  const std::vector<Case> cases = {
      {u"music"_s, u"/music/"_s},
      {u"/my files"_s, u"/my%20files/"_s},
      {u"  trimmed  "_s, u"/trimmed/"_s},
      {u"/été/"_s, u"/%C3%A9t%C3%A9/"_s},
      {u"/a/b"_s, u"/a/b/"_s},
      {u"/.../"_s, u"/.../"_s},
      {u"/"_s + QString(1990, u'a') + u"/"_s, u"/"_s + QString(1990, u'a') + u"/"_s},
  };
  // One valid local folder for every case, so only the server path decides the outcome.
  const QString local = folder(u"music"_s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.left(40).toStdString());
    // Emptied each case, so every add lands on key id1.
    gConfiguration.Shared = {};
    // Cleared so the check below shows that Add itself marks the configuration modified.
    gConfiguration.AppState.blnConfigModified = false;
    const auto outcome = orv::editors::cmdAddShare(gConfiguration.Shared, input(c.typed, local));
    // The refusal's text name is only read when the assertion fails, which is exactly when a
    // refusal is present.
    ASSERT_FALSE(outcome.refusal.has_value()) << outcome.refusal->textName.toStdString();
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(outcome.key, u"id1"_s);
    EXPECT_EQ(gConfiguration.Shared.serverPath.value(u"id1"_s), c.stored);
    // Showing the stored value undoes its encoding, giving back the normalised typed text.
    EXPECT_EQ(orv::editors::fnctShownServerPath(c.stored), orv::core::fnctNormalizeServerPath(c.typed));
    EXPECT_TRUE(gConfiguration.AppState.blnConfigModified);
  }
}

TEST_F(ShareEditing, BadServerPathsAreRefusedAndLeaveTheStoreAsItWas) {
  struct Case {
    QString typed;
    QString refusal;
  };
  // Rejected texts and the message each one must get; the last cases collide with stored paths,
  // and the two with a trailing tab fix which rule is reported first when several are broken.
  const std::vector<Case> cases = {
      {u""_s, kInvalidServerPath},
      {u"   "_s, kInvalidServerPath},
      {u"/ music/"_s, kInvalidServerPath},
      {u"/music /"_s, kInvalidServerPath},
      {u"/a:b/"_s, kInvalidServerPath},
      {u"/a\\b/"_s, kInvalidServerPath},
      {u"/a//b/"_s, kInvalidServerPath},
      {u"/a?b/"_s, kInvalidServerPath},
      {u"/a*b/"_s, kInvalidServerPath},
      {u"/a|b/"_s, kInvalidServerPath},
      {u"/a<b>/"_s, kInvalidServerPath},
      {u"/a\"b/"_s, kInvalidServerPath},
      {u"."_s, kDotSegment},
      {u".."_s, kDotSegment},
      {u"/./"_s, kDotSegment},
      {u"/../"_s, kDotSegment},
      {u"/a/../b/"_s, kDotSegment},
      {u"/a/./"_s, kDotSegment},
      {u"/100%/"_s, kReservedCharacter},
      {u"/my%20files/"_s, kReservedCharacter},
      {u"/a#b/"_s, kReservedCharacter},
      {u"/a\tb/"_s, kControlCharacter},
      {u"/a\nb/"_s, kControlCharacter},
      {u"/a\u007Fb/"_s, kControlCharacter},
      {u"/a\u0001b/"_s, kControlCharacter},
      {QString(2000, u'a'), kTooLong},
      // The first rule broken names the message.
      {u"/a:b/\t"_s, kInvalidServerPath},
      {u"/../\t"_s, kControlCharacter},
      {u"/"_s, kAlreadyUsed},
      {u"/Music/"_s, kAlreadyUsed},
      {u"music"_s, kAlreadyUsed},
  };
  // One stored share at /music/: "/Music/" and "music" collide with it once normalised, whatever
  // the letter case, and "/" collides with the root share.
  addStoredShare(u"id1"_s, u"/music/"_s, folder(u"music"_s));
  // Snapshot compared after every refused case, so no case may leave anything behind.
  const QByteArray before = storeBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.left(40).toStdString());
    gConfiguration.AppState.blnConfigModified = false;
    // A valid local folder each time, so every refusal comes from the server path alone.
    const auto outcome = orv::editors::cmdAddShare(gConfiguration.Shared, input(c.typed, folder(u"other"_s)));
    ASSERT_TRUE(outcome.refusal.has_value());
    // Both the message and the field the editor should mark must match.
    EXPECT_EQ(*outcome.refusal, (ShareRefusal{c.refusal, EditorField::ServerPath}));
    // The message named by the refusal must exist in the texts.
    EXPECT_FALSE(text(c.refusal).isEmpty());
    EXPECT_FALSE(outcome.changed);
    EXPECT_EQ(storeBytes(), before);
    EXPECT_FALSE(gConfiguration.AppState.blnConfigModified);
  }
}

// Each refusal's message says which rule the path breaks.
TEST_F(ShareEditing, EachServerPathRefusalNamesItsRule) {
  // For each refusal, fragments its message must contain, naming the broken rule.
  const struct {
    QString refusal;
    std::vector<QString> said;
  } rows[] = {
      {kInvalidServerPath, {u"//"_s, u"blank"_s, u"|"_s}},
      {kDotSegment, {u"\".\""_s, u"\"..\""_s}},
      {kReservedCharacter, {u"\"%\""_s, u"\"#\""_s}},
      {kControlCharacter, {u"control character"_s}},
      {kTooLong, {u"too long"_s}},
  };
  QStringList texts;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.refusal.toStdString());
    const QString shown = text(row.refusal);
    for (const QString& said : row.said) {
      EXPECT_TRUE(shown.contains(said)) << shown.toStdString() << " lacks " << said.toStdString();
    }
    // No two refusals may share a message; each shown text is kept to compare with the next.
    EXPECT_FALSE(texts.contains(shown));
    texts << shown;
  }
}

// Refused as already used, the text is handed back trimmed but with its letters as typed, so the
// box shows "MUSIC" and not "/music/".
TEST_F(ShareEditing, AnUsedServerPathPutsTheTrimmedTextBackIntoTheBox) {
  addStoredShare(u"id1"_s, u"/music/"_s, folder(u"music"_s));
  const auto outcome = orv::editors::cmdAddShare(gConfiguration.Shared, input(u"  MUSIC  "_s, folder(u"b"_s)));
  EXPECT_EQ(outcome.serverPathText, u"MUSIC"_s);
}

TEST_F(ShareEditing, LocalPathsAreCheckedAndStoredAsTheLoaderStoresThem) {
  // The cases with folders that cannot be listed or entered depend on permissions; the test stops
  // when binding() reports false.
  const ObeyFilePermissions obey;
  ASSERT_TRUE(obey.binding());
  const QString music = folder(u"music"_s);
  const QString inApp = app_.makeFolder(u"inside"_s);
  const QString file = shared_.write(u"notes.txt"_s, "text");
  const QString listless = folder(u"listless"_s);
  ::chmod(listless.toUtf8().constData(), 0300);
  const QString closed = folder(u"closed"_s);
  ::chmod(closed.toUtf8().constData(), 0600);
  struct Case {
    QString typed;
    std::optional<QString> stored;  // nothing: refused
  };
  // Accepted texts lose a trailing slash and have their placeholder expanded whatever its letter
  // case; "/" stays as it is. Refused: an empty text, a missing folder, a file, the two folders
  // above, a relative path, a leading blank and a double slash.
  const std::vector<Case> cases = {
      {music, music},
      {music + u"/"_s, music},
      {u"{folder:app}/inside"_s, inApp},
      {u"{FOLDER:App}/inside/"_s, inApp},
      {u"{folder:app}"_s, gAppFolder},
      {u"/"_s, u"/"_s},
      {u""_s, std::nullopt},
      {music + u"/missing"_s, std::nullopt},
      {file, std::nullopt},
      {listless, std::nullopt},
      {closed, std::nullopt},
      {u"music"_s, std::nullopt},
      {u" "_s + music, std::nullopt},
      {shared_.path() + u"//music"_s, std::nullopt},
  };
  // Each case gets its own server path, /share1/, /share2/ and so on, so accepted shares pile up
  // without ever colliding.
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    // Taken per case because accepted cases before it have changed the store.
    const QByteArray before = storeBytes();
    const QString path = u"/share"_s + QString::number(++number) + u"/"_s;
    const auto outcome = orv::editors::cmdAddShare(gConfiguration.Shared, input(path, c.typed));
    if (c.stored) {
      ASSERT_FALSE(outcome.refusal.has_value());
      EXPECT_EQ(gConfiguration.Shared.localPath.value(outcome.key), *c.stored);
    } else {
      ASSERT_TRUE(outcome.refusal.has_value());
      EXPECT_EQ(*outcome.refusal, (ShareRefusal{kInvalidLocalPath, EditorField::LocalPath}));
      EXPECT_EQ(storeBytes(), before);
    }
  }
  ::chmod(listless.toUtf8().constData(), 0700);
  ::chmod(closed.toUtf8().constData(), 0700);
}

// Both paths are bad; the refusal must point at the server path, so that field is checked first.
TEST_F(ShareEditing, TheServerPathIsCheckedBeforeTheLocalPath) {
  const auto outcome = orv::editors::cmdAddShare(gConfiguration.Shared, input(u"/a:b/"_s, u"/missing"_s));
  EXPECT_EQ(outcome.refusal->field, EditorField::ServerPath);
}

// With id1 and id3 taken the new share gets id2, the smallest free key, yet it sits third in the
// order of adding.
TEST_F(ShareEditing, AddTakesTheSmallestFreeKeyAndTheEditorsValues) {
  addStoredShare(u"id1"_s, u"/one/"_s, folder(u"one"_s));
  addStoredShare(u"id3"_s, u"/three/"_s, folder(u"three"_s));
  // A user named amy exists, so the editor's users text names a real user.
  gConfiguration.Users.add({u"id1"_s, u"amy"_s, u"pw"_s, {}, {}});
  ShareEditorInput in = input(u"/two/"_s, folder(u"two"_s));
  in.users = u"amy"_s;
  in.folder = false;
  in.sound = false;
  const auto outcome = orv::editors::cmdAddShare(gConfiguration.Shared, in);
  ASSERT_EQ(outcome.key, u"id2"_s);
  // Positions count from 1 in the order of adding: id1, id3, then the new id2 at 3.
  const orv::core::ShareEntry added = gConfiguration.Shared.entryAt(3);
  EXPECT_EQ(added.id, u"id2"_s);
  EXPECT_EQ(added.users, u"amy"_s);
  // Giving users is enough to make the share restricted; the editor's input carries no flag for it
  // here.
  EXPECT_TRUE(added.restricted);
  EXPECT_FALSE(added.sharePhysicalFolder);
  EXPECT_FALSE(added.shareVirtualFolder);
  EXPECT_FALSE(added.shareSound);
  EXPECT_TRUE(added.shareOther && added.shareImage && added.shareVideo);

  // The reloaded store keeps the same order and values.
  const orv::core::tShares reloaded = savedAndReloadedShares();
  ASSERT_EQ(reloaded.count(), 3);
  EXPECT_EQ(reloaded.entryAt(3).serverPath, u"/two/"_s);
  EXPECT_EQ(reloaded.entryAt(3).users, u"amy"_s);
}

TEST_F(ShareEditing, FreeShareNumbers) {
  struct Case {
    std::vector<int> taken;
    int free;
  };
  // Each case is taken numbers and the smallest free one: {2, 3} gives 1, {1, 2, 3} gives 4.
  const std::vector<Case> cases = {{{}, 1}, {{1}, 2}, {{1, 3}, 2}, {{2, 3}, 1}, {{1, 2, 3}, 4}};
  for (const Case& c : cases) {
    orv::core::tShares shares;
    for (const int n : c.taken) {
      shares.add(numberedShare(n));
    }
    EXPECT_EQ(orv::editors::GetFreeShareId(shares), c.free);
  }
  // With every number from 1 to kLastShareNumber taken, 0 means none is free.
  orv::core::tShares full;
  for (int n = 1; n <= orv::editors::kLastShareNumber; ++n) {
    full.add(numberedShare(n));
  }
  EXPECT_EQ(orv::editors::GetFreeShareId(full), 0);
}

// ---- Modifying ----

TEST_F(ShareEditing, ModifyKeepsTheKeyAndThePlaceInTheOrderOfAdding) {
  // The middle and the last share, so keeping the place is tested away from the end.
  for (const QString& key : {u"id2"_s, u"id3"_s}) {
    SCOPED_TRACE(key.toStdString());
    gConfiguration.Shared = {};
    addStoredShare(u"id1"_s, u"/one/"_s, folder(u"one"_s));
    addStoredShare(u"id2"_s, u"/two/"_s, folder(u"two"_s));
    addStoredShare(u"id3"_s, u"/three/"_s, folder(u"three"_s));
    // Place before the change; Modify must not remove and re-add the share.
    const qsizetype position = gConfiguration.Shared.ids.positionOf(key);
    gConfiguration.AppState.blnConfigModified = false;
    // "/renamed" without its trailing slash is stored as "/renamed/", normalised as Add does.
    const auto outcome =
        orv::editors::cmdModifyShare(gConfiguration.Shared, key, input(u"/renamed"_s, folder(u"renamed"_s)));
    ASSERT_TRUE(outcome.changed);
    EXPECT_EQ(gConfiguration.Shared.count(), 3);
    EXPECT_EQ(gConfiguration.Shared.ids.positionOf(key), position);
    EXPECT_EQ(gConfiguration.Shared.serverPath.value(key), u"/renamed/"_s);
    EXPECT_EQ(gConfiguration.Shared.localPath.value(key), folder(u"renamed"_s));
    EXPECT_TRUE(gConfiguration.AppState.blnConfigModified);
    const orv::core::tShares reloaded = savedAndReloadedShares();
    EXPECT_EQ(reloaded.entryAt(position).serverPath, u"/renamed/"_s);
  }
}

TEST_F(ShareEditing, ModifyChecksTheNewServerPathAsAddDoesWithoutItsOwnPath) {
  struct Case {
    QString typed;
    std::optional<QString> refusal;  // nothing: accepted
  };
  // The share's own path passes in any letter case; another share's path, in any case or without
  // its trailing slash, does not, and "/" is always the root share's.
  const std::vector<Case> cases = {
      {u"/two/"_s, std::nullopt},                                    // its own path
      {u"/TWO/"_s, std::nullopt},                                    // its own path in other letters
      {u"/new/"_s, std::nullopt},       {u"/one/"_s, kAlreadyUsed},  // another share's
      {u"/One"_s, kAlreadyUsed},        {u"/"_s, kAlreadyUsed},      // never a second root
      {u"/a:b/"_s, kInvalidServerPath}, {u"/../"_s, kDotSegment},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    gConfiguration.Shared = {};
    addStoredShare(u"id1"_s, u"/one/"_s, folder(u"one"_s));
    addStoredShare(u"id2"_s, u"/two/"_s, folder(u"two"_s));
    const QByteArray before = storeBytes();
    const auto outcome =
        orv::editors::cmdModifyShare(gConfiguration.Shared, u"id2"_s, input(c.typed, folder(u"two"_s)));
    if (c.refusal) {
      ASSERT_TRUE(outcome.refusal.has_value());
      EXPECT_EQ(outcome.refusal->textName, *c.refusal);
      EXPECT_EQ(storeBytes(), before);
    } else {
      EXPECT_FALSE(outcome.refusal.has_value());
      // Accepted paths are stored as Add stores them: normalised, then URL-encoded.
      EXPECT_EQ(gConfiguration.Shared.serverPath.value(u"id2"_s),
                orv::core::fnctUrlEncode(orv::core::fnctNormalizeServerPath(c.typed)));
    }
  }
}

// id0 is the root share; it is not counted among the shares, as the count of 0 below shows.
TEST_F(ShareEditing, ModifyOfTheRootShareNeverChangesItsServerPath) {
  const QString other = folder(u"other"_s);
  // A different server path is typed, but the root share must keep "/"; only its local path and
  // kinds change.
  ShareEditorInput in = input(u"/elsewhere/"_s, other);
  in.video = false;
  const auto outcome = orv::editors::cmdModifyShare(gConfiguration.Shared, u"id0"_s, in);
  ASSERT_TRUE(outcome.changed);
  EXPECT_EQ(gConfiguration.Shared.RootShare.serverPath, u"/"_s);
  EXPECT_EQ(gConfiguration.Shared.RootShare.localPath, other);
  EXPECT_FALSE(gConfiguration.Shared.RootShare.shareVideo);
  EXPECT_EQ(gConfiguration.Shared.count(), 0);
  const orv::core::tShares reloaded = savedAndReloadedShares();
  EXPECT_EQ(reloaded.RootShare.localPath, other);
  EXPECT_FALSE(reloaded.RootShare.shareVideo);
}

// A root folder missing at start-up stays the user's choice until the user changes the root
// share: then the new choice is what the file gets.
TEST_F(ShareEditing, ModifyOfARootShareWhoseFolderWasMissingWritesTheNewChoice) {
  // ChosenRootShare holds the user's choice whose folder is missing; first it must survive a save
  // and reload.
  orv::core::ShareEntry chosen = gConfiguration.Shared.RootShare;
  chosen.localPath = u"/media/unplugged/music"_s;
  gConfiguration.Shared.ChosenRootShare = chosen;
  EXPECT_EQ(savedAndReloadedShares().ChosenRootShare->localPath, chosen.localPath);

  const QString other = folder(u"other"_s);
  // A new root folder replaces that choice, so nothing is left pending.
  ASSERT_TRUE(orv::editors::cmdModifyShare(gConfiguration.Shared, u"id0"_s, input(u"/"_s, other)).changed);
  EXPECT_FALSE(gConfiguration.Shared.ChosenRootShare.has_value());
  const orv::core::tShares reloaded = savedAndReloadedShares();
  EXPECT_EQ(reloaded.RootShare.localPath, other);
  EXPECT_FALSE(reloaded.ChosenRootShare.has_value());
}

// The editor shows the folder that stands in for a missing root folder; a Modify that leaves
// that folder as it is changes what the user changed (here the pictures, the users), and the
// file still names the missing folder for the day it is back.
TEST_F(ShareEditing, ModifyOfTheStandInRootFolderKeepsTheMissingChoice) {
  // The folder placed in RootShare while the chosen one is missing.
  const QString standIn = folder(u"my shared folder"_s);
  orv::core::ShareEntry chosen = gConfiguration.Shared.RootShare;
  chosen.localPath = u"/media/unplugged/music"_s;
  gConfiguration.Shared.ChosenRootShare = chosen;
  gConfiguration.Shared.RootShare.localPath = standIn;
  gConfiguration.Users.add({u"id1"_s, u"amy"_s, u"a"_s, {}, {}});

  ShareEditorInput in = *orv::editors::fnctEditorInputOf(gConfiguration.Shared, u"id0"_s);
  EXPECT_EQ(orv::editors::fnctStoredLocalPath(in.localPath), standIn);
  in.image = false;
  in.users = u"amy"_s;
  // Only the pictures and the users change; the missing choice stays and takes these changes, so
  // the file still names it.
  ASSERT_TRUE(orv::editors::cmdModifyShare(gConfiguration.Shared, u"id0"_s, in).changed);
  EXPECT_EQ(gConfiguration.Shared.RootShare.localPath, standIn);
  EXPECT_FALSE(gConfiguration.Shared.RootShare.shareImage);
  ASSERT_TRUE(gConfiguration.Shared.ChosenRootShare.has_value());
  const orv::core::tShares reloaded = savedAndReloadedShares();
  ASSERT_TRUE(reloaded.ChosenRootShare.has_value());
  EXPECT_EQ(reloaded.ChosenRootShare->localPath, u"/media/unplugged/music"_s);
  EXPECT_FALSE(reloaded.ChosenRootShare->shareImage);
  EXPECT_EQ(reloaded.ChosenRootShare->users, u"amy"_s);
}

// A dropped folder's name with "?" gets "%3F" in its server path, and the editor shows it that
// way.
TEST_F(ShareEditing, ModifyKeepsTheEscapesOfADroppedFoldersServerPath) {
  const QString odd = folder(u"what?"_s);
  ASSERT_EQ(orv::editors::addDroppedFolders(gConfiguration.Shared, {odd}).keys, QStringList{u"id1"_s});
  const QString stored = gConfiguration.Shared.serverPath.value(u"id1"_s);
  ShareEditorInput in = *orv::editors::fnctEditorInputOf(gConfiguration.Shared, u"id1"_s);
  EXPECT_EQ(in.serverPath, u"/what%3F/"_s);
  in.image = false;
  // Typed fresh, a "%" is refused as a reserved character; unchanged from the editor, the shown
  // path is accepted and the stored value kept exactly, with no second encoding.
  const auto outcome = orv::editors::cmdModifyShare(gConfiguration.Shared, u"id1"_s, in);
  ASSERT_FALSE(outcome.refusal.has_value());
  EXPECT_EQ(gConfiguration.Shared.serverPath.value(u"id1"_s), stored);
  EXPECT_FALSE(gConfiguration.Shared.shareImage.value(u"id1"_s));
}

// No share has key id7: nothing changes and nothing is marked.
TEST_F(ShareEditing, ModifyOfAShareThatIsGoneChangesNothing) {
  const QByteArray before = storeBytes();
  const auto outcome = orv::editors::cmdModifyShare(gConfiguration.Shared, u"id7"_s, input(u"/x/"_s, folder(u"x"_s)));
  EXPECT_FALSE(outcome.changed);
  EXPECT_EQ(storeBytes(), before);
}

// ---- Removing ----

TEST_F(ShareEditing, RemovalAsksAboutTheSelectedSharesAndLeavesTheRootShareOut) {
  // Three shares beside the root share id0.
  addStoredShare(u"id1"_s, u"/one/"_s, folder(u"one"_s));
  addStoredShare(u"id2"_s, u"/two/"_s, folder(u"two"_s));
  addStoredShare(u"id3"_s, u"/three/"_s, folder(u"three"_s));
  struct Case {
    QStringList selected;
    bool currentSelected;
    QStringList keys;
    QString question;  // the text name, or empty
    QString refusal;
  };
  // An empty selection gives no keys, question or refusal; the root share alone is refused;
  // alongside others it is dropped without a word; one key gets the singular question and several
  // the plural.
  const std::vector<Case> cases = {
      {{}, false, {}, {}, {}},
      {{u"id0"_s}, true, {}, {}, u"MSGBOX/ERRORS/DELETE_ROOT_SHARE"_s},
      {{u"id2"_s}, true, {u"id2"_s}, u"MSGBOX/QUESTIONS/SHARE_DELETE_CONFIRMATION"_s, {}},
      {{u"id0"_s, u"id2"_s}, true, {u"id2"_s}, u"MSGBOX/QUESTIONS/SHARE_DELETE_CONFIRMATION"_s, {}},
      {{u"id1"_s, u"id2"_s, u"id3"_s},
       true,
       {u"id1"_s, u"id2"_s, u"id3"_s},
       u"MSGBOX/QUESTIONS/SHARES_DELETE_CONFIRMATION"_s,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected.join(u',').toStdString());
    const auto plan = orv::editors::planShareRemoval(gConfiguration.Shared, c.selected, c.currentSelected);
    EXPECT_EQ(plan.keys, c.keys);
    EXPECT_EQ(plan.refusal.has_value(), !c.refusal.isEmpty());
    if (plan.refusal) {
      EXPECT_EQ(plan.refusal->textName, c.refusal);
    }
    if (c.question.isEmpty()) {
      EXPECT_TRUE(plan.question.isEmpty());
      continue;
    }
    // The question is the message, a blank line, then one "- " line with the local path of each
    // share to remove.
    QString expected = text(c.question) + u"\n"_s;
    for (const QString& key : c.keys) {
      expected += u"\n- "_s + gConfiguration.Shared.localPath.value(key);
    }
    EXPECT_EQ(plan.question, expected);
  }
  EXPECT_EQ(gConfiguration.Shared.count(), 3);
  gConfiguration.AppState.blnConfigModified = false;
  // id0 is in the list, but only id1 and id3 go: one share remains and the root share keeps its
  // folder.
  EXPECT_TRUE(orv::editors::removeShares(gConfiguration.Shared, {u"id0"_s, u"id1"_s, u"id3"_s}));
  EXPECT_TRUE(gConfiguration.AppState.blnConfigModified);
  const orv::core::tShares reloaded = savedAndReloadedShares();
  ASSERT_EQ(reloaded.count(), 1);
  EXPECT_EQ(reloaded.entryAt(1).serverPath, u"/two/"_s);
  EXPECT_FALSE(reloaded.RootShare.localPath.isEmpty());
}

// ---- Dropped folders ----

TEST_F(ShareEditing, DroppedFolderNamesGiveServerPathsThatSurviveTheNextStart) {
  struct Case {
    QString name;
    QString shown;  // the server path as the editor shows it
  };
  // Folder names and the server path the editor shows for them: blanks at the edges, the
  // characters a typed path may not hold, "%", "#" and control characters show escaped, while
  // inner spaces, non-Latin letters, "+" and "..." show as they are.
  const std::vector<Case> cases = {
      {u"music"_s, u"/music/"_s},
      {u"my music"_s, u"/my music/"_s},
      {u" edges "_s, u"/%20edges%20/"_s},
      {u"été"_s, u"/été/"_s},
      {u"日本"_s, u"/日本/"_s},
      {u"what?"_s, u"/what%3F/"_s},
      {u"a:b"_s, u"/a%3Ab/"_s},
      {u"a*b|c"_s, u"/a%2Ab%7Cc/"_s},
      {u"<a>\"b\""_s, u"/%3Ca%3E%22b%22/"_s},
      {u"back\\slash"_s, u"/back%5Cslash/"_s},
      {u"100%"_s, u"/100%25/"_s},
      {u"#tag"_s, u"/%23tag/"_s},
      {u"line\nbreak"_s, u"/line%0Abreak/"_s},
      {u"C++"_s, u"/C++/"_s},
      {u"..."_s, u"/.../"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    gConfiguration.Shared = {};
    // Each case starts with an empty store and a root share on the application folder.
    gConfiguration.Shared.RootShare.localPath = app_.path();
    const QString path = folder(c.name);
    const auto plan = orv::editors::planFolderDrop({urlOf(path)});
    ASSERT_EQ(plan.folders, QStringList{path});
    const auto outcome = orv::editors::addDroppedFolders(gConfiguration.Shared, plan.folders);
    ASSERT_EQ(outcome.keys, QStringList{u"id1"_s});
    const QString stored = gConfiguration.Shared.serverPath.value(u"id1"_s);
    EXPECT_EQ(orv::editors::fnctShownServerPath(stored), c.shown);
    // The stored path, decoded, passes the same check as a typed path, so the next start accepts
    // it.
    EXPECT_TRUE(orv::core::isValidServerPath(orv::core::fnctUrlDecode(stored, false)));
    const orv::core::tShares reloaded = savedAndReloadedShares();
    ASSERT_EQ(reloaded.count(), 1);
    EXPECT_EQ(reloaded.entryAt(1).serverPath, stored);
    EXPECT_EQ(reloaded.entryAt(1).localPath, path);
  }
}

TEST_F(ShareEditing, ANameThatIsNotUtf8KeepsItsBytes) {
  const QString path = rawFolder("caf\xE9\xFF");
  const auto plan = orv::editors::planFolderDrop({rawUrl(path)});
  ASSERT_EQ(plan.folders, QStringList{path});
  const auto outcome = orv::editors::addDroppedFolders(gConfiguration.Shared, plan.folders);
  ASSERT_EQ(outcome.keys.size(), 1);
  const QString stored = gConfiguration.Shared.serverPath.value(u"id1"_s);
  // Each byte that is not UTF-8 is percent-encoded on its own, and the result still passes the
  // server path check.
  EXPECT_EQ(stored, u"/caf%E9%FF/"_s);
  EXPECT_TRUE(orv::core::isValidServerPath(orv::core::fnctUrlDecode(stored, false)));
  EXPECT_EQ(gConfiguration.Shared.localPath.value(u"id1"_s), path);
  // Shown and modified unchanged, it keeps the same bytes.
  ShareEditorInput in = *orv::editors::fnctEditorInputOf(gConfiguration.Shared, u"id1"_s);
  // Shown in the editor and saved unchanged, the share keeps its exact server and local paths.
  ASSERT_FALSE(orv::editors::cmdModifyShare(gConfiguration.Shared, u"id1"_s, in).refusal.has_value());
  EXPECT_EQ(gConfiguration.Shared.serverPath.value(u"id1"_s), stored);
  EXPECT_EQ(gConfiguration.Shared.localPath.value(u"id1"_s), path);
}

TEST_F(ShareEditing, OddNamesOfAShareTheRootShareAndAnExclusionSurviveSaveAndReload) {
  const struct {
    const char* label;
    QByteArray name;
  } rows[] = {
      {"latin-1", "caf\xE9"},
      {"control", "bell\x07"},
      {"both", "\xE9t\xE9\x01"},
      {"line break", "line\nbreak"},
  };
  // Each row uses raw-byte names to test the local paths of a share, of the root share and of an
  // exclusion, all through a full save and reload.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    gConfiguration.Shared = {};
    gConfiguration.LocalPaths = {};
    const QString path = rawFolder(row.name);
    // A share by a drop on the list, the root share by a drop on its local path box.
    const auto plan = orv::editors::planFolderDrop({rawUrl(path)});
    ASSERT_EQ(plan.folders, QStringList{path});
    ASSERT_EQ(orv::editors::addDroppedFolders(gConfiguration.Shared, plan.folders).keys.size(), 1);
    // A drop on the root share's local path box gives the text to type; Modify of id0 with "/"
    // then stores it.
    const std::optional<QString> rootText = orv::editors::fnctDroppedLocalPathText({rawUrl(path)});
    ASSERT_TRUE(rootText.has_value());
    ASSERT_TRUE(orv::editors::cmdModifyShare(gConfiguration.Shared, u"id0"_s, input(u"/"_s, *rootText)).changed);
    EXPECT_EQ(gConfiguration.Shared.RootShare.localPath, path);
    // An exclusion by a drop on the exclusions list.
    const QStringList exclusions = orv::editors::fnctDroppedExclusions({rawUrl(path)});
    ASSERT_EQ(exclusions.size(), 1);
    gConfiguration.LocalPaths.colExclusions.add(exclusions.first());

    // The whole configuration is written and read back, so the shares and the exclusions go
    // through the same file.
    const QString configPath = app_.file(u"config.xml"_s);
    ASSERT_TRUE(orv::core::subSaveConfiguration(configPath).ok);
    const orv::core::tConfiguration reloaded = orv::core::fnctLoadConfiguration(configPath);
    EXPECT_EQ(reloaded.Shared.RootShare.localPath, path);
    ASSERT_EQ(reloaded.Shared.count(), 1);
    EXPECT_EQ(reloaded.Shared.entryAt(1).localPath, path);
    EXPECT_EQ(reloaded.Shared.entryAt(1).serverPath, gConfiguration.Shared.serverPath.value(u"id1"_s));
    ASSERT_EQ(reloaded.LocalPaths.colExclusions.count(), 1);
    // Exclusions count from 1, as shares do.
    EXPECT_EQ(reloaded.LocalPaths.colExclusions.at(1), exclusions.first());
  }
}

TEST_F(ShareEditing, DropsKeepOnlyFoldersThatCanBeEnteredEachOnce) {
  const QString music = folder(u"music"_s);
  const QString photos = folder(u"photos"_s);
  const QString file = shared_.write(u"song.mp3"_s, "ID3");
  const QString toFolder = shared_.file(u"to-photos"_s);
  // A link to a folder is kept under the link's own path, not the folder it points to.
  ASSERT_EQ(::symlink(photos.toUtf8().constData(), toFolder.toUtf8().constData()), 0);
  const QString toFile = shared_.file(u"to-song"_s);
  ASSERT_EQ(::symlink(file.toUtf8().constData(), toFile.toUtf8().constData()), 0);
  const QString dangling = shared_.file(u"dangling"_s);
  ASSERT_EQ(::symlink("/nonexistent/place", dangling.toUtf8().constData()), 0);
  struct Case {
    const char* name;
    QList<QUrl> urls;
    QStringList folders;
  };
  // Kept: folders, a link to a folder, and each folder once, in the order of the drop. Left out:
  // files, links to files, dangling links, missing folders, web addresses and files of another
  // machine.
  const std::vector<Case> cases = {
      {"a folder", {urlOf(music)}, {music}},
      {"a folder with a trailing slash", {QUrl(urlOf(music).toString() + u"/"_s)}, {music}},
      {"a file", {urlOf(file)}, {}},
      {"a link to a file", {urlOf(toFile)}, {}},
      {"a dangling link", {urlOf(dangling)}, {}},
      {"a link to a folder", {urlOf(toFolder)}, {toFolder}},
      {"a missing folder", {urlOf(music + u"/gone"_s)}, {}},
      {"a web address", {QUrl(u"http://example.com/music/"_s)}, {}},
      {"a file of another machine", {QUrl(u"file://otherhost"_s + music)}, {}},
      {"the same folder twice", {urlOf(music), urlOf(music), urlOf(photos)}, {music, photos}},
      {"files and folders mixed", {urlOf(file), urlOf(photos), urlOf(music)}, {photos, music}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = orv::editors::planFolderDrop(c.urls);
    EXPECT_EQ(plan.folders, c.folders);
    // With no folder left there is no question to ask.
    if (c.folders.isEmpty()) {
      EXPECT_TRUE(plan.question.isEmpty());
    } else {
      // Singular or plural message by count; the question is the message, a blank line, then one
      // "- " line per folder.
      const QString question = c.folders.size() == 1 ? u"MSGBOX/QUESTIONS/SHARE_LIST_DROP_FOLDER"_s
                                                     : u"MSGBOX/QUESTIONS/SHARE_LIST_DROP_FOLDERS"_s;
      EXPECT_EQ(plan.question, text(question) + u"\n\n- "_s + c.folders.join(u"\n- "_s));
    }
  }
}

TEST_F(ShareEditing, DroppingTheSameFolderAgainGivesTheNextSuffix) {
  const QString music = folder(u"music"_s);
  addStoredShare(u"id1"_s, u"/other/"_s, folder(u"other"_s));
  // The first drop takes /music/; the next two find it used and get _2 and then _3, a trailing
  // slash still naming the same folder.
  const auto first = orv::editors::addDroppedFolders(gConfiguration.Shared, {music});
  const auto second = orv::editors::addDroppedFolders(gConfiguration.Shared, {music});
  const auto third = orv::editors::addDroppedFolders(gConfiguration.Shared, {music + u"/"_s});
  EXPECT_EQ(gConfiguration.Shared.serverPath.value(first.keys.value(0)), u"/music/"_s);
  EXPECT_EQ(gConfiguration.Shared.serverPath.value(second.keys.value(0)), u"/music_2/"_s);
  EXPECT_EQ(gConfiguration.Shared.serverPath.value(third.keys.value(0)), u"/music_3/"_s);
  EXPECT_EQ(gConfiguration.Shared.localPath.value(third.keys.value(0)), music);
  // Position 1 is /other/, so 2 is the first dropped share: unrestricted, with no users and every
  // kind shared.
  const orv::core::ShareEntry added = gConfiguration.Shared.entryAt(2);
  EXPECT_FALSE(added.restricted);
  EXPECT_TRUE(added.users.isEmpty());
  EXPECT_TRUE(added.sharePhysicalFolder && added.shareVirtualFolder && added.shareOther && added.shareSound &&
              added.shareImage && added.shareVideo);
}

TEST_F(ShareEditing, DroppingTheRootOfTheFileSystemKeepsItsPath) {
  // "/" has no last name, so its server path is built from the DRIVE text between slashes,
  // encoded.
  const auto outcome = orv::editors::addDroppedFolders(gConfiguration.Shared, {u"/"_s});
  ASSERT_EQ(outcome.keys.size(), 1);
  EXPECT_EQ(gConfiguration.Shared.localPath.value(u"id1"_s), u"/"_s);
  EXPECT_EQ(gConfiguration.Shared.serverPath.value(u"id1"_s),
            orv::core::fnctUrlEncode(u"/"_s + text(u"SHARES_FORM/LISTVIEW/DRIVE") + u"/"_s));
  const orv::core::tShares reloaded = savedAndReloadedShares();
  EXPECT_EQ(reloaded.entryAt(1).localPath, u"/"_s);
}

TEST_F(ShareEditing, TwoHundredFoldersAtOnceAskWithAShortListAndAreAllAdded) {
  QList<QUrl> urls;
  QStringList folders;
  // Two hundred distinct folders, each dropped by its URL.
  for (int i = 1; i <= 200; ++i) {
    folders << folder(u"f"_s + QString::number(i));
    urls << urlOf(folders.last());
  }
  const auto plan = orv::editors::planFolderDrop(urls);
  ASSERT_EQ(plan.folders.size(), 200);
  const QStringList lines = plan.question.split(u'\n');
  // The message line, a blank line, kMostQuestionLines folder lines and one "- …" line for the
  // rest; the third line is the first folder.
  ASSERT_EQ(lines.size(), 2 + orv::editors::kMostQuestionLines + 1);
  EXPECT_EQ(lines.at(2), u"- "_s + folders.first());
  EXPECT_EQ(lines.last(), u"- \u2026"_s);
  const auto outcome = orv::editors::addDroppedFolders(gConfiguration.Shared, plan.folders);
  // The shortened question does not shorten the adding: all 200 are stored and reloaded.
  EXPECT_TRUE(outcome.complete);
  EXPECT_EQ(gConfiguration.Shared.count(), 200);
  EXPECT_EQ(savedAndReloadedShares().count(), 200);
}

TEST_F(ShareEditing, ADropThatFailsPartWayKeepsWhatItAddedAndMarksTheConfigurationModified) {
  // Numbers 2 to kLastShareNumber are taken, so only id1 is free for three dropped folders.
  for (int n = 2; n <= orv::editors::kLastShareNumber; ++n) {
    addStoredShare(u"id"_s + QString::number(n), u"/p"_s + QString::number(n) + u"/"_s, app_.path());
  }
  gConfiguration.AppState.blnConfigModified = false;
  const auto outcome =
      orv::editors::addDroppedFolders(gConfiguration.Shared, {folder(u"a"_s), folder(u"b"_s), folder(u"c"_s)});
  // Only the first folder fits; complete turns false while the share already added stays and the
  // configuration is marked.
  EXPECT_FALSE(outcome.complete);
  EXPECT_EQ(outcome.keys, QStringList{u"id1"_s});
  EXPECT_EQ(gConfiguration.Shared.localPath.value(u"id1"_s), folder(u"a"_s));
  EXPECT_EQ(gConfiguration.Shared.count(), orv::editors::kLastShareNumber);
  EXPECT_TRUE(gConfiguration.AppState.blnConfigModified);
}

TEST_F(ShareEditing, TheLocalPathBoxTakesTheFirstDroppedFolderOnly) {
  const QString music = folder(u"music"_s);
  const QString photos = folder(u"photos"_s);
  const QString file = shared_.write(u"a.txt"_s, "a");
  const QString inApp = app_.makeFolder(u"inside"_s);
  // Of two folders only the first is taken; a folder inside the application folder comes back with
  // its placeholder.
  EXPECT_EQ(orv::editors::fnctDroppedLocalPathText({urlOf(music), urlOf(photos)}), music);
  EXPECT_EQ(orv::editors::fnctDroppedLocalPathText({urlOf(inApp)}), u"{folder:app}/inside"_s);
  // A file first gives nothing, even when a folder follows; an empty drop gives nothing.
  EXPECT_EQ(orv::editors::fnctDroppedLocalPathText({urlOf(file), urlOf(music)}), std::nullopt);
  EXPECT_EQ(orv::editors::fnctDroppedLocalPathText({}), std::nullopt);
}

// ---- Texts ----

TEST_F(ShareEditing, TheApplicationFolderIsShownAsItsPlaceholderOnlyWhereThePathNamesIt) {
  struct Case {
    QString stored;
    QString shown;
  };
  const QString app = gAppFolder;
  // Only the application folder itself or a path below it after a slash takes the placeholder;
  // letters in another case, a longer name sharing the prefix and a path holding it further on
  // stay as stored.
  const std::vector<Case> cases = {
      {app, u"{folder:app}"_s},
      {app + u"/"_s, u"{folder:app}"_s},
      {app + u"/music"_s, u"{folder:app}/music"_s},
      {app + u"/a/b"_s, u"{folder:app}/a/b"_s},
      {app.toUpper(), app.toUpper()},
      {app + u"-data"_s, app + u"-data"_s},
      {app + u"data/x"_s, app + u"data/x"_s},
      {u"/elsewhere"_s + app, u"/elsewhere"_s + app},
      {u"/"_s, u"/"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    EXPECT_EQ(orv::editors::fnctShownLocalPath(c.stored), c.shown);
  }
}

TEST_F(ShareEditing, ProposalsOfAFreeServerPath) {
  // /music/, /music_2/ and /new%20location/ are taken, so proposals for those names need a suffix.
  addStoredShare(u"id1"_s, u"/music/"_s, folder(u"a"_s));
  addStoredShare(u"id2"_s, u"/music_2/"_s, folder(u"b"_s));
  addStoredShare(u"id3"_s, u"/new%20location/"_s, folder(u"c"_s));
  struct Case {
    QString typed;
    QString proposed;
  };
  // An empty or slash-only text is proposed as "/new location/", taken here, hence _2. "music" and
  // "/music_2" both become /music_3/, past every suffix taken; "/MUSIC/" keeps its letters though
  // it collides whatever the case; free names are returned normalised.
  const std::vector<Case> cases = {
      {u""_s, u"/new location_2/"_s},
      {u" / "_s, u"/new location_2/"_s},
      {u"music"_s, u"/music_3/"_s},
      {u"/MUSIC/"_s, u"/MUSIC_3/"_s},
      {u"video"_s, u"/video/"_s},
      {u"/a_b/"_s, u"/a_b/"_s},
      {u"/music_2"_s, u"/music_3/"_s},
      // Blanks around the text go first: the proposal is one Add accepts.
      {u"/music/ "_s, u"/music_3/"_s},
      {u" /video/ "_s, u"/video/"_s},
      {u"video\t"_s, u"/video/"_s},
  };
  const QByteArray before = storeBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    const QString proposed = orv::editors::fnctProposeServerPath(c.typed, gConfiguration.Shared);
    EXPECT_EQ(proposed, c.proposed);
    // Every proposal must pass the typed server path check, so proposing never yields a path Add
    // refuses.
    EXPECT_TRUE(orv::editors::isTypedServerPathAcceptable(proposed));
  }
  // Proposing only reads the store.
  EXPECT_EQ(storeBytes(), before);
}

TEST_F(ShareEditing, ShareListItemsFollowTheDisplayOptions) {
  const QString zeta = folder(u"zeta"_s);
  const QString alpha = folder(u"Alpha"_s);
  const QString gone = folder(u"gone"_s);
  addStoredShare(u"id1"_s, u"/z%20z/"_s, zeta);
  addStoredShare(u"id2"_s, u"/a/"_s, alpha);
  addStoredShare(u"id3"_s, u"/g/"_s, gone);
  *gConfiguration.Shared.restricted.find(u"id2"_s) = true;
  *gConfiguration.Shared.users.find(u"id2"_s) = u"amy"_s;
  *gConfiguration.Shared.restricted.find(u"id3"_s) = true;
  // Removed after its share is stored, so that share's folder is missing.
  QDir(gone).removeRecursively();
  using orv::editors::ShareIcon;
  struct Case {
    int itemsText;
    int sortBy;
    QStringList texts;
  };
  const QString root = text(u"SHARES_FORM/LISTVIEW/ROOT_SHARE");
  const QString rootPath = gConfiguration.Shared.RootShare.localPath;
  // SHARES_LIST_ITEMS_TEXT 1 shows the folder's last name, with the ROOT_SHARE text for the root;
  // 2 the local path; 3 the server path decoded. SORT_BY 2 keeps the root share first, then the
  // order of adding; 1 sorts by the shown text, the root share included.
  const std::vector<Case> cases = {
      {1, 2, {root, u"zeta"_s, u"Alpha"_s, u"gone"_s}}, {2, 2, {rootPath, zeta, alpha, gone}},
      {3, 2, {u"/"_s, u"/z z/"_s, u"/a/"_s, u"/g/"_s}}, {3, 1, {u"/"_s, u"/a/"_s, u"/g/"_s, u"/z z/"_s}},
      {1, 1, {u"Alpha"_s, u"gone"_s, root, u"zeta"_s}},
  };
  for (const Case& c : cases) {
    // Traces both options as one number: 32 means text 3, order 2.
    SCOPED_TRACE(c.itemsText * 10 + c.sortBy);
    orv::core::tConfAppDisplay display;
    display.SHARES_LIST_ITEMS_TEXT = c.itemsText;
    display.SHARES_LIST_SORT_BY = c.sortBy;
    QStringList texts;
    for (const auto& item : orv::editors::fnctShareListItems(gConfiguration.Shared, display)) {
      texts << item.text;
    }
    EXPECT_EQ(texts, c.texts);
  }
  orv::core::tConfAppDisplay display;
  // Default display options list the root share first, then the shares in the order of adding,
  // matching the icons checked below.
  const auto items = orv::editors::fnctShareListItems(gConfiguration.Shared, display);
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0].icon, ShareIcon::Open);
  EXPECT_EQ(items[1].icon, ShareIcon::Open);
  EXPECT_EQ(items[2].icon, ShareIcon::Restricted);
  EXPECT_EQ(items[3].icon, ShareIcon::Missing);  // a missing folder wins over restricted
}

TEST_F(ShareEditing, TheRootPageAddress) {
  struct Case {
    QString bound;
    int port;
    QString address;
  };
  const std::vector<Case> cases = {
      {u"0.0.0.0"_s, 8080, u"http://127.0.0.1:8080/"_s},
      {u""_s, 80, u"http://127.0.0.1:80/"_s},
      {u"192.168.1.20"_s, 81, u"http://192.168.1.20:81/"_s},
      {u"127.0.0.1"_s, 65535, u"http://127.0.0.1:65535/"_s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(orv::editors::fnctWebSharesAddress(c.bound, c.port), c.address);
  }
}

}  // namespace
