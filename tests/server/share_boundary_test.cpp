#include "server/share_boundary.h"

#include "road_fixture.h"

#include "platform/folder_watch.h"
#include "server/request_routing.h"
#include "support/bind_mount.h"
#include "support/file_permissions.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <initializer_list>

#include <sys/stat.h>

namespace {

using orv::core::gConfiguration;
using orv::server::fnctRouteRequest;
using orv::server::JudgedTarget;
using orv::server::PathState;
using orv::server::RequestContext;

class PlainRoad : public RoadFixture {
 protected:
  void SetUp() override {
    RoadFixture::SetUp();
    tmp.write(QStringLiteral("pub/docs/a.txt"), "12345");
    tmp.write(QStringLiteral("pub/.hidden/b.txt"), "b");
    tmp.write(QStringLiteral("pub/.dot.txt"), "d");
    tmp.write(QStringLiteral("secret.txt"), "SECRET");
    tmp.write(QStringLiteral("app/resources/style.css"), "css");
    tmp.write(QStringLiteral("mp3/song.mp3"), "mp3");
    tmp.write(QStringLiteral("pub/docs/café.txt"), "cafe");
    tmp.write(QStringLiteral("app/resources/.hidden.css"), "css");
    tmp.write(QStringLiteral("pub/private/inner.txt"), "private");
    link(tmp.file(QStringLiteral("pub/docs/a.txt")), QStringLiteral("pub/inner-link"));
    link(tmp.file(QStringLiteral("pub/docs")), QStringLiteral("pub/docs-link"));
    link(tmp.file(QStringLiteral("secret.txt")), QStringLiteral("pub/out"));
    link(tmp.file(QStringLiteral("pub/.hidden/b.txt")), QStringLiteral("pub/to-hidden"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(tmp.file(QStringLiteral("pub/pipe"))).constData(), 0600), 0);
    ASSERT_TRUE(addShare(QStringLiteral("id1"), QStringLiteral("/music/"), tmp.file(QStringLiteral("mp3"))));
    // A restricted share whose folder lies inside the root share's.
    ASSERT_TRUE(addShare(QStringLiteral("id2"), QStringLiteral("/closed/"), tmp.file(QStringLiteral("pub/private")),
                         QStringLiteral("amy")));
  }

  // Each road starts without the resources a road before it kept open, unless asked to
  // find them kept.
  static RequestContext route(const char* url, bool fullRoadOnly, bool keptFromBefore = false) {
    if (!keptFromBefore) {
      orv::server::forgetKeptResourceFiles();
    }
    orv::platform::setBeneathOpenUnsupportedForTest(fullRoadOnly);
    RequestContext context = contextFor(QString::fromUtf8(url));
    EXPECT_TRUE(fnctRouteRequest(context).goesOn());
    orv::platform::setBeneathOpenUnsupportedForTest(false);
    return context;
  }

  // The plain walk below the folder of the text, opened as a request opens it.
  static std::optional<JudgedTarget> openPlain(const QString& localPath, const QString& folder) {
    const std::optional<orv::server::ServingFolder> opened = orv::server::openServingFolder(folder);
    return opened ? orv::server::openPlainInside(localPath, folder, *opened) : std::nullopt;
  }

  static bool opensUsable(const QString& localPath, const QString& folder) {
    const std::optional<JudgedTarget> target = openPlain(localPath, folder);
    return target && target->isUsable();
  }

