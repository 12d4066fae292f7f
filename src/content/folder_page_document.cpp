/*
 * Builds the XML document of a server page. A page starts with the xml-stylesheet instruction,
 * then a "page" root holding a "server" node (language texts, display settings and version) and a
 * "document" header (page address, folder levels and folder picture), then one "section" per
 * section type. Items for files and folders are written into those sections. FileItemWriter keeps
 * the last icon address and date text it produced, so a run of similar files does not repeat those
 * lookups. Icons are looked for first in the listed folder, then among the application's
 * resources, and otherwise a built-in default is used.
 */
#include "content/folder_page_document.h"

#include "core/app_info.h"
#include "core/application_folder.h"
#include "core/configuration.h"
#include "core/file_utils.h"
#include "core/formats.h"
#include "core/language.h"
#include "core/local_paths.h"
#include "core/resource_icons.h"
#include "core/text_encoding.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/folder_files.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <iterator>

namespace orv::content {
namespace {

QString latin(const char* text) {
  return QString::fromLatin1(text);
}

// Returns the unencoded resource address; callers percent-encode it before it goes into the page.
QString resource(const QString& name) {
  return latin("/?res=") + name;
}

bool isUsableFile(const QString& path) {
  return core::fnctFileExists(path, false) == core::ExistenceCode::Usable;
}

// A file of the resources folder of the application folder, wherever that is now.
bool isUsableResource(const QString& name) {
  // An unset user icon name is refused before any open, so the caller moves on to its next choice.
  if (name.isEmpty()) {
    return false;
  }
  qint64 size = 0;
  // The file is opened only to test it and is closed when the handle leaves scope; the size it
  // reports is not used.
  const platform::ScopedFileHandle file(
      platform::openRegularFileForRead(core::applicationSubfolderFile(latin("resources"), name), size));
  return file.isValid();
}

// Elements whose text is a language text, in the given order: {element, SECTION/GROUP/KEY}.
struct LanguageText {
  const char* element;
  const char16_t* key;
};

// Appends one child per entry, named by element and holding the gLanguage text for key, in array
// order; each table below becomes one group of children.
template <std::size_t N>
void appendLanguageTexts(xml::Element parent, const LanguageText (&texts)[N]) {
  for (const LanguageText& text : texts) {
    parent.appendTextElement(latin(text.element), core::gLanguage.text(text.key));
  }
}

constexpr LanguageText kUnits[] = {
    {"object", u"HTLM/OTHER/OBJECT"},     {"objects", u"HTLM/OTHER/OBJECTS"},   {"byte", u"HTLM/OTHER/BYTE"},
    {"bytes", u"HTLM/OTHER/BYTES"},       {"kilobyte", u"HTLM/OTHER/KILOBYTE"}, {"megabyte", u"HTLM/OTHER/MEGABYTE"},
    {"gigabyte", u"HTLM/OTHER/GIGABYTE"}, {"terabyte", u"HTLM/OTHER/TERABYTE"},
};

constexpr LanguageText kSections[] = {
    {"pfolder", u"HTLM/OTHER/PARENT_FOLDER"}, {"folder", u"HTLM/SECTIONS_TITLES/FOLDER"},
    {"other", u"HTLM/SECTIONS_TITLES/OTHER"}, {"sound", u"HTLM/SECTIONS_TITLES/SOUND"},
    {"image", u"HTLM/SECTIONS_TITLES/IMAGE"}, {"video", u"HTLM/SECTIONS_TITLES/VIDEO"},
    {"containing", u"HTLM/OTHER/CONTAINING"}, {"listen_group", u"HTLM/GROUP/LINK_LISTEN_TITLE"},
    {"website", u"HTLM/GROUP/LINK_WEB_SITE"},
};

constexpr LanguageText kMenus[] = {
    {"showby", u"HTLM/SECTIONS_MENUS/SHOW_BY"},
    {"sortby", u"HTLM/SECTIONS_MENUS/SORT_BY"},
    {"showbylist", u"HTLM/SECTIONS_MENUS/SHOW_BY_LIST"},
    {"showbyicon", u"HTLM/SECTIONS_MENUS/SHOW_BY_ICONS"},
    {"showbymini", u"HTLM/SECTIONS_MENUS/SHOW_BY_MINIATURES"},
    {"sortbyartist", u"HTLM/SECTIONS_MENUS/SORT_BY_ARTIST"},
    {"sortbyalbum", u"HTLM/SECTIONS_MENUS/SORT_BY_ALBUM"},
    {"sortbyname", u"HTLM/SECTIONS_MENUS/SORT_BY_NAME"},
    {"sortbysize", u"HTLM/SECTIONS_MENUS/SORT_BY_SIZE"},
    {"sortbytype", u"HTLM/SECTIONS_MENUS/SORT_BY_TYPE"},
    {"sortbydate", u"HTLM/SECTIONS_MENUS/SORT_BY_DATE"},
    {"listen_section", u"HTLM/SECTIONS_MENUS/LISTEN"},
    {"showgroup", u"HTLM/SECTIONS_MENUS/SHOW_GROUP"},
    {"filter", u"HTLM/SECTIONS_MENUS/FILTERS"},
    {"showplayers", u"HTLM/SECTIONS_MENUS/SHOW_PLAYERS"},
};

constexpr LanguageText kFilters[] = {
    {"label", u"HTLM/FILTER/FILTER"},
    {"validate", u"HTLM/FILTER/VALIDATE"},
    {"hide", u"HTLM/FILTER/HIDE"},
};

constexpr LanguageText kTooltips[] = {
    {"name", u"HTLM/TOOLTIPS/NAME"},     {"size", u"HTLM/TOOLTIPS/SIZE"},   {"date", u"HTLM/TOOLTIPS/DATE"},
    {"artist", u"HTLM/TOOLTIPS/ARTIST"}, {"title", u"HTLM/TOOLTIPS/TITLE"}, {"album", u"HTLM/TOOLTIPS/ALBUM"},
    {"year", u"HTLM/TOOLTIPS/YEAR"},     {"track", u"HTLM/TOOLTIPS/TRACK"}, {"length", u"HTLM/TOOLTIPS/LENGTH"},
    {"bitrate", u"HTLM/TOOLTIPS/RATE"},
};

constexpr LanguageText kIdentification[] = {
    {"info", u"HTLM/IDENTIFICATION/INFO"},         {"user", u"HTLM/IDENTIFICATION/USER"},
    {"password", u"HTLM/IDENTIFICATION/PASSWORD"}, {"savepwd", u"HTLM/IDENTIFICATION/SAVE_PWD"},
    {"submit", u"HTLM/IDENTIFICATION/SUBMIT"},
};

// The build date the pages have always shown.
constexpr const char* kBuildText = "Nov 02 2006 03:00 AM";

// Small for "list", Big for "icon" and "mini", None for any other display mode.
enum class IconMode { Small, Big, None };

// Comparisons ignore case, so "LIST" gives Small while "details" gives None.
IconMode iconModeOf(const QString& displayMode) {
  if (displayMode.compare(QLatin1String("list"), Qt::CaseInsensitive) == 0) {
    return IconMode::Small;
  }
  if (displayMode.compare(QLatin1String("icon"), Qt::CaseInsensitive) == 0 ||
      displayMode.compare(QLatin1String("mini"), Qt::CaseInsensitive) == 0) {
    return IconMode::Big;
  }
  return IconMode::None;
}

// Returns 48 for Big, 16 for Small and 0 for None; a pixel size of 0 later means an empty img
// text.
int iconPixelsOf(IconMode mode) {
  return mode == IconMode::Big ? 48 : mode == IconMode::Small ? 16 : 0;
}

// The address of an item's icon. The files of a folder share a few icons, often one: the
// address last encoded is kept instead of encoding the same name for every item.
QString iconUrl(const QString& iconName) {
  // Both statics are shared by every call. lastName starts empty, so an empty icon name would
  // match it; the isNull test on lastUrl forces an encoding on the first call. For the names
  // a.png, a.png, b.png, only two encodings happen.
  static QString lastName;
  static QString lastUrl;
  if (lastUrl.isNull() || iconName != lastName) {
    lastUrl = core::fnctUrlEncode(resource(iconName));
    lastName = iconName;
  }
  return lastUrl;
}

// For example, hidden with Big gives "itemicon_big_hide_folder.png"; any mode other than Big gives
// the small name.
QString folderIconName(bool hidden, IconMode mode) {
  const char* size = mode == IconMode::Big ? "big" : "small";
  return latin("itemicon_") + latin(size) + (hidden ? latin("_hide_folder.png") : latin("_show_folder.png"));
}

// The href of the stylesheet instruction holds XSL_FILE unencoded; only the characters
// that would end the pseudo-attribute or the instruction, and "%" so that the server
// decodes the value back to the name, are written percent-encoded.
QString stylesheetHref(const QString& fileName) {
  // Works per UTF-16 unit. For example, my"sheet%.xsl becomes my%22sheet%25.xsl, and every other
  // character is copied as it is.
  QString href;
  for (const QChar c : fileName) {
    switch (c.unicode()) {
      case u'%':
        href += latin("%25");
        break;
      case u'"':
        href += latin("%22");
        break;
      case u'>':
        href += latin("%3E");
        break;
      default:
        href += c;
    }
  }
  return href;
}

// The server folder path is split on "/", and its first and last parts are skipped. "/music/rock/"
// gives ["", "music", "rock", ""], which yields levels "/music/" and "/music/rock/", each with the
// URL tag appended. "/" yields no level.
void appendFolderLevels(xml::Element url, const PageLocation& location) {
  const QStringList parts = location.serverFolderPath.split(QLatin1Char('/'));
  QString running = latin("/");
  for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
    running += parts.at(i) + QLatin1Char('/');
    xml::Element folder = url.appendElement(latin("folder"));
    folder.setAttribute(latin("src"), running + location.urlTagEncoded);
    // The label is the decoded component with control characters replaced, while src keeps the
    // encoded path.
    folder.setAttribute(latin("label"), fnctDisplayName(core::fnctUrlDecodePath(parts.at(i))));
  }
}

// For folder pages, a usable folder.ico in the folder itself wins and is given as a relative
// address. Next comes the user's icon among the resources. Any other page type, or a folder page
// with neither icon, gets the resource favicon.ico.
QString pageUrlIcon(const QString& pageType, const PageLocation& location) {
  if (pageType == latin("folder")) {
    if (isUsableFile(location.localFolderPath + latin("folder.ico"))) {
      return core::fnctUrlEncode(latin("folder.ico"));
    }
    if (isUsableResource(location.userUrlIcon)) {
      return core::fnctUrlEncode(resource(location.userUrlIcon));
    }
  }
  return core::fnctUrlEncode(resource(latin("favicon.ico")));
}

// Tries folder.bmp, folder.jpg and folder.png in that order, and the first usable one wins. Then
// it tries the user's page icon among the resources, and last the big folder icon.
QString folderPicture(const PageLocation& location) {
  for (const char* name : {"folder.bmp", "folder.jpg", "folder.png"}) {
    if (isUsableFile(location.localFolderPath + latin(name))) {
      return core::fnctUrlEncode(latin(name));
    }
  }
  if (isUsableResource(location.userPageIcon)) {
    return core::fnctUrlEncode(resource(location.userPageIcon));
  }
  return core::fnctUrlEncode(resource(latin("itemicon_big_show_folder.png")));
}

}  // namespace

