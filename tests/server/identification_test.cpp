/*
 * Checks how a client is identified for a restricted share. A table-driven suite feeds
 * Authorization values to getBasicCredentials. A fixture suite builds a RequestContext with
 * restricted(), runs fnctIdentifyClient, and then inspects four things: the returned RoadDecision,
 * the context fields it fills, the Set-Cookie and WWW-Authenticate lines of the built response
 * head, and the per-address failure counter with its history events. The fixture registers three
 * accounts and sets identification method 2, a limit of 3 failures and a 240-second ban. at() pins
 * the clock so ban timing can be traced second by second.
 */
#include "server/identification.h"
#include "server/login_cookie.h"

#include "core/base64.h"
#include "server/http_dates.h"
#include "server/ip_counters.h"

#include "road_fixture.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using orv::core::gConfiguration;
using orv::core::HistoryEventType;
using orv::server::CredentialSource;
using orv::server::fnctIdentifyClient;
using orv::server::getBasicCredentials;
using orv::server::RequestContext;
using orv::server::RequestKind;
using orv::server::RoadAnswer;
using orv::server::RoadDecision;

// Encodes text on one line and returns it as Latin-1 bytes, ready to splice into header lines or
// cookie values.
QByteArray base64(const QString& text) {
  return orv::core::clsBase64().fnctEncodeStringSingleLine(text).toLatin1();
}

// Builds a whole header line ending in CRLF; for "alice:secret" the value matches the first row of
// the Basic table.
QByteArray basicHeader(const QString& credentials) {
  return "Authorization: Basic " + base64(credentials) + "\r\n";
}

// restricted() uses kClient as the client address by default; kOther only shows that counting and
// banning are kept per address.
const QString kClient = QStringLiteral("10.0.0.5");
const QString kOther = QStringLiteral("10.0.0.6");

// One parsing case. An empty expected login and password means the text was rejected. headerGiven
// is true for every Basic value with text after the scheme, even when that text is invalid.
struct BasicCase {
  const char* authorization;
  const char* login;
  const char* password;
  bool headerGiven;
};

// Lets gtest name a failing row by its Authorization text rather than by the raw bytes of the
// struct.
void PrintTo(const BasicCase& row, std::ostream* out) {
  *out << row.authorization;
}

// Each row: Authorization value -> login, password, whether a Basic header was given.
// What every login cookie ends with.
const QByteArray kFlags = "; HttpOnly; SameSite=Lax";

// Computes the expected password cookie with the same function the server uses, so the tests never
// need to know the hash key.
QByteArray token(const char* login, const QString& password) {
  return orv::server::fnctLoginCookieValue(QString::fromLatin1(login), password);
}
// Latin-1 overload, so literal ASCII passwords can be passed directly.
QByteArray token(const char* login, const char* password) {
  return token(login, QString::fromLatin1(password));
}

// Rows stop at the first failing rule. For example, "alice" has no ':' and "a:" decodes to fewer
// than three characters, so both give empty credentials even though a Basic header was given.
const BasicCase kBasicCases[] = {
    {"Basic YWxpY2U6c2VjcmV0", "alice", "secret", true},        // alice:secret
    {"basic YWxpY2U6c2VjcmV0", "alice", "secret", true},        // the scheme in any case
    {"Basic   YWxpY2U6c2VjcmV0  ", "alice", "secret", true},    // blanks around the text
    {"Basic YWxpY2U6eDpzZWNyZXQ=", "alice", "x:secret", true},  // alice:x:secret: a password may hold ":"
    {"Basic YWxpY2U6", "alice", "", true},                      // alice:
    {"Basic OnNlY3JldA==", "", "secret", true},                 // :secret
    {"Basic YTo=", "", "", true},                               // "a:" is shorter than 3
    {"Basic YWxpY2U=", "", "", true},                           // alice, no ":"
    {"Basic !!not*base64!!", "", "", true},
    {"Basic YWxpY2U6c2VjcmV0===", "", "", true},  // three fill characters
    {"Basic YWxpY2U6c2VjcmV=0", "", "", true},    // a fill character inside
    {"Basic YWxpY2U6c2VjcmV0A", "", "", true},    // a lone sixth bit group
    {"Basic ", "", "", false},                    // too short to hold anything
    {"Bearer YWxpY2U6c2VjcmV0", "", "", false},
    // UTF-8 when the bytes are valid UTF-8, as browsers and curl send them; else the
    // system code page.
    {"Basic am9zw6k6cMOkc3M=", "jos\u00e9", "p\u00e4ss", true},  // josé:päss in UTF-8
    {"Basic am9z6Tpw5HNz", "jos\u00e9", "p\u00e4ss", true},      // the same in Windows-1252
    {"Basic 4oKsOmE=", "\u20ac", "a", true},                     // €:a in UTF-8
    {"Basic gDph", "\u20ac", "a", true},                         // the same in Windows-1252
    {"Basic w6k6", "", "", true},                                // é: in UTF-8, two characters
    {"Basic 6To=", "", "", true},                                // é: in Windows-1252, shorter than 3
    {"Basic w6npOng=", "\u00c3\u00a9\u00e9", "x", true},         // valid and invalid: all Windows-1252
    {"", "", "", false},
};

