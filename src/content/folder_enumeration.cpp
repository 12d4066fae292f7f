#include "content/folder_enumeration.h"

#include "content/mp3_reader.h"
#include "content/xsl_stylesheets.h"
#include "core/application_folder.h"
#include "core/configuration.h"
#include "core/file_utils.h"
#include "core/lookup_cache.h"
#include "core/place_judgement.h"
#include "core/text_encoding.h"
#include "platform/clock.h"
#include "platform/file_places.h"
#include "platform/file_system.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace orv::content {
namespace {

QString latin(const char* text) {
  return QString::fromLatin1(text);
}

bool showsHiddenItems() {
  return core::gConfiguration.HtmlDisplay.VIEW_HIDDEN_DISK_ITEMS;
}

bool isArtistOrAlbum(const QString& sortValue) {
  return sortValue.compare(latin("artist"), Qt::CaseInsensitive) == 0 ||
         sortValue.compare(latin("album"), Qt::CaseInsensitive) == 0;
}

// What the page shows of an entry, read when its turn comes.
struct EntryData {
  bool hidden = false;
  qint64 size = 0;
  qint64 lastWriteSeconds = 0;  // since 1970, UTC
};

// What the page shows of an entry, read when its turn comes. An entry that was no link when
// the folder was read must not have become one meanwhile, and a link is judged anew.
std::optional<EntryData> readEntry(const FolderSnapshot& snapshot, const ListedEntry& entry, bool folder) {
  bool isDirectory = false;
  bool isRegularFile = false;
  qint64 size = 0;
  qint64 lastWrite = 0;
  if (entry.isLink) {
    const std::optional<platform::OpenedPlace> place = fnctOpenListedPlace(snapshot.listed, entry.native);
    if (!place) {
      return std::nullopt;
    }
    isDirectory = place->status.isDirectory;
    isRegularFile = place->status.isRegularFile;
    size = place->status.size;
    lastWrite = place->status.lastWriteUtc.toSecsSinceEpoch();
  } else {
    if (snapshot.listed.folder == nullptr) {
      return std::nullopt;
    }
    const std::optional<platform::EntryStatus> status = snapshot.listed.folder->statEntry(entry.native, false);
    // An entry of the listed folder lies inside the share's folder: only the program's own
    // files are left out.
    if (!status || snapshot.application == nullptr ||
        snapshot.application->isOwnPlace(snapshot.listed.chain, entry.name, status->identity, status->size,
                                         status->lastWriteSeconds)) {
      return std::nullopt;
    }
    isDirectory = status->isDirectory;
    isRegularFile = status->isRegularFile;
    size = status->size;
    lastWrite = status->lastWriteSeconds;
  }
  if (folder ? !isDirectory : !isRegularFile) {
    return std::nullopt;
  }
  EntryData data;
  data.hidden = entry.name.startsWith(QLatin1Char('.'));
  data.size = size;
  data.lastWriteSeconds = lastWrite;
  return data;
}

bool isShown(const EntryData& data) {
  return !data.hidden || showsHiddenItems();
}

// Code point order of UTF-16 texts: the units of the surrogate range move above every
// other unit of the Basic Multilingual Plane, as their characters stand above it.
// UTF-16 units in the order of the code points they belong to: the surrogates, which stand
// for code points past U+FFFF, go after every other unit.
int codePointOrder(char16_t unit) {
  return unit >= 0xE000 ? unit - 0x800 : unit >= 0xD800 ? unit + 0x2000 : unit;
}

// The number of units at the start of a and b that are the same.
qsizetype commonStart(const QString& a, const QString& b) {
  const qsizetype common = std::min(a.size(), b.size());
  qsizetype i = 0;
  while (i < common && a.at(i) == b.at(i)) {
    ++i;
  }
  return i;
}

// Four units of text from from on, in code point order, packed so that a smaller number
// means a smaller text; a missing unit counts as the smallest.
std::uint64_t headOf(const QString& text, qsizetype from) {
  std::uint64_t head = 0;
  for (qsizetype i = from; i < from + 4; ++i) {
    head = (head << 16) | static_cast<std::uint64_t>(i < text.size() ? codePointOrder(text.at(i).unicode()) : 0);
  }
  return head;
}

int compareCodePoints(const QString& a, const QString& b) {
  const auto* left = reinterpret_cast<const char16_t*>(a.constData());
  const auto* right = reinterpret_cast<const char16_t*>(b.constData());
  const qsizetype common = std::min(a.size(), b.size());
  qsizetype i = 0;
  // The names of one folder often share a long start ("IMG_2024...", "entry 0001..."): equal
  // units are passed four at a time.
  for (; i + 4 <= common; i += 4) {
    std::uint64_t leftUnits = 0;
    std::uint64_t rightUnits = 0;
    std::memcpy(&leftUnits, left + i, sizeof leftUnits);
    std::memcpy(&rightUnits, right + i, sizeof rightUnits);
    if (leftUnits != rightUnits) {
      break;
    }
  }
  for (; i < common; ++i) {
    if (left[i] != right[i]) {
      return codePointOrder(left[i]) < codePointOrder(right[i]) ? -1 : 1;
    }
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void appendFileItem(FileItemWriter& writer, PageBuildState& state, const FolderSnapshot& snapshot, SectionIndex section,
                    const ListedEntry& entry, const QString& extension, const EntryData& data, bool withMp3) {
  std::optional<tMp3Summary> mp3;
  if (withMp3) {
    mp3 = fnctGetListedMp3Infos(snapshot, state.localFolderPath, entry);
  }
  writer.write(state.sections[section], ListedFile{entry.name, entry.native, extension, data.hidden, data.size,
                                                   data.lastWriteSeconds, mp3 ? &*mp3 : nullptr});
}

std::array<DefaultItemIcons, kSectionCount> defaultIconsOfSections() {
  std::array<DefaultItemIcons, kSectionCount> icons;
  for (std::size_t i = kOtherSection; i < kSectionCount; ++i) {
    icons[i] = DefaultItemIcons::forType(latin(kSectionTypes[i]));
  }
  return icons;
}

}  // namespace

tMp3Summary fnctGetListedMp3Infos(const FolderSnapshot& snapshot, const QString& folderPath, const ListedEntry& entry) {
  const QString path = folderPath + entry.name;
  // Read from the folder that was listed, not by its path, which may name another by now.
  core::ScopedFileHandle handle;
  qint64 size = 0;
  if (entry.isLink) {
    if (const std::optional<platform::OpenedPlace> place = fnctOpenListedPlace(snapshot.listed, entry.native);
        place && place->status.isRegularFile) {
      handle.reset(platform::reopenForReading(place->handle.get(), false));
      size = place->status.size;
    }
  } else if (snapshot.listed.folder != nullptr && snapshot.application != nullptr) {
    handle.reset(snapshot.listed.folder->openEntryForRead(entry.native, false, size));
    // The name may have been given to another file since the entry's turn came: the file
    // opened is judged again, as it is.
    const std::optional<platform::FileIdentity> identity = platform::identityOfHandle(handle.get());
    const std::optional<platform::PathStatus> status = platform::statusOfHandle(handle.get());
    if (!identity || !status ||
        snapshot.application->isOwnPlace(snapshot.listed.chain, entry.name, *identity, status->size,
                                         status->lastWriteUtc.toSecsSinceEpoch())) {
      handle.reset();
    }
  }
  return fnctGetMp3InfosOfHandle(handle.get(), size, path);
}

bool isListedFileStillThere(const FolderSnapshot& snapshot, const ListedEntry& entry) {
  return readEntry(snapshot, entry, false).has_value();
}

bool isListedFolderStillThere(const FolderSnapshot& snapshot, const ListedEntry& entry) {
  return readEntry(snapshot, entry, true).has_value();
}

SectionIndex getFileSectionOf(const QString& extension) {
  const core::tConfShellExtension& lists = core::gConfiguration.ShellExtension;
  static core::LookupCache<3, SectionIndex> cache;
  return cache.find({&lists.SOUND, &lists.IMAGE, &lists.VIDEO}, extension, [](const QString& key) {
    const core::tConfShellExtension& shell = core::gConfiguration.ShellExtension;
    const QString needle = QLatin1Char('.') + key + QLatin1Char(';');
    if (shell.SOUND.contains(needle, Qt::CaseInsensitive)) {
      return kSoundSection;
    }
    if (shell.IMAGE.contains(needle, Qt::CaseInsensitive)) {
      return kImageSection;
    }
    if (shell.VIDEO.contains(needle, Qt::CaseInsensitive)) {
      return kVideoSection;
    }
    return kOtherSection;
  });
}

QString getNameExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot + 1);
}