// For example, "sound" gives itemicon_small_show_sound.png, itemicon_small_hide_sound.png,
// itemicon_big_show_sound.png and itemicon_big_hide_sound.png, in that order.
DefaultItemIcons DefaultItemIcons::forType(const QString& typeWord) {
  const QString suffix = typeWord + latin(".png");
  return {latin("itemicon_small_show_") + suffix, latin("itemicon_small_hide_") + suffix,
          latin("itemicon_big_show_") + suffix, latin("itemicon_big_hide_") + suffix};
}

// The name is turned into its native bytes before encoding, so the address spells the name as it
// is stored on disk.
QString fnctUrlEncodeFileName(const QString& name) {
  return core::fnctUrlEncode(platform::nativePath(name));
}

QString fnctDisplayName(const QString& name) {
  // Nearly every name holds no control character: it is shown as it is, without a copy.
  const bool plain = std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 32; });
  // Any character below code 32, such as a tab in "a\tb", sends the whole name through
  // fnctReplaceControlChars.
  return plain ? name : core::fnctReplaceControlChars(name);
}

// When HIDE_EXTENSIONS is set, the extension is removed first, with isFolder passed on to that
// removal. In list mode the text is returned as it is. Icon and mini modes wrap it through
// fnctWrapText with "<br />" as the break, using 14 and 16 respectively. Any other mode gives an
// empty label.
QString FormatItemLabel(const QString& displayMode, const QString& name, bool isFolder) {
  const QString text =
      core::gConfiguration.HtmlDisplay.HIDE_EXTENSIONS ? core::fnctRemoveFileExtension(name, isFolder) : name;
  if (displayMode.compare(QLatin1String("list"), Qt::CaseInsensitive) == 0) {
    return text;
  }
  if (displayMode.compare(QLatin1String("icon"), Qt::CaseInsensitive) == 0) {
    return core::fnctWrapText(text, 14, 2, latin("<br />"));
  }
  if (displayMode.compare(QLatin1String("mini"), Qt::CaseInsensitive) == 0) {
    return core::fnctWrapText(text, 16, 2, latin("<br />"));
  }
  return {};
}