// Empty fixture; the parameter alone drives each instance of the suite.
class BasicCredentialsTest : public testing::TestWithParam<BasicCase> {};

TEST_P(BasicCredentialsTest, ReadsTheHeader) {
  const BasicCase& row = GetParam();
  // The row's texts are UTF-8 literals, so they are read with fromUtf8 on both the input and the
  // expected side.
  const orv::server::Credentials credentials = getBasicCredentials(QString::fromUtf8(row.authorization));
  EXPECT_EQ(credentials.login, QString::fromUtf8(row.login));
  EXPECT_EQ(credentials.password, QString::fromUtf8(row.password));
  EXPECT_EQ(credentials.basicHeaderGiven, row.headerGiven);
}

// One test instance per row of kBasicCases.
INSTANTIATE_TEST_SUITE_P(Headers, BasicCredentialsTest, testing::ValuesIn(kBasicCases));

// Each test starts from RoadFixture's state with three accounts added. Counters and history start
// empty, so failures() reads -1 until something is counted.
class IdentificationTest : public RoadFixture {
 protected:
  void SetUp() override {
    RoadFixture::SetUp();
    // alice is the only account with page and URL icons, so a successful login can be seen copying
    // them into the context.
    gConfiguration.Users.add({QStringLiteral("id1"), QStringLiteral("alice"), QStringLiteral("secret"),
                              QStringLiteral("alice-page.png"), QStringLiteral("alice-url.png")});
    // bob's password holds a blank, '&' and '%', which exercise form decoding and cookie encoding.
    gConfiguration.Users.add({QStringLiteral("id2"), QStringLiteral("bob"), QStringLiteral("a b&c%"), {}, {}});
    // carl's password is 120 characters long, to show that a long password still gives a single
    // short cookie line.
    gConfiguration.Users.add(
        {QStringLiteral("id3"), QStringLiteral("carl"), QString(QLatin1Char('p')).repeated(120), {}, {}});
    // The tests treat 2 as form login and switch to 1 for HTTP Basic.
    gConfiguration.Protocol.IDENTIFICATION_METHOD = 2;
    // The third failure from one address bans it; the ban lasts 240 seconds from that failure.
    gConfiguration.Protocol.MAX_IDENTIFICATION_ERROR = 3;
    gConfiguration.Protocol.BAN_DURATION = 240;
  }

  // A request to a restricted share that admits alice, bob and carl.
  static RequestContext restricted(const QByteArray& headerLines = {}, const QByteArray& body = {},
                                   const QString& ip = kClient) {
    // The path "/private/" and the flags set below make the share restricted.
    RequestContext context = contextFor(QStringLiteral("/private/"), headerLines, body);
    context.clientIp = ip;
    context.share.restricted = true;
    // A colon-separated list of the logins the share admits. Tests overwrite it to exclude an
    // account.
    context.share.users = QStringLiteral("alice:bob:carl");
    return context;
  }

