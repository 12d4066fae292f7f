/*
 * Tests the path check that follows routing: fnctCheckLocalPath refuses any path matching a
 * configured exclusion with 403, marks both states NotUsable and logs a FORBIDDEN event. Each test
 * adds patterns to the configuration, builds a context for a URL and routes it before checking. A
 * second, table-driven suite feeds fnctAdmitToDispatch file and folder states set by hand. It
 * checks the answer and the single history event of each refusal.
 */
#include "server/exclusions.h"

#include "server/request_routing.h"

#include "road_fixture.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using orv::core::gConfiguration;
using orv::core::HistoryEventType;
using orv::server::fnctAdmitToDispatch;
using orv::server::fnctCheckLocalPath;
using orv::server::fnctRouteRequest;
using orv::server::PathState;
using orv::server::RequestContext;
using orv::server::RequestKind;
using orv::server::RoadDecision;

// The refused paths in the history show that these URLs resolve under pub; shortcut is a link to
// the hidden report.
class ExclusionsTest : public RoadFixture {
 protected:
  void SetUp() override {
    RoadFixture::SetUp();
    tmp.write(QStringLiteral("pub/Private/notes.txt"), "n");
    tmp.write(QStringLiteral("pub/docs/a.txt"), "a");
    tmp.write(QStringLiteral("pub/docs/sub/b.txt"), "b");
    tmp.write(QStringLiteral("pub/hidden/report.txt"), "r");
    tmp.write(QStringLiteral("app/resources/private.css"), "css");
    link(tmp.file(QStringLiteral("pub/hidden/report.txt")), QStringLiteral("pub/shortcut"));
  }

  // Patterns add up within a test, so several can be tried together.
  static void exclude(const QString& pattern) { gConfiguration.LocalPaths.colExclusions.add(pattern); }

  // The request as routing leaves it and what the exclusions make of it.
  static RoadDecision check(RequestContext& context) {
    // The path check only means something for a request that routing lets through; the client text
    // set after it is what the refusal's history event carries.
    EXPECT_TRUE(fnctRouteRequest(context).goesOn());
    context.clientInfos = QStringLiteral("10.0.0.5 (alice)");
    return fnctCheckLocalPath(context);
  }
};

TEST_F(ExclusionsTest, AWordRefusesEveryPathThatHoldsItInAnyCase) {
  // The word matches the folder Private whatever its case; docs/a.txt holds no such word and goes
  // on.
  exclude(QStringLiteral("private"));
  RequestContext context = contextFor(QStringLiteral("/Private/notes.txt"));
  const RoadDecision decision = check(context);
  EXPECT_EQ(decision.status, 403);
  EXPECT_EQ(decision.message, QStringLiteral("Error 403 : Forbidden"));
  // A refusal marks the file and the folder alike as unusable.
  EXPECT_EQ(context.fileState, PathState::NotUsable);
  EXPECT_EQ(context.folderState, PathState::NotUsable);
  EXPECT_EQ(lastEvent().type, HistoryEventType::FORBIDDEN);
  EXPECT_EQ(lastEvent().ipAddress, QStringLiteral("10.0.0.5 (alice)"));
  EXPECT_EQ(lastEvent().text, tmp.file(QStringLiteral("pub/Private/notes.txt")));

  RequestContext other = contextFor(QStringLiteral("/docs/a.txt"));
  EXPECT_TRUE(check(other).goesOn());
}

TEST_F(ExclusionsTest, AQuotedFolderRefusesTheFolderAndEverythingInIt) {
  // The slash before the closing quote makes the quoted path a folder; the folder itself is
  // refused as well as what lies in it, with or without a trailing slash in the URL.
  exclude(QLatin1Char('"') + tmp.file(QStringLiteral("pub/docs")) + QStringLiteral("/\""));
  for (const QString& url : {QStringLiteral("/docs"), QStringLiteral("/docs/"), QStringLiteral("/docs/a.txt"),
                             QStringLiteral("/docs/sub/"), QStringLiteral("/docs/sub/b.txt")}) {
    SCOPED_TRACE(url.toStdString());
    RequestContext context = contextFor(url);
    EXPECT_EQ(check(context).status, 403);
  }
  RequestContext other = contextFor(QStringLiteral("/Private/notes.txt"));
  EXPECT_TRUE(check(other).goesOn());
}

TEST_F(ExclusionsTest, AQuotedFileRefusesThatFileOnly) {
  // Without a trailing slash the quoted path names one file: its folder and the other files there
  // go on.
  exclude(QLatin1Char('"') + tmp.file(QStringLiteral("pub/docs/a.txt")) + QLatin1Char('"'));
  RequestContext file = contextFor(QStringLiteral("/docs/a.txt"));
  EXPECT_EQ(check(file).status, 403);
  RequestContext sibling = contextFor(QStringLiteral("/docs/sub/b.txt"));
  EXPECT_TRUE(check(sibling).goesOn());
  RequestContext folder = contextFor(QStringLiteral("/docs/"));
  EXPECT_TRUE(check(folder).goesOn());
}