  // Each URL names a file that is served, and only with the account of a restricted share.
  static void expectServedRestricted(std::initializer_list<const char*> urls) {
    for (const char* url : urls) {
      SCOPED_TRACE(url);
      const RequestContext context = route(url, false);
      EXPECT_EQ(context.fileState, PathState::Usable);
      EXPECT_TRUE(context.share.restricted);
    }
  }
};

// Every URL gets the same states, paths and share values on both roads, and again when a
// resource is found kept open from the request before; and on each, what it found usable
// comes with its handle, so that nothing is ever opened again by its path.
TEST_F(PlainRoad, BothRoadsAgreeAndEachCarriesTheHandleOfWhatItFound) {
  const char* const urls[] = {
      "/docs/a.txt",
      "/music/song.mp3",
      "/?res=style.css",
      "/private/inner.txt",
      "/closed/inner.txt",
      "/inner-link",
      "/docs-link/a.txt",
      "/out",
      "/to-hidden",
      "/.hidden/b.txt",
      "/docs/",
      "/docs-link/",
      "/",
      "/docs",
      "/pipe",
      "/missing.txt",
      "/music/missing.mp3",
      "/docs%2f%2fa.txt",
      "/docs%2fa.txt",
      "/docs/caf%C3%A9.txt",
      "/docs/caf%E9.txt",
      "/?res=style.css&v=2",
      "/?res=style.css?v=2",
      "/?res=?RES=style.css",
      "/?res=..%2fresources%2fstyle.css",
      "/?res=.hidden.css",
      "/?res=/",
      "/?res=&res=style.css",
  };
  const QByteArray longName = QByteArray("/docs/") + QByteArray(300, 'n') + QByteArray(".txt");
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    const RequestContext plain = route(url, false);
    const RequestContext kept = route(url, false, true);
    const RequestContext full = route(url, true);
    for (const RequestContext* other : {&kept, &full}) {
      EXPECT_EQ(plain.kind, other->kind);
      EXPECT_EQ(plain.localPath, other->localPath);
      EXPECT_EQ(plain.resolvedPath, other->resolvedPath);
      EXPECT_EQ(plain.fileState, other->fileState);
      EXPECT_EQ(plain.folderState, other->folderState);
      EXPECT_EQ(plain.share.restricted, other->share.restricted);
      EXPECT_EQ(plain.share.users, other->share.users);
      if (plain.kind != orv::server::RequestKind::Resource) {
        EXPECT_EQ(plain.identitiesOnTheWay, other->identitiesOnTheWay);
      }
    }
    for (const RequestContext* each : {&plain, &kept, &full}) {
      ASSERT_EQ(each->openedFile != nullptr, each->fileState == PathState::Usable);
      ASSERT_EQ(each->openedFolder != nullptr, each->folderState == PathState::Usable);
      if (each->openedFile) {
        EXPECT_EQ(each->openedFile->status().size, QFileInfo(each->resolvedPath).size());
      }
    }
    if (plain.kind == orv::server::RequestKind::Resource && plain.openedFile) {
      EXPECT_EQ(kept.openedFile->shared(), plain.openedFile->shared()) << "found kept, not opened again";
    }
  }
  // A name longer than the system takes is nowhere, on every road.
  for (const bool fullRoadOnly : {false, true}) {
    const RequestContext context = route(longName.constData(), fullRoadOnly);
    EXPECT_EQ(context.fileState, PathState::Absent);
    EXPECT_FALSE(context.openedFile);
  }
  // The restricted share inside the root share's folder still restricts the file, whichever
  // road found it.
  EXPECT_TRUE(route("/private/inner.txt", false).share.restricted);
  EXPECT_TRUE(route("/private/inner.txt", true).share.restricted);
}

TEST_F(PlainRoad, WithHiddenItemsShownAHiddenNameIsPlainToo) {
  gConfiguration.HtmlDisplay.VIEW_HIDDEN_DISK_ITEMS = true;
  for (const char* url : {"/.dot.txt", "/.hidden/b.txt"}) {
    SCOPED_TRACE(url);
    const RequestContext plain = route(url, false);
    const RequestContext full = route(url, true);
    ASSERT_TRUE(plain.openedFile);
    ASSERT_TRUE(full.openedFile);
    EXPECT_EQ(plain.resolvedPath, full.resolvedPath);
    EXPECT_EQ(plain.fileState, full.fileState);
  }
}