bool isNamePassingFilter(const QString& name, const QString& filter) {
  return filter.isEmpty() || name.contains(filter, Qt::CaseInsensitive);
}

void subSortAsPage(std::vector<ListedEntry>& entries, bool folders) {
  // The keys are made once; the sort moves positions, not texts.
  std::vector<QString> lowered(entries.size());
  std::vector<QString> shown(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The `name` text of the item: display form, what XML holds of it, "/" for folders.
    shown[i] = xml::toXmlSafeText(fnctDisplayName(entries[i].name));
    if (folders) {
      shown[i] += QLatin1Char('/');
    }
    lowered[i] = fnctStylesheetLowerCase(shown[i]);
  }
  // The names of one folder often share a long start ("IMG_2024...", "entry 0001..."). The
  // four units after the start that all share decide most comparisons in one step, from a
  // key beside the position; only equal keys compare the texts.
  qsizetype shared = lowered.empty() ? 0 : lowered.front().size();
  for (const QString& name : lowered) {
    shared = std::min(shared, commonStart(lowered.front(), name));
  }
  struct Position {
    std::uint64_t head;
    std::size_t index;
  };
  std::vector<Position> order(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    order[i] = {headOf(lowered[i], shared), i};
  }
  std::sort(order.begin(), order.end(), [&](const Position& a, const Position& b) {
    if (a.head != b.head) {
      return a.head < b.head;
    }
    int comparison = compareCodePoints(lowered[a.index], lowered[b.index]);
    if (comparison == 0) {
      comparison = compareCodePoints(shown[a.index], shown[b.index]);
    }
    if (comparison == 0) {
      comparison = compareCodePoints(entries[a.index].name, entries[b.index].name);
    }
    return comparison < 0;
  });
  std::vector<ListedEntry> sorted;
  sorted.reserve(entries.size());
  for (const Position& position : order) {
    sorted.push_back(std::move(entries[position.index]));
  }
  entries = std::move(sorted);
}