  // The Set-Cookie lines of the response head the request object would send.
  static QList<QByteArray> cookies(RequestContext& context) {
    // The response head is built from the status and version, so both must be set before
    // buildServerRequest.
    context.request.setServerStatusNb("200");
    context.request.setServerHttpVersion("1.1");
    context.request.buildServerRequest();
    QList<QByteArray> lines;
    for (const QByteArray& line : context.request.getServerFullRequest().split('\n')) {
      if (line.startsWith("Set-Cookie: ")) {
        // Splitting on '\n' leaves a trailing '\r', which chopped(1) drops. mid(12) then drops the
        // 12 characters of "Set-Cookie: ", leaving e.g. "user=alice; HttpOnly; SameSite=Lax".
        lines.append(line.chopped(1).mid(12));
      }
    }
    return lines;
  }

  // Builds a 401 head so a test can look for a WWW-Authenticate line in it.
  static QByteArray responseHead(RequestContext& context) {
    context.request.setServerStatusNb("401");
    context.request.setServerHttpVersion("1.1");
    context.request.buildServerRequest();
    return context.request.getServerFullRequest();
  }

  // Returns -1 when the address has no entry, which the tests read as "nothing was counted".
  static int failures(const QString& ip = kClient) {
    return orv::server::getCounterValue(gConfiguration.AppState.colIpIdentificationErrors, ip);
  }

  // Pins the clock at kStart plus the given seconds; failures and ban checks read this time.
  static void at(qint64 secondsAfterStart) { orv::platform::setFixedDateTime(kStart.addSecs(secondsAfterStart)); }
};

TEST_F(IdentificationTest, AnOpenShareAsksNothingAndNamesTheClientByItsAddress) {
  // The share at "/" is open, so even a valid Basic header identifies nobody.
  RequestContext context = contextFor(QStringLiteral("/"), basicHeader(QStringLiteral("alice:secret")));
  EXPECT_TRUE(fnctIdentifyClient(context).goesOn());
  EXPECT_TRUE(context.login.isEmpty());
  EXPECT_EQ(context.clientInfos, kClient);
}

TEST_F(IdentificationTest, AResourceIsNeverIdentified) {
  RequestContext context = restricted();
  // A Resource request skips identification even on a restricted share.
  context.kind = RequestKind::Resource;
  EXPECT_TRUE(fnctIdentifyClient(context).goesOn());
  EXPECT_EQ(context.clientInfos, kClient);
}

TEST_F(IdentificationTest, BasicLoginSucceedsWithTheAccountsIconsAndNoCookie) {
  gConfiguration.Protocol.IDENTIFICATION_METHOD = 1;
  // The login keeps the case the client sent, and "ALICE:SECRET" is still accepted for alice's
  // account.
  RequestContext context = restricted(basicHeader(QStringLiteral("ALICE:SECRET")));
  EXPECT_TRUE(fnctIdentifyClient(context).goesOn());
  EXPECT_EQ(context.login, QStringLiteral("ALICE"));
  EXPECT_EQ(context.accountKey, QStringLiteral("id1"));
  EXPECT_EQ(context.pageIcon, QStringLiteral("alice-page.png"));
  EXPECT_EQ(context.urlIcon, QStringLiteral("alice-url.png"));
  // A named client is shown as its address followed by the login in parentheses.
  EXPECT_EQ(context.clientInfos, QStringLiteral("10.0.0.5 (ALICE)"));
  // Basic login sets no cookies; the browser resends the header on each request.
  EXPECT_TRUE(cookies(context).isEmpty());
}

TEST_F(IdentificationTest, BasicChallengeCarriesTheRealmAndCountsNothingWithoutCredentials) {
  gConfiguration.Protocol.IDENTIFICATION_METHOD = 1;
  // The realm comes from this language text, and its quotes must come out escaped with a
  // backslash.
  orv::core::gLanguage.setText(u"HTLM/IDENTIFICATION/INFO", QStringLiteral("Members \"only\""));
  RequestContext context = restricted();
  const RoadDecision decision = fnctIdentifyClient(context);
  EXPECT_EQ(decision.answer, RoadAnswer::MessagePage);
  EXPECT_EQ(decision.status, 401);
  EXPECT_EQ(decision.title, QStringLiteral("Error"));
  EXPECT_EQ(decision.message, QStringLiteral("Error 401 : Unauthorized"));
  EXPECT_TRUE(decision.passRequestObject);
  EXPECT_TRUE(responseHead(context).contains("\r\nWWW-Authenticate: Basic realm=\"Members \\\"only\\\"\"\r\n"));
  // Without any credentials there is nothing to count and nothing to record.
  EXPECT_EQ(failures(), -1);
  EXPECT_TRUE(orv::core::gHistoryLists.events.empty());
}

