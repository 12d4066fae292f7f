/*
 * Maps a file extension to the Content-Type sent with it, falling back to
 * application/octet-stream. At compile time the table is copied into a version sorted by extension
 * and into a parallel array of packed 128-bit keys. A static_assert checks that the rows are
 * non-empty, at most 16 characters, free of NUL, lower-case ASCII and strictly ordered by those
 * keys. getMimeType binary-searches the packed keys for a short ASCII extension and scans the
 * table with a case-insensitive comparison for anything else. The byte arrays it returns wrap the
 * static texts without copying them.
 */
#include "server/mime_types.h"

#include "core/ignoring_case.h"

#include <QLatin1StringView>

#include <algorithm>
#include <array>
#include <string_view>

namespace orv::server {
namespace {

struct MimeType {
  std::string_view extension;
  std::string_view type;
};

// One entry per extension; extensions of one type stand together. No extension is listed
// twice, so the order only helps reading.
constexpr std::array<MimeType, 164> kMimeTypes{{
    {"bmp", "image/bmp"},
    {"cgm", "image/cgm"},
    {"gif", "image/gif"},
    {"ief", "image/ief"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"jpe", "image/jpeg"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"tiff", "image/tiff"},
    {"tif", "image/tiff"},
    {"djvu", "image/vnd.djvu"},
    {"djv", "image/vnd.djvu"},
    {"wbmp", "image/vnd.wap.wbmp"},
    {"ras", "image/x-cmu-raster"},
    {"ico", "image/x-icon"},
    {"pnm", "image/x-portable-anymap"},
    {"pbm", "image/x-portable-bitmap"},
    {"pgm", "image/x-portable-graymap"},
    {"ppm", "image/x-portable-pixmap"},
    {"rgb", "image/x-rgb"},
    {"xbm", "image/x-xbitmap"},
    {"xpm", "image/x-xpixmap"},
    {"xwd", "image/x-xwindowdump"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"mpeg", "video/mpeg"},
    {"mpg", "video/mpeg"},
    {"mpe", "video/mpeg"},
    {"qt", "video/quicktime"},
    {"mov", "video/quicktime"},
    {"mxu", "video/vnd.mpegurl"},
    {"m4u", "video/vnd.mpegurl"},
    {"avi", "video/x-msvideo"},
    {"movie", "video/x-sgi-movie"},
    // What browsers play in a page: with a type of its own, not as a download.
    {"mp4", "video/mp4"},
    {"m4v", "video/mp4"},
    {"webm", "video/webm"},
    {"ogv", "video/ogg"},
    {"au", "audio/basic"},
    {"snd", "audio/basic"},
    {"mid", "audio/midi"},
    {"midi", "audio/midi"},
    {"kar", "audio/midi"},
    {"mpga", "audio/mpeg"},
    {"mp2", "audio/mpeg"},
    {"mp3", "audio/mpeg"},
    {"aif", "audio/x-aiff"},
    {"aiff", "audio/x-aiff"},
    {"aifc", "audio/x-aiff"},
    {"m3u", "audio/x-mpegurl"},
    {"ram", "audio/x-pn-realaudio"},
    {"ra", "audio/x-pn-realaudio"},
    {"pls", "audio/scpls"},
    {"wav", "audio/x-wav"},
    {"oga", "audio/ogg"},
    {"opus", "audio/ogg"},
    {"flac", "audio/flac"},
    {"m4a", "audio/mp4"},
    {"ics", "text/calendar"},
    {"ifb", "text/calendar"},
    {"css", "text/css"},
    {"html", "text/html"},
    {"htm", "text/html"},
    {"asc", "text/plain"},
    {"txt", "text/plain"},
    {"rtx", "text/richtext"},
    {"rtf", "text/rtf"},
    {"sgml", "text/sgml"},
    {"sgm", "text/sgml"},
    {"tsv", "text/tab-separated-values"},
    {"wml", "text/vnd.wap.wml"},
    {"wmls", "text/vnd.wap.wmlscript"},
    {"etx", "text/x-setext"},
    {"ez", "application/andrew-inset"},
    {"atom", "application/atom+xml"},
    {"hqx", "application/mac-binhex40"},
    {"cpt", "application/mac-compactpro"},
    {"mathml", "application/mathml+xml"},
    {"doc", "application/msword"},
    {"bin", "application/octet-stream"},
    {"dms", "application/octet-stream"},
    {"lha", "application/octet-stream"},
    {"lzh", "application/octet-stream"},
    {"exe", "application/octet-stream"},
    {"class", "application/octet-stream"},
    {"so", "application/octet-stream"},
    {"dll", "application/octet-stream"},
    {"dmg", "application/octet-stream"},
    {"oda", "application/oda"},
    {"ogg", "application/ogg"},
    {"pdf", "application/pdf"},
    {"ai", "application/postscript"},
    {"eps", "application/postscript"},
    {"ps", "application/postscript"},
    {"rdf", "application/rdf+xml"},
    {"smi", "application/smil"},
    {"smil", "application/smil"},
    {"gram", "application/srgs"},
    {"grxml", "application/srgs+xml"},
    {"mif", "application/vnd.mif"},
    {"xls", "application/vnd.ms-excel"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"wbxml", "application/vnd.wap.wbxml"},
    {"wmlc", "application/vnd.wap.wmlc"},
    {"wmlsc", "application/vnd.wap.wmlscriptc"},
    {"vxml", "application/voicexml+xml"},
    {"bcpio", "application/x-bcpio"},
    {"vcd", "application/x-cdlink"},
    {"pgn", "application/x-chess-pgn"},
    {"cpio", "application/x-cpio"},
    {"csh", "application/x-csh"},
    {"dcr", "application/x-director"},
    {"dir", "application/x-director"},
    {"dxr", "application/x-director"},
    {"dvi", "application/x-dvi"},
    {"spl", "application/x-futuresplash"},
    {"gtar", "application/x-gtar"},
    {"hdf", "application/x-hdf"},
    {"skp", "application/x-koan"},
    {"skd", "application/x-koan"},
    {"skt", "application/x-koan"},
    {"skm", "application/x-koan"},
    {"latex", "application/x-latex"},
    {"nc", "application/x-netcdf"},
    {"cdf", "application/x-netcdf"},
    {"sh", "application/x-sh"},
    {"shar", "application/x-shar"},
    {"swf", "application/x-shockwave-flash"},
    {"sit", "application/x-stuffit"},
    {"sv4cpio", "application/x-sv4cpio"},
    {"sv4crc", "application/x-sv4crc"},
    {"tar", "application/x-tar"},
    {"tcl", "application/x-tcl"},
    {"tex", "application/x-tex"},
    {"texinfo", "application/x-texinfo"},
    {"texi", "application/x-texinfo"},
    {"t", "application/x-troff"},
    {"tr", "application/x-troff"},
    {"roff", "application/x-troff"},
    {"man", "application/x-troff-man"},
    {"me", "application/x-troff-me"},
    {"ms", "application/x-troff-ms"},
    {"ustar", "application/x-ustar"},
    {"src", "application/x-wais-source"},
    {"xhtml", "application/xhtml+xml"},
    {"xht", "application/xhtml+xml"},
    {"xslt", "application/xslt+xml"},
    {"xml", "application/xml"},
    {"xsl", "application/xml"},
    {"dtd", "application/xml-dtd"},
    {"zip", "application/zip"},
    {"rm", "application/vnd.rn-realmedia"},
    {"pdb", "chemical/x-pdb"},
    {"igs", "model/iges"},
    {"iges", "model/iges"},
    {"msh", "model/mesh"},
    {"mesh", "model/mesh"},
    {"silo", "model/mesh"},
    {"wrl", "model/vrml"},
    {"vrml", "model/vrml"},
    {"ice", "x-conference/x-cooltalk"},
    // Scripts need a JavaScript type (RFC 9239) for browsers to run them as modules.
    {"js", "text/javascript"},
    {"xyz", "chemical/x-xyz"},
}};

// The answer for any extension that no row matches, in either search.
constexpr std::string_view kDefaultType = "application/octet-stream";

// fromRawData wraps the bytes without copying, which holds only because every text passed here has
// static storage.
QByteArray fromStatic(std::string_view text) {
  return QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
}

// Rejects any byte of 0x80 or above as well as the upper-case letters, so a listed extension is
// already in the form getMimeType lowers a request's extension to.
constexpr bool isLowerAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80 || (c >= 'A' && c <= 'Z')) {
      return false;
    }
  }
  return true;
}

