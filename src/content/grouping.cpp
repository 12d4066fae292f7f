#include "content/grouping.h"

#include "content/folder_enumeration.h"
#include "content/xsl_stylesheets.h"
#include "core/language.h"
#include "core/text_encoding.h"
#include "platform/file_places.h"
#include "platform/xml_child_order.h"

#include <QLocale>
#include <QRegularExpression>

#include <vector>

namespace orv::content {
namespace {

QString latin(const char* text) {
  return QString::fromLatin1(text);
}

// The search endpoint and the fixed parameter that follows the query.
constexpr const char* kWebSearchEndpoint = "https://duckduckgo.com/?q=";
constexpr const char* kWebSearchExtra = "&ia=web";

// The picture of an artist or album group: a regular file of the page's folder named after
// the group, as a request for it would find it (fnctOpenListedPlace), or the resource icon
// of the kind. Each name is opened from the listed folder as a path, and what it leads to is
// opened for reading only once that handle shows a regular file: a pipe or a device given
// the name meanwhile is never opened. A name that holds "/" cannot name a file of the folder.
QString groupPicture(const PageBuildState& state, const QString& name, bool artist) {
  if (state.listedFolder && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0))) {
    for (const char* extension : {".bmp", ".jpg", ".png"}) {
      const QString file = name + latin(extension);
      const std::optional<platform::OpenedPlace> place =
          fnctOpenListedPlace(*state.listedFolder, platform::nativePath(file));
      if (place && place->status.isRegularFile &&
          platform::ScopedFileHandle(platform::reopenForReading(place->handle.get(), false)).isValid()) {
        return core::fnctUrlEncode(file);
      }
    }
  }
  return core::fnctUrlEncode(latin(artist ? "/?res=groupdetails_artist.png" : "/?res=groupdetails_album.png"));
}

void decorateDateGroups(xml::Element section) {
  for (xml::Element group : section.childElements(latin("group"))) {
    const QDate date = QDate::fromString(group.attribute(latin("name")), latin("yyyy/MM/dd"));
    if (date.isValid()) {
      group.setAttribute(latin("name"), fnctFormatGroupDate(date));
    }
  }
}

void decorateArtistAlbumGroups(const PageBuildState& state, xml::Element section, const QString& sortValue) {
  const bool artist = sortValue.compare(latin("artist"), Qt::CaseInsensitive) == 0;
  const QString unknownArtist = core::gLanguage.text(u"HTLM/GROUP/UNKNOW_ARTIST");
  for (xml::Element group : section.childElements(latin("group"))) {
    const QString name = group.attribute(latin("name"));
    group.setAttribute(latin("img"), groupPicture(state, name, artist));
    group.setAttribute(latin("playlist"), QLatin1Char('?') + sortValue + QLatin1Char(':') +
                                              core::fnctUrlEncode(name.toLower()) + latin(".pls"));
    if (artist && name.compare(unknownArtist, Qt::CaseInsensitive) != 0) {
      group.setAttribute(latin("website"), fnctWebSearchUrl(name));
    }
  }
}

// The group stylesheet's one group of all the items (showgroup 'false', no artist or album
// sort, at least one item), made in place: the items move into the group instead of being
// copied into a new document, which on a large folder would hold a second tree of every
// item at once. The section's attributes come in the order the stylesheet writes them.
// False, with nothing changed, when the section is not such a case.
bool subGroupAllInPlace(xml::Element section) {
  static const char* const kAttributes[] = {"type",      "showby", "sortby",   "sortorder",
                                            "showgroup", "filter", "diskitems"};
  const QString sortby = section.attribute(latin("sortby"));
  if (section.attribute(latin("showgroup")) != latin("false") || sortby == latin("artist") ||
      sortby == latin("album")) {
    return false;
  }
  QStringList values;
  for (const char* name : kAttributes) {
    values << section.attribute(latin(name));
  }
  if (section.wrapChildElements("group", "item").isNull()) {
    return false;
  }
  for (const char* name : kAttributes) {
    section.removeAttribute(latin(name));
  }
  for (std::size_t i = 0; i < std::size(kAttributes); ++i) {
    section.setAttribute(latin(kAttributes[i]), values.at(static_cast<qsizetype>(i)));
  }
  return true;
}

// The items of the section put in the sort stylesheet's order where they stand. The sort's
// own result is a copy of every item, which on a large folder stood beside the listing as a
// second tree of it; here the same sort writes only the items' places, and they are moved.
// False, with nothing changed, when the section holds anything else than plain items.
bool subSortInPlace(xml::Document& section) {
  static const auto marks = std::make_shared<const xml::Document>(getXslSortMarksStylesheet());
  const std::shared_ptr<const xml::Stylesheet> order = fnctParsedStylesheet(marks);
  return order && xml::orderChildElements(*order, section, "item", kSortMarkAttribute);
}

}  // namespace

