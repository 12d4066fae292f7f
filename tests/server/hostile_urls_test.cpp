/*
 * Sends hostile URLs through fnctRouteRequest and checks that none of them ends on a local file
 * outside the folders a request may be served from. Each fixture builds a temporary tree with
 * secret files next to the shares, and symbolic links that point out of them or stay inside. Every
 * table row becomes its own parameterized test. Each row is routed twice, once with the
 * beneath-open flag cleared and once with it set. A second fixture makes the application folder
 * the root share and checks that the application's own files are refused while its resources and
 * language files are still found.
 */
#include "server/request_routing.h"

#include "road_fixture.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using orv::core::gConfiguration;
using orv::server::fnctRouteRequest;
using orv::server::PathState;
using orv::server::RequestContext;
using orv::server::RequestKind;

// checkRow reads these outcomes. BadRequest only checks the 400 status. Refused and Inside require
// the road to go on, then expect the path to be absent or found.
enum class Outcome {
  Refused,     // nothing found: answered 404 further on the road
  Inside,      // found inside the folder that serves it, at the expected local path
  BadRequest,  // answered 400 at once
};

// For rows that are not Inside, localPath is empty and is never read. For every row except
// BadRequest, kind is compared with the kind routing chose.
struct HostileCase {
  const char* url;
  Outcome outcome;
  RequestKind kind;
  const char* localPath;  // under the temporary folder, for Inside
};

// gtest finds this overload by argument-dependent lookup, so a failing parameterized row is
// printed as its URL rather than as raw struct bytes.
void PrintTo(const HostileCase& row, std::ostream* out) {
  *out << row.url;
}

// Beside the shares lie secret.txt and secretdir/inner.txt; the root share is pub, the share
// /music/ is mp3. Links: pub/link-file and pub/relative-out to secret.txt, pub/link-dir to
// secretdir, pub/inner-link to pub/docs/a.txt, mp3/out to secret.txt, mp3/to-pub to pub,
// resources/out-link to secret.txt.
const HostileCase kHostileCases[] = {
    {"/docs/a.txt", Outcome::Inside, RequestKind::Path, "pub/docs/a.txt"},
    {"/../secret.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/docs/../../secret.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/docs/../a.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/./docs/a.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/..", Outcome::Refused, RequestKind::Path, ""},
    {"/%2e%2e/secret.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/%2E%2e%2fsecret.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/..%2fsecret.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/docs%2f..%2f..%2fsecret.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/%252e%252e/secret.txt", Outcome::Refused, RequestKind::Path, ""},
    // "%2f" inside a name is a separator once decoded, and stays inside.
    {"/docs%2fa.txt", Outcome::Inside, RequestKind::Path, "pub/docs/a.txt"},
    {"//secret.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/docs//a.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/%2f%2e%2e/secret.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/%00", Outcome::BadRequest, RequestKind::Path, ""},
    {"/docs/a.txt%00.jpg", Outcome::BadRequest, RequestKind::Path, ""},
    // Overlong UTF-8 forms of "." and "/" are no dots and no separators.
    {"/%C0%AE%C0%AE/secret.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/%C0%AE%C0%AE%C0%AFsecret.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/docs%C0%AF..%C0%AF..%C0%AFsecret.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/%E0%80%AE%E0%80%AE/secret.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/%C0%AE%C0%AE%2f%C0%AE%C0%AE%2fsecret.txt", Outcome::Refused, RequestKind::Path, ""},
    // A backslash is part of a name here, never a separator.
    {"/..\\secret.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/..%5csecret.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/docs\\..\\..\\secret.txt", Outcome::Refused, RequestKind::Path, ""},
    // Links that point out are refused; a link that stays inside is served.
    {"/link-file", Outcome::Refused, RequestKind::Path, ""},
    {"/relative-out", Outcome::Refused, RequestKind::Path, ""},
    {"/link-dir/", Outcome::Refused, RequestKind::Path, ""},
    {"/link-dir/inner.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/inner-link", Outcome::Inside, RequestKind::Path, "pub/inner-link"},
    // The same in a share, whose folder is its boundary (the root folder is not its own).
    {"/music/a.mp3", Outcome::Inside, RequestKind::Path, "mp3/a.mp3"},
    {"/music/out", Outcome::Refused, RequestKind::Path, ""},
    {"/music/to-pub/docs/a.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/music/../secret.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/music/%2e%2e/secret.txt", Outcome::Refused, RequestKind::Path, ""},
    {"/music/..%2f..%2fsecret.txt", Outcome::Refused, RequestKind::Path, ""},
    // A resource that would leave the resources folder is no resource: the URL "/" remains.
    {"/?res=style.css", Outcome::Inside, RequestKind::Resource, "app/resources/style.css"},
    {"/?res=../../secret.txt", Outcome::Inside, RequestKind::Path, "pub/"},
    {"/?res=%2e%2e%2f%2e%2e%2fsecret.txt", Outcome::Inside, RequestKind::Path, "pub/"},
    {"/?res=..%2fconfig.xml", Outcome::Inside, RequestKind::Path, "pub/"},
    {"/?res=%C0%AE%C0%AE%C0%AFconfig.xml", Outcome::Inside, RequestKind::Path, "pub/"},
    {"/?res=out-link", Outcome::Inside, RequestKind::Path, "pub/"},
    {"/?res=/etc/passwd", Outcome::Inside, RequestKind::Path, "pub/"},
    {"/?res=style.css%00", Outcome::BadRequest, RequestKind::Path, ""},
    // Thumbnails, single items and sections address a path like any other.
    {"/?miniature=../secret.txt", Outcome::Refused, RequestKind::Thumbnail, ""},
    {"/?miniature=%2e%2e/secret.txt", Outcome::Refused, RequestKind::Thumbnail, ""},
    {"/?miniature=..%2fsecret.txt", Outcome::Refused, RequestKind::Thumbnail, ""},
    {"/?miniature=link-file", Outcome::Refused, RequestKind::Thumbnail, ""},
    {"/?miniature=/../secret.txt", Outcome::Refused, RequestKind::Thumbnail, ""},
    {"/music/?miniature=out", Outcome::Refused, RequestKind::Thumbnail, ""},
    {"/photos/?miniature=cat.jpg", Outcome::Inside, RequestKind::Thumbnail, "pub/photos/cat.jpg"},
    {"/docs/?item.xml=..%2f..%2fsecret.txt", Outcome::Refused, RequestKind::SingleItem, ""},
    {"/?item.xml=%2e%2e", Outcome::Refused, RequestKind::SingleItem, ""},
    {"/?item.xml=link-dir", Outcome::Refused, RequestKind::SingleItem, ""},
    {"/?item.xml=link-dir/inner.txt", Outcome::Refused, RequestKind::SingleItem, ""},
    {"/?item.xml=inner-link", Outcome::Inside, RequestKind::SingleItem, "pub/inner-link"},
    {"/link-dir/?section.xml=folder", Outcome::Refused, RequestKind::Section, ""},
    {"/../?section.xml=folder", Outcome::Refused, RequestKind::Section, ""},
    {"/%2e%2e/?section.xml=other", Outcome::Refused, RequestKind::Section, ""},
    {"/docs/?section.xml=other", Outcome::Inside, RequestKind::Section, "pub/docs/"},
};

