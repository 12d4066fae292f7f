/*
 * Loads the program's interface texts from a language XML file and lists the language files found
 * in a folder. A fixed table of slash-joined names (section/group/key, or section/key for
 * SYSTEM_MENU) is checked at compile time and sorted into kSortedPositions, so languageTextIndex
 * finds a name by binary search. tLanguage keeps one text per table position, plus optional added
 * texts that fall back to their English. fnctLoadLanguage walks the table in order and fails as a
 * whole on any missing key, while fnctGetLanguagesList reads each candidate file's HEADER and
 * files its values in parallel columns keyed by file name.
 */
#include "core/language.h"

#include "core/file_utils.h"
#include "core/ignoring_case.h"
#include "core/local_paths.h"
#include "platform/folder_reading.h"
#include "platform/xml.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace orv::core {

tLanguage gLanguage;
tLanguagesList gLanguagesList;

namespace {

// Each name is a section, a group (not for SYSTEM_MENU) and a key joined by "/"; none is
// empty and none repeats.
constexpr bool isWellFormedTable() {
  // Comparing each name with every earlier one is quadratic, but it runs only at compile time.
  for (std::size_t i = 0; i < kLanguageTextCount; ++i) {
    const std::u16string_view name = kLanguageTextNames[i];
    const auto slashes = std::count(name.begin(), name.end(), u'/');
    // SYSTEM_MENU names have no group, so a name there has one slash where every other name needs
    // two, as in "SECTION/GROUP/KEY".
    const bool systemMenu = name.starts_with(u"SYSTEM_MENU/");
    if (name.empty() || name.front() == u'/' || name.back() == u'/' || name.find(u"//") != name.npos ||
        slashes != (systemMenu ? 1 : 2)) {
      return false;
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (kLanguageTextNames[j] == name) {
        return false;
      }
    }
  }
  return true;
}
// A malformed or repeated name stops the build instead of breaking lookups or loading at run time.
static_assert(isWellFormedTable());

constexpr std::size_t countInSection(std::u16string_view section) {
  std::size_t count = 0;
  for (const std::u16string_view name : kLanguageTextNames) {
    // The check on the character after the prefix keeps a section whose name merely begins with
    // another's from being counted with it.
    if (name.size() > section.size() && name.starts_with(section) && name[section.size()] == u'/') {
      ++count;
    }
  }
  return count;
}
// These counts pin each section's size, so adding or removing a text means changing its count here
// too.
static_assert(countInSection(u"SYSTEM_MENU") == 13 && countInSection(u"TOP_MENU_FORM") == 12 &&
              countInSection(u"SHARES_FORM") == 30 && countInSection(u"UPLOADS_FORM") == 36 &&
              countInSection(u"CONFIG_FORM") == 59 && countInSection(u"HISTORY_FORM") == 19 &&
              countInSection(u"ABOUT") == 10 && countInSection(u"MSGBOX") == 24 && countInSection(u"HTLM") == 59);

// An added text has a section, a group and a key, and is none of the record's texts.
constexpr bool areAddedTextsWellFormed() {
  for (const tAddedLanguageText& added : kAddedLanguageTexts) {
    // An added name equal to a table name would shadow it, because text and setText look among the
    // added names first.
    if (std::count(added.name.begin(), added.name.end(), u'/') != 2 || added.english.empty() ||
        std::find(kLanguageTextNames.begin(), kLanguageTextNames.end(), added.name) != kLanguageTextNames.end()) {
      return false;
    }
  }
  return true;
}
static_assert(areAddedTextsWellFormed());

QStringView toView(std::u16string_view name) {
  return QStringView(name.data(), static_cast<qsizetype>(name.size()));
}

// The positions of the names sorted by name, for a lookup without allocation.
constexpr std::array<int, kLanguageTextCount> kSortedPositions = [] {
  std::array<int, kLanguageTextCount> result{};
  for (std::size_t i = 0; i < kLanguageTextCount; ++i) {
    result[i] = static_cast<int>(i);
  }
  // This sort uses the same operator< of std::u16string_view as the lower_bound in
  // languageTextIndex; the binary search is only correct while both use one order.
  std::sort(result.begin(), result.end(), [](int a, int b) {
    return kLanguageTextNames[static_cast<std::size_t>(a)] < kLanguageTextNames[static_cast<std::size_t>(b)];
  });
  return result;
}();

}  // namespace