std::shared_ptr<const xml::Stylesheet> fnctParsedStylesheet(const core::StylesheetDocument& document) {
  struct Cached {
    std::weak_ptr<const xml::Document> source;
    std::shared_ptr<const xml::Stylesheet> parsed;
  };
  static std::vector<Cached> cache;
  if (!document || document->isNull()) {
    return nullptr;
  }
  std::erase_if(cache, [](const Cached& entry) { return entry.source.expired(); });
  for (const Cached& entry : cache) {
    if (entry.source.lock() == document) {
      return entry.parsed;
    }
  }
  std::shared_ptr<const xml::Stylesheet> parsed =
      std::make_shared<const xml::Stylesheet>(xml::Stylesheet::fromDocument(*document));
  // A document that is no stylesheet is remembered as such, not parsed again for each page.
  if (parsed->isNull()) {
    parsed.reset();
  }
  cache.push_back({document, parsed});
  return parsed;
}

QString fnctWebSearchUrl(const QString& text) {
  // The URL encoding keeps "&", "=" and "?", which would end or split the query value.
  QString query = core::fnctUrlEncode(text);
  query.replace(QLatin1Char('&'), latin("%26"))
      .replace(QLatin1Char('='), latin("%3D"))
      .replace(QLatin1Char('?'), latin("%3F"));
  return latin(kWebSearchEndpoint) + query + latin(kWebSearchExtra);
}

QString fnctFormatGroupDate(const QDate& date) {
  const QLocale locale;
  static const QRegularExpression twoDigitYear(latin("(?<!y)yy(?!y)"));
  QString format = locale.dateFormat(QLocale::ShortFormat);
  format.replace(twoDigitYear, latin("yyyy"));
  return locale.toString(date, format);
}

bool BuildSectionGroups(PageBuildState& state, SectionIndex section, bool sortNeeded, const QString& sortValue,
                        bool groupSwitch) {
  const core::tAppState& app = core::gConfiguration.AppState;
  const std::shared_ptr<const xml::Stylesheet> group = fnctParsedStylesheet(app.objXslGroupDocument);
  if (!group) {
    return false;
  }
  xml::Document sorted = xml::Document::null();
  if (sortNeeded) {
    const std::shared_ptr<const xml::Stylesheet> sort = fnctParsedStylesheet(app.objXslSortDocument);
    if (!sort) {
      return false;
    }
    if (!subSortInPlace(state.sectionDocuments[section])) {
      // The sort writes no text as markup, so its result tree serves as it is.
      sorted = sort->transform(state.sectionDocuments[section]);
      if (sorted.isNull()) {
        return false;
      }
    }
  }
  const bool copied = !sorted.isNull();
  const bool byArtistOrAlbum = sortValue.compare(latin("artist"), Qt::CaseInsensitive) == 0 ||
                               sortValue.compare(latin("album"), Qt::CaseInsensitive) == 0;
  // Only the groups that end where the sort value changes (a letter, a type, a date, an
  // artist or album) write their start tags as text, read back as markup. One group of all
  // the items, the page's default, has none to read back: its result serves as it stands.
  const bool groupsWriteTags = groupSwitch || byArtistOrAlbum;
  xml::Document& input = copied ? sorted : state.sectionDocuments[section];
  // A document the build is done with is freed at once: the page's peak is then its two
  // largest trees at most, not every tree it made on the way.
  if (!groupsWriteTags && subGroupAllInPlace(input.documentElement())) {
    if (copied) {
      state.sectionDocuments[section] = std::move(sorted);
    }
    state.sections[section] = state.sectionDocuments[section].documentElement();
    return true;
  }
  xml::Document result = groupsWriteTags ? fnctTransformSection(*group, input) : group->transformSharing(input);
  const xml::Element grouped = result.documentElement();
  if (grouped.isNull() || grouped.name() != latin("section")) {
    return false;
  }
  if (sortValue.compare(latin("date"), Qt::CaseInsensitive) == 0 && groupSwitch) {
    decorateDateGroups(grouped);
  }
  if (byArtistOrAlbum) {
    decorateArtistAlbumGroups(state, grouped, sortValue);
  }
  state.sectionDocuments[section] = std::move(result);
  state.sections[section] = grouped;
  return true;
}

}  // namespace orv::content
