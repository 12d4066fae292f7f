/*
 * Reads the XML settings document into a tConfiguration record and writes a record back as XML.
 * Loading finds the CONFIGURATION element and reads each section through Section, whose getters
 * return an empty or zero value for anything missing. It reads the users before the shares,
 * because a share keeps only the logins accepted just before, then hands the whole record to
 * fnctCheckConfiguration for defaults and range checks. A regular, non-empty file that yields no
 * CONFIGURATION element is moved aside first, and blnUnreadConfigNotKept records when that failed.
 * Saving builds the bytes from gConfiguration and writes them atomically, readable by the owner
 * only, after one more try at moving such a file aside.
 */
#include "core/config_file.h"

#include "core/app_info.h"
#include "core/base64.h"
#include "core/debug_log.h"
#include "core/file_utils.h"
#include "core/formats.h"
#include "core/lists.h"
#include "core/local_paths.h"
#include "core/resource_icons.h"
#include "core/server_paths.h"
#include "core/stored_names.h"
#include "core/text_encoding.h"
#include "platform/file_system.h"
#include "platform/set_aside.h"
#include "platform/xml.h"

#include <cmath>
#include <limits>

namespace orv::core {
namespace {

using xml::Element;

// The one separator for list settings: the reader splits on it and the writer joins with it, so a
// list that is read and saved again keeps its elements.
const QString kListSeparator = QStringLiteral(";");

// The first element of that name at any depth below the element, in document order.
Element findFirst(const Element& from, const QString& name) {
  // The search is depth first: a child's own descendants are searched before its next sibling. In
  // <A><B><X/></B><X/></A> the X inside B is found, not the later, shallower one. The recursion
  // goes as deep as the document nests.
  for (Element child = from.firstChildElement(); child; child = child.nextSiblingElement()) {
    if (child.name() == name) {
      return child;
    }
    if (Element found = findFirst(child, name)) {
      return found;
    }
  }
  // A null element, which tests false; every caller checks it before use.
  return {};
}

// Every element of that name at any depth below the element, in document order.
void collectAll(const Element& from, const QString& name, std::vector<Element>& found) {
  for (Element child = from.firstChildElement(); child; child = child.nextSiblingElement()) {
    if (child.name() == name) {
      found.push_back(child);
    }
    // The descent comes after the check, so an element comes before its descendants, and a match's
    // own descendants of the same name are collected too.
    collectAll(child, name, found);
  }
}

std::vector<Element> findAll(const Element& from, const QString& name) {
  std::vector<Element> found;
  // A missing section gives an empty list, so the loops over it run zero times.
  if (from) {
    collectAll(from, name, found);
  }
  return found;
}

// A whole number of the range of the field's type, or nothing. Fractions round to the
// nearest whole number, halves to even.
std::optional<int> toWhole(const QString& text, double low, double high) {
  const std::optional<double> number = parseConfigNumber(text);
  if (!number) {
    return std::nullopt;
  }
  // The range is checked on the rounded value. For a 16-bit field "32767.4" becomes 32767 and
  // passes, while "32767.6" becomes 32768 and gives nothing. Checking before the cast keeps the
  // cast within int.
  const double whole = std::nearbyint(*number);
  if (whole < low || whole > high) {
    return std::nullopt;
  }
  return static_cast<int>(whole);
}

// The bounds of the stored types as doubles, each exact in a double, so toWhole compares the
// parsed number with them directly.
constexpr double kLongLow = std::numeric_limits<qint32>::min();
constexpr double kLongHigh = std::numeric_limits<qint32>::max();
constexpr double kIntegerLow = std::numeric_limits<qint16>::min();
constexpr double kIntegerHigh = std::numeric_limits<qint16>::max();

// The settings of one section; a setting is the first element of its name below it.
class Section {
 public:
  // A null root, as when the file gave no CONFIGURATION element, leaves element_ null, and every
  // getter then returns its value for a missing setting.
  Section(const Element& root, const char* name) : element_(root ? findFirst(root, QLatin1String(name)) : Element()) {}

  const Element& element() const { return element_; }