TEST_F(IdentificationTest, BasicCredentialsThatAreNoCredentialsAreNotCounted) {
  gConfiguration.Protocol.IDENTIFICATION_METHOD = 1;
  // Invalid Base64, a value with no ':', and one shorter than three characters all get the
  // challenge again, but none counts as a failure.
  for (const QByteArray& header : {QByteArray("Authorization: Basic !!!\r\n"), basicHeader(QStringLiteral("alice")),
                                   basicHeader(QStringLiteral("a:"))}) {
    RequestContext context = restricted(header);
    EXPECT_EQ(fnctIdentifyClient(context).status, 401) << header.constData();
  }
  EXPECT_EQ(failures(), -1);
}

TEST_F(IdentificationTest, AWrongPasswordIsCountedAndRecorded) {
  gConfiguration.Protocol.IDENTIFICATION_METHOD = 1;
  RequestContext context = restricted(basicHeader(QStringLiteral("alice:wrong")));
  EXPECT_EQ(fnctIdentifyClient(context).status, 401);
  EXPECT_EQ(failures(), 1);
  ASSERT_EQ(orv::core::gHistoryLists.count(), 1);
  // A failed login records one LOGIN_FAILED event carrying the address and no text.
  EXPECT_EQ(lastEvent().type, HistoryEventType::LOGIN_FAILED);
  EXPECT_EQ(lastEvent().ipAddress, kClient);
  EXPECT_TRUE(lastEvent().text.isEmpty());
}

TEST_F(IdentificationTest, AnAccountThatTheShareDoesNotAdmitFails) {
  RequestContext context = restricted({}, "user=alice&password=secret");
  // A right password for an account the share does not list is still a counted failure.
  context.share.users = QStringLiteral("bob");
  EXPECT_EQ(fnctIdentifyClient(context).answer, RoadAnswer::LoginPage);
  EXPECT_EQ(failures(), 1);
}

TEST_F(IdentificationTest, BasicModeWantsTheHeaderEvenWhenTheFormBodyIsRight) {
  gConfiguration.Protocol.IDENTIFICATION_METHOD = 1;
  // Basic mode ignores a right form body, yet the request counts as a failure.
  RequestContext context = restricted({}, "user=alice&password=secret");
  EXPECT_EQ(fnctIdentifyClient(context).status, 401);
  EXPECT_EQ(failures(), 1);
}

TEST_F(IdentificationTest, FormModeWithoutCredentialsGetsTheLoginPage) {
  RequestContext context = restricted();
  const RoadDecision decision = fnctIdentifyClient(context);
  EXPECT_EQ(decision.answer, RoadAnswer::LoginPage);
  EXPECT_EQ(decision.status, 401);
  EXPECT_EQ(decision.title, QStringLiteral("Login"));
  // The login page is a page of its own, so the request object is not passed on and no Basic
  // challenge is added.
  EXPECT_FALSE(decision.passRequestObject);
  EXPECT_FALSE(responseHead(context).contains("WWW-Authenticate"));
  EXPECT_EQ(failures(), -1);
}

TEST_F(IdentificationTest, AnAudioPlayerAlwaysGetsTheBasicChallenge) {
  RequestContext context = restricted();
  // An audio player is answered with Basic even in form mode.
  context.audioPlayer = true;
  const RoadDecision decision = fnctIdentifyClient(context);
  EXPECT_EQ(decision.answer, RoadAnswer::MessagePage);
  EXPECT_EQ(decision.status, 401);
  EXPECT_TRUE(responseHead(context).contains("WWW-Authenticate: Basic realm=\"Members\""));
}

TEST_F(IdentificationTest, AFormLoginSetsSessionCookies) {
  RequestContext context = restricted({}, "user=alice&password=secret");
  EXPECT_TRUE(fnctIdentifyClient(context).goesOn());
  EXPECT_EQ(context.login, QStringLiteral("alice"));
  // Neither cookie has an expiry, so both end with the browser session.
  EXPECT_EQ(cookies(context),
            (QList<QByteArray>{"user=alice" + kFlags, "password=" + token("alice", "secret") + kFlags}));
}