// The result has the form href="/?res=NAME", where NAME is XSL_FILE with only %, " and > escaped.
void subAppendStylesheetInstruction(xml::Document& document) {
  document.appendProcessingInstruction(
      latin("xml-stylesheet"), latin("type=\"text/xsl\" href=\"/?res=") +
                                   stylesheetHref(core::gConfiguration.HtmlDisplay.XSL_FILE) + QLatin1Char('"'));
}

// Every page gets the language type. Identification pages get only their own texts. Other
// non-folder pages stop there. Folder pages get five text groups, the display config and the
// version. The server element is returned in each case.
xml::Element BuildServerConfigNode(xml::Element parent, const QString& pageType, bool showFolder,
                                   const QString& showPlayers) {
  xml::Element server = parent.appendElement(latin("server"));
  xml::Element language = server.appendElement(latin("language"));
  language.setAttribute(latin("type"),
                        core::gLanguagesList.colAbbreviation.value(core::gConfiguration.Language.FILENAME));
  if (pageType == latin("identification")) {
    appendLanguageTexts(language, kIdentification);
    return server;
  }
  if (pageType != latin("folder")) {
    return server;
  }
  appendLanguageTexts(language.appendElement(latin("units")), kUnits);
  appendLanguageTexts(language.appendElement(latin("sections")), kSections);
  appendLanguageTexts(language.appendElement(latin("menus")), kMenus);
  appendLanguageTexts(language.appendElement(latin("filters")), kFilters);
  appendLanguageTexts(language.appendElement(latin("tooltips")), kTooltips);

  const core::tConfHtmlDisplay& html = core::gConfiguration.HtmlDisplay;
  xml::Element config = server.appendElement(latin("config"));
  config.appendTextElement(latin("minidimention"), QString::number(html.MINATURE_DIMENSION));
  config.appendTextElement(latin("allowmini"), core::fnctBoolToString(html.ALLOW_MINIATURES));
  config.appendTextElement(latin("allowmedia"), core::fnctBoolToString(html.ALLOW_MP3_TAGS));
  config.appendTextElement(latin("showfolder"), core::fnctBoolToString(showFolder));
  config.appendTextElement(latin("showplayers"), showPlayers);

  xml::Element version = server.appendElement(latin("version"));
  version.appendTextElement(latin("name"), core::applicationTitle());
  version.appendTextElement(latin("num"), core::displayVersion());
  version.appendTextElement(latin("build"), latin(kBuildText));
  return server;
}