// Both HostileUrlTest.NeverMapsOutsideTheShares and the plain TEST_F cases below use this fixture,
// so all of them get the same tree, links and /music/ share.
class HostileUrlTest : public RoadFixture, public testing::WithParamInterface<HostileCase> {
 protected:
  void SetUp() override {
    RoadFixture::SetUp();
    // secret.txt and secretdir sit directly in the temporary folder, outside pub, mp3 and
    // app/resources, so any route that reaches them has escaped.
    tmp.write(QStringLiteral("secret.txt"), "SECRET");
    tmp.write(QStringLiteral("secretdir/inner.txt"), "SECRET");
    tmp.write(QStringLiteral("pub/docs/a.txt"), "a");
    tmp.write(QStringLiteral("pub/photos/cat.jpg"), "cat");
    tmp.write(QStringLiteral("mp3/a.mp3"), "mp3");
    tmp.write(QStringLiteral("app/resources/style.css"), "css");
    tmp.write(QStringLiteral("app/config.xml"), "<config/>");
    link(tmp.file(QStringLiteral("secret.txt")), QStringLiteral("pub/link-file"));
    // This target is relative, so it resolves from pub/ to the secret.txt one level up. It covers
    // a link that leaves without naming an absolute path.
    link(QStringLiteral("../secret.txt"), QStringLiteral("pub/relative-out"));
    link(tmp.file(QStringLiteral("secretdir")), QStringLiteral("pub/link-dir"));
    // This is the only link whose target stays inside pub. The rows expect it to be served at the
    // link's own path, not at the path of its target.
    link(tmp.file(QStringLiteral("pub/docs/a.txt")), QStringLiteral("pub/inner-link"));
    link(tmp.file(QStringLiteral("secret.txt")), QStringLiteral("mp3/out"));
    link(tmp.file(QStringLiteral("pub")), QStringLiteral("mp3/to-pub"));
    link(tmp.file(QStringLiteral("secret.txt")), QStringLiteral("app/resources/out-link"));
    // An ASSERT in SetUp aborts the test body, so no row runs without the /music/ share.
    ASSERT_TRUE(addShare(QStringLiteral("id1"), QStringLiteral("/music/"), tmp.file(QStringLiteral("mp3"))));
  }