TEST_F(PlainRoad, AnUnreadableFileTakesTheFullRoadAndIsNotUsable) {
  const QString file = tmp.write(QStringLiteral("pub/locked.txt"), "x");
  ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
  const ObeyFilePermissions obey;
  if (!obey.binding()) {
    GTEST_SKIP() << "permissions cannot be made binding here";
  }
  const RequestContext context = route("/locked.txt", false);
  EXPECT_FALSE(context.openedFile);
  EXPECT_EQ(context.fileState, PathState::NotUsable);
}

TEST_F(PlainRoad, ThePlainWalkRefusesTheApplicationsOwnFiles) {
  const QString app = orv::core::gAppFolder;
  tmp.write(QStringLiteral("app/config.xml"), "<config/>");
  tmp.write(QStringLiteral("app/cache/x.bmp"), "x");
  tmp.write(QStringLiteral("app/Cache/y.bmp"), "x");
  tmp.write(QStringLiteral("app/lang/english.xml"), "x");
  tmp.write(QStringLiteral("app/cached/x.bmp"), "x");
  const struct {
    const char* name;
    bool usable;
  } rows[] = {
      {"config.xml", false},  {"cache/x.bmp", false},     {"cache/", false},
      {"Cache/y.bmp", false}, {"lang/english.xml", true}, {"cached/x.bmp", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<JudgedTarget> target = openPlain(app + QLatin1Char('/') + QLatin1String(row.name), app);
    ASSERT_TRUE(target) << "judged on the plain walk, not left to the full road";
    EXPECT_EQ(target->isUsable(), row.usable);
  }
}

TEST_F(PlainRoad, OnlyPlainPathsBelowTheFolderAreTried) {
  const QString folder = tmp.file(QStringLiteral("pub"));
  for (const char* relative : {"//docs/a.txt", "/docs//a.txt", "/./docs/a.txt", "/docs/../docs/a.txt", "/docs/a.txt/",
                               "/docs/.", "/inner-link", "/docs-link/a.txt"}) {
    SCOPED_TRACE(relative);
    EXPECT_FALSE(openPlain(folder + QString::fromUtf8(relative), folder));
  }
  EXPECT_TRUE(opensUsable(folder + QStringLiteral("/docs/a.txt"), folder));
  EXPECT_TRUE(opensUsable(folder + QStringLiteral("/docs/"), folder));
  EXPECT_TRUE(opensUsable(folder + QStringLiteral("/"), folder)) << "the folder itself";
  // Not below the folder at all, or below another folder of a longer name.
  EXPECT_FALSE(openPlain(tmp.file(QStringLiteral("secret.txt")), folder));
  EXPECT_FALSE(openPlain(tmp.file(QStringLiteral("pub2/a.txt")), folder));
  const std::optional<JudgedTarget> plain =
      openPlain(folder + QStringLiteral("/docs/a.txt"), folder + QLatin1Char('/'));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->resolvedPath, orv::platform::canonicalPath(folder + QStringLiteral("/docs/a.txt")));
  const std::optional<JudgedTarget> docs = openPlain(folder + QStringLiteral("/docs/"), folder);
  ASSERT_TRUE(docs);
  EXPECT_EQ(docs->resolvedPath, orv::platform::canonicalPath(folder + QStringLiteral("/docs")));
}

TEST_F(PlainRoad, AShareReachedThroughALinkIsResolvedToItsRealFolder) {
  link(tmp.file(QStringLiteral("pub")), QStringLiteral("pub-link"));
  gConfiguration.Shared.RootShare.localPath = tmp.file(QStringLiteral("pub-link"));
  const RequestContext context = route("/docs/a.txt", false);
  ASSERT_TRUE(context.openedFile);
  EXPECT_EQ(context.localPath, tmp.file(QStringLiteral("pub-link/docs/a.txt")));
  EXPECT_EQ(context.resolvedPath, orv::platform::canonicalPath(tmp.file(QStringLiteral("pub/docs/a.txt"))));
}

