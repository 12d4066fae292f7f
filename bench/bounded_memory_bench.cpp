// The peak memory of what a hostile client can ask for with one request: the page of a
// folder of 100,000 entries (as XML for the browser's transform, by name, by date, by size
// and in descending order, by date in groups, and as HTML from the server's, by name and by
// date), each with a short hash of its bytes, and the thumbnail of a 282-byte progressive JPEG whose header claims
// 14,000 x 14,000 pixels. Each case runs in a process of its own, so that memory one case
// freed does not hide the next one's; its peak is the growth of the resident size
// (VmHWM of /proc/self/status, reset through /proc/self/clear_refs) over what the process
// held before it began. Prints one "name value" pair a line.
//
//   bounded_memory_bench <work folder> [entries]

#include "content/build_xml_page.h"
#include "content/server_transform.h"
#include "content/thumbnail_maker.h"
#include "content/xsl_stylesheets.h"
#include "core/configuration.h"
#include "platform/file_system.h"
#include "platform/message_loop.h"
#include "support/picture_bombs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

using orv::content::BuildStatus;
using orv::content::usrBuildXmlPage;

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKib(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) {
    return -1;
  }
  const QByteArray wanted = QByteArray(field) + ':';
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(wanted)) {
      return line.mid(wanted.size()).trimmed().split(' ').value(0).toLong();
    }
  }
  return -1;
}

// Sets the peak resident size back to the present one.
bool resetPeak() {
  const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool done = ::write(fd, "5", 1) == 1;
  ::close(fd);
  return done;
}

// entries empty files "entry NNNNNN.txt" and 20 sub-folders, made once and kept.
bool makeFolder(const QString& path, int entries) {
  if (QDir(path).exists()) {
    return true;
  }
  const QString making = path + QStringLiteral(".making");
  QDir(making).removeRecursively();
  QDir().mkpath(making);
  const QByteArray base = orv::platform::nativePath(making) + '/';
  for (int i = 0; i < entries; ++i) {
    const QByteArray name = base + "entry " + QByteArray::number(i).rightJustified(6, '0') + ".txt";
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      return false;
    }
    ::close(fd);
  }
  for (int i = 0; i < 20; ++i) {
    QDir().mkpath(making + QStringLiteral("/folder %1").arg(i));
  }
  return QDir().rename(making, path);
}

struct Measure {
  long beforeKib = 0;
  QElapsedTimer timer;
  Measure() {
    resetPeak();
    beforeKib = statusKib("VmRSS");
    timer.start();
  }
  void print(const char* name, double perEntries = 0) const {
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const long peak = statusKib("VmHWM") - beforeKib;
    std::printf("%s_peak_kib %ld\n", name, peak);
    if (perEntries > 0) {
      std::printf("%s_peak_kib_per_entry %.2f\n", name, static_cast<double>(peak) / perEntries);
    }
    std::printf("%s_ms %.1f\n", name, ms);
  }
};