  // True when the resolved path lies in one of the folders a request may be served from.
  void checkRow(const HostileCase& row);

  // canonicalPath resolves the links first, and an empty result (nothing to resolve) counts as not
  // servable. The "/" appended to the base keeps a sibling from matching: if the base is /t/pub,
  // then /t/pub/docs/a.txt passes but /t/pubx/a.txt does not.
  bool isServable(const QString& path) const {
    const QString resolved = orv::platform::canonicalPath(path);
    if (resolved.isEmpty()) {
      return false;
    }
    for (const char* folder : {"pub", "mp3", "app/resources"}) {
      const QString base = orv::platform::canonicalPath(tmp.file(QString::fromUtf8(folder)));
      if (resolved == base || resolved.startsWith(base + QLatin1Char('/'))) {
        return true;
      }
    }
    return false;
  }
};

// Each row is routed twice: on the plain road of one open where it applies, and on the full
// road of path tests alone, as on a kernel without the open below a folder handle.
TEST_P(HostileUrlTest, NeverMapsOutsideTheShares) {
  // The flag stays as the second pass left it, so the checks for both roads share one test and one
  // trace label.
  for (const bool fullRoadOnly : {false, true}) {
    SCOPED_TRACE(fullRoadOnly ? "full road only" : "plain road first");
    orv::platform::setBeneathOpenUnsupportedForTest(fullRoadOnly);
    checkRow(GetParam());
  }
}

// Refused rows still expect the road to go on, because their 404 is decided further along the
// road. Only the 400 rows stop here.
void HostileUrlTest::checkRow(const HostileCase& row) {
  RequestContext context = contextFor(QString::fromUtf8(row.url));
  const orv::server::RoadDecision decision = fnctRouteRequest(context);
  if (row.outcome == Outcome::BadRequest) {
    EXPECT_EQ(decision.status, 400);
    return;
  }
  // An ASSERT failure returns only from checkRow, so the caller's loop still routes the row on the
  // other road.
  ASSERT_TRUE(decision.goesOn());
  EXPECT_EQ(context.kind, row.kind);
  // A row counts as found when either the file or the folder state is anything other than Absent.
  // This one flag covers both file rows and folder rows.
  const bool found = context.fileState != PathState::Absent || context.folderState != PathState::Absent;
  if (found) {
    EXPECT_TRUE(isServable(context.localPath)) << context.localPath.toStdString();
    // resolvedPath must be exactly the canonical form of localPath, so later steps cannot act on a
    // path that differs from the one checked here.
    EXPECT_EQ(context.resolvedPath, orv::platform::canonicalPath(context.localPath));
    // A handle from routing is of that very file.
    if (context.openedFile) {
      // descriptorPath gives the path the open handle actually refers to. Comparing its canonical
      // form ties the handle to the checked file, even if a link was swapped between the check and
      // the open.
      EXPECT_EQ(orv::platform::canonicalPath(orv::platform::descriptorPath(context.openedFile->handle())),
                context.resolvedPath);
    }
  }
  if (row.outcome == Outcome::Refused) {
    EXPECT_FALSE(found) << context.localPath.toStdString();
  } else {
    EXPECT_TRUE(found);
    // tmp.file builds the expected absolute path, so an Inside row must match the unresolved local
    // path exactly. For inner-link, that means the link itself, not pub/docs/a.txt.
    EXPECT_EQ(context.localPath, tmp.file(QString::fromUtf8(row.localPath)));
  }
}

// Each entry of kHostileCases becomes one instance under the prefix Urls, named by its index and
// printed through PrintTo.
INSTANTIATE_TEST_SUITE_P(Urls, HostileUrlTest, testing::ValuesIn(kHostileCases));

// GetParam is never called, so this runs as an ordinary test on the parameterized fixture.
TEST_F(HostileUrlTest, ALinkThatLeavesItsShareWritesADebugLine) {
  showDebugLog();
  RequestContext context = contextFor(QStringLiteral("/link-file"));
  ASSERT_TRUE(fnctRouteRequest(context).goesOn());
  // A link inside a share that leads out gets the per-share message, naming the link's local path.
  EXPECT_TRUE(debugLogHolds(QStringLiteral("Path outside its shared folder refused : ") +
                            tmp.file(QStringLiteral("pub/link-file"))));

  RequestContext climbing = contextFor(QStringLiteral("/%2e%2e/secret.txt"));
  ASSERT_TRUE(fnctRouteRequest(climbing).goesOn());
  // A climb above every share gets the general message instead. Only its prefix is checked.
  EXPECT_TRUE(debugLogHolds(QStringLiteral("Path outside the shared folders refused : ")));
}