// Whatever becomes of a folder between two requests, the second answers for what its text
// names then: a folder put in its place, a link pointed elsewhere, or nothing. No request
// leaves a handle of a share's folder open behind it, so a drive that holds a share can be
// unmounted while the server runs.
TEST_F(PlainRoad, EachRequestFindsTheFolderItsTextNamesThenAndHoldsNothingAfter) {
  const QString folder = tmp.file(QStringLiteral("pub"));
  const int before = orv::platform::openDescriptorCount();
  EXPECT_EQ(route("/docs/a.txt", false).fileState, PathState::Usable);
  EXPECT_EQ(route("/docs/", true).folderState, PathState::Usable);
  EXPECT_EQ(route("/music/song.mp3", false).fileState, PathState::Usable);
  EXPECT_EQ(orv::platform::openDescriptorCount(), before) << "a folder's handle was kept";

  ASSERT_TRUE(QFile::rename(folder, folder + QStringLiteral("-old")));
  EXPECT_EQ(route("/docs/a.txt", false).fileState, PathState::Absent);
  tmp.write(QStringLiteral("pub/docs/b.txt"), "new");
  EXPECT_EQ(route("/docs/a.txt", false).fileState, PathState::Absent) << "the moved folder is not served";
  EXPECT_EQ(route("/docs/b.txt", false).fileState, PathState::Usable);

  // A share reached through a link that is then pointed at another folder.
  link(tmp.file(QStringLiteral("pub-old")), QStringLiteral("linked"));
  ASSERT_TRUE(addShare(QStringLiteral("id3"), QStringLiteral("/linked/"), tmp.file(QStringLiteral("linked"))));
  EXPECT_EQ(route("/linked/docs/a.txt", false).fileState, PathState::Usable);
  ASSERT_TRUE(QFile::remove(tmp.file(QStringLiteral("linked"))));
  link(folder, QStringLiteral("linked"));
  EXPECT_EQ(route("/linked/docs/a.txt", false).fileState, PathState::Absent);
  EXPECT_EQ(route("/linked/docs/b.txt", false).resolvedPath,
            orv::platform::canonicalPath(folder + QStringLiteral("/docs/b.txt")));
  EXPECT_EQ(orv::platform::openDescriptorCount(), before);
}

// A folder moved while a link put where it was leads its text to it still: the text names
// the same folder, now found at another place. Its pages are served from there, the
// restricted share below it stays restricted, and a link that leads out of it is refused:
// the boundary is the folder where it lies now.
TEST_F(PlainRoad, AFolderMovedWithALinkInItsPlaceIsServedFromItsNewPlace) {
  showDebugLog();
  const QString folder = tmp.file(QStringLiteral("pub"));
  EXPECT_EQ(route("/docs/", false).folderState, PathState::Usable);
  EXPECT_TRUE(route("/private/inner.txt", false).share.restricted);
  ASSERT_TRUE(QFile::rename(folder, folder + QStringLiteral("-moved")));
  link(folder + QStringLiteral("-moved"), QStringLiteral("pub"));
  const QString moved = orv::platform::canonicalPath(folder + QStringLiteral("-moved"));

  const RequestContext page = route("/docs/", false);
  EXPECT_EQ(page.folderState, PathState::Usable);
  EXPECT_EQ(page.resolvedPath, moved + QStringLiteral("/docs"));
  const RequestContext inner = route("/private/inner.txt", false);
  EXPECT_EQ(inner.resolvedPath, moved + QStringLiteral("/private/inner.txt"));
  EXPECT_TRUE(inner.share.restricted);
  EXPECT_EQ(route("/docs/a.txt", true).fileState, PathState::Usable);

  EXPECT_EQ(route("/out", false).fileState, PathState::Absent);
  EXPECT_TRUE(
      debugLogHolds(QStringLiteral("Path outside its shared folder refused : ") + tmp.file(QStringLiteral("pub/out"))));
}