TEST_F(ExclusionsTest, ALinkDoesNotCarryAPathPastAnExclusion) {
  exclude(QStringLiteral("hidden"));
  // The link's own name holds no excluded word; the refusal comes from the path it leads to, under
  // hidden.
  RequestContext context = contextFor(QStringLiteral("/shortcut"));
  EXPECT_EQ(check(context).status, 403);
}

TEST_F(ExclusionsTest, EveryPatternIsTried) {
  exclude(QStringLiteral("nothing-matches"));
  exclude(QStringLiteral("docs"));
  RequestContext context = contextFor(QStringLiteral("/docs/a.txt"));
  EXPECT_EQ(check(context).status, 403);
}

TEST_F(ExclusionsTest, AResourceIsNeverExcluded) {
  exclude(QStringLiteral("private"));
  // Both patterns fit the file private.css under app, yet a res= request stays a resource and goes
  // on.
  exclude(QStringLiteral("{folder:app}"));
  RequestContext context = contextFor(QStringLiteral("/?res=private.css"));
  ASSERT_TRUE(check(context).goesOn());
  EXPECT_EQ(context.kind, RequestKind::Resource);
}

TEST_F(ExclusionsTest, TheApplicationFolderPatternRefusesWhatLiesInIt) {
  // With the root share at the application folder, the URL resolves into app/resources, which the
  // placeholder pattern covers.
  gConfiguration.Shared.RootShare.localPath = orv::core::gAppFolder;
  exclude(QStringLiteral("{folder:app}/resources"));
  RequestContext context = contextFor(QStringLiteral("/resources/private.css"));
  EXPECT_EQ(check(context).status, 403);
}

// One row of the admission table; event is checked only when status is not zero.
struct AdmissionCase {
  PathState fileState;
  PathState folderState;
  int status;  // 0: the request goes on
  HistoryEventType event;
};

// Names a failing row by its states and expected status in gtest's output.
void PrintTo(const AdmissionCase& row, std::ostream* out) {
  *out << "file state " << static_cast<int>(row.fileState) << ", folder state " << static_cast<int>(row.folderState)
       << " -> " << row.status;
}

// Each row: the two states -> the answer and the history event of a refusal.
const AdmissionCase kAdmissionCases[] = {
    {PathState::Usable, PathState::Absent, 0, HistoryEventType::NOT_FOUND},
    {PathState::Absent, PathState::Usable, 0, HistoryEventType::NOT_FOUND},
    {PathState::Absent, PathState::VirtualFolder, 0, HistoryEventType::NOT_FOUND},
    {PathState::Absent, PathState::Absent, 404, HistoryEventType::NOT_FOUND},
    {PathState::NotUsable, PathState::Absent, 403, HistoryEventType::FORBIDDEN},
    {PathState::Absent, PathState::NotUsable, 403, HistoryEventType::NOT_FOUND},
    {PathState::NotUsable, PathState::NotUsable, 403, HistoryEventType::FORBIDDEN},
};

// Reading the table: 404 only when both are absent; a refused file gives 403 with FORBIDDEN, and a
// refused folder alone gives 403 with NOT_FOUND.
class AdmissionTest : public RoadFixture, public testing::WithParamInterface<AdmissionCase> {};

// The states are set by hand, without routing, so each pair is tried alone; passing must leave the
// history empty, and a refusal must log exactly one event naming the client and the local path.
TEST_P(AdmissionTest, AnswersByTheStates) {
  const AdmissionCase& row = GetParam();
  RequestContext context = contextFor(QStringLiteral("/x"));
  context.localPath = QStringLiteral("/srv/pub/x");
  context.clientInfos = QStringLiteral("10.0.0.5");
  context.fileState = row.fileState;
  context.folderState = row.folderState;
  const RoadDecision decision = fnctAdmitToDispatch(context);
  if (row.status == 0) {
    EXPECT_TRUE(decision.goesOn());
    EXPECT_TRUE(orv::core::gHistoryLists.events.empty());
    return;
  }
  EXPECT_EQ(decision.status, row.status);
  EXPECT_FALSE(decision.passRequestObject);
  ASSERT_EQ(orv::core::gHistoryLists.count(), 1);
  EXPECT_EQ(lastEvent().type, row.event);
  EXPECT_EQ(lastEvent().ipAddress, QStringLiteral("10.0.0.5"));
  EXPECT_EQ(lastEvent().text, QStringLiteral("/srv/pub/x"));
}

INSTANTIATE_TEST_SUITE_P(States, AdmissionTest, testing::ValuesIn(kAdmissionCases));

}  // namespace