// The icon and tag attributes are set for every page type; folder levels and the folder picture
// are added only for folder pages.
xml::Element BuildDocumentHeader(xml::Element parent, const QString& pageType, const PageLocation& location) {
  xml::Element document = parent.appendElement(latin("document"));
  document.setAttribute(latin("type"), pageType);
  xml::Element url = document.appendElement(latin("url"));
  url.setAttribute(latin("icon"), pageUrlIcon(pageType, location));
  url.setAttribute(latin("tag"), location.urlTagEncoded);
  if (pageType == latin("folder")) {
    appendFolderLevels(url, location);
    document.appendElement(latin("icon")).setAttribute(latin("src"), folderPicture(location));
  }
  return document;
}

void subSetSectionAttributes(xml::Element section, const QString& type, const SectionDisplay& display) {
  section.setAttribute(latin("type"), type);
  section.setAttribute(latin("showby"), display.showby);
  section.setAttribute(latin("sortby"), display.sortby);
  section.setAttribute(latin("sortorder"), display.sortorder);
  section.setAttribute(latin("showgroup"), display.showgroup);
  section.setAttribute(latin("filter"), display.filter);
}

xml::Element fnctAppendSection(xml::Element parent, const QString& type, const SectionDisplay& display) {
  xml::Element section = parent.appendElement(latin("section"));
  subSetSectionAttributes(section, type, display);
  return section;
}