// A folder above a share's moved, with a link put where it was: the share's text names its
// folder still, through the link, and only the pages of that folder find it at its new
// place. A link that leads out of it is refused: the boundary is the share's folder where it
// lies now.
TEST_F(PlainRoad, AShareWhoseParentFolderIsMovedIsServedFromItsNewPlace) {
  showDebugLog();
  tmp.write(QStringLiteral("above/deep/sub/c.txt"), "c");
  link(tmp.file(QStringLiteral("secret.txt")), QStringLiteral("above/deep/out"));
  ASSERT_TRUE(addShare(QStringLiteral("id3"), QStringLiteral("/deep/"), tmp.file(QStringLiteral("above/deep"))));
  EXPECT_EQ(route("/deep/sub/", false).folderState, PathState::Usable);
  ASSERT_TRUE(QFile::rename(tmp.file(QStringLiteral("above")), tmp.file(QStringLiteral("above-moved"))));
  link(tmp.file(QStringLiteral("above-moved")), QStringLiteral("above"));
  const QString moved = orv::platform::canonicalPath(tmp.file(QStringLiteral("above-moved/deep")));

  const RequestContext page = route("/deep/sub/", false);
  EXPECT_EQ(page.folderState, PathState::Usable);
  EXPECT_EQ(page.resolvedPath, moved + QStringLiteral("/sub"));
  EXPECT_EQ(route("/deep/sub/c.txt", false).resolvedPath, moved + QStringLiteral("/sub/c.txt"));
  EXPECT_EQ(route("/deep/out", false).fileState, PathState::Absent);
  EXPECT_TRUE(debugLogHolds(QStringLiteral("Path outside its shared folder refused : ") +
                            tmp.file(QStringLiteral("above/deep/out"))));
}

// A restricted share's folder inside the root share's, moved with a link put where it was:
// its files stay restricted under both names.
TEST_F(PlainRoad, ARestrictedFolderMovedWithALinkInItsPlaceStaysRestricted) {
  EXPECT_TRUE(route("/private/inner.txt", false).share.restricted);
  ASSERT_TRUE(QFile::rename(tmp.file(QStringLiteral("pub/private")), tmp.file(QStringLiteral("pub/private-moved"))));
  link(tmp.file(QStringLiteral("pub/private-moved")), QStringLiteral("pub/private"));
  expectServedRestricted({"/private-moved/inner.txt", "/private/inner.txt", "/closed/inner.txt"});
}

// A restricted share's folder moved with a link put on its way, where no look at its own
// path notices: a link in the place of a folder above it, or the link its path was given
// through pointed at its new place. Its files reached through the root share, by the new
// place or by the link, stay restricted.
TEST_F(PlainRoad, ARestrictedFolderMovedBehindALinkOnItsWayStaysRestricted) {
  tmp.write(QStringLiteral("pub/area/inner/x.txt"), "x");
  tmp.write(QStringLiteral("pub/gated/x.txt"), "x");
  link(tmp.file(QStringLiteral("pub/gated")), QStringLiteral("pub/gate"));
  ASSERT_TRUE(addShare(QStringLiteral("id3"), QStringLiteral("/inner/"), tmp.file(QStringLiteral("pub/area/inner")),
                       QStringLiteral("amy")));
  ASSERT_TRUE(addShare(QStringLiteral("id4"), QStringLiteral("/gateway/"), tmp.file(QStringLiteral("pub/gate")),
                       QStringLiteral("amy")));
  for (const char* url : {"/area/inner/x.txt", "/gate/x.txt", "/inner/x.txt", "/gateway/x.txt"}) {
    EXPECT_TRUE(route(url, false).share.restricted) << url;
  }
  ASSERT_TRUE(QFile::rename(tmp.file(QStringLiteral("pub/area")), tmp.file(QStringLiteral("pub/area2"))));
  link(tmp.file(QStringLiteral("pub/area2")), QStringLiteral("pub/area"));
  ASSERT_TRUE(QFile::rename(tmp.file(QStringLiteral("pub/gated")), tmp.file(QStringLiteral("pub/gated2"))));
  ASSERT_TRUE(QFile::remove(tmp.file(QStringLiteral("pub/gate"))));
  link(tmp.file(QStringLiteral("pub/gated2")), QStringLiteral("pub/gate"));
  expectServedRestricted(
      {"/area2/inner/x.txt", "/area/inner/x.txt", "/inner/x.txt", "/gated2/x.txt", "/gate/x.txt", "/gateway/x.txt"});
}