  // The element's text; nothing when it is missing.
  std::optional<QString> text(const char* name) const {
    // Only this section is searched, at any depth, so an element of the same name in another
    // section is never read here.
    const Element setting = element_ ? findFirst(element_, QLatin1String(name)) : Element();
    if (!setting) {
      return std::nullopt;
    }
    return setting.text();
  }

  // A missing element and an empty one both give an empty string.
  QString string(const char* name) const { return text(name).value_or(QString()); }

  // A file name, read exactly where the writer gave its bytes too (stored_names.h).
  QString name(const char* name) const {
    const Element setting = element_ ? findFirst(element_, QLatin1String(name)) : Element();
    return setting ? getNameText(setting) : QString();
  }

  // A 32-bit number; 0 when it is missing or does not convert, for the checks to replace.
  int longValue(const char* name) const { return toWhole(string(name), kLongLow, kLongHigh).value_or(0); }

  // A 16-bit number; 0 when it is missing or does not convert.
  int integerValue(const char* name) const { return toWhole(string(name), kIntegerLow, kIntegerHigh).value_or(0); }

  // True for "true", false for "false" (any case); the fallback for a missing element or
  // any other text.
  bool boolean(const char* name, bool fallback) const {
    const std::optional<QString> value = text(name);
    // Only a text that isValidBoolString accepts is compared; a missing element or any text it
    // rejects yields the fallback, so a bad value reads the same as an absent one.
    if (!value || !isValidBoolString(*value)) {
      return fallback;
    }
    return value->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
  }

  // A ";"-list text: runs of ";" collapse to one and the split keeps the empty element
  // after the last ";". A text of nothing but ";" gives no element at all.
  QStringList list(const char* name) const {
    const QString value = string(name);
    // The test runs on a copy with every ";" removed: "", ";" and ";;;" all leave nothing and give
    // an empty list.
    if (QString(value).remove(kListSeparator).isEmpty()) {
      return {};
    }
    // With the collapse described above, "a;;b;" becomes "a;b;" and splits into "a", "b" and "".
    return fnctCollapseSeparators(value, kListSeparator).split(kListSeparator, Qt::KeepEmptyParts, Qt::CaseInsensitive);
  }