// The password cookie is a keyed hash of the account's login and password: neither the
// password nor its Base64 form, and another password gives another hash.
TEST_F(IdentificationTest, ThePasswordCookieHoldsAKeyedHashNeverThePassword) {
  const QByteArray value = token("alice", "secret");
  // 64 characters is the hexadecimal form of a 32-byte hash.
  EXPECT_EQ(value.size(), 64);
  EXPECT_FALSE(value.contains("secret"));
  EXPECT_FALSE(value.contains(base64(QStringLiteral("secret"))));
  EXPECT_NE(value, token("alice", "Secret"));
  // "alic" with "esecret" differs from "alice" with "secret", so the hash is not taken over the
  // plain joined text.
  EXPECT_NE(value, token("alic", "esecret"));
  // A cookie holding the password in Base64 identifies nobody and counts as a failure.
  RequestContext old = restricted("Cookie: user=alice; password=" + base64(QStringLiteral("secret")) + "\r\n");
  EXPECT_EQ(fnctIdentifyClient(old).status, 401);
  EXPECT_EQ(failures(), 1);
  // A changed password ends the remembered login.
  RequestContext context = restricted("Cookie: user=alice; password=" + value + "\r\n");
  EXPECT_TRUE(fnctIdentifyClient(context).goesOn());
  // The cookie stays the same while the stored password changes, so the hash no longer matches.
  gConfiguration.Users.password.set(QStringLiteral("id1"), QStringLiteral("changed"));
  RequestContext changed = restricted("Cookie: user=alice; password=" + value + "\r\n");
  EXPECT_EQ(fnctIdentifyClient(changed).status, 401);
}

TEST_F(IdentificationTest, SavingThePasswordMakesTheCookiesLastOneYear) {
  RequestContext context = restricted({}, "user=alice&password=secret&savepwd=on");
  EXPECT_TRUE(fnctIdentifyClient(context).goesOn());
  // The expiry is exactly one year after the pinned clock, written as an RFC 1123 date.
  const QByteArray expires = "; expires=" + orv::server::getRFC1123DateFormat(kStart.addYears(1));
  EXPECT_EQ(cookies(context), (QList<QByteArray>{"user=alice" + expires + kFlags,
                                                 "password=" + token("alice", "secret") + expires + kFlags}));

  RequestContext off = restricted({}, "user=alice&password=secret&savepwd=off");
  EXPECT_TRUE(fnctIdentifyClient(off).goesOn());
  // Any value other than "on" gives session cookies.
  EXPECT_FALSE(cookies(off).join().contains("expires"));
}

TEST_F(IdentificationTest, FormFieldsAreReadAsTheBrowserEncodesThem) {
  // '+' decodes to a blank, %26 to '&', %25 to '%' and %6F to 'o', which gives bob and his exact
  // password.
  RequestContext context = restricted({}, "user=b%6Fb&password=a+b%26c%25");
  EXPECT_TRUE(fnctIdentifyClient(context).goesOn());
  EXPECT_EQ(context.accountKey, QStringLiteral("id2"));
  // The cookies hold the login percent-encoded and the hash in hexadecimal, so neither a
  // blank, ";" nor "," can cut them short.
  EXPECT_EQ(cookies(context), (QList<QByteArray>{"user=bob" + kFlags, "password=" + token("bob", "a b&c%") + kFlags}));

  // The cookies set by a form login identify the same account on the next request.
  RequestContext again = restricted("Cookie: user=bob; password=" + token("bob", "a b&c%") + "\r\n");
  EXPECT_TRUE(fnctIdentifyClient(again).goesOn());
  EXPECT_EQ(again.accountKey, QStringLiteral("id2"));
}

TEST_F(IdentificationTest, ALongPasswordStaysOnOneCookieLine) {
  const QString password = QString(QLatin1Char('p')).repeated(120);
  RequestContext context = restricted({}, "user=carl&password=" + password.toLatin1());
  EXPECT_TRUE(fnctIdentifyClient(context).goesOn());
  const QList<QByteArray> lines = cookies(context);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines.at(1), "password=" + token("carl", password) + kFlags);
  // However long the password, the cookie holds the fixed-size hash on a single line.
  EXPECT_FALSE(lines.at(1).contains('\r'));
}