int runPage(const QString& work, int entries, int method, const QString& sortValue, const QString& sortOrder,
            bool groups) {
  orv::core::gAppFolder = work + QStringLiteral("/app");
  QDir().mkpath(orv::core::gAppFolder + QStringLiteral("/resources"));
  QFile::remove(orv::core::gAppFolder + QStringLiteral("/resources/classic-full.xsl"));
  QFile::copy(QStringLiteral(ORV_SOURCE_DIR "/resources/classic-full.xsl"),
              orv::core::gAppFolder + QStringLiteral("/resources/classic-full.xsl"));
  orv::core::tConfHtmlDisplay& html = orv::core::gConfiguration.HtmlDisplay;
  html.PAGE_BUILD_METHOD = method;
  html.XSL_FILE = QStringLiteral("classic-full.xsl");
  orv::content::subBuildXslStylesheetDocuments();
  const QString folder = work + QStringLiteral("/entries-%1").arg(entries);

  // A first small page parses the stylesheets, which the process keeps for good.
  const auto page = [&](const QString& path, QByteArray& body) {
    usrBuildXmlPage builder;
    builder.SetLocalFolderPath(path);
    builder.SetServerFolderPath(QStringLiteral("/big/"));
    builder.SetSharePhysicalFolder(true);
    builder.SetShareVirtualFolder(true);
    builder.SetShareOther(true);
    builder.SetShareSound(true);
    builder.SetShareImage(true);
    builder.SetShareVideo(true);
    for (auto set : {&usrBuildXmlPage::SetDisplayModeFolder, &usrBuildXmlPage::SetDisplayModeOther,
                     &usrBuildXmlPage::SetDisplayModeSound, &usrBuildXmlPage::SetDisplayModeImage,
                     &usrBuildXmlPage::SetDisplayModeVideo}) {
      (builder.*set)(QStringLiteral("list"));
    }
    for (auto set : {&usrBuildXmlPage::SetSortValueFolder, &usrBuildXmlPage::SetSortValueOther,
                     &usrBuildXmlPage::SetSortValueSound, &usrBuildXmlPage::SetSortValueImage,
                     &usrBuildXmlPage::SetSortValueVideo}) {
      (builder.*set)(sortValue);
    }
    for (auto set : {&usrBuildXmlPage::SetSortOrderFolder, &usrBuildXmlPage::SetSortOrderOther,
                     &usrBuildXmlPage::SetSortOrderSound, &usrBuildXmlPage::SetSortOrderImage,
                     &usrBuildXmlPage::SetSortOrderVideo}) {
      (builder.*set)(sortOrder);
    }
    for (auto set : {&usrBuildXmlPage::SetShowGroupFolder, &usrBuildXmlPage::SetShowGroupOther,
                     &usrBuildXmlPage::SetShowGroupSound, &usrBuildXmlPage::SetShowGroupImage,
                     &usrBuildXmlPage::SetShowGroupVideo}) {
      (builder.*set)(groups ? QStringLiteral("true") : QStringLiteral("false"));
    }
    builder.SetShowPlayers(QStringLiteral("false"));
    if (builder.BuildDocumentFolder() != BuildStatus::Completed) {
      return false;
    }
    body = builder.GetOutputBytes();
    // The server keeps the trees until the page has been sent.
    std::vector<orv::xml::Document> trees = builder.TakeTrees();
    return !body.isEmpty();
  };
  QByteArray warm;
  QDir().mkpath(work + QStringLiteral("/small"));
  page(work + QStringLiteral("/small"), warm);

  const Measure measure;
  QByteArray body;
  if (!page(folder, body)) {
    std::fprintf(stderr, "the page of %s failed\n", qPrintable(folder));
    return 1;
  }
  const QByteArray name = QByteArray(method == 2 ? "page_html" : "page_xml") +
                          (sortValue == QStringLiteral("name") ? QByteArray() : "_by_" + sortValue.toLatin1()) +
                          (sortOrder == QStringLiteral("descending") ? "_descending" : "") + (groups ? "_groups" : "");
  measure.print(name.constData(), entries);
  std::printf("%s_bytes %lld\n", name.constData(), static_cast<long long>(body.size()));
  // The page's bytes in short, to tell that a change of the build left them as they were.
  std::printf("%s_sha1 %s\n", name.constData(),
              QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex().left(16).constData());
  return 0;
}

int runBomb(const QString& work) {
  const QString path = work + QStringLiteral("/bomb.jpg");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(progressiveJpegBomb(14000, 14000)) < 0) {
    return 1;
  }
  file.close();
  std::printf("bomb_bytes %lld\n", static_cast<long long>(QFile(path).size()));
  const Measure measure;
  const QImage image = orv::content::fnctReadMiniatureImage(path, 96);
  measure.print("bomb");
  std::printf("bomb_refused %d\n", image.isNull() ? 1 : 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  orv::platform::selectMessageLoop();
  QCoreApplication application(argc, argv);
  QStringList arguments = QCoreApplication::arguments();
  QString which;
  if (arguments.size() > 2 && arguments.at(1) == QStringLiteral("--case")) {
    which = arguments.at(2);
    arguments.remove(1, 2);
  }
  if (arguments.size() < 2) {
    std::fprintf(stderr, "usage: bounded_memory_bench <work folder> [entries]\n");
    return 2;
  }
  const QString work = QDir(arguments.at(1)).absolutePath();
  const int entries = arguments.size() > 2 ? std::max(1, arguments.at(2).toInt()) : 100000;
  QDir().mkpath(work);
  // page_<xml|html>[_by_<sort value>][_descending][_groups]
  if (which.startsWith(QStringLiteral("page_"))) {
    const QStringList words = which.split(QLatin1Char('_'));
    const QString sortValue =
        words.size() > 3 && words.at(2) == QStringLiteral("by") ? words.at(3) : QStringLiteral("name");
    return runPage(
        work, entries, words.at(1) == QStringLiteral("html") ? 2 : 1, sortValue,
        words.contains(QStringLiteral("descending")) ? QStringLiteral("descending") : QStringLiteral("ascending"),
        words.contains(QStringLiteral("groups")));
  }
  if (which == QStringLiteral("bomb")) {
    return runBomb(work);
  }
  if (!makeFolder(work + QStringLiteral("/entries-%1").arg(entries), entries)) {
    std::fprintf(stderr, "cannot make the folder of %d entries\n", entries);
    return 1;
  }
  std::printf("entries %d\n", entries);
  int failures = 0;
  for (const char* name : {"page_xml", "page_xml_by_date", "page_xml_by_size_descending", "page_xml_descending",
                           "page_xml_by_date_groups", "page_html", "page_html_by_date", "bomb"}) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--case"), QString::fromLatin1(name), work, QString::number(entries)});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
      ++failures;
    }
    std::fputs(child.readAllStandardOutput().constData(), stdout);
    std::fflush(stdout);
  }
  std::printf("failures %d\n", failures);
  return failures == 0 ? 0 : 1;
}