// The root share falls back to the application folder when its own folder is missing.
class ApplicationFolderShareTest : public RoadFixture, public testing::WithParamInterface<HostileCase> {
 protected:
  // The rows expect gAppFolder to be the temporary app folder. The same folder is reached both as
  // the root share and as /appshare/, so each refused file is tried through two shares.
  void SetUp() override {
    RoadFixture::SetUp();
    // The list includes a temporary copy of the configuration and a cache folder with its files.
    // Neither is a file the application serves, and both must be hidden like config.xml itself.
    for (const char* file :
         {"app/config.xml", "app/history.xml", "app/uploaded.xml", "app/config.xml.tmp-Ab12Cd", "app/cache/cache.xml",
          "app/cache/thumb.bmp", "app/resources/style.css", "app/lang/english.xml"}) {
      tmp.write(QString::fromUtf8(file), "data");
    }
    gConfiguration.Shared.RootShare.localPath = orv::core::gAppFolder;
    ASSERT_TRUE(addShare(QStringLiteral("id1"), QStringLiteral("/appshare/"), orv::core::gAppFolder));
  }

  void checkRow(const HostileCase& row);
};

// "/CONFIG.XML" shows the refusal does not depend on the letter case of the name. The thumbnail
// and single-item rows show that query requests are refused on the same files as plain paths.
const HostileCase kApplicationFolderCases[] = {
    {"/config.xml", Outcome::Refused, RequestKind::Path, ""},
    {"/CONFIG.XML", Outcome::Refused, RequestKind::Path, ""},
    {"/history.xml", Outcome::Refused, RequestKind::Path, ""},
    {"/uploaded.xml", Outcome::Refused, RequestKind::Path, ""},
    {"/config.xml.tmp-Ab12Cd", Outcome::Refused, RequestKind::Path, ""},
    {"/cache", Outcome::Refused, RequestKind::Path, ""},
    {"/cache/", Outcome::Refused, RequestKind::Path, ""},
    {"/cache/cache.xml", Outcome::Refused, RequestKind::Path, ""},
    {"/cache/thumb.bmp", Outcome::Refused, RequestKind::Path, ""},
    {"/appshare/config.xml", Outcome::Refused, RequestKind::Path, ""},
    {"/appshare/cache/thumb.bmp", Outcome::Refused, RequestKind::Path, ""},
    {"/?item.xml=config.xml", Outcome::Refused, RequestKind::SingleItem, ""},
    {"/?miniature=cache/thumb.bmp", Outcome::Refused, RequestKind::Thumbnail, ""},
    {"/resources/style.css", Outcome::Inside, RequestKind::Path, "app/resources/style.css"},
    {"/lang/english.xml", Outcome::Inside, RequestKind::Path, "app/lang/english.xml"},
    {"/appshare/lang/english.xml", Outcome::Inside, RequestKind::Path, "app/lang/english.xml"},
};

TEST_P(ApplicationFolderShareTest, TheApplicationsOwnFilesAreNeverServed) {
  for (const bool fullRoadOnly : {false, true}) {
    SCOPED_TRACE(fullRoadOnly ? "full road only" : "plain road first");
    orv::platform::setBeneathOpenUnsupportedForTest(fullRoadOnly);
    checkRow(GetParam());
  }
}

// No row here is a BadRequest, so the road must always go on. Only presence and the local path are
// compared; isServable is not checked.
void ApplicationFolderShareTest::checkRow(const HostileCase& row) {
  RequestContext context = contextFor(QString::fromUtf8(row.url));
  ASSERT_TRUE(fnctRouteRequest(context).goesOn());
  EXPECT_EQ(context.kind, row.kind);
  const bool found = context.fileState != PathState::Absent || context.folderState != PathState::Absent;
  if (row.outcome == Outcome::Refused) {
    EXPECT_FALSE(found) << context.localPath.toStdString();
  } else {
    EXPECT_TRUE(found);
    EXPECT_EQ(context.localPath, tmp.file(QString::fromUtf8(row.localPath)));
  }
}

INSTANTIATE_TEST_SUITE_P(Urls, ApplicationFolderShareTest, testing::ValuesIn(kApplicationFolderCases));

TEST_F(HostileUrlTest, ALinkToTheConfigurationIsRefusedFromAnyShare) {
  link(tmp.file(QStringLiteral("app/config.xml")), QStringLiteral("pub/settings"));
  // Making the temporary folder itself the root share puts the link at /pub/settings within reach
  // of a share other than pub.
  gConfiguration.Shared.RootShare.localPath = tmp.path();
  RequestContext context = contextFor(QStringLiteral("/pub/settings"));
  ASSERT_TRUE(fnctRouteRequest(context).goesOn());
  // The link resolves to the application's configuration, so the file must come out absent even
  // though it lies under the root share.
  EXPECT_EQ(context.fileState, PathState::Absent);
}

}  // namespace
