/*
 * Holds the global settings record, the application folder and the default values, and
 * fnctCheckConfiguration, which replaces each missing, out-of-range or unusable setting with its
 * default after a load. The share and account stores keep one column per field, each keyed by the
 * entry's id. Their add and remove change all columns together, so one position names the same
 * entry in each.
 */
#include "core/configuration.h"

#include "core/application_folder.h"
#include "core/file_utils.h"

#include <QLocale>

#include <cmath>

namespace orv::core {

// The record that subSaveConfiguration writes.
tConfiguration gConfiguration;
// Read when building the language path, the fallback root folders and share paths that hold
// "{folder:app}".
QString gAppFolder;

// Each default list holds ";" and ".", so isValidExtensionList accepts it.
QString defaultSoundExtensions() {
  return QStringLiteral(
      ".pls;.m3u;.bpl;.b4s;.MP3;.MP2;.MP1;.wma;.MID;.MIDI;.RMI;.KAR;.MIZ;.mod;.mdz;.stm;.stz;.s3m;.s3z;.it;.itz;.xm;"
      ".xmz;.mtm;.ult;.669;.CDA;.WAV;.VOC;.AU;.SND;.AIF;.AIFF;.OGG;");
}

QString defaultImageExtensions() {
  return QStringLiteral(".bmp;.dib;.gif;.emf;.png;.wmf;.jpg;.jpeg;.jfif;.jpe;.tif;.tiff;");
}

QString defaultVideoExtensions() {
  return QStringLiteral(
      ".avi;.asf;.wmv;.mpeg;.mpg;.mpa;.asx;.wvx;.mpv2;.mpe;.m1v;.divx;.rmp;.ra;.rf;.rm;.rmvb;.ram;.rec;.rp;.rmj;.rsml;"
      ".rmx;.rjs;.rjt;.rt;.r3t;.rv;.sdp;.rms;.smi;.smil;.ssm;.vgp;.rnx;.mns;.mnd;.mp4;.m4e;.lmsff;.lqt;.lavs;.lar;"
      ".la1;.acp;.qt;.mov;.m2v;.vob;.wm;.mkv;.ogm;.m4v;.webm;");
}

// The trailing ";" makes the split in fnctCheckConfiguration give five elements, the last one
// empty.
QString defaultAudioPlayersKeywords() {
  return QStringLiteral("winamp;nsplayer;foobar;itunes;");
}

// The text is trimmed and read in the C locale, so "." is the decimal point whatever the user's
// locale: " 8080 " gives 8080, "" and "abc" give nothing, and infinities and NaN are refused.
std::optional<double> parseConfigNumber(const QString& text) {
  bool ok = false;
  const double number = QLocale::c().toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(number)) {
    return std::nullopt;
  }
  return number;
}

namespace {

bool isIn(int value, int low, int high) {
  return value >= low && value <= high;
}

// A file of one of the application's folders, named by a setting, read through the folder
// held since start-up. A name that holds a "/" would reach outside that folder, so it counts
// as absent.
bool isUsableFileIn(const QString& folder, const QString& name) {
  // The size is not used; the check is only that the file opens as a regular file for reading.
  qint64 size = 0;
  const platform::ScopedFileHandle file(platform::openRegularFileForRead(applicationSubfolderFile(folder, name), size));
  return file.isValid();
}

bool isUsableFolder(const QString& path) {
  return fnctFolderExists(path, false) == ExistenceCode::Usable;
}

// Asks only for one ";" and one "." anywhere: ".mp3;" passes, "mp3" fails.
bool isValidExtensionList(const QString& list) {
  return list.contains(QLatin1Char(';')) && list.contains(QLatin1Char('.'));
}

}  // namespace

