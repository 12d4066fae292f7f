#pragma once

#include "core/keyed_list.h"
#include "platform/folder_files.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <string_view>

// The language record: every text the windows and the generated pages show, read from a
// language file of the folder "lang", and the list of the installed language files.
namespace orv::core {

inline constexpr std::size_t kLanguageTextCount = 262;

// The names of the record's texts, "SECTION/GROUP/KEY" ("SYSTEM_MENU/KEY" for the keys that
// stand directly in their section), in record order. The elements of a language file carry
// the same names.
inline constexpr std::array<std::u16string_view, kLanguageTextCount> kLanguageTextNames = {
    // SYSTEM_MENU
    u"SYSTEM_MENU/STARTED_SERVER",
    u"SYSTEM_MENU/STOPPED_SERVER",
    u"SYSTEM_MENU/NB_UPLOADS_IN_PROGRESS",
    u"SYSTEM_MENU/REMAINING",
    u"SYSTEM_MENU/RATE",
    u"SYSTEM_MENU/START_SERVER",
    u"SYSTEM_MENU/STOP_SERVER",
    u"SYSTEM_MENU/ABOUT_APP",
    u"SYSTEM_MENU/VIEW_MY_SHARES",
    u"SYSTEM_MENU/HELP",
    u"SYSTEM_MENU/VERIF_NEW_VERSION",
    u"SYSTEM_MENU/WEB_SITE",
    u"SYSTEM_MENU/EXIT_APP",
    // TOP_MENU_FORM/TOOLBAR
    u"TOP_MENU_FORM/TOOLBAR/STARTED_SERVER_LABEL",
    u"TOP_MENU_FORM/TOOLBAR/STOPPED_SERVER_LABEL",
    u"TOP_MENU_FORM/TOOLBAR/SHARES_LABEL",
    u"TOP_MENU_FORM/TOOLBAR/UPLOADS_LABEL",
    u"TOP_MENU_FORM/TOOLBAR/HISTORY_LABEL",
    u"TOP_MENU_FORM/TOOLBAR/CONFIG_LABEL",
    u"TOP_MENU_FORM/TOOLBAR/STARTED_SERVER_TIP",
    u"TOP_MENU_FORM/TOOLBAR/STOPPED_SERVER_TIP",
    u"TOP_MENU_FORM/TOOLBAR/SHARES_TIP",
    u"TOP_MENU_FORM/TOOLBAR/UPLOADS_TIP",
    u"TOP_MENU_FORM/TOOLBAR/HISTORY_TIP",
    u"TOP_MENU_FORM/TOOLBAR/CONFIG_TIP",
    // SHARES_FORM/FRAMES
    u"SHARES_FORM/FRAMES/LIST",
    u"SHARES_FORM/FRAMES/CONFIG",
    // SHARES_FORM/LABELS
    u"SHARES_FORM/LABELS/SERVER_PATH",
    u"SHARES_FORM/LABELS/LOCAL_PATH",
    u"SHARES_FORM/LABELS/USERS",
    // SHARES_FORM/BUTTONS
    u"SHARES_FORM/BUTTONS/ADD",
    u"SHARES_FORM/BUTTONS/MODIFY",
    u"SHARES_FORM/BUTTONS/REMOVE",
    u"SHARES_FORM/BUTTONS/SHOW_WEBSHARES",
    // SHARES_FORM/CHECKBOX
    u"SHARES_FORM/CHECKBOX/RESTRICTED",
    u"SHARES_FORM/CHECKBOX/SHOW_FOLDER",
    u"SHARES_FORM/CHECKBOX/SHOW_OTHER",
    u"SHARES_FORM/CHECKBOX/SHOW_SOUND",
    u"SHARES_FORM/CHECKBOX/SHOW_IMAGE",
    u"SHARES_FORM/CHECKBOX/SHOW_VIDEO",
    // SHARES_FORM/TREEVIEW
    u"SHARES_FORM/TREEVIEW/ALL_USERS",
    // SHARES_FORM/LISTVIEW
    u"SHARES_FORM/LISTVIEW/ROOT_SHARE",
    u"SHARES_FORM/LISTVIEW/DRIVE",
    // SHARES_FORM/MENUS
    u"SHARES_FORM/MENUS/SHOW_BY",
    u"SHARES_FORM/MENUS/SHOW_BY_ICON",
    u"SHARES_FORM/MENUS/SHOW_BY_LIST",
    u"SHARES_FORM/MENUS/SORT_BY",
    u"SHARES_FORM/MENUS/SORT_BY_NAME",
    u"SHARES_FORM/MENUS/SORT_BY_DATE_ADD",
    u"SHARES_FORM/MENUS/ITEMS_TEXT",
    u"SHARES_FORM/MENUS/ITEMS_TEXT_FOLDER_NAME",
    u"SHARES_FORM/MENUS/ITEMS_TEXT_LOCAL_PATH",
    u"SHARES_FORM/MENUS/ITEMS_TEXT_SERVER_PATH",
    u"SHARES_FORM/MENUS/OPEN_FOLDER",
    u"SHARES_FORM/MENUS/DELETE_SHARE",
    // UPLOADS_FORM/FRAMES
    u"UPLOADS_FORM/FRAMES/IN_PROGRESS",
    u"UPLOADS_FORM/FRAMES/FINISHED",
    u"UPLOADS_FORM/FRAMES/TRANSFERS",
    u"UPLOADS_FORM/FRAMES/TRANSFERRED",
    u"UPLOADS_FORM/FRAMES/REMAINING",
    // UPLOADS_FORM/LISTVIEW
    u"UPLOADS_FORM/LISTVIEW/FILE_NAME",
    u"UPLOADS_FORM/LISTVIEW/TRANSFERRED_ON_TOTAL",
    u"UPLOADS_FORM/LISTVIEW/RATE",
    u"UPLOADS_FORM/LISTVIEW/CLIENT",
    u"UPLOADS_FORM/LISTVIEW/DATE",
    u"UPLOADS_FORM/LISTVIEW/FINISHED_NB_TOTAL",
    // UPLOADS_FORM/TOOLTIPS
    u"UPLOADS_FORM/TOOLTIPS/TITLE_TRANSFER_DETAILS",
    u"UPLOADS_FORM/TOOLTIPS/TITLE_FILE_DETAILS",
    u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_CLIENT_INFOS",
    u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_TRANSFERRED",
    u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_COMPLETE_FILE",
    u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_FINISHED",
    u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_CLIENT_APP_NAME",
    u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_REMAINING",
    u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_START_DATE",
    u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_CURRENT_RATE",
    u"UPLOADS_FORM/TOOLTIPS/TRANSFER_DETAILS_AVERAGE_RATE",
    u"UPLOADS_FORM/TOOLTIPS/FILE_DETAILS_PATH",
    u"UPLOADS_FORM/TOOLTIPS/FILE_DETAILS_NB_FINISHED_SESSION",
    u"UPLOADS_FORM/TOOLTIPS/FILE_DETAILS_NB_FINISHED_TOTAL",
    u"UPLOADS_FORM/TOOLTIPS/FILE_DETAILS_NB_ABORT_SESSION",
    u"UPLOADS_FORM/TOOLTIPS/FILE_DETAILS_SIZE_SENT_SESSION",
    u"UPLOADS_FORM/TOOLTIPS/FILE_DETAILS_SIZE_SENT_TOTAL",
    u"UPLOADS_FORM/TOOLTIPS/YES",
    u"UPLOADS_FORM/TOOLTIPS/NO",
    // UPLOADS_FORM/MENUS
    u"UPLOADS_FORM/MENUS/IN_PROGRESS_OPEN_FILE",
    u"UPLOADS_FORM/MENUS/IN_PROGRESS_OPEN_FOLDER",
    u"UPLOADS_FORM/MENUS/IN_PROGRESS_STOP_TRANSFER",
    u"UPLOADS_FORM/MENUS/UPLOADED_FILES_OPEN_FILE",
    u"UPLOADS_FORM/MENUS/UPLOADED_FILES_OPEN_FOLDER",
    u"UPLOADS_FORM/MENUS/UPLOADED_FILES_CLEAR_LIST",
    // CONFIG_FORM/FRAMES
    u"CONFIG_FORM/FRAMES/GENERAL",
    u"CONFIG_FORM/FRAMES/BOOT",
    u"CONFIG_FORM/FRAMES/EXCLUSIONS_LIST",
    u"CONFIG_FORM/FRAMES/EXCLUSIONS_METHOD",
    u"CONFIG_FORM/FRAMES/HTML_DISPLAY",
    u"CONFIG_FORM/FRAMES/CLIENT_APPLICATIONS",
    u"CONFIG_FORM/FRAMES/XSL_FILES",
    u"CONFIG_FORM/FRAMES/PAGE_BUILD_METHOD",
    u"CONFIG_FORM/FRAMES/IP_FILTERS_LIST",
    u"CONFIG_FORM/FRAMES/IP_FILTERS_METHOD",
    u"CONFIG_FORM/FRAMES/USERS",
    u"CONFIG_FORM/FRAMES/IDENTIFICATION_CONFIG",
    u"CONFIG_FORM/FRAMES/IDENTIFICATION_METHOD",
    u"CONFIG_FORM/FRAMES/DOMAINS",
    // CONFIG_FORM/BUTTONS
    u"CONFIG_FORM/BUTTONS/SAVE",
    u"CONFIG_FORM/BUTTONS/ADD",
    u"CONFIG_FORM/BUTTONS/REMOVE",
    u"CONFIG_FORM/BUTTONS/MODIFY",
    // CONFIG_FORM/CHECKBOX
    u"CONFIG_FORM/CHECKBOX/WIN_START",
    u"CONFIG_FORM/CHECKBOX/TRAY_START",
    u"CONFIG_FORM/CHECKBOX/START_SERVER_ON_LOAD",
    u"CONFIG_FORM/CHECKBOX/VIEW_HIDDEN_DISK_ITEMS",
    u"CONFIG_FORM/CHECKBOX/ALLOW_HTML_MINIATURES",
    u"CONFIG_FORM/CHECKBOX/ALLOW_HTML_MP3_TAGS",
    u"CONFIG_FORM/CHECKBOX/HIDE_HTML_EXTENSIONS",
    u"CONFIG_FORM/CHECKBOX/SHOW_TRANSFERS_TOOL_TIPS",
    u"CONFIG_FORM/CHECKBOX/SHOW_TRANSFERS_LIST_INFOS",
    u"CONFIG_FORM/CHECKBOX/ENABLE_COMPRESSION",
    u"CONFIG_FORM/CHECKBOX/PAGES_ICON",
    u"CONFIG_FORM/CHECKBOX/URLS_ICON",
    u"CONFIG_FORM/CHECKBOX/ALLOW_ONLY_DOMAINS",
    // CONFIG_FORM/LABELS
    u"CONFIG_FORM/LABELS/LOCAL_PORT",
    u"CONFIG_FORM/LABELS/LANGUAGE",
    u"CONFIG_FORM/LABELS/MAX_IDENTIFICATION_ERROR",
    u"CONFIG_FORM/LABELS/BAN_DURATION",
    u"CONFIG_FORM/LABELS/MINIATURE_CACHE_SIZE_MAX",
    u"CONFIG_FORM/LABELS/MINIATURE_CACHE_SIZE_MAX_UNIT",
    u"CONFIG_FORM/LABELS/MINIATURE_DIMENSION",
    u"CONFIG_FORM/LABELS/MINIATURE_DIMENSION_UNIT",
    u"CONFIG_FORM/LABELS/AUDIO_PLAYERS",
    u"CONFIG_FORM/LABELS/BANNED_CLIENTS",
    u"CONFIG_FORM/LABELS/LOGIN",
    u"CONFIG_FORM/LABELS/PASSWORD",
    u"CONFIG_FORM/LABELS/DOMAINS_LIST",
    // CONFIG_FORM/RADIO
    u"CONFIG_FORM/RADIO/LOCAL_PATH_CONTAINS",
    u"CONFIG_FORM/RADIO/LOCAL_PATH_IS",
    u"CONFIG_FORM/RADIO/PAGE_BUILD_METHOD_SERVER",
    u"CONFIG_FORM/RADIO/PAGE_BUILD_METHOD_CLIENT",
    u"CONFIG_FORM/RADIO/IP_FILTERS_ALLOW_EXCEPT",
    u"CONFIG_FORM/RADIO/IP_FILTERS_DENY_EXCEPT",
    u"CONFIG_FORM/RADIO/IDENTIFICATION_HTML",
    u"CONFIG_FORM/RADIO/IDENTIFICATION_HTTP",
    // CONFIG_FORM/LISTVIEW
    u"CONFIG_FORM/LISTVIEW/CONFIG_CATS_GENERAL",
    u"CONFIG_FORM/LISTVIEW/CONFIG_CATS_HTML",
    u"CONFIG_FORM/LISTVIEW/CONFIG_CATS_LOCAL_PATHS",
    u"CONFIG_FORM/LISTVIEW/CONFIG_CATS_BOOT",
    u"CONFIG_FORM/LISTVIEW/CONFIG_CATS_IP_FILTERS",
    u"CONFIG_FORM/LISTVIEW/CONFIG_CATS_USERS",
    u"CONFIG_FORM/LISTVIEW/CONFIG_CATS_IDENTIFICATION",
    // HISTORY_FORM/FRAMES
    u"HISTORY_FORM/FRAMES/CONTENT",
    u"HISTORY_FORM/FRAMES/PARAM",
    // HISTORY_FORM/CHECKBOX
    u"HISTORY_FORM/CHECKBOX/KEEP_HISTORY",
    // HISTORY_FORM/BUTTONS
    u"HISTORY_FORM/BUTTONS/SAVE",
    // HISTORY_FORM/LABELS
    u"HISTORY_FORM/LABELS/MAX_ENTRY",
    // HISTORY_FORM/FLEXGRID
    u"HISTORY_FORM/FLEXGRID/FILE_START_UPLOAD",
    u"HISTORY_FORM/FLEXGRID/FILE_ABORT_UPLOAD",
    u"HISTORY_FORM/FLEXGRID/FILE_END_UPLOAD",
    u"HISTORY_FORM/FLEXGRID/PHYSICAL_FOLDER_NAVIGATION",
    u"HISTORY_FORM/FLEXGRID/VIRTUAL_FOLDER_NAVIGATION",
    u"HISTORY_FORM/FLEXGRID/AUDIO_FOLDER_NAVIGATION",
    u"HISTORY_FORM/FLEXGRID/NOT_FOUND",
    u"HISTORY_FORM/FLEXGRID/FORBIDDEN",
    u"HISTORY_FORM/FLEXGRID/LOGIN_FAILED",
    u"HISTORY_FORM/FLEXGRID/BANNED",
    u"HISTORY_FORM/FLEXGRID/FILTERS_REJECT",
    // HISTORY_FORM/MENUS
    u"HISTORY_FORM/MENUS/OPEN_FILE",
    u"HISTORY_FORM/MENUS/OPEN_FOLDER",
    u"HISTORY_FORM/MENUS/CLEAR_LIST",
    // ABOUT/LABELS
    u"ABOUT/LABELS/VERSION",
    u"ABOUT/LABELS/CREATOR",
    u"ABOUT/LABELS/TRANSLATION",
    u"ABOUT/LABELS/WEB_SITE",
    u"ABOUT/LABELS/NEW_VERSION",
    u"ABOUT/LABELS/REPORT_BUGS",
    u"ABOUT/LABELS/CONSULT_WEB_SITE",
    u"ABOUT/LABELS/APP_HELP",
    u"ABOUT/LABELS/INFORMATIONS",
    u"ABOUT/LABELS/W3C_VALID",
    // MSGBOX/ERRORS
    u"MSGBOX/ERRORS/PORT_ALREADY_OPEN",
    u"MSGBOX/ERRORS/INVALID_SHARE_SERVER_PATH",
    u"MSGBOX/ERRORS/INVALID_SHARE_LOCAL_PATH",
    u"MSGBOX/ERRORS/INVALID_LOCAL_ROOT_PATH",
    u"MSGBOX/ERRORS/DELETE_ROOT_SHARE",
    u"MSGBOX/ERRORS/SERVER_PATH_ALREADY_USED",
    u"MSGBOX/ERRORS/INVALID_IP",
    u"MSGBOX/ERRORS/HELP_FILE_NOT_FOUND",
    u"MSGBOX/ERRORS/INVALID_LANG_FILE",
    u"MSGBOX/ERRORS/INVALID_LOGIN",
    u"MSGBOX/ERRORS/INVALID_PASSWORD",
    u"MSGBOX/ERRORS/EMPTY_LOGIN",
    u"MSGBOX/ERRORS/EMPTY_PASSWORD",
    u"MSGBOX/ERRORS/LOGIN_ALREADY_EXIST",
    u"MSGBOX/ERRORS/USERS_USED_BY_SHARE",
    u"MSGBOX/ERRORS/FILE_NOT_IN_RES_DIR",
    u"MSGBOX/ERRORS/PAGES_ICON_NOT_FOUND",
    u"MSGBOX/ERRORS/URLS_ICON_NOT_FOUND",
    // MSGBOX/QUESTIONS
    u"MSGBOX/QUESTIONS/SHARES_DELETE_CONFIRMATION",
    u"MSGBOX/QUESTIONS/SHARE_DELETE_CONFIRMATION",
    u"MSGBOX/QUESTIONS/SHARE_LIST_DROP_FOLDER",
    u"MSGBOX/QUESTIONS/SHARE_LIST_DROP_FOLDERS",
    u"MSGBOX/QUESTIONS/UPLOAD_DELETE_CONFIRMATION",
    // MSGBOX/INSTRUCTIONS
    u"MSGBOX/INSTRUCTIONS/SELECT_FOLDER_TO_SHARE",
    // HTLM/OTHER
    u"HTLM/OTHER/OBJECTS",
    u"HTLM/OTHER/OBJECT",
    u"HTLM/OTHER/BYTE",
    u"HTLM/OTHER/BYTES",
    u"HTLM/OTHER/KILOBYTE",
    u"HTLM/OTHER/MEGABYTE",
    u"HTLM/OTHER/GIGABYTE",
    u"HTLM/OTHER/TERABYTE",
    u"HTLM/OTHER/CONTAINING",
    u"HTLM/OTHER/PARENT_FOLDER",
    u"HTLM/OTHER/ERROR",
    // HTLM/FILTER
    u"HTLM/FILTER/FILTER",
    u"HTLM/FILTER/VALIDATE",
    u"HTLM/FILTER/HIDE",
    // HTLM/SECTIONS_TITLES
    u"HTLM/SECTIONS_TITLES/FOLDER",
    u"HTLM/SECTIONS_TITLES/OTHER",
    u"HTLM/SECTIONS_TITLES/IMAGE",
    u"HTLM/SECTIONS_TITLES/SOUND",
    u"HTLM/SECTIONS_TITLES/VIDEO",
    // HTLM/SECTIONS_MENUS
    u"HTLM/SECTIONS_MENUS/SHOW_BY",
    u"HTLM/SECTIONS_MENUS/SORT_BY",
    u"HTLM/SECTIONS_MENUS/SHOW_BY_ICONS",
    u"HTLM/SECTIONS_MENUS/SHOW_BY_LIST",
    u"HTLM/SECTIONS_MENUS/SHOW_BY_MINIATURES",
    u"HTLM/SECTIONS_MENUS/SORT_BY_ARTIST",
    u"HTLM/SECTIONS_MENUS/SORT_BY_ALBUM",
    u"HTLM/SECTIONS_MENUS/SORT_BY_NAME",
    u"HTLM/SECTIONS_MENUS/SORT_BY_SIZE",
    u"HTLM/SECTIONS_MENUS/SORT_BY_TYPE",
    u"HTLM/SECTIONS_MENUS/SORT_BY_DATE",
    u"HTLM/SECTIONS_MENUS/SHOW_GROUP",
    u"HTLM/SECTIONS_MENUS/FILTERS",
    u"HTLM/SECTIONS_MENUS/LISTEN",
    u"HTLM/SECTIONS_MENUS/SHOW_PLAYERS",
    // HTLM/GROUP
    u"HTLM/GROUP/UNKNOW_ARTIST",
    u"HTLM/GROUP/UNKNOW_ALBUM",
    u"HTLM/GROUP/LINK_LISTEN_TITLE",
    u"HTLM/GROUP/LINK_WEB_SITE",
    u"HTLM/GROUP/NULL_CAPACITY",
    u"HTLM/GROUP/SMALL_CAPACITY",
    u"HTLM/GROUP/AVERAGE_CAPACITY",
    u"HTLM/GROUP/BIG_CAPACITY",
    u"HTLM/GROUP/FILES",
    // HTLM/TOOLTIPS
    u"HTLM/TOOLTIPS/NAME",
    u"HTLM/TOOLTIPS/SIZE",
    u"HTLM/TOOLTIPS/DATE",
    u"HTLM/TOOLTIPS/ARTIST",
    u"HTLM/TOOLTIPS/TITLE",
    u"HTLM/TOOLTIPS/ALBUM",
    u"HTLM/TOOLTIPS/YEAR",
    u"HTLM/TOOLTIPS/TRACK",
    u"HTLM/TOOLTIPS/LENGTH",
    u"HTLM/TOOLTIPS/RATE",
    // HTLM/IDENTIFICATION
    u"HTLM/IDENTIFICATION/TITLE",
    u"HTLM/IDENTIFICATION/INFO",
    u"HTLM/IDENTIFICATION/USER",
    u"HTLM/IDENTIFICATION/PASSWORD",
    u"HTLM/IDENTIFICATION/SAVE_PWD",
    u"HTLM/IDENTIFICATION/SUBMIT",
};

// The position of a name in kLanguageTextNames, or -1 when it names no text of the record.
int languageTextIndex(QStringView name);

// Texts added after the record's 262. Language files written before them lack them: such a
// file still loads, and the English text given here stands in for each one it lacks (or
// leaves empty). They are named and looked up in the files as the record's texts are.
struct tAddedLanguageText {
  std::u16string_view name;
  std::u16string_view english;
};

inline constexpr std::array<tAddedLanguageText, 17> kAddedLanguageTexts = {{
    {u"MSGBOX/ERRORS/SERVER_PATH_DOT_SEGMENT",
     u"This server path is not valid. None of its parts between two \"/\" may be \".\" or \"..\"."},
    {u"MSGBOX/ERRORS/SERVER_PATH_RESERVED_CHARACTER",
     u"This server path is not valid. It must not contain \"%\" or \"#\"."},
    {u"MSGBOX/ERRORS/SERVER_PATH_CONTROL_CHARACTER",
     u"This server path is not valid. It must not contain a control character."},
    {u"MSGBOX/ERRORS/SERVER_PATH_TOO_LONG",
     u"This server path is too long. Encoded for a URL, it must not be longer than the longest URL the server "
     u"accepts."},
    {u"MSGBOX/ERRORS/PASSWORD_OUTSIDE_CODE_PAGE",
     u"A password can only contain characters of the system code page. It lacks these:"},
    {u"MSGBOX/ERRORS/START_FAILED", u"The server could not listen on port %1: %2"},
    {u"MSGBOX/ERRORS/PRIVILEGED_PORT",
     u"Ports below 1024 can only be opened with administrator rights. Choose a port from 1024 up in the general "
     u"settings."},
    {u"TOP_MENU_FORM/TOOLBAR/NAME", u"Server and panels"},
    {u"SHARES_FORM/LISTVIEW/RESTRICTED_MARK", u"restricted to some users"},
    {u"SHARES_FORM/LISTVIEW/MISSING_FOLDER_MARK", u"local folder missing"},
    {u"ABOUT/LABELS/CLOSE", u"Close"},
    {u"ABOUT/LABELS/TITLE", u"About"},
    {u"TOP_MENU_FORM/MENU_BAR/NAME", u"Program menu"},
    {u"SHARES_FORM/TOOLTIPS/PROPOSE_SERVER_PATH", u"Propose a free server path"},
    {u"SHARES_FORM/TOOLTIPS/GO_TO_USERS", u"Edit the user accounts"},
    {u"CONFIG_FORM/LABELS/NEW_ENTRY", u"%1: new entry"},
    {u"CONFIG_FORM/LABELS/ICON_FILE", u"%1: file"},
}};

// The position of a name in kAddedLanguageTexts, or -1.
int addedLanguageTextIndex(QStringView name);

struct tLanguage {
  // The text named "SECTION/GROUP/KEY", for example text(u"HTLM/OTHER/BYTE"); empty when the
  // record is not loaded (an added text then gives its English text). A name that is not one of the record's texts is a
  // programming error: debug builds stop on it, release builds answer an empty text.
  QString text(QStringView name) const;
  void setText(QStringView name, const QString& value);
  std::array<QString, kLanguageTextCount> texts;  // in the order of kLanguageTextNames
  // The file's own added texts, in the order of kAddedLanguageTexts; empty where it has none.
  std::array<QString, kAddedLanguageTexts.size()> addedTexts;
  bool blnLoaded = false;  // every one of the texts was read
};

// The installed language files, eleven lists filled together, each keyed by the file's name
// (keys compared ignoring case), in the order of the folder listing.
struct tLanguagesList {
  // The folder read, held: its files are loaded through it wherever it is moved later.
  platform::SharedFolder folder;
  KeyedList<QString> colPath;           // the folder followed by the file name
  KeyedList<QString> colFileName;       // the file name
  KeyedList<QString> colFileVersion;    // FILE_VERSION
  KeyedList<QString> colLanguage;       // LANGUAGE: the language's own name
  KeyedList<QString> colAbbreviation;   // ABBREVIATION: the "?lang=" value of the web-site links
  KeyedList<QString> colDate;           // DATE
  KeyedList<QString> colAuthor;         // AUTHOR
  KeyedList<QString> colEmail;          // EMAIL
  KeyedList<QString> colMaxAppVersion;  // MAX_APP_VERSION_COMPATIBLILITY: a version with dots
  KeyedList<QString> colHelpFile;       // HELP_FILE: a file name of the folder "help"
  KeyedList<bool> colComplete;          // COMPLETE is "true", case ignored

  // The file of the position (1-based), in the folder held.
  platform::FileInFolder fileAt(qsizetype position) const { return {folder, colFileName.at(position)}; }
};

// Reads a language file. The record comes back with blnLoaded true only when the file exists,
// can be opened, is well-formed and holds every text of the record; otherwise it is empty.
// Nothing is reported: the caller keeps its current record unless blnLoaded is true.
tLanguage fnctLoadLanguage(const platform::FileInFolder& file);
// The same for a path; one holding "//" is refused.
tLanguage fnctLoadLanguage(const QString& path);

// The usable language files of a folder ("xml" extension, case ignored, and a header whose
// LANGUAGE, ABBREVIATION, FILE_VERSION and MAX_APP_VERSION_COMPATIBLILITY are not empty).
// The folder text normally ends with "/"; one is added when it does not. A missing or
// unreadable folder gives an empty list. The folder is held, and every file read through it.
tLanguagesList fnctGetLanguagesList(const QString& folder);
// The same for a folder held already; its paths begin with the text it was opened by.
tLanguagesList fnctGetLanguagesList(platform::SharedFolder folder);

extern tLanguage gLanguage;
extern tLanguagesList gLanguagesList;

}  // namespace orv::core