// The rows by extension, for a binary search of an ASCII extension.
constexpr std::array<MimeType, kMimeTypes.size()> sortedByExtension() {
  // std::sort is constexpr since C++20, so this sorted copy is made at compile time, while
  // kMimeTypes keeps its grouping by type.
  std::array<MimeType, kMimeTypes.size()> rows = kMimeTypes;
  std::sort(rows.begin(), rows.end(), [](const MimeType& a, const MimeType& b) { return a.extension < b.extension; });
  return rows;
}

constexpr std::array<MimeType, kMimeTypes.size()> kByExtension = sortedByExtension();

// Two 64-bit halves of eight bytes each hold at most 16 characters; longer extensions take the
// case-insensitive scan.
constexpr qsizetype kLongestAsciiLookUp = 16;

// An ASCII extension of up to 16 characters, none NUL, as two numbers with its first
// character highest and zeros after its end: they order as the texts do, and comparing two
// numbers costs less than comparing texts at each step of the search.
struct PackedExtension {
  quint64 high = 0;
  quint64 low = 0;

  constexpr bool operator<(const PackedExtension& other) const {
    // Compares the first eight characters, then the next eight. For example, "jpeg" sorts before
    // "jpg" because at the third byte 'e' is less than 'g', and "t" sorts before "tr" because the
    // zero after "t" is less than 'r'.
    return high != other.high ? high < other.high : low < other.low;
  }
  constexpr bool operator==(const PackedExtension& other) const = default;
};

