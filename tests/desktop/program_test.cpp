// Runs the built program in an application folder of its own, without a screen.

#include "support/free_port.h"
#include "support/qt_printers.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

// Limit in milliseconds on each wait for the program to start or end.
constexpr int kTimeoutMs = 60000;

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    // The built program is copied into the temporary folder, so that folder is its application
    // folder.
    program_ = folder_.file(u"orvendale"_s);
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_PROGRAM), program_));
    ASSERT_TRUE(QFile::setPermissions(program_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }

  void addEnglish() const {
    folder_.makeFolder(u"lang"_s);
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_SOURCE_DIR "/lang/english.xml"), folder_.file(u"lang/english.xml"_s)));
  }

  // Starts the program with the stop signals blocked, so that a SIGTERM sent at once waits
  // until the program has taken them over.
  void start(const QStringList& arguments = {}) {
    // The offscreen platform lets the program run with no display present.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process_.setProcessEnvironment(environment);
    // The modifier runs in the child before exec, and a blocked signal mask is kept across exec,
    // so the SIGTERM stays pending until the program takes the signal over.
    process_.setChildProcessModifier([] {
      sigset_t blocked;
      sigemptyset(&blocked);
      sigaddset(&blocked, SIGTERM);
      sigprocmask(SIG_BLOCK, &blocked, nullptr);
    });
    process_.start(program_, arguments);
    ASSERT_TRUE(process_.waitForStarted(kTimeoutMs));
  }

  QStringList entries() const {
    // Sorted by name, so two listings of an unchanged folder compare equal.
    return QDir(folder_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
  }

  TempFolder folder_;
  QString program_;
  QProcess process_;
};

TEST_F(Program, StopsCleanlyOnSigtermWritingNothingUnchanged) {
  struct Case {
    const char* name;
    QByteArray other;  // more of the OTHER settings
    QStringList arguments;
  };
  // Without a screen a run only serves: each starts its server.
  const std::vector<Case> cases = {
      {"window shown", "", {}},
      {"in the tray", "<START_IN_TRAY>true</START_IN_TRAY>", {}},
      {"with the debug window", "", {u"/debug"_s}},
  };
  addEnglish();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh free port and starts its server on load; the exact bytes are kept to
    // compare with the file after the run.
    const QByteArray config =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIGURATION version=\"102\"><PROTOCOL><LOCAL_PORT>" +
        QByteArray::number(freeTcpPort()) + "</LOCAL_PORT></PROTOCOL><OTHER>" + c.other +
        "<START_SERVER_ON_LOAD>true</START_SERVER_ON_LOAD></OTHER></CONFIGURATION>";
    folder_.write(u"config.xml"_s, config);
    // Listed after config.xml is written, so only files the run itself adds would make the
    // listings differ.
    const QStringList before = entries();
    start(c.arguments);
    // On Unix QProcess::terminate sends SIGTERM.
    process_.terminate();
    ASSERT_TRUE(process_.waitForFinished(kTimeoutMs));
    const QByteArray errors = process_.readAllStandardError();
    // NormalExit means the program returned from its own handling and was not killed by the
    // signal.
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit) << errors.constData();
    EXPECT_EQ(process_.exitCode(), 0) << errors.constData();
    EXPECT_EQ(entries(), before);
    QFile written(folder_.file(u"config.xml"_s));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The config file must come back byte for byte, so any rewrite of it on the way out fails
    // here.
    EXPECT_EQ(written.readAll(), config);
  }
}

TEST_F(Program, EachStartUpFailureEndsWithoutWaitingOnItsMessage) {
  QFile source(QStringLiteral(ORV_SOURCE_DIR "/lang/english.xml"));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray english = source.readAll();
  // Dropping this text makes the file incomplete; the next copy lowers its maximum version to
  // 1.01, which is below the application's 1.0.2.
  const QByteArray incomplete = QByteArray(english).replace("<SUBMIT>Log in</SUBMIT>", "");
  const QByteArray outOfDate =
      QByteArray(english).replace("<MAX_APP_VERSION_COMPATIBLILITY>1.02</MAX_APP_VERSION_COMPATIBLILITY>",
                                  "<MAX_APP_VERSION_COMPATIBLILITY>1.01</MAX_APP_VERSION_COMPATIBLILITY>");
  struct Case {
    QByteArray languageFile;  // lang/english.xml; none when empty
    const char* message;
  };
  const std::vector<Case> cases = {
      {{}, "No file language found"},
      {incomplete, "No language file found"},
      {outOfDate, "Language file version out of date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The lang folder is emptied and made again each case, so a file written by an earlier case
    // cannot remain.
    QDir(folder_.file(u"lang"_s)).removeRecursively();
    folder_.makeFolder(u"lang"_s);
    if (!c.languageFile.isEmpty()) {
      folder_.write(u"lang/english.xml"_s, c.languageFile);
    }
    const QStringList before = entries();
    start();
    // Nothing is sent to the process: it must end on its own, not hold on a message that no one
    // can answer.
    ASSERT_TRUE(process_.waitForFinished(kTimeoutMs));
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 1);
    // The reason for the failure must reach standard error.
    EXPECT_TRUE(process_.readAllStandardError().contains(c.message));
    EXPECT_EQ(entries(), before);  // nothing is saved
  }
}

// Without a screen nobody can choose another port in the window: the run ends, and whoever
// started it (a script, a service manager) learns why.
TEST_F(Program, AStartOnLoadThatCannotListenWithoutAScreenSaysWhyAndEndsWithStatus1) {
  // A listener of the test's own holds the port.
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  // Binding with a zero port lets the system choose a free one; getsockname then reads back which
  // port it chose.
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // The chosen port as decimal text, used both in the config and in the expected message.
  const QByteArray port = QByteArray::number(ntohs(address.sin_port));

  addEnglish();
  folder_.write(u"config.xml"_s,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIGURATION version=\"102\"><PROTOCOL><LOCAL_PORT>" +
                    port +
                    "</LOCAL_PORT></PROTOCOL><OTHER><START_SERVER_ON_LOAD>true</START_SERVER_ON_LOAD>"
                    "</OTHER></CONFIGURATION>");
  start();
  // The program must end by itself within the timeout once its server cannot listen.
  ASSERT_TRUE(process_.waitForFinished(kTimeoutMs)) << "the program runs on with nothing to serve";
  const QByteArray errors = process_.readAllStandardError();
  EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process_.exitCode(), 1) << errors.constData();
  EXPECT_TRUE(
      errors.contains("Orvendale: the server is not started: port " + port + " is already used by another program.\n"))
      << errors.constData();
  EXPECT_FALSE(errors.contains("propagateSizeHints")) << errors.constData();
  ::close(holder);
}

}  // namespace