TEST_F(IdentificationTest, CookiesIdentifyWithoutSettingNewOnes) {
  // Unrelated cookies such as theme are skipped; a login by cookie sets no new cookies.
  RequestContext context = restricted("Cookie: theme=dark; user=alice; password=" + token("alice", "secret") + "\r\n");
  EXPECT_TRUE(fnctIdentifyClient(context).goesOn());
  EXPECT_EQ(context.accountKey, QStringLiteral("id1"));
  EXPECT_TRUE(cookies(context).isEmpty());
}

TEST_F(IdentificationTest, FormModeTakesAValidBasicHeaderWhenNothingElseCame) {
  // With no body and no cookies, form mode falls back to a valid Basic header and sets no cookies.
  RequestContext context = restricted(basicHeader(QStringLiteral("alice:secret")));
  EXPECT_TRUE(fnctIdentifyClient(context).goesOn());
  EXPECT_EQ(context.login, QStringLiteral("alice"));
  EXPECT_TRUE(cookies(context).isEmpty());
}

TEST_F(IdentificationTest, TheFormBodyComesBeforeCookiesAndBasic) {
  // Neither the bob cookie nor carl's wrong Basic header is looked at once the form body
  // identifies alice.
  const QByteArray others = "Cookie: user=bob; password=" + base64(QStringLiteral("a b&c%")) + "\r\n" +
                            basicHeader(QStringLiteral("carl:wrong"));
  RequestContext context = restricted(others, "user=alice&password=secret");
  EXPECT_TRUE(fnctIdentifyClient(context).goesOn());
  EXPECT_EQ(context.login, QStringLiteral("alice"));
}

TEST_F(IdentificationTest, ANulCharacterInACredentialIsABadRequest) {
  const struct {
    QByteArray headerLines;
    QByteArray body;
  } rows[] = {
      {{}, "user=alice&password=se%00cret"},
      {{}, "user=ali%00ce&password=secret"},
      {"Cookie: user=al%00ice; password=" + token("alice", "secret") + "\r\n", {}},
      {basicHeader(QStringLiteral("alice:se") + QChar(u'\0') + QStringLiteral("cret")), {}},
  };
  // Each row puts NUL into one credential through a different source. Every row must give 400 and
  // count nothing.
  for (const auto& row : rows) {
    RequestContext context = restricted(row.headerLines, row.body);
    const RoadDecision decision = fnctIdentifyClient(context);
    EXPECT_EQ(decision.status, 400) << row.headerLines.constData() << row.body.constData();
    EXPECT_EQ(decision.message, QStringLiteral("Error 400 : Bad Request"));
  }
  EXPECT_EQ(failures(), -1);
}

TEST_F(IdentificationTest, TheFailureThatReachesTheLimitBansTheAddressUntilTheBanRunsOut) {
  const QByteArray wrong = "user=alice&password=wrong";
  const QByteArray right = "user=alice&password=secret";
  // Failures one and two are answered with the login page again.
  for (const qint64 moment : {0, 10}) {
    at(moment);
    RequestContext context = restricted({}, wrong);
    EXPECT_EQ(fnctIdentifyClient(context).answer, RoadAnswer::LoginPage);
  }
  at(20);
  RequestContext third = restricted({}, wrong);
  // The third failure reaches the limit of 3. It is recorded as LOGIN_FAILED and followed by a
  // BANNED event whose text is the duration.
  RoadDecision decision = fnctIdentifyClient(third);
  EXPECT_EQ(decision.answer, RoadAnswer::MessagePage);
  EXPECT_EQ(decision.status, 403);
  EXPECT_EQ(decision.message, QStringLiteral("Too many identification errors : IP banned for 240 seconds"));
  ASSERT_EQ(orv::core::gHistoryLists.count(), 4);
  EXPECT_EQ(orv::core::gHistoryLists.events.at(2).type, HistoryEventType::LOGIN_FAILED);
  EXPECT_EQ(lastEvent().type, HistoryEventType::BANNED);
  EXPECT_EQ(lastEvent().ipAddress, kClient);
  EXPECT_EQ(lastEvent().text, QStringLiteral("240"));

  // Banned, even with the right password; asking neither counts nor extends the ban.
  for (const qint64 moment : {21, 150, 259}) {
    at(moment);
    RequestContext banned = restricted({}, right);
    decision = fnctIdentifyClient(banned);
    EXPECT_EQ(decision.status, 403) << moment;
    EXPECT_EQ(decision.message, QStringLiteral("IP banned"));
  }
  EXPECT_EQ(failures(), 3);
  EXPECT_EQ(orv::core::gHistoryLists.count(), 4);

  // Another address, and an open share, are not concerned.
  RequestContext other = restricted({}, right, kOther);
  // The ban is tied to kClient and to restricted shares only.
  EXPECT_TRUE(fnctIdentifyClient(other).goesOn());
  RequestContext open = contextFor(QStringLiteral("/"));
  EXPECT_TRUE(fnctIdentifyClient(open).goesOn());

  // At 260 the ban has run out. The right password logs in, and the counter entry is gone.
  at(260);
  RequestContext after = restricted({}, right);
  EXPECT_TRUE(fnctIdentifyClient(after).goesOn());
  EXPECT_EQ(failures(), -1);
}