// A share reached through a link, its folder moved and the link pointed at its new place,
// and another folder made at the old one: a link inside the share that leads to the old
// place leads outside the share now, and is refused.
TEST_F(PlainRoad, TheOldPlaceOfAFolderMovedBehindItsLinkIsOutsideIt) {
  tmp.write(QStringLiteral("first/sub/a.txt"), "a");
  link(tmp.file(QStringLiteral("first/sub/a.txt")), QStringLiteral("first/favourite"));
  link(tmp.file(QStringLiteral("first")), QStringLiteral("linked"));
  ASSERT_TRUE(addShare(QStringLiteral("id3"), QStringLiteral("/linked/"), tmp.file(QStringLiteral("linked"))));
  EXPECT_EQ(route("/linked/favourite", false).fileState, PathState::Usable);
  ASSERT_TRUE(QFile::rename(tmp.file(QStringLiteral("first")), tmp.file(QStringLiteral("second"))));
  ASSERT_TRUE(QFile::remove(tmp.file(QStringLiteral("linked"))));
  link(tmp.file(QStringLiteral("second")), QStringLiteral("linked"));
  tmp.write(QStringLiteral("first/sub/a.txt"), "other");

  EXPECT_EQ(route("/linked/favourite", false).fileState, PathState::Absent);
  EXPECT_EQ(route("/linked/sub/a.txt", false).fileState, PathState::Usable);
  EXPECT_EQ(route("/linked/sub/", false).folderState, PathState::Usable);
}

// The application folder renamed into the root share's folder while the program runs: its
// own files are reached by a path that no longer spells the application folder's, and each
// road refuses them by the identity of the folder that holds them.
TEST_F(PlainRoad, TheApplicationsOwnFilesAreRefusedAtItsNewPlace) {
  tmp.write(QStringLiteral("app/config.xml"), "<config/>");
  tmp.write(QStringLiteral("app/notes.txt"), "mine");
  tmp.write(QStringLiteral("app/cache/deep/x.bmp"), "x");
  ASSERT_TRUE(QFile::rename(orv::core::gAppFolder, tmp.file(QStringLiteral("pub/app3"))));
  const struct {
    const char* url;
    bool served;
  } rows[] = {
      {"/app3/config.xml", false},           {"/app3/cache/deep/x.bmp", false}, {"/app3/cache/", false},
      {"/app3/?item.xml=config.xml", false}, {"/app3/notes.txt", true},         {"/app3/", true},
  };
  for (const auto& row : rows) {
    for (const bool fullRoadOnly : {false, true}) {
      SCOPED_TRACE(std::string(row.url) + (fullRoadOnly ? " (full road)" : " (plain road)"));
      const RequestContext context = route(row.url, fullRoadOnly);
      EXPECT_EQ(context.fileState == PathState::Usable || context.folderState == PathState::Usable, row.served);
    }
  }
}

// A restricted share's folder bind-mounted into the open root share's folder: the path of a
// file through the mount names no restricted folder, its folders' identities do.
TEST_F(PlainRoad, ARestrictedFolderReachedThroughABindMountStaysRestricted) {
  const BindMount members(tmp.file(QStringLiteral("pub/private")), tmp.makeFolder(QStringLiteral("pub/memb")));
  if (!members.mounted()) {
    GTEST_SKIP() << "mount --bind needs root and a system that allows it";
  }
  expectServedRestricted({"/memb/inner.txt", "/closed/inner.txt"});
  EXPECT_TRUE(route("/memb/", false).share.restricted);
  EXPECT_FALSE(route("/docs/a.txt", false).share.restricted);
}

}  // namespace

