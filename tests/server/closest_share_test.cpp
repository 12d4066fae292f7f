// Who may see a file is decided by the share whose folder holds it most closely, whichever
// share the request names.

#include "road_fixture.h"

#include "server/request_routing.h"
#include "support/bind_mount.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using orv::server::fnctRouteRequest;
using orv::server::RequestContext;

// The open root share "pub" holds "members" (alice only, /members/); inside it lie a public
// share (/open/) and a share for bob (/inner/); beside them a folder published twice, openly
// (/both-open/) and for carol (/both-closed/).
class ClosestShare : public RoadFixture {
 protected:
  void SetUp() override {
    RoadFixture::SetUp();
    for (const char* name : {"pub/members/y.txt", "pub/members/pub/x.txt", "pub/members/inner/z.txt",
                             "pub/members/inner/deeper/w.txt", "pub/both/b.txt", "pub/plain.txt"}) {
      tmp.write(QLatin1String(name), "x");
    }
    ASSERT_TRUE(addShare(QStringLiteral("id1"), QStringLiteral("/members/"), tmp.file(QStringLiteral("pub/members")),
                         QStringLiteral("alice")));
    ASSERT_TRUE(addShare(QStringLiteral("id2"), QStringLiteral("/open/"), tmp.file(QStringLiteral("pub/members/pub"))));
    ASSERT_TRUE(addShare(QStringLiteral("id3"), QStringLiteral("/inner/"),
                         tmp.file(QStringLiteral("pub/members/inner")), QStringLiteral("bob")));
    ASSERT_TRUE(addShare(QStringLiteral("id4"), QStringLiteral("/both-open/"), tmp.file(QStringLiteral("pub/both"))));
    ASSERT_TRUE(addShare(QStringLiteral("id5"), QStringLiteral("/both-closed/"), tmp.file(QStringLiteral("pub/both")),
                         QStringLiteral("carol")));
  }

  static RequestContext route(const QString& url) {
    RequestContext context = contextFor(url);
    EXPECT_TRUE(fnctRouteRequest(context).goesOn());
    return context;
  }

  // Each row reads: the URL is open to everybody (users empty), or only to the accounts named.
  struct Row {
    const char* url;
    bool restricted;
    const char* users;
  };
  static void expectRows(std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.url);
      const RequestContext context = route(QString::fromUtf8(row.url));
      EXPECT_EQ(context.share.restricted, row.restricted);
      if (row.restricted) {
        EXPECT_EQ(context.share.users, QString::fromUtf8(row.users));
      }
    }
  }
};

TEST_F(ClosestShare, TheShareThatHoldsAFileMostCloselyDecidesThroughEveryPath) {
  expectRows({
      {"/plain.txt", false, ""},
      {"/open/x.txt", false, ""},
      {"/members/pub/x.txt", false, ""},
      {"/members/y.txt", true, "alice"},
      {"/members/", true, "alice"},
      {"/members/missing.txt", true, "alice"},
      {"/open/missing.txt", false, ""},
      {"/open/", false, ""},
      {"/inner/z.txt", true, "bob"},
      {"/members/inner/z.txt", true, "bob"},
      {"/inner/deeper/w.txt", true, "bob"},
      {"/members/inner/deeper/missing.txt", true, "bob"},
      // A folder published twice: the share named decides; through another share, every
      // restricted one of them must admit.
      {"/both-open/b.txt", false, ""},
      {"/both-closed/b.txt", true, "carol"},
      {"/both/b.txt", true, "carol"},
  });
}

// A restricted share stands for the folders its text named before too; a public one only for
// what its text names now, so the public share whose folder went with the rename opens
// nothing any more.
TEST_F(ClosestShare, ARestrictedFolderKeepsItsLoginWhenItIsRenamedOrLinked) {
  expectRows({{"/members/y.txt", true, "alice"}});
  ASSERT_TRUE(QDir().rename(tmp.file(QStringLiteral("pub/members")), tmp.file(QStringLiteral("pub/renamed"))));
  ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("pub/renamed")), tmp.file(QStringLiteral("pub/alias"))));
  expectRows({
      {"/renamed/y.txt", true, "alice"},
      {"/alias/y.txt", true, "alice"},
      {"/renamed/pub/x.txt", true, "alice"},
      {"/renamed/inner/z.txt", true, "bob"},
  });
}

TEST_F(ClosestShare, ANestedShareDecidesThroughABindMountToo) {
  const BindMount mount(tmp.file(QStringLiteral("pub/members")), tmp.makeFolder(QStringLiteral("pub/mounted")));
  if (!mount.mounted()) {
    GTEST_SKIP() << "mount --bind needs root and a system that allows it";
  }
  expectRows({
      {"/mounted/y.txt", true, "alice"},
      {"/mounted/pub/x.txt", false, ""},
      {"/mounted/inner/z.txt", true, "bob"},
  });
}

// Without a restricted share no judgement asks which share holds a file most closely: a
// file's answer carries none of the folders on its way, and nothing restricts it. The same
// tree with its shares restricted again asks for their logins through every path.
TEST_F(ClosestShare, WithoutARestrictedShareNothingIsLookedAt) {
  const orv::core::tShares restricted = orv::core::gConfiguration.Shared;
  orv::core::gConfiguration.Shared = {};
  orv::core::gConfiguration.Shared.RootShare.localPath = tmp.file(QStringLiteral("pub"));
  ASSERT_TRUE(addShare(QStringLiteral("id1"), QStringLiteral("/members/"), tmp.file(QStringLiteral("pub/members"))));
  ASSERT_TRUE(
      addShare(QStringLiteral("id3"), QStringLiteral("/inner/"), tmp.file(QStringLiteral("pub/members/inner"))));
  const char* const urls[] = {"/members/y.txt", "/members/inner/deeper/w.txt", "/inner/deeper/w.txt"};
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    const RequestContext context = route(QString::fromUtf8(url));
    EXPECT_EQ(context.fileState, orv::server::PathState::Usable);
    EXPECT_FALSE(context.share.restricted);
    EXPECT_TRUE(context.identitiesOnTheWay.empty()) << "the folders on the way were carried";
  }
  orv::core::gConfiguration.Shared = restricted;
  expectRows({
      {"/members/y.txt", true, "alice"},
      {"/members/inner/deeper/w.txt", true, "bob"},
      {"/inner/deeper/w.txt", true, "bob"},
  });
  EXPECT_FALSE(route(QStringLiteral("/members/y.txt")).identitiesOnTheWay.empty());
}

}  // namespace