TEST_F(IdentificationTest, WithoutLimitNobodyIsBannedButFailuresAreRecorded) {
  // -1 turns banning off, but every failure is still counted and recorded.
  gConfiguration.Protocol.MAX_IDENTIFICATION_ERROR = -1;
  for (int attempt = 0; attempt < 25; ++attempt) {
    RequestContext context = restricted({}, "user=alice&password=wrong");
    EXPECT_EQ(fnctIdentifyClient(context).answer, RoadAnswer::LoginPage);
  }
  EXPECT_EQ(failures(), 25);
  EXPECT_EQ(orv::core::gHistoryLists.count(), 25);
  RequestContext right = restricted({}, "user=alice&password=secret");
  EXPECT_TRUE(fnctIdentifyClient(right).goesOn());
}

// A login that a page of another site made the browser post is refused before anything is
// looked at: it neither counts nor bans, and a right one logs nobody in. The site is told by
// the Origin header, or by the Referer without one; the host the request was sent to is
// "example" (its Host header).
TEST_F(IdentificationTest, ALoginPostedFromAnotherSiteIsRefusedWithoutCounting) {
  // fromAnotherSite tells whether the Origin, or the Referer when Origin is absent, names a host
  // other than "example".
  struct Row {
    const char* name;
    QByteArray headerLines;
    bool fromAnotherSite;
  };
  const Row rows[] = {
      {"another host in Origin", "Origin: http://evil.example\r\n", true},
      {"another host in the Referer, no Origin", "Referer: http://evil.example/login.html\r\n", true},
      {"an Origin of null", "Origin: null\r\n", true},
      {"an Origin that names no host", "Origin: evil\r\n", true},
      {"Origin decides over the Referer", "Origin: http://evil.example\r\nReferer: http://example/\r\n", true},
      {"the host as the start of another", "Origin: http://example.evil.example\r\n", true},
      {"this host in Origin", "Origin: http://example\r\n", false},
      {"this host in Origin, another port and scheme", "Origin: https://EXAMPLE:8443\r\n", false},
      {"this host in the Referer", "Referer: http://example/private/\r\n", false},
      {"this host in Origin, another in the Referer", "Origin: http://example\r\nReferer: http://evil.example/\r\n",
       false},
      {"neither header", {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts with no counts, no bans and no history, so the checks below see only that
    // row's two posts.
    orv::core::gConfiguration.AppState.colIpIdentificationErrors.clear();
    orv::core::gConfiguration.AppState.colIpBanStartDates.clear();
    orv::core::gHistoryLists.events.clear();
    for (const QByteArray& body : {QByteArray("user=alice&password=wrong"), QByteArray("user=alice&password=secret")}) {
      SCOPED_TRACE(body.constData());
      RequestContext context = restricted(row.headerLines, body);
      // Only a POST is checked for its site.
      context.methodCode = orv::server::HttpMethodCode::POST;
      const RoadDecision decision = fnctIdentifyClient(context);
      const bool right = body.endsWith("secret");
      // Both the wrong and the right post get 403 with the login page, so a right password from
      // another site logs nobody in.
      if (row.fromAnotherSite) {
        EXPECT_EQ(decision.answer, RoadAnswer::LoginPage);
        EXPECT_EQ(decision.status, 403);
        EXPECT_EQ(decision.title, QStringLiteral("Login"));
        EXPECT_TRUE(context.login.isEmpty());
        EXPECT_TRUE(cookies(context).isEmpty());
      } else if (right) {
        EXPECT_TRUE(decision.goesOn());
        EXPECT_EQ(context.login, QStringLiteral("alice"));
      } else {
        EXPECT_EQ(decision.answer, RoadAnswer::LoginPage);
        EXPECT_EQ(decision.status, 401);
      }
    }
    // The same-site rows count only the wrong post. Cross-site rows count nothing.
    EXPECT_EQ(failures(), row.fromAnotherSite ? -1 : 1);
    EXPECT_EQ(orv::core::gHistoryLists.count(), row.fromAnotherSite ? 0 : 1);
  }
}

// Five wrong logins posted by another site's page ban nobody: the right password, from this
// site, then logs in. The same posts from this site ban the address.
TEST_F(IdentificationTest, AnotherSiteCannotBanTheUsersAddress) {
  // Runs five wrong posts first from another site and then from this one; each pass ends with a
  // right post sent from this site.
  for (const bool fromAnotherSite : {true, false}) {
    SCOPED_TRACE(fromAnotherSite);
    const QByteArray origin = fromAnotherSite ? "Origin: http://evil.example\r\n" : "Origin: http://example\r\n";
    RoadDecision last;
    for (int attempt = 0; attempt < 5; ++attempt) {
      RequestContext context = restricted(origin, "user=alice&password=wrong");
      context.methodCode = orv::server::HttpMethodCode::POST;
      last = fnctIdentifyClient(context);
    }
    RequestContext right = restricted("Origin: http://example\r\n", "user=alice&password=secret");
    right.methodCode = orv::server::HttpMethodCode::POST;
    const RoadDecision decision = fnctIdentifyClient(right);
    // Cross-site posts never count, so the right post logs in. Same-site posts ban at the third
    // failure, and the two after it are refused uncounted, so the count stays 3.
    if (fromAnotherSite) {
      EXPECT_EQ(last.status, 403);
      EXPECT_EQ(failures(), -1);
      EXPECT_TRUE(decision.goesOn());
    } else {
      EXPECT_EQ(failures(), 3);
      EXPECT_EQ(decision.status, 403);
      EXPECT_EQ(decision.message, QStringLiteral("IP banned"));
    }
  }
}

// With HTTP Basic the refusal is the plain error page; a request that is no POST, or carries
// no credentials, is identified as ever.
TEST_F(IdentificationTest, OnlyAPostWithCredentialsIsRefusedForItsSite) {
  gConfiguration.Protocol.IDENTIFICATION_METHOD = 1;
  const QByteArray evil = "Origin: http://evil.example\r\n";
  // A POST that carries Basic credentials and comes from another site gets the plain 403 error
  // page, uncounted.
  RequestContext post = restricted(evil + basicHeader(QStringLiteral("alice:wrong")), "x=1");
  post.methodCode = orv::server::HttpMethodCode::POST;
  RoadDecision decision = fnctIdentifyClient(post);
  EXPECT_EQ(decision.answer, RoadAnswer::MessagePage);
  EXPECT_EQ(decision.status, 403);
  EXPECT_EQ(decision.message, QStringLiteral("Error 403 : Forbidden"));
  EXPECT_EQ(failures(), -1);

  RequestContext get = restricted(evil + basicHeader(QStringLiteral("alice:wrong")));
  // The same credentials sent by GET are checked as usual, and the wrong password counts once.
  get.methodCode = orv::server::HttpMethodCode::GET;
  EXPECT_EQ(fnctIdentifyClient(get).status, 401);
  EXPECT_EQ(failures(), 1);

  // A cross-site POST with no credentials just gets the Basic challenge, and the count stays at 1.
  RequestContext empty = restricted(evil, "x=1");
  empty.methodCode = orv::server::HttpMethodCode::POST;
  EXPECT_EQ(fnctIdentifyClient(empty).status, 401);
  EXPECT_EQ(failures(), 1);
}

}  // namespace