namespace {

// A file below a share is reached without looking at the folders on its way only while no
// folder of the application's own can lie there, whatever is moved while the program runs:
// the folder that holds the application folder, or its cache folder, moved into the open
// root share makes what is the program's refused there again, and the rest served.
class OwnFoldersOnTheWay : public RoadFixture {
 protected:
  void SetUp() override {
    RoadFixture::SetUp();
    tmp.write(QStringLiteral("outer/app/config.xml"), "<config/>");
    tmp.write(QStringLiteral("outer/app/notes.txt"), "mine");
    tmp.write(QStringLiteral("outer/app/cache/x.bmp"), "x");
    tmp.write(QStringLiteral("outer/app/cache/deep/y.bmp"), "y");
    tmp.write(QStringLiteral("pub/docs/a.txt"), "a");
    // The cache folder is there at the start, and held from then on wherever it goes.
    orv::core::gAppFolder = tmp.file(QStringLiteral("outer/app"));
    orv::core::holdApplicationFolder();
  }

  static PathState fileStateOf(const char* url) {
    RequestContext context = contextFor(QString::fromUtf8(url));
    EXPECT_TRUE(fnctRouteRequest(context).goesOn());
    return context.fileState;
  }
};

TEST_F(OwnFoldersOnTheWay, WhatIsMovedIntoAShareWhileTheProgramRunsIsJudgedWhereItLiesNow) {
  const struct {
    const char* moved;
    const char* to;
    const char* url;
    bool served;
  } rows[] = {
      {"outer", "pub/outer", "/outer/app/cache/x.bmp", false},
      {"outer", "pub/outer", "/outer/app/cache/deep/y.bmp", false},
      {"outer", "pub/outer", "/outer/app/config.xml", false},
      {"outer", "pub/outer", "/outer/app/notes.txt", true},
      {"outer/app/cache", "pub/docs/thumbs", "/docs/thumbs/x.bmp", false},
      {"outer/app/cache", "pub/docs/thumbs", "/docs/thumbs/deep/y.bmp", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    ASSERT_EQ(fileStateOf("/docs/a.txt"), PathState::Usable);
    ASSERT_TRUE(QFile::rename(tmp.file(QLatin1String(row.moved)), tmp.file(QLatin1String(row.to))));
    EXPECT_EQ(fileStateOf(row.url), row.served ? PathState::Usable : PathState::Absent);
    ASSERT_TRUE(QFile::rename(tmp.file(QLatin1String(row.to)), tmp.file(QLatin1String(row.moved))));
  }
}

// No move is heard of a mount: the cache folder bind-mounted into the share while the program
// runs, its files reached through the mount lie on another mount than the share's folder and
// are judged by the folders that hold them.
TEST_F(OwnFoldersOnTheWay, TheCacheFolderMountedIntoAShareWhileTheProgramRunsIsRefusedThere) {
  ASSERT_EQ(fileStateOf("/docs/a.txt"), PathState::Usable);
  const QString share = gConfiguration.Shared.RootShare.localPath;
  const orv::platform::ScopedFileHandle folder(orv::platform::openFolderHandle(share));
  if (orv::platform::isOnLocalFileSystem(folder.get())) {
    ASSERT_TRUE(orv::server::vouchedServingFolder(share)) << "the share's folder is known without an open";
  }
  const BindMount cache(tmp.file(QStringLiteral("outer/app/cache")), tmp.makeFolder(QStringLiteral("pub/docs/thumbs")));
  if (!cache.mounted()) {
    GTEST_SKIP() << "mount --bind needs root and a system that allows it";
  }
  EXPECT_EQ(fileStateOf("/docs/thumbs/x.bmp"), PathState::Absent);
  EXPECT_EQ(fileStateOf("/docs/thumbs/deep/y.bmp"), PathState::Absent);
  EXPECT_EQ(fileStateOf("/docs/a.txt"), PathState::Usable);
}

}  // namespace