// A new writer is made for each call, so nothing is cached between items; loops that write many
// items can keep a single FileItemWriter instead.
xml::Element BuildFileItem(xml::Element section, const FileItemData& file) {
  return FileItemWriter(file.displayMode, file.icons).write(section, file);
}

// wholeLabel_ is true only for list mode, where writeItem may then use the name itself as the
// label.
FileItemWriter::FileItemWriter(const QString& displayMode, const DefaultItemIcons& icons)
    : displayMode_(displayMode),
      iconPixels_(iconPixelsOf(iconModeOf(displayMode))),
      wholeLabel_(displayMode.compare(QLatin1String("list"), Qt::CaseInsensitive) == 0),
      icons_(icons) {}

xml::Element FileItemWriter::write(xml::Element section, const ListedFile& file) {
  // 24 characters are enough for every digit and the sign of any 64-bit integer.
  char digits[24];
  const char* const digitsEnd = std::to_chars(std::begin(digits), std::end(digits), file.size).ptr;
  QByteArray spelled;
  QByteArrayView native = file.native;
  // When the native bytes are not known, they are spelled from the name. spelled keeps those bytes
  // alive until writeItem returns, since native only views them.
  if (native.isEmpty()) {
    spelled = platform::nativePath(file.name);
    native = spelled;
  }
  return writeItem(section, file.name, file.extension, file.hidden, QLatin1StringView(digits, digitsEnd),
                   dateText(file.lastWriteSeconds), core::fnctUrlEncodeInto(sourceBuffer_, native), file.mp3);
}

// Unlike the ListedFile overload, the size text arrives already formatted, and the date is
// formatted on every call without the cache.
xml::Element FileItemWriter::write(xml::Element section, const FileItemData& file) {
  return writeItem(section, file.name, file.extension, file.hidden, file.sizeText, core::fnctFormatDate(file.date),
                   fnctUrlEncodeFileName(file.name), file.mp3 ? &*file.mp3 : nullptr);
}

// The MP3 elements, when present, come before the label, and the label comes before name, date,
// size, type and src.
template <typename Size, typename Date, typename Source>
xml::Element FileItemWriter::writeItem(xml::Element section, const QString& name, const QString& extension, bool hidden,
                                       const Size& size, const Date& date, const Source& source,
                                       const tMp3Summary* mp3) {
  xml::Element item = section.appendElement("item");
  item.appendTextElement("img", iconPixels_ == 0 ? QLatin1StringView() : iconAddress(extension, hidden));
  if (mp3 != nullptr) {
    item.appendTextElement("artist", fnctDisplayName(mp3->tag.artist));
    item.appendTextElement("title", fnctDisplayName(mp3->tag.title));
    item.appendTextElement("album", fnctDisplayName(mp3->tag.album));
    item.appendTextElement("year", fnctDisplayName(mp3->tag.year));
    item.appendTextElement("track", fnctDisplayName(mp3->tag.track));
    item.appendTextElement("length", fnctDisplayName(mp3->mpeg.length));
    item.appendTextElement("bitrate", QString::number(mp3->mpeg.bitrate));
  }
  const QString shown = fnctDisplayName(name);
  // Only list mode with extensions shown uses the display name itself; every other case goes
  // through FormatItemLabel, which removes extensions and wraps text.
  const bool whole = wholeLabel_ && !core::gConfiguration.HtmlDisplay.HIDE_EXTENSIONS;
  item.appendTextElement("label", whole ? shown : FormatItemLabel(displayMode_, shown, false));
  item.appendTextElement("name", shown);
  item.appendTextElement("date", date);
  item.appendTextElement("size", size);
  item.appendTextElement("type", fnctDisplayName(extension));
  item.appendTextElement("src", source);
  return item;
}