std::optional<platform::OpenedPlace> fnctOpenListedPlace(const ListedFolder& listed, QByteArrayView native) {
  if (listed.folder == nullptr) {
    return std::nullopt;
  }
  std::optional<platform::OpenedPlace> place = platform::openPlaceBelow(listed.folder->handle(), native);
  if (!place) {
    return std::nullopt;
  }
  if (core::judgeOpenedPlace(*place, listed.shareFolder) != core::PlaceVerdict::Inside ||
      (listed.admits && !listed.admits(platform::chainOf(*place)))) {
    return std::nullopt;
  }
  return place;
}

std::optional<ListedFolder> fnctOpenListedFolder(const QString& folderPath, const QString& shareFolderPath) {
  std::optional<platform::OpenedPlace> place = platform::openPlace(platform::nativePath(folderPath));
  std::optional<platform::OpenedPlace> share =
      shareFolderPath.isEmpty() ? std::nullopt : platform::openPlace(platform::nativePath(shareFolderPath));
  if (!place || !place->status.isDirectory || (!shareFolderPath.isEmpty() && !share)) {
    return std::nullopt;
  }
  ListedFolder listed;
  listed.shareFolder = share ? share->identity : place->identity;
  if (core::judgeOpenedPlace(*place, listed.shareFolder) != core::PlaceVerdict::Inside) {
    return std::nullopt;
  }
  listed.chain = platform::chainOf(*place);
  platform::ScopedFileHandle handle(platform::reopenForReading(place->handle.get(), true));
  if (!handle.isValid()) {
    return std::nullopt;
  }
  listed.folder = std::make_shared<const platform::OpenFolder>(std::move(handle));
  return listed;
}