 private:
  Element element_;
};

// Unlike Section::boolean there is no fallback: a missing attribute, "yes" or "1" all read as
// false.
bool isTrueText(const QString& text) {
  return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A share's local path as stored: without its trailing "/", with the application folder
// in place of every "{folder:app}".
QString storedLocalPath(const QString& text) {
  // The replacement ignores case, so "{FOLDER:APP}" is replaced too.
  return fnctRemoveTrailingBackslash(text).replace(QStringLiteral("{folder:app}"), gAppFolder, Qt::CaseInsensitive);
}

// Adds each USER in document order, skipping one whose login is empty, contains ":" or matches a
// login accepted already, and one whose password lacks the "pwd:" prefix (any case) or has nothing
// after it. The rest of the password is base64-decoded and stored. Accepted logins are appended to
// acceptedLogins, which readShares then uses to filter each share's users.
void readUsers(const Element& users, tConfUsers& accounts, QStringList& acceptedLogins) {
  const clsBase64 base64;
  for (const Element& user : findAll(users, QStringLiteral("USER"))) {
    const QString login = getNameAttribute(user, QStringLiteral("login"));
    const QString password = user.attribute(QStringLiteral("password"));
    if (login.isEmpty() || login.contains(QLatin1Char(':')) || isValueInArray(acceptedLogins, login)) {
      continue;
    }
    // A password of exactly "pwd:" has size 4 and is skipped, since there is nothing to decode.
    if (!password.startsWith(QLatin1String("pwd:"), Qt::CaseInsensitive) || password.size() <= 4) {
      continue;
    }
    // Ids follow the count of accounts added so far: the third accepted user, with two before it,
    // gets "id3". Nothing is removed during the read, so each id is new and add accepts it.
    const QString id = QStringLiteral("id") + QString::number(accounts.count() + 1);
    accounts.add({id, login, base64.fnctDecodeToString(password.mid(4)),
                  getNameAttribute(user, QStringLiteral("pagesicon")),
                  getNameAttribute(user, QStringLiteral("urlsicon"))});
    acceptedLogins.append(login);
  }
}

// Reads each SHARE in document order. One whose server path is exactly "/" and whose local path is
// set becomes the root share without the path checks, and a later such entry replaces an earlier
// one. Every other entry is kept only when its decoded server path is valid, its local path is not
// empty and its normalized server path is not taken yet.
void readShares(const Element& shared, int version, const QStringList& acceptedLogins, tShares& shares) {
  // Starts with one empty text, so an entry whose server path normalizes to empty counts as
  // already taken and is skipped.
  QStringList acceptedServerPaths{QString()};
  for (const Element& element : findAll(shared, QStringLiteral("SHARE"))) {
    ShareEntry entry;
    entry.serverPath = element.attribute(QStringLiteral("serverPath"));
    entry.localPath = storedLocalPath(getNameAttribute(element, QStringLiteral("localPath")));
    // Only logins accepted by readUsers survive the filter, which is why users are read first.
    entry.users = fnctFilterUsersList(getNameAttribute(element, QStringLiteral("users")), acceptedLogins);
    // A share is restricted when its filtered user list holds something other than a lone ":".
    entry.restricted = !entry.users.isEmpty() && entry.users != QLatin1String(":");
    // A file without a version attribute reads as version 0, so it takes this conversion too.
    if (version < 102) {
      // Older files percent-encoded server paths from the system code page.
      entry.serverPath = fnctUrlEncode(fnctUnicodeToUtf8(fnctUrlDecode(entry.serverPath, true)));
    }
    entry.sharePhysicalFolder = isTrueText(element.attribute(QStringLiteral("sharePhysicalFolder")));
    entry.shareVirtualFolder = isTrueText(element.attribute(QStringLiteral("shareVirtualFolder")));
    entry.shareOther = isTrueText(element.attribute(QStringLiteral("shareOther")));
    entry.shareSound = isTrueText(element.attribute(QStringLiteral("shareSound")));
    entry.shareImage = isTrueText(element.attribute(QStringLiteral("shareImage")));
    entry.shareVideo = isTrueText(element.attribute(QStringLiteral("shareVideo")));

    // The test is on the text as stored, before normalization; a "/" entry with an empty local
    // path falls through to the checks below.
    if (entry.serverPath == QLatin1String("/") && !entry.localPath.isEmpty()) {
      entry.id = QString::fromLatin1(kRootShareId);
      entry.localPath = fnctRemoveTrailingBackslash(entry.localPath);
      shares.RootShare = entry;
      continue;
    }
    // The normalized path is what is compared against the taken paths and what is stored, while
    // the validity test runs on the decoded original.
    const QString serverPath = fnctNormalizeServerPath(entry.serverPath);
    if (!isValidServerPath(fnctUrlDecodePath(entry.serverPath)) || entry.localPath.isEmpty() ||
        isValueInArray(acceptedServerPaths, serverPath)) {
      continue;
    }
    // Numbered from the shares added so far; the root share is not among them, so the first
    // ordinary share gets "id1".
    entry.id = QStringLiteral("id") + QString::number(shares.count() + 1);
    entry.serverPath = serverPath;
    shares.add(entry);
    acceptedServerPaths.append(serverPath);
  }
}

}  // namespace

QString tConfigurationReadFault::message() const {
  QString text = QStringLiteral("The settings file ") + path + QStringLiteral(" could not be read");
  if (line > 0) {
    text += QStringLiteral(" (line ") + QString::number(line) + QStringLiteral(": ") + reason + QLatin1Char(')');
  } else {
    text += QStringLiteral(" (") + reason + QLatin1Char(')');
  }
  if (!keptAs.isEmpty()) {
    text += QStringLiteral(". It is kept as ") + keptAs;
  } else {
    text += QStringLiteral(". It could not be kept aside (") + keepError +
            QStringLiteral("): the settings are not saved over it until it can be");
  }
  return text + QStringLiteral(". Orvendale starts with the default settings.");
}

namespace {

// A settings file read as defaults would be replaced by them at the next save of any
// category, losing every share and account it holds: it is moved out of the way first.
tConfigurationReadFault setUnreadableFileAside(const platform::FileInFolder& file, const QString& reason, int line) {
  // setBadFileAside returns the new name, or an empty one with keepError filled, and message()
  // picks its sentence from that. The text goes to the debug log and the console before the fault
  // is returned.
  tConfigurationReadFault fault;
  fault.path = file.path();
  fault.line = line;
  fault.reason = reason;
  fault.keptAs = platform::setBadFileAside(file, &fault.keepError);
  const QString message = fault.message();
  subAddDebugEvent(message, DebugEventCategory::Always);
  subWriteConsoleLine(message);
  return fault;
}

}  // namespace

tConfiguration fnctLoadConfiguration(const platform::FileInFolder& file,
                                     std::optional<tConfigurationReadFault>* fault) {
  tConfiguration record;
  // Read before the settings, because the compression setting's default and its value both depend
  // on it.
  record.AppState.blnZlibAvailable = isDllAvailable(QStringLiteral("zlib.dll"));
  record.ShellExtension.strResourcesIconsList = getResourcesIconsList();

  QString error;
  int errorLine = 0;
  const xml::Document document = xml::Document::fromFile(file, &error, &errorLine);
  const Element documentElement = document.documentElement();
  // The document element is the root when it is named CONFIGURATION, otherwise the first
  // CONFIGURATION below it, so a wrapped one such as <X><CONFIGURATION/></X> is still read. With
  // no document element, root is null.
  const Element root = !documentElement || documentElement.name() == QLatin1String("CONFIGURATION")
                           ? documentElement
                           : findFirst(documentElement, QStringLiteral("CONFIGURATION"));
  // A missing or empty file is a first start; one that holds something but gives no
  // settings is the user's. What is not a regular file (a pipe, a folder) is left in place.
  const std::optional<platform::PathStatus> status = root ? std::nullopt : platform::statFile(file);
  // The file is examined only when no root was found; a failed stat gives no status and nothing is
  // moved. The reason is the parser's error when the document is null, and errorLine may stay 0,
  // in which case the message names no line.
  if (status && status->isRegularFile && status->size > 0) {
    tConfigurationReadFault found =
        setUnreadableFileAside(file, document.isNull() ? error : QStringLiteral("no CONFIGURATION element"), errorLine);
    // Read by subSaveConfiguration, which does not write over the file while this stays set.
    record.AppState.blnUnreadConfigNotKept = found.keptAs.isEmpty();
    if (fault != nullptr) {
      *fault = std::move(found);
    }
  }
  // A missing or non-numeric version reads as 0; it picks the element name of the
  // identification-error count and decides the path conversion in readShares.
  const int version =
      root ? toWhole(root.attribute(QStringLiteral("version")), kIntegerLow, kIntegerHigh).value_or(0) : 0;

  // Each section is the first element of its name anywhere under the root, not only a direct
  // child; a missing one reads every setting as missing.
  const Section protocol(root, "PROTOCOL");
  const Section language(root, "LANGUAGE");
  const Section shellExtension(root, "SHELL_EXTENSION");
  const Section other(root, "OTHER");
  const Section history(root, "HISTORY");
  const Section display(root, "APPLICATION_DISPLAY");
  const Section html(root, "HTML_DISPLAY");
  const Section names(root, "APPLICATIONS_NAME_MANAGEMENT");
  const Element ipFilters = root ? findFirst(root, QStringLiteral("IP_FILTERS")) : Element();
  const bool zlib = record.AppState.blnZlibAvailable;

  tConfProtocol& p = record.Protocol;
  p.LOCAL_PORT = protocol.string("LOCAL_PORT");
  // A missing setting defaults to whether zlib is there, and even an explicit "true" gives false
  // without it.
  p.ENABLE_COMPRESSION = protocol.boolean("ENABLE_COMPRESSION", zlib) && zlib;
  // Files before version 102 hold this count under the older name; the writer always uses the
  // newer one, so a single save converts the file.
  p.MAX_IDENTIFICATION_ERROR =
      protocol.longValue(version >= 102 ? "MAX_IDENTIFICATION_ERROR" : "MAX_AUTHENTICATION_ERROR");
  p.BAN_DURATION = protocol.longValue("BAN_DURATION");
  p.ALLOW_ONLY_DOMAINS = protocol.boolean("ALLOW_ONLY_DOMAINS", false);
  p.DOMAINS_LIST = protocol.list("DOMAINS_LIST");
  p.IDENTIFICATION_METHOD = protocol.longValue("IDENTIFICATION_METHOD");

  // The path is built here from the name as read; fnctCheckConfiguration may replace both when the
  // file is not usable.
  record.Language.FILENAME = language.name("FILENAME");
  record.Language.strLanguageFilePath = gAppFolder + QStringLiteral("/lang/") + record.Language.FILENAME;

  record.ShellExtension.SOUND = shellExtension.string("SOUND");
  record.ShellExtension.IMAGE = shellExtension.string("IMAGE");
  record.ShellExtension.VIDEO = shellExtension.string("VIDEO");

  record.Other.START_IN_TRAY = other.boolean("START_IN_TRAY", false);
  record.Other.START_SERVER_ON_LOAD = other.boolean("START_SERVER_ON_LOAD", false);
  record.Other.MINATURE_CACHE_SIZE_MAX = other.longValue("MINATURE_CACHE_SIZE_MAX");

  // 0 stands for no method given, which the check turns into 2. Any text other than "allow" in any
  // case gives 1. The writer writes 2 as "Allow" and every other value as "Deny", which reads back
  // as 1.
  if (!ipFilters || !ipFilters.hasAttribute(QStringLiteral("method"))) {
    record.IpFilters.bytMethod = 0;
  } else {
    const QString method = ipFilters.attribute(QStringLiteral("method"));
    record.IpFilters.bytMethod = method.compare(QLatin1String("ALLOW"), Qt::CaseInsensitive) == 0 ? 2 : 1;
  }

  record.History.KEEP_HISTORY = history.boolean("KEEP_HISTORY", true);
  record.History.MAX_ENTRY = history.longValue("MAX_ENTRY");

  tConfHtmlDisplay& h = record.HtmlDisplay;
  h.VIEW_HIDDEN_DISK_ITEMS = html.boolean("VIEW_HIDDEN_DISK_ITEMS", false);
  h.ALLOW_MINIATURES = html.boolean("ALLOW_MINIATURES", true);
  h.ALLOW_MP3_TAGS = html.boolean("ALLOW_MP3_TAGS", true);
  h.HIDE_EXTENSIONS = html.boolean("HIDE_EXTENSIONS", false);
  h.MINATURE_DIMENSION = html.integerValue("MINATURE_DIMENSION");
  h.XSL_FILE = html.name("XSL_FILE");
  // A missing element gives 0, which the check turns into 2; "server" in any case gives 2, and any
  // other text, an empty element included, gives 1.
  const std::optional<QString> buildMethod = html.text("PAGE_BUILD_METHOD");
  h.PAGE_BUILD_METHOD = !buildMethod                                                              ? 0
                        : buildMethod->compare(QLatin1String("server"), Qt::CaseInsensitive) == 0 ? 2
                                                                                                  : 1;

  tConfAppDisplay& d = record.AppDisplay;
  d.SHOW_TRANSFERS_TOOL_TIPS = display.boolean("SHOW_TRANSFERS_TOOL_TIPS", true);
  d.SHOW_TRANSFERS_LISTS_INFOS = display.boolean("SHOW_TRANSFERS_LISTS_INFOS", false);
  d.SHARES_LIST_SHOW_BY = display.longValue("SHARES_LIST_SHOW_BY");
  d.SHARES_LIST_SORT_BY = display.longValue("SHARES_LIST_SORT_BY");
  d.SHARES_LIST_ITEMS_TEXT = display.longValue("SHARES_LIST_ITEMS_TEXT");

  record.AppsNameManagement.AUDIO_PLAYERS_KEYWORDS = names.list("AUDIO_PLAYERS_KEYWORDS");
  record.AppsNameManagement.BANNED_CLIENTS_KEYWORDS = names.list("BANNED_CLIENTS_KEYWORDS");

  // Seeded with one empty text and filled by readUsers; readShares filters each share's users
  // against it, so the order of the two calls matters.
  QStringList acceptedLogins{QString()};
  const Element users = root ? findFirst(root, QStringLiteral("USERS")) : Element();
  readUsers(users, record.Users, acceptedLogins);

  const Element shared = root ? findFirst(root, QStringLiteral("SHARED")) : Element();
  readShares(shared, version, acceptedLogins, record.Shared);

  const Element localPaths = root ? findFirst(root, QStringLiteral("LOCAL_PATHS")) : Element();
  // Exclusions with an empty path are dropped; a missing LOCAL_PATHS element means the loop does
  // not run.
  for (const Element& exclusion : findAll(localPaths, QStringLiteral("EXCLUSION"))) {
    const QString excluded = getNameAttribute(exclusion, QStringLiteral("path"));
    if (!excluded.isEmpty()) {
      record.LocalPaths.colExclusions.add(excluded);
    }
  }
  // Addresses that isValidIpAddress rejects are dropped without a report.
  for (const Element& address : findAll(ipFilters, QStringLiteral("ADDRESS"))) {
    const QString ip = address.attribute(QStringLiteral("ip"));
    if (isValidIpAddress(ip)) {
      record.IpFilters.colAddresses.add(ip);
    }
  }
  // Values left at 0, empty or out of range get their defaults there.
  return fnctCheckConfiguration(std::move(record));
}

namespace {

// Names go through setNameAttribute, the counterpart of getNameAttribute in the reader; each flag
// is written as fnctBoolToString text, which the reader compares with "true".
void writeShare(Element& shared, const ShareEntry& share) {
  Element element = shared.appendElement(QStringLiteral("SHARE"));
  element.setAttribute(QStringLiteral("serverPath"), share.serverPath);
  setNameAttribute(element, QStringLiteral("localPath"), share.localPath);
  setNameAttribute(element, QStringLiteral("users"), share.users);
  element.setAttribute(QStringLiteral("sharePhysicalFolder"), fnctBoolToString(share.sharePhysicalFolder));
  element.setAttribute(QStringLiteral("shareVirtualFolder"), fnctBoolToString(share.shareVirtualFolder));
  element.setAttribute(QStringLiteral("shareOther"), fnctBoolToString(share.shareOther));
  element.setAttribute(QStringLiteral("shareSound"), fnctBoolToString(share.shareSound));
  element.setAttribute(QStringLiteral("shareImage"), fnctBoolToString(share.shareImage));
  element.setAttribute(QStringLiteral("shareVideo"), fnctBoolToString(share.shareVideo));
}

void writeSetting(Element& section, const char* name, const QString& value) {
  section.appendTextElement(QLatin1String(name), value);
}

// Written as every other setting, unless the name needs its exact form beside it.
void writeNameSetting(Element& section, const char* name, const QString& value) {
  // A name that fnctNeedsExactForm does not flag is a plain text element; otherwise setNameText
  // writes it, and Section::name reads it back with getNameText.
  if (!fnctNeedsExactForm(value)) {
    writeSetting(section, name, value);
    return;
  }
  setNameText(section.appendElement(QLatin1String(name)), value);
}

void writeSetting(Element& section, const char* name, int value) {
  writeSetting(section, name, QString::number(value));
}

void writeFlag(Element& section, const char* name, bool value) {
  writeSetting(section, name, fnctBoolToString(value));
}

void writeList(Element& section, const char* name, const QStringList& list) {
  writeSetting(section, name, fnctJoinList(list, kListSeparator));
}

}  // namespace

// The section order differs from the reader's, which does not matter because the reader finds each
// section by name at any depth.
QByteArray fnctBuildConfigurationBytes(const tConfiguration& record) {
  xml::Document document;
  Element root = document.createDocumentElement(QStringLiteral("CONFIGURATION"));
  // The reader compares this number with 102 to choose the old element name and the old path
  // encoding.
  root.setAttribute(QStringLiteral("version"), QString::number(compactVersion()));

  Element shared = root.appendElement(QStringLiteral("SHARED"));
  // A root folder missing at start-up is the user's choice still: the fallback that serves
  // meanwhile is not written over it.
  ShareEntry rootShare = record.Shared.ChosenRootShare.value_or(record.Shared.RootShare);
  // Forced to "/", the one server path the reader takes as the root share.
  rootShare.serverPath = QStringLiteral("/");
  writeShare(shared, rootShare);
  // Positions run from 1 to the count of the localPath column; entryAt reads every column at the
  // same position.
  for (qsizetype position = 1; position <= record.Shared.localPath.count(); ++position) {
    writeShare(shared, record.Shared.entryAt(position));
  }

  Element localPaths = root.appendElement(QStringLiteral("LOCAL_PATHS"));
  for (const auto& exclusion : record.LocalPaths.colExclusions) {
    setNameAttribute(localPaths.appendElement(QStringLiteral("EXCLUSION")), QStringLiteral("path"), exclusion.value);
  }

  Element ipFilters = root.appendElement(QStringLiteral("IP_FILTERS"));
  // Any value but 2 is written as "Deny".
  ipFilters.setAttribute(QStringLiteral("method"),
                         record.IpFilters.bytMethod == 2 ? QStringLiteral("Allow") : QStringLiteral("Deny"));
  for (const auto& address : record.IpFilters.colAddresses) {
    ipFilters.appendElement(QStringLiteral("ADDRESS")).setAttribute(QStringLiteral("ip"), address.value);
  }

  const tConfProtocol& p = record.Protocol;
  Element protocol = root.appendElement(QStringLiteral("PROTOCOL"));
  writeSetting(protocol, "LOCAL_PORT", p.LOCAL_PORT);
  writeFlag(protocol, "ENABLE_COMPRESSION", p.ENABLE_COMPRESSION);
  // Always under the newer name, whatever version the file was read as.
  writeSetting(protocol, "MAX_IDENTIFICATION_ERROR", p.MAX_IDENTIFICATION_ERROR);
  writeSetting(protocol, "BAN_DURATION", p.BAN_DURATION);
  writeFlag(protocol, "ALLOW_ONLY_DOMAINS", p.ALLOW_ONLY_DOMAINS);
  writeList(protocol, "DOMAINS_LIST", p.DOMAINS_LIST);
  writeSetting(protocol, "IDENTIFICATION_METHOD", p.IDENTIFICATION_METHOD);

  Element language = root.appendElement(QStringLiteral("LANGUAGE"));
  writeNameSetting(language, "FILENAME", record.Language.FILENAME);

  Element other = root.appendElement(QStringLiteral("OTHER"));
  writeFlag(other, "START_SERVER_ON_LOAD", record.Other.START_SERVER_ON_LOAD);
  writeFlag(other, "START_IN_TRAY", record.Other.START_IN_TRAY);
  writeSetting(other, "MINATURE_CACHE_SIZE_MAX", record.Other.MINATURE_CACHE_SIZE_MAX);

  Element extensions = root.appendElement(QStringLiteral("SHELL_EXTENSION"));
  writeSetting(extensions, "SOUND", record.ShellExtension.SOUND);
  writeSetting(extensions, "IMAGE", record.ShellExtension.IMAGE);
  writeSetting(extensions, "VIDEO", record.ShellExtension.VIDEO);

  Element history = root.appendElement(QStringLiteral("HISTORY"));
  writeFlag(history, "KEEP_HISTORY", record.History.KEEP_HISTORY);
  writeSetting(history, "MAX_ENTRY", record.History.MAX_ENTRY);

  const tConfAppDisplay& d = record.AppDisplay;
  Element display = root.appendElement(QStringLiteral("APPLICATION_DISPLAY"));
  writeFlag(display, "SHOW_TRANSFERS_TOOL_TIPS", d.SHOW_TRANSFERS_TOOL_TIPS);
  writeFlag(display, "SHOW_TRANSFERS_LISTS_INFOS", d.SHOW_TRANSFERS_LISTS_INFOS);
  writeSetting(display, "SHARES_LIST_SHOW_BY", d.SHARES_LIST_SHOW_BY);
  writeSetting(display, "SHARES_LIST_SORT_BY", d.SHARES_LIST_SORT_BY);
  writeSetting(display, "SHARES_LIST_ITEMS_TEXT", d.SHARES_LIST_ITEMS_TEXT);

  const tConfHtmlDisplay& h = record.HtmlDisplay;
  Element html = root.appendElement(QStringLiteral("HTML_DISPLAY"));
  writeFlag(html, "VIEW_HIDDEN_DISK_ITEMS", h.VIEW_HIDDEN_DISK_ITEMS);
  writeFlag(html, "ALLOW_MINIATURES", h.ALLOW_MINIATURES);
  writeFlag(html, "ALLOW_MP3_TAGS", h.ALLOW_MP3_TAGS);
  writeFlag(html, "HIDE_EXTENSIONS", h.HIDE_EXTENSIONS);
  writeSetting(html, "MINATURE_DIMENSION", h.MINATURE_DIMENSION);
  writeNameSetting(html, "XSL_FILE", h.XSL_FILE);
  writeSetting(html, "PAGE_BUILD_METHOD",
               h.PAGE_BUILD_METHOD == 2 ? QStringLiteral("server") : QStringLiteral("client"));

  Element names = root.appendElement(QStringLiteral("APPLICATIONS_NAME_MANAGEMENT"));
  writeList(names, "AUDIO_PLAYERS_KEYWORDS", record.AppsNameManagement.AUDIO_PLAYERS_KEYWORDS);
  writeList(names, "BANNED_CLIENTS_KEYWORDS", record.AppsNameManagement.BANNED_CLIENTS_KEYWORDS);

  const clsBase64 base64;
  Element users = root.appendElement(QStringLiteral("USERS"));
  // Positions start at 1, as for the shares. The password is encoded again on one line behind the
  // "pwd:" prefix that the reader requires.
  for (qsizetype position = 1; position <= record.Users.login.count(); ++position) {
    const UserAccount account = record.Users.accountAt(position);
    Element user = users.appendElement(QStringLiteral("USER"));
    setNameAttribute(user, QStringLiteral("login"), account.login);
    user.setAttribute(QStringLiteral("password"),
                      QStringLiteral("pwd:") + base64.fnctEncodeStringSingleLine(account.password));
    setNameAttribute(user, QStringLiteral("pagesicon"), account.pagesicon);
    setNameAttribute(user, QStringLiteral("urlsicon"), account.urlsicon);
  }
  return document.toBytes();
}

platform::WriteResult subSaveConfiguration(const platform::FileInFolder& file) {
  platform::WriteResult result;
  // This runs only for a file start-up could not move aside, and only while a file still exists at
  // the path. It is moved now; when that fails, the save stops with the reason and the file stays
  // untouched.
  if (gConfiguration.AppState.blnUnreadConfigNotKept && platform::statFile(file)) {
    // The user's file that start-up could not read: kept aside now, or left whole.
    QString error;
    if (platform::setBadFileAside(file, &error).isEmpty()) {
      result.error = QStringLiteral("the settings file ") + file.path() +
                     QStringLiteral(" that could not be read is not replaced, and could not be kept aside (") + error +
                     QLatin1Char(')');
    }
  }
  if (result.error.isEmpty()) {
    // Cleared once the file is kept aside or gone, so later saves do not try again.
    gConfiguration.AppState.blnUnreadConfigNotKept = false;
    // 0600 keeps the passwords readable by the owner only.
    result = platform::writeFileAtomically(file, fnctBuildConfigurationBytes(gConfiguration), 0600);
  }
  // Only a successful write clears the modified flag; otherwise the reason goes to the debug log
  // and the console.
  if (result.ok) {
    gConfiguration.AppState.blnConfigModified = false;
  } else {
    const QString message = QStringLiteral("Unable to save the configuration: ") + result.error;
    subAddDebugEvent(message, DebugEventCategory::Always);
    subWriteConsoleLine(message);
  }
  return result;
}

}  // namespace orv::core