tConfiguration fnctCheckConfiguration(tConfiguration record) {
  tConfProtocol& protocol = record.Protocol;
  // The text is kept as written when it rounds into 1 to 65535: "8080.4" passes and stays
  // "8080.4", while "0", "65536" or an empty text become "80".
  const std::optional<double> port = parseConfigNumber(protocol.LOCAL_PORT);
  if (!port || !(std::nearbyint(*port) >= 1 && std::nearbyint(*port) <= 65535)) {
    protocol.LOCAL_PORT = QStringLiteral("80");
  }
  // A missing value reads as 0 and becomes 240.
  if (!isIn(protocol.BAN_DURATION, 1, 86400)) {
    protocol.BAN_DURATION = 240;
  }
  // 0 means the file gave no value.
  if (record.IpFilters.bytMethod == 0) {
    record.IpFilters.bytMethod = 2;
  }
  if (record.HtmlDisplay.PAGE_BUILD_METHOD == 0) {
    record.HtmlDisplay.PAGE_BUILD_METHOD = 2;
  }

  tConfShellExtension& extensions = record.ShellExtension;
  if (!isValidExtensionList(extensions.SOUND)) {
    extensions.SOUND = defaultSoundExtensions();
  }
  if (!isValidExtensionList(extensions.IMAGE)) {
    extensions.IMAGE = defaultImageExtensions();
  }
  if (!isValidExtensionList(extensions.VIDEO)) {
    extensions.VIDEO = defaultVideoExtensions();
  }

  tConfLanguage& language = record.Language;
  // Falls back to english.xml when it is there, and otherwise clears both the name and the path.
  if (!isUsableFileIn(QStringLiteral("lang"), language.FILENAME)) {
    const QString english = QStringLiteral("english.xml");
    if (isUsableFileIn(QStringLiteral("lang"), english)) {
      language.FILENAME = english;
      language.strLanguageFilePath = gAppFolder + QStringLiteral("/lang/") + english;
    } else {
      language.FILENAME.clear();
      language.strLanguageFilePath.clear();
    }
  }

  ShareEntry& root = record.Shared.RootShare;
  // A configured folder is remembered in ChosenRootShare once, so the save writes it back instead
  // of the fallback. The fallback is the "my shared folder" subfolder when usable, otherwise the
  // application folder itself, with every kind of item shared. Its users and restriction stay as
  // read.
  if (!isUsableFolder(root.localPath)) {
    if (!root.localPath.isEmpty() && !record.Shared.ChosenRootShare) {
      record.Shared.ChosenRootShare = root;
    }
    const QString sharedFolder = gAppFolder + QStringLiteral("/my shared folder");
    root.localPath = isUsableFolder(sharedFolder) ? sharedFolder : gAppFolder;
    root.sharePhysicalFolder = true;
    root.shareVirtualFolder = true;
    root.shareOther = true;
    root.shareSound = true;
    root.shareImage = true;
    root.shareVideo = true;
  }

  if (!isUsableFileIn(QStringLiteral("resources"), record.HtmlDisplay.XSL_FILE)) {
    record.HtmlDisplay.XSL_FILE = QStringLiteral("classic-full.xsl");
  }

  // 0, as a missing value reads, and anything below -1 give 20; -1 and positive counts are kept.
  if (protocol.MAX_IDENTIFICATION_ERROR == 0 || protocol.MAX_IDENTIFICATION_ERROR < -1) {
    protocol.MAX_IDENTIFICATION_ERROR = 20;
  }
  if (record.History.MAX_ENTRY == 0 || record.History.MAX_ENTRY < -1) {
    record.History.MAX_ENTRY = 150;
  }
  // Only 0 is replaced; a negative size is kept.
  if (record.Other.MINATURE_CACHE_SIZE_MAX == 0) {
    record.Other.MINATURE_CACHE_SIZE_MAX = 10000000;
  }
  // Anything below 10, a missing 0 included, becomes 96.
  if (record.HtmlDisplay.MINATURE_DIMENSION < 10) {
    record.HtmlDisplay.MINATURE_DIMENSION = 96;
  }
  if (record.AppsNameManagement.AUDIO_PLAYERS_KEYWORDS.isEmpty()) {
    record.AppsNameManagement.AUDIO_PLAYERS_KEYWORDS = defaultAudioPlayersKeywords().split(QLatin1Char(';'));
  }
  // An empty domain list turns the domain-only switch off.
  if (protocol.DOMAINS_LIST.isEmpty()) {
    protocol.ALLOW_ONLY_DOMAINS = false;
  }

  tConfAppDisplay& display = record.AppDisplay;
  // Each choice has a fixed range; a value outside it, a missing 0 included, takes the default
  // given.
  if (!isIn(display.SHARES_LIST_SHOW_BY, 1, 2)) {
    display.SHARES_LIST_SHOW_BY = 1;
  }
  if (!isIn(display.SHARES_LIST_SORT_BY, 1, 2)) {
    display.SHARES_LIST_SORT_BY = 2;
  }
  if (!isIn(display.SHARES_LIST_ITEMS_TEXT, 1, 3)) {
    display.SHARES_LIST_ITEMS_TEXT = 1;
  }
  if (!isIn(protocol.IDENTIFICATION_METHOD, 1, 2)) {
    protocol.IDENTIFICATION_METHOD = 2;
  }
  return record;
}