std::optional<FolderSnapshot> fnctReadFolderSnapshot(const ListedFolder& listed) {
  if (listed.folder == nullptr) {
    return std::nullopt;
  }
  std::optional<std::vector<platform::ReadFolderEntry>> entries = listed.folder->entries();
  if (!entries) {
    return std::nullopt;
  }
  FolderSnapshot snapshot;
  snapshot.listed = listed;
  snapshot.application = &core::applicationFolderIdentities();
  for (platform::ReadFolderEntry& entry : *entries) {
    switch (entry.type) {
      case platform::EntryType::File:
        snapshot.files.push_back({std::move(entry.name), false, std::move(entry.native)});
        break;
      case platform::EntryType::Folder:
        snapshot.folders.push_back({std::move(entry.name), false, std::move(entry.native)});
        break;
      case platform::EntryType::SymbolicLink: {
        // Judged now, so that a link to a folder sorts with the folders.
        ListedEntry link{std::move(entry.name), true, std::move(entry.native)};
        const std::optional<platform::OpenedPlace> place = fnctOpenListedPlace(snapshot.listed, link.native);
        if (place && place->status.isDirectory) {
          snapshot.folders.push_back(std::move(link));
        } else if (place && place->status.isRegularFile) {
          snapshot.files.push_back(std::move(link));
        }
        break;
      }
      case platform::EntryType::Other:
        break;
    }
  }
  subSortAsPage(snapshot.folders, true);
  subSortAsPage(snapshot.files, false);
  return snapshot;
}

LoopEnd BuildSubFolderItems(PageBuildState& state, const FolderSnapshot& snapshot, const QString& filter) {
  state.listedDiskFolders = 0;
  state.visibleDiskFolders = 0;
  for (const ListedEntry& entry : snapshot.folders) {
    if (state.blnAbort) {
      return LoopEnd::Aborted;
    }
    const std::optional<EntryData> data = readEntry(snapshot, entry, true);
    if (data && isShown(*data)) {
      if (isNamePassingFilter(entry.name, filter)) {
        BuildFolderItem(state.sections[kFolderSection], state.displays[kFolderSection].showby, data->hidden, entry.name,
                        platform::localDateTimeFromSecs(data->lastWriteSeconds), state.urlTagEncoded);
        ++state.listedDiskFolders;
      }
      ++state.visibleDiskFolders;
    }
    if (!subYieldToMessageLoop(state)) {
      return LoopEnd::Destroyed;
    }
  }
  return LoopEnd::Finished;
}