constexpr void setCharacter(PackedExtension& packed, std::size_t place, unsigned char character) {
  // Places 0 to 7 go to high and places 8 to 15 go to low, with the first character of each half
  // in its top byte: place 0 shifts by 56, place 9 by 48 and place 15 by 0. A place of 16 would
  // shift by 56 in low and mix with place 8, so every caller keeps to 16 characters.
  quint64& half = place < 8 ? packed.high : packed.low;
  half |= static_cast<quint64>(character) << (8 * (7 - place % 8));
}

constexpr PackedExtension packed(std::string_view extension) {
  PackedExtension result;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    setCharacter(result, i, static_cast<unsigned char>(extension[i]));
  }
  return result;
}

constexpr std::array<PackedExtension, kByExtension.size()> packedByExtension() {
  std::array<PackedExtension, kByExtension.size()> keys{};
  for (std::size_t i = 0; i < kByExtension.size(); ++i) {
    // Built from the sorted rows, so index i here and index i in kByExtension name the same row.
    keys[i] = packed(kByExtension[i].extension);
  }
  return keys;
}

constexpr std::array<PackedExtension, kByExtension.size()> kPackedByExtension = packedByExtension();

constexpr bool isSearchable() {
  for (std::size_t i = 0; i < kByExtension.size(); ++i) {
    const std::string_view extension = kByExtension[i].extension;
    // Strictly rising keys also prove that no two rows share an extension, and only lower-case
    // rows can equal the lowered keys that getMimeType builds.
    if (!isLowerAscii(extension) || extension.empty() ||
        extension.size() > static_cast<std::size_t>(kLongestAsciiLookUp) ||
        extension.find('\0') != std::string_view::npos ||
        (i > 0 && !(kPackedByExtension[i - 1] < kPackedByExtension[i]))) {
      return false;
    }
  }
  return true;
}
// Any failed check stops the build instead of leaving lower_bound to search a misordered or
// ambiguous table.
static_assert(isSearchable(), "extensions are distinct, short, and in lower-case ASCII");

}  // namespace

QByteArray getMimeType(QStringView extension) {
  // Every answer looks its type up: an ASCII extension, lowered and packed, is searched among
  // the sorted rows; any other goes through Unicode's case folding, which can still match a
  // listed one. A NUL would pack as the end of a shorter extension: it takes the long way,
  // where no row matches it.
  if (extension.size() <= kLongestAsciiLookUp) {
    PackedExtension key;
    bool plain = true;
    // The loop ends after the first NUL or non-ASCII unit; that unit is still packed, but plain is
    // then false and the key goes unused.
    for (qsizetype i = 0; i < extension.size() && plain; ++i) {
      const char16_t unit = extension[i].unicode();
      plain = unit != 0 && unit < 0x80;
      // Only A to Z are lowered here, so "JPG" packs as "jpg" and finds image/jpeg.
      const auto lowered = static_cast<char16_t>(unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit);
      setCharacter(key, static_cast<std::size_t>(i), static_cast<unsigned char>(lowered));
    }
    if (plain) {
      // lower_bound returns the first key not less than the request's; only an equal key is a hit,
      // and its index picks the type from kByExtension. An empty extension equals no listed key,
      // since every row is non-empty, and gets the default type.
      const auto found = std::lower_bound(kPackedByExtension.begin(), kPackedByExtension.end(), key);
      return fromStatic(found != kPackedByExtension.end() && *found == key
                            ? kByExtension[static_cast<std::size_t>(found - kPackedByExtension.begin())].type
                            : kDefaultType);
    }
  }
  // Extensions longer than 16 units, or holding a NUL or non-ASCII unit, are compared with each
  // row in turn; the first row equal to them when case is ignored gives the type.
  for (const MimeType& row : kMimeTypes) {
    if (core::equalsIgnoringCase(
            extension, QLatin1StringView(row.extension.data(), static_cast<qsizetype>(row.extension.size())))) {
      return fromStatic(row.type);
    }
  }
  return fromStatic(kDefaultType);
}

}  // namespace orv::server