int languageTextIndex(QStringView name) {
  const std::u16string_view wanted(name.utf16(), static_cast<std::size_t>(name.size()));
  // lower_bound gives the first name not below the wanted one; the equality test below rejects a
  // near miss or a name past the end.
  const auto found = std::lower_bound(kSortedPositions.begin(), kSortedPositions.end(), wanted,
                                      [](int position, std::u16string_view value) {
                                        return kLanguageTextNames[static_cast<std::size_t>(position)] < value;
                                      });
  if (found == kSortedPositions.end() || kLanguageTextNames[static_cast<std::size_t>(*found)] != wanted) {
    return -1;
  }
  return *found;
}

int addedLanguageTextIndex(QStringView name) {
  // This is a linear search over the added names, which are looked up before any table name.
  for (std::size_t i = 0; i < kAddedLanguageTexts.size(); ++i) {
    if (toView(kAddedLanguageTexts[i].name) == name) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

QString tLanguage::text(QStringView name) const {
  if (const int added = addedLanguageTextIndex(name); added >= 0) {
    const QString& own = addedTexts[static_cast<std::size_t>(added)];
    // If the loaded file gave no text or an empty one for an added name, its English default is
    // returned instead.
    return own.isEmpty() ? toView(kAddedLanguageTexts[static_cast<std::size_t>(added)].english).toString() : own;
  }
  const int index = languageTextIndex(name);
  // In debug builds an unknown name stops the program here; otherwise the caller gets an empty
  // text.
  Q_ASSERT_X(index >= 0, "tLanguage::text", qPrintable(QStringLiteral("no language text named ") + name.toString()));
  return index < 0 ? QString() : texts[static_cast<std::size_t>(index)];
}

void tLanguage::setText(QStringView name, const QString& value) {
  if (const int added = addedLanguageTextIndex(name); added >= 0) {
    addedTexts[static_cast<std::size_t>(added)] = value;
    return;
  }
  const int index = languageTextIndex(name);
  Q_ASSERT_X(index >= 0, "tLanguage::setText", qPrintable(QStringLiteral("no language text named ") + name.toString()));
  if (index >= 0) {
    texts[static_cast<std::size_t>(index)] = value;
  }
}

tLanguage fnctLoadLanguage(const QString& path) {
  // A path holding "//" is refused before anything is opened and gives a default-constructed
  // tLanguage.
  return holdsDoubleSeparator(path) ? tLanguage() : fnctLoadLanguage(platform::FileInFolder(path));
}

tLanguage fnctLoadLanguage(const platform::FileInFolder& file) {
  const xml::Document document = xml::Document::fromFile(file);
  if (document.isNull()) {
    return {};
  }
  const xml::Element content = document.firstDescendantElement(QStringLiteral("CONTENT"));
  if (content.isNull()) {
    return {};
  }

  // Every lookup takes the first element of its name below its parent, so a group must come
  // before any key of the same name in its section (HTLM/OTHER before HTLM/SECTIONS_TITLES).
  // The table holds each section's and each group's names together, so each section and
  // group is looked up once. DEBUG_FORM may stand among the sections; nothing in it is read.
  tLanguage language;
  QString sectionName;
  QString groupName;
  xml::Element section;
  xml::Element group;
  // For instance, "HTLM/OTHER/X" splits into three parts: HTLM is looked up only when the section
  // changes, OTHER only when the group changes, and X below that group.
  for (std::size_t i = 0; i < kLanguageTextCount; ++i) {
    const QStringList parts = toView(kLanguageTextNames[i]).toString().split(QLatin1Char('/'));
    if (parts.first() != sectionName) {
      sectionName = parts.first();
      section = content.firstDescendantElement(sectionName);
      // Clearing the group name forces a fresh group lookup in the new section, even when it has a
      // group of the same name.
      groupName.clear();
    }
    xml::Element parent = section;
    // Three parts mean the key lies in a group; two parts (SYSTEM_MENU) mean it lies directly in
    // the section.
    if (parts.size() == 3) {
      if (parts.at(1) != groupName) {
        groupName = parts.at(1);
        group = section.firstDescendantElement(groupName);
      }
      parent = group;
    }
    const xml::Element key = parent.firstDescendantElement(parts.last());
    if (key.isNull()) {
      // One missing key rejects the whole file, so no partly translated tLanguage is ever
      // returned.
      return {};
    }
    language.texts[i] = key.textContent();
  }
  // Added texts are optional: each looks up its own section and group afresh, and a missing one
  // leaves its slot empty so that text() falls back to English.
  for (std::size_t i = 0; i < kAddedLanguageTexts.size(); ++i) {
    const QStringList parts = toView(kAddedLanguageTexts[i].name).toString().split(QLatin1Char('/'));
    const xml::Element addedSection = content.firstDescendantElement(parts.at(0));
    const xml::Element addedGroup = addedSection ? addedSection.firstDescendantElement(parts.at(1)) : xml::Element();
    const xml::Element key = addedGroup ? addedGroup.firstDescendantElement(parts.at(2)) : xml::Element();
    if (key) {
      language.addedTexts[i] = key.textContent();
    }
  }
  // blnLoaded is set only after every table text has been found.
  language.blnLoaded = true;
  return language;
}

tLanguagesList fnctGetLanguagesList(const QString& folder) {
  // The folder must be both enterable and listable; anything else gives an empty list.
  if (fnctFolderExists(folder, false) != ExistenceCode::Usable) {
    return {};
  }
  return fnctGetLanguagesList(platform::holdFolder(folder));
}

tLanguagesList fnctGetLanguagesList(platform::SharedFolder folder) {
  tLanguagesList list;
  const platform::OpenFolder listed =
      platform::OpenFolder::ofHandle(folder ? folder->handle() : platform::kInvalidFileHandle);
  const std::optional<std::vector<platform::ReadFolderEntry>> entries = listed.entries();
  if (!entries) {
    return list;
  }
  const QString& text = folder->openedAs();
  // base ends in exactly one "/", so base + name forms the file's path.
  const QString base = text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
  // The list keeps the folder held, and the files below are read relative to it rather than
  // through their path text.
  list.folder = std::move(folder);

  // Regular files only (FIFOs and devices would block a read), hidden ones included. The file
  // system lists in no useful order: sort by name, ignoring case, so the language chooser
  // and the choice between two names that differ only in case are the same on every run.
  QStringList names;
  for (const platform::ReadFolderEntry& entry : *entries) {
    // Only regular files are kept, because a FIFO or device could block the XML read.
    const std::optional<platform::EntryStatus> status = listed.statEntry(entry.native, true);
    if (status && status->isRegularFile) {
      names << entry.name;
    }
  }
  // Names equal apart from case sort in their plain order: "English.xml" comes before
  // "english.xml" since 'E' (0x45) is below 'e' (0x65), so the first one is kept when colFileName
  // treats them as one name.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return isBeforeIgnoringCase(a, b); });

  static const QString kHeaderNames[] = {
      QStringLiteral("LANGUAGE"),
      QStringLiteral("ABBREVIATION"),
      QStringLiteral("EMAIL"),
      QStringLiteral("FILE_VERSION"),
      QStringLiteral("MAX_APP_VERSION_COMPATIBLILITY"),
      QStringLiteral("DATE"),
      QStringLiteral("AUTHOR"),
      QStringLiteral("HELP_FILE"),
      QStringLiteral("COMPLETE"),
  };
  enum { kLanguage, kAbbreviation, kEmail, kFileVersion, kMaxAppVersion, kDate, kAuthor, kHelpFile, kComplete };

  for (const QString& name : names) {
    // The extension is compared ignoring case, so "FR.XML" qualifies.
    if (getFileExtension(name).compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0 ||
        list.colFileName.contains(name)) {
      continue;
    }
    const QString path = base + name;
    const xml::Document document = xml::Document::fromFile(platform::FileInFolder(list.folder, name));
    const xml::Element header = document.firstDescendantElement(QStringLiteral("HEADER"));
    if (header.isNull()) {
      continue;
    }
    QString values[std::size(kHeaderNames)];
    bool allPresent = true;
    // The loop stops at the first missing header element, and that file is then skipped.
    for (std::size_t i = 0; i < std::size(kHeaderNames) && allPresent; ++i) {
      const xml::Element element = header.firstDescendantElement(kHeaderNames[i]);
      allPresent = !element.isNull();
      values[i] = element.textContent();
    }
    // Only these four values must be non-empty; DATE, AUTHOR, EMAIL, HELP_FILE and COMPLETE may be
    // empty.
    if (!allPresent || values[kLanguage].isEmpty() || values[kAbbreviation].isEmpty() ||
        values[kFileVersion].isEmpty() || values[kMaxAppVersion].isEmpty()) {
      continue;
    }
    // Each accepted file adds one entry under the same name to every column, so a position means
    // the same file in all of them.
    list.colPath.add(path, name);
    list.colFileName.add(name, name);
    list.colFileVersion.add(values[kFileVersion], name);
    list.colLanguage.add(values[kLanguage], name);
    list.colAbbreviation.add(values[kAbbreviation], name);
    list.colDate.add(values[kDate], name);
    list.colAuthor.add(values[kAuthor], name);
    list.colEmail.add(values[kEmail], name);
    list.colMaxAppVersion.add(values[kMaxAppVersion], name);
    list.colHelpFile.add(values[kHelpFile], name);
    // Only "true", in any case, counts as complete; any other value, empty included, gives false.
    list.colComplete.add(values[kComplete].compare(QLatin1String("true"), Qt::CaseInsensitive) == 0, name);
  }
  return list;
}

}  // namespace orv::core