// The cached address is reused while the icon list, the extension and the hidden flag all stay the
// same. For .mp3, .mp3, .jpg, the lookup runs twice. The returned view points into iconAddress_
// and stays valid only until a later call replaces it.
QLatin1StringView FileItemWriter::iconAddress(const QString& extension, bool hidden) {
  const QString& list = core::gConfiguration.ShellExtension.strResourcesIconsList;
  // The list kept here holds its characters: a list that shares them is the very same one.
  const bool sameList = list.constData() == iconsList_.constData() && list.size() == iconsList_.size();
  if (!iconKnown_ || !sameList || hidden != iconHidden_ || extension != iconExtension_) {
    const bool big = iconPixels_ == 48;
    // The default icon is chosen by size (48 pixels means big) and by the hidden flag, and is used
    // when the list names no icon for the extension.
    const QString& fallback =
        big ? (hidden ? icons_.bigHide : icons_.bigShow) : (hidden ? icons_.smallHide : icons_.smallShow);
    // An encoded address is ASCII.
    iconAddress_ =
        iconUrl(core::getFileTypeIconName(list, extension, hidden ? 1 : 0, iconPixels_, fallback)).toLatin1();
    iconsList_ = list;
    iconExtension_ = extension;
    iconHidden_ = hidden;
    iconKnown_ = true;
  }
  return QLatin1StringView(iconAddress_);
}

// The text is reformatted only when the seconds differ from the last call. The returned view
// points into dateText_ and changes with the next differing call.
QLatin1StringView FileItemWriter::dateText(qint64 lastWriteSeconds) {
  if (!dateKnown_ || lastWriteSeconds != dateSeconds_) {
    // Digits and separators only.
    dateText_ = core::fnctFormatDate(platform::localDateTimeFromSecs(lastWriteSeconds)).toLatin1();
    dateSeconds_ = lastWriteSeconds;
    dateKnown_ = true;
  }
  return QLatin1StringView(dateText_);
}

// Folder items have no size, type or MP3 elements. Their name ends with "/", and their src is the
// encoded name, then "/", then the URL tag.
xml::Element BuildFolderItem(xml::Element section, const QString& displayMode, bool hidden, const QString& name,
                             const QDateTime& date, const QString& urlTagEncoded) {
  xml::Element item = section.appendElement("item");
  const IconMode mode = iconModeOf(displayMode);
  item.appendTextElement("img", mode == IconMode::None ? QString() : iconUrl(folderIconName(hidden, mode)));
  const QString shown = fnctDisplayName(name);
  item.appendTextElement("label", FormatItemLabel(displayMode, shown, true));
  item.appendTextElement("name", shown + QLatin1Char('/'));
  item.appendTextElement("date", core::fnctFormatDate(date));
  item.appendTextElement("src", fnctUrlEncodeFileName(name) + latin("/") + urlTagEncoded);
  return item;
}

// The stylesheet instruction is appended before the root element, since an xml-stylesheet
// instruction belongs in the prolog.
FolderPage BuildFolderPageTop(const PageLocation& location, const std::array<SectionDisplay, 5>& displays,
                              bool showFolder, const QString& showPlayers, xml::Document document) {
  FolderPage page;
  page.document = std::move(document);
  subAppendStylesheetInstruction(page.document);
  xml::Element root = page.document.createDocumentElement(latin("page"));
  BuildServerConfigNode(root, latin("folder"), showFolder, showPlayers);
  BuildDocumentHeader(root, latin("folder"), location);
  // Sections are created in kSectionTypes order, and displays[i] gives the attributes of the
  // section with the same index.
  for (std::size_t i = 0; i < kSectionTypes.size(); ++i) {
    page.sections[i] = fnctAppendSection(root, latin(kSectionTypes[i]), displays[i]);
  }
  return page;
}

}  // namespace orv::content