void BuildVirtualFolderItems(PageBuildState& state, const QString& filter) {
  state.listedVirtualFolders = 0;
  state.countedVirtualFolders = 0;
  QStringList listed;
  const core::tShares& shares = core::gConfiguration.Shared;
  // Compared decoded, as the request was mapped: the page's URL as the client wrote it, the
  // server paths as they are stored, encoded or written by hand.
  const QString page = core::fnctUrlDecodePath(state.serverFolderPath);
  for (qsizetype position = 1; position <= shares.count(); ++position) {
    if (state.blnAbort) {
      return;
    }
    const QString serverPath = core::fnctUrlDecodePath(shares.serverPath.at(position));
    if (!serverPath.startsWith(page, Qt::CaseInsensitive) || serverPath.compare(page, Qt::CaseInsensitive) == 0) {
      continue;
    }
    const QString rest = serverPath.mid(page.size());
    const QString name = rest.left(rest.indexOf(QLatin1Char('/')));
    if (name.isEmpty()) {
      continue;
    }
    if (!state.localFolderPath.isEmpty() &&
        core::fnctFolderExists(state.localFolderPath + name, false) == core::ExistenceCode::Usable) {
      continue;
    }
    const QString exact = page + name + QLatin1Char('/');
    bool anotherGivesIt = false;
    for (qsizetype other = 1; other <= shares.count() && !anotherGivesIt; ++other) {
      anotherGivesIt = other != position &&
                       core::fnctUrlDecodePath(shares.serverPath.at(other)).compare(exact, Qt::CaseInsensitive) == 0;
    }
    if (anotherGivesIt || listed.contains(name + QLatin1Char('/'), Qt::CaseInsensitive)) {
      continue;
    }
    if (isNamePassingFilter(name, filter)) {
      const QString& localPath = shares.localPath.at(position);
      BuildFolderItem(state.sections[kFolderSection], state.displays[kFolderSection].showby,
                      core::hasFileAttribute(localPath, core::kFileAttributeHidden), name,
                      core::getFileLastWriteDate(localPath), state.urlTagEncoded);
      ++state.listedVirtualFolders;
      listed << name + QLatin1Char('/');
    }
    ++state.countedVirtualFolders;
  }
}

LoopEnd BuildFileItems(PageBuildState& state, const FolderSnapshot& snapshot) {
  const std::array<DefaultItemIcons, kSectionCount> icons = defaultIconsOfSections();
  std::array<std::optional<FileItemWriter>, kSectionCount> writers;
  // Files of one type often follow one another: a name whose extension is the one before
  // keeps that text instead of a copy of its own.
  QString extension;
  for (const ListedEntry& entry : snapshot.files) {
    if (state.blnAbort) {
      return LoopEnd::Aborted;
    }
    const std::optional<EntryData> data = readEntry(snapshot, entry, false);
    if (data && isShown(*data)) {
      const qsizetype dot = entry.name.lastIndexOf(QLatin1Char('.'));
      if (dot < 0 || extension.isEmpty() || QStringView(entry.name).sliced(dot + 1) != extension) {
        extension = getNameExtension(entry.name);
      }
      const SectionIndex section = getFileSectionOf(extension);
      if (state.shareFiles[section]) {
        if (isNamePassingFilter(entry.name, state.displays[section].filter)) {
          const bool withMp3 = section == kSoundSection && isArtistOrAlbum(state.displays[section].sortby);
          if (!writers[section]) {
            writers[section].emplace(state.displays[section].showby, icons[section]);
          }
          appendFileItem(*writers[section], state, snapshot, section, entry, extension, *data, withMp3);
          ++state.sectionItems[section];
        }
        ++state.filesSeen[section];
      }
    }
    if (!subYieldToMessageLoop(state)) {
      return LoopEnd::Destroyed;
    }
  }
  return LoopEnd::Finished;
}

LoopEnd BuildSectionFileItems(PageBuildState& state, const FolderSnapshot& snapshot, SectionIndex section,
                              const QString& extensionList, int& count) {
  count = 0;
  const xml::Element element = state.sections[section];
  const bool withMp3 = isArtistOrAlbum(element.attribute(latin("sortby")));
  FileItemWriter writer(state.displays[section].showby, defaultIconsOfSections()[section]);
  int items = 0;
  for (const ListedEntry& entry : snapshot.files) {
    if (state.blnAbort) {
      return LoopEnd::Aborted;
    }
    const std::optional<EntryData> data = readEntry(snapshot, entry, false);
    if (data && isShown(*data)) {
      const QString extension = getNameExtension(entry.name);
      const QString needle = QLatin1Char('.') + extension + QLatin1Char(';');
      const bool listed = extensionList.contains(needle, Qt::CaseInsensitive);
      if (section == kOtherSection ? !listed : listed) {
        appendFileItem(writer, state, snapshot, section, entry, extension, *data, withMp3);
        ++items;
      }
    }
    if (!subYieldToMessageLoop(state)) {
      return LoopEnd::Destroyed;
    }
  }
  count = items;
  return LoopEnd::Finished;
}

}  // namespace orv::content