// ---- share store ----

bool tShares::hasRestrictedShare() const {
  // The root share is kept apart from the columns, so it is checked on its own.
  if (RootShare.restricted) {
    return true;
  }
  // Positions run from 1 to count().
  for (qsizetype position = 1; position <= count(); ++position) {
    if (restricted.at(position)) {
      return true;
    }
  }
  return false;
}

ShareEntry tShares::entryAt(qsizetype position) const {
  // Reads each column at the same position, which names the same entry because add and remove
  // change all columns together.
  return {ids.at(position),
          serverPath.at(position),
          localPath.at(position),
          users.at(position),
          restricted.at(position),
          sharePhysicalFolder.at(position),
          shareVirtualFolder.at(position),
          shareOther.at(position),
          shareSound.at(position),
          shareImage.at(position),
          shareVideo.at(position)};
}

bool tShares::add(const ShareEntry& entry) {
  // Rejected before any column changes, so the columns never differ in length: adding an entry
  // with id "id2" when "id2" exists returns false and leaves all eleven columns as they were.
  if (entry.id.isEmpty() || ids.contains(entry.id)) {
    return false;
  }
  ids.add(entry.id, entry.id);
  serverPath.add(entry.serverPath, entry.id);
  localPath.add(entry.localPath, entry.id);
  users.add(entry.users, entry.id);
  restricted.add(entry.restricted, entry.id);
  sharePhysicalFolder.add(entry.sharePhysicalFolder, entry.id);
  shareVirtualFolder.add(entry.shareVirtualFolder, entry.id);
  shareOther.add(entry.shareOther, entry.id);
  shareSound.add(entry.shareSound, entry.id);
  shareImage.add(entry.shareImage, entry.id);
  shareVideo.add(entry.shareVideo, entry.id);
  return true;
}

bool tShares::remove(const QString& id) {
  // An unknown id returns false and removes nothing.
  if (!ids.contains(id)) {
    return false;
  }
  ids.remove(id);
  serverPath.remove(id);
  localPath.remove(id);
  users.remove(id);
  restricted.remove(id);
  sharePhysicalFolder.remove(id);
  shareVirtualFolder.remove(id);
  shareOther.remove(id);
  shareSound.remove(id);
  shareImage.remove(id);
  shareVideo.remove(id);
  return true;
}

// ---- user accounts ----

UserAccount tConfUsers::accountAt(qsizetype position) const {
  return {ids.at(position), login.at(position), password.at(position), pagesicon.at(position), urlsicon.at(position)};
}

bool tConfUsers::add(const UserAccount& account) {
  // The same rule as for shares: an empty or taken id leaves all five columns untouched.
  if (account.id.isEmpty() || ids.contains(account.id)) {
    return false;
  }
  ids.add(account.id, account.id);
  login.add(account.login, account.id);
  password.add(account.password, account.id);
  pagesicon.add(account.pagesicon, account.id);
  urlsicon.add(account.urlsicon, account.id);
  return true;
}

bool tConfUsers::remove(const QString& id) {
  if (!ids.contains(id)) {
    return false;
  }
  ids.remove(id);
  login.remove(id);
  password.remove(id);
  pagesicon.remove(id);
  urlsicon.remove(id);
  return true;
}

}  // namespace orv::core
