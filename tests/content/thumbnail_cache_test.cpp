/*
 * Exercises the thumbnail cache: the global index gMiniaturesCache of source paths, thumbnail
 * files and tags, its load from and save to cache.xml, the rule for thumbnail names, the start-up
 * sweep of unindexed thumbnails, and the fullness check and trim. Most tests build state on disk
 * through the ThumbnailTest helpers, then either load cache.xml into gMiniaturesCache or add
 * entries directly. They act on the cache and check the index order, the folder's files, and
 * sometimes a save and reload. Entries keep the order they were added, oldest first, and the
 * positional lists are read from 1 to count().
 */
#include "content/thumbnail_cache.h"

#include "core/application_folder.h"
#include "core/configuration.h"
#include "core/debug_log.h"
#include "core/file_utils.h"
#include "platform/surrogate_escape.h"

#include "support/qt_printers.h"
#include "thumbnail_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;
using orv::content::FindMiniatureInCache;
using orv::content::fnctLoadMiniaturesCache;
using orv::content::gMiniaturesCache;
using orv::content::isMiniatureId;
using orv::content::isMiniaturesCacheFull;
using orv::content::subAddMiniatureInCache;
using orv::content::subSaveMiniaturesCache;
using orv::content::subTrimMiniaturesCache;
using orv::content::tMiniaturesCache;
using orv::core::gConfiguration;
using orv::core::getFileEtag;
using thumbnail_test::readBytes;
using thumbnail_test::touch;

class ThumbnailCache : public thumbnail_test::ThumbnailTest {
 protected:
  // A source file and a thumbnail file for it, indexed as current.
  QString addIndexed(const QString& name, const QString& id, qint64 thumbnailBytes = 10) {
    const QString source = writeSource(name, "source " + name.toUtf8());
    const QString thumbnail = writeCacheFile(id, QByteArray(thumbnailBytes, 'b'));
    // The tag is taken right after the source is written, so the entry stays current until a test
    // touches or removes the source. The entry goes to the end of the index as its newest.
    gMiniaturesCache.add(source, thumbnail, getFileEtag(source));
    return source;
  }

  QString cacheXml() const { return cacheFile(u"cache.xml"_s); }
};

// The tag of the source's present version with every field written without leading zeros,
// as indexes of other versions of the program hold it.
QString unpaddedEtag(const QString& source) {
  // Example: a file written 2006-03-07 14:05:09 and holding 10 bytes gives 7D6, 3, 7, E, 5, 9 and
  // A, so the tag is 7D6375E59A, whereas the padded tag begins 07D603070E0509.
  const QFileInfo info(source);
  const QDateTime written = info.lastModified();
  QString tag;
  for (const int field : {written.date().year(), written.date().month(), written.date().day(), written.time().hour(),
                          written.time().minute(), written.time().second()}) {
    tag += QString::number(field, 16).toUpper();
  }
  return tag + QString::number(info.size(), 16).toUpper();
}

// A name counts only if it is one to seven ASCII digits, with leading zeros allowed. Eight digits,
// signs, spaces, exponents, path parts, a hex prefix and non-ASCII digits are all refused.
TEST(ThumbnailCacheNames, OnlyShortDecimalNamesAreThumbnails) {
  const struct {
    const char* text;
    bool expected;
  } rows[] = {
      {"0", true},     {"9999998", true}, {"0012", true},  {"12345678", false}, {"", false},
      {"12a", false},  {"-3", false},     {" 12", false},  {"1e5", false},      {"..", false},
      {"../7", false}, {"7/8", false},    {"&H10", false}, {"١٢", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(isMiniatureId(QString::fromUtf8(row.text)), row.expected) << row.text;
  }
}

// Five entries go in and only kept survives. changed's tag goes stale, deleted's source is gone,
// entry 4 has no thumbnail file, and unpadded's tag is in the unpadded form, so each of these four
// is dropped.
TEST_F(ThumbnailCache, LoadKeepsCurrentEntriesAndDropsStaleOnes) {
  const QString kept = writeSource(u"kept.jpg"_s, "kept");
  const QString changed = writeSource(u"changed.jpg"_s, "changed");
  const QString deleted = writeSource(u"deleted.jpg"_s, "deleted");
  const QString unpadded = writeSource(u"unpadded.jpg"_s, "unpadded");
  const QString keptEtag = getFileEtag(kept);
  const QString changedEtag = getFileEtag(changed);
  writeCacheFile(u"1"_s, "one");
  writeCacheFile(u"2"_s, "two");
  writeCacheFile(u"3"_s, "three");
  writeCacheFile(u"5"_s, "five");
  writeCacheXml(entry(kept, u"1"_s, keptEtag.toLower()) +          // tags compare ignoring case on load
                entry(changed, u"2"_s, changedEtag) +              // its source is written again below
                entry(deleted, u"3"_s, getFileEtag(deleted)) +     // its source goes
                entry(u"/nowhere.jpg"_s, u"4"_s, u"-1"_s) +        // no thumbnail file 4
                entry(unpadded, u"5"_s, unpaddedEtag(unpadded)));  // a tag of another form
  // Changes the source after cache.xml was written, so the tag stored there no longer matches.
  touch(changed, 10);
  QFile::remove(deleted);

  gMiniaturesCache = fnctLoadMiniaturesCache(cacheXml());
  EXPECT_EQ(indexedSources(), QStringList{kept});
  EXPECT_EQ(gMiniaturesCache.colMiniatureFiles.value(kept), cacheFile(u"1"_s));
  // The thumbnails of the dropped entries can never be found again, so they go.
  EXPECT_EQ(cacheEntries(), (QStringList{u"1"_s, u"cache.xml"_s}));

  // Saving writes only the surviving entry, and that entry loads again.
  ASSERT_TRUE(subSaveMiniaturesCache(cacheXml()).ok);
  EXPECT_EQ(fnctLoadMiniaturesCache(cacheXml()).count(), 1);
}

// Any cache.xml that does not parse with a closed CACHE root, and a missing file, both give zero
// entries rather than a partial index.
TEST_F(ThumbnailCache, UnreadableIndexFilesGiveAnEmptyIndex) {
  const QString source = writeSource(u"a.jpg"_s, "a");
  writeCacheFile(u"1"_s, "one");
  const QByteArray valid = entry(source, u"1"_s, getFileEtag(source));
  const struct {
    const char* what;
    QByteArray bytes;
  } rows[] = {
      {"empty file", ""},
      {"not XML", "MINIATURE path=a"},
      {"unclosed root", "<CACHE>" + valid},
      {"another root", "<OTHER>" + valid + "</OTHER>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row replaces cache.xml. The valid entry inside the last two rows must still be refused,
    // because its wrapper is wrong.
    app_.write(u"cache/cache.xml"_s, row.bytes);
    EXPECT_EQ(fnctLoadMiniaturesCache(cacheXml()).count(), 0);
  }
  EXPECT_EQ(fnctLoadMiniaturesCache(app_.file(u"cache/missing.xml"_s)).count(), 0);
}

// One damaged or repeated element costs only itself: dropping the whole index would orphan
// every thumbnail in the folder, which then holds it over its limit for good.
TEST_F(ThumbnailCache, BadOrRepeatedEntriesAreSkippedOneByOne) {
  const QString a = writeSource(u"a.jpg"_s, "a");
  const QString b = writeSource(u"b.jpg"_s, "b");
  const QString c = writeSource(u"c.jpg"_s, "c");
  for (const char* id : {"1", "2", "3", "4"}) {
    writeCacheFile(QString::fromLatin1(id), id);
  }
  // Only a's first entry and c's second, with id 4, survive. b's entry lacks an etag, the
  // upper-case path repeats a, and c's first entry claims id 1, which a already holds.
  writeCacheXml(entry(a, u"1"_s, getFileEtag(a)) + "<MINIATURE path=\"" + b.toUtf8() + "\" id=\"2\"/>" +  // no etag
                entry(a.toUpper(), u"3"_s, getFileEtag(a)) +  // the same path again (case ignored)
                entry(c, u"1"_s, getFileEtag(c)) +            // thumbnail 1 is a's
                entry(c, u"4"_s, getFileEtag(c)));
  gMiniaturesCache = fnctLoadMiniaturesCache(cacheXml());
  EXPECT_EQ(indexedSources(), (QStringList{a, c}));
  EXPECT_EQ(gMiniaturesCache.colMiniatureFiles.value(c), cacheFile(u"4"_s));
}

// cache.xml is a file anyone with access to the folder may edit: its ids must never lead
// the cache to read, serve or delete anything outside the folder.
TEST_F(ThumbnailCache, IdsThatLeaveTheFolderAreRefused) {
  // Six ids, none of which leads to a thumbnail file inside the cache folder: an absolute path,
  // two relative climbs, 777 (a link to the secret file), a leading slash and a trailing slash.
  // All six are refused, so the index loads empty.
  const QString source = writeSource(u"a.jpg"_s, "a");
  const QString etag = getFileEtag(source);
  const QString outside = writeSource(u"secret"_s, "secret");
  const QString outsideNumber = writeSource(u"55"_s, "not ours");
  app_.write(u"config.xml"_s, "<CONFIGURATION/>");
  ASSERT_TRUE(QDir().mkpath(cacheFolder()));
  ASSERT_TRUE(QFile::link(outside, cacheFile(u"777"_s)));
  const QString ids[] = {outside,  u"../config.xml"_s, u"../../"_s + QDir(sources_.path()).dirName() + u"/55"_s,
                         u"777"_s, u"/55"_s,           u"55/"_s};
  QByteArray entries;
  for (const QString& id : ids) {
    entries += entry(source, id, etag);
  }
  writeCacheXml(entries);

  gMiniaturesCache = fnctLoadMiniaturesCache(cacheXml());
  EXPECT_EQ(gMiniaturesCache.count(), 0);
  EXPECT_FALSE(FindMiniatureInCache(source));

  // A 1-byte limit makes the trim delete all it may. With nothing indexed, the trim and the save
  // must leave every outside file, the application's config.xml and the link as they were.
  gConfiguration.Other.MINATURE_CACHE_SIZE_MAX = 1;
  subTrimMiniaturesCache();
  ASSERT_TRUE(subSaveMiniaturesCache(cacheXml()).ok);
  EXPECT_EQ(readBytes(outside), "secret");
  EXPECT_EQ(readBytes(outsideNumber), "not ours");
  EXPECT_TRUE(QFile::exists(app_.file(u"config.xml"_s)));
  EXPECT_TRUE(QFileInfo(cacheFile(u"777"_s)).isSymLink());  // not a thumbnail of ours: left alone
}

// Of the cache folder's entries, only 11 is removed. 10 is indexed, notes.txt is not a thumbnail
// name, sub and its 12 lie below the folder, and 13 is a link whose target keeps its bytes.
TEST_F(ThumbnailCache, LoadDeletesOnlyUnindexedThumbnailFiles) {
  const QString source = writeSource(u"a.jpg"_s, "a");
  writeCacheFile(u"10"_s, "indexed");
  writeCacheFile(u"11"_s, "orphan, left by a run that ended without saving");
  writeCacheFile(u"notes.txt"_s, "not a thumbnail");
  writeCacheFile(u"sub/12"_s, "below the folder");
  writeCacheXml(entry(source, u"10"_s, getFileEtag(source)));
  ASSERT_TRUE(QFile::link(sources_.file(u"a.jpg"_s), cacheFile(u"13"_s)));

  gMiniaturesCache = fnctLoadMiniaturesCache(cacheXml());
  EXPECT_EQ(cacheEntries(), (QStringList{u"10"_s, u"13"_s, u"cache.xml"_s, u"notes.txt"_s, u"sub"_s}));
  EXPECT_EQ(readBytes(source), "a");
  EXPECT_TRUE(QFile::exists(cacheFile(u"sub/12"_s)));
}

// The user's own files with numbered names in a folder that cache/ links to (the cache kept
// on another disk, or a link made by mistake): the link is used as the cache, and nothing
// in the folder it names is deleted at start-up.
TEST_F(ThumbnailCache, ACacheFolderThatIsALinkIsUsedButNeverSwept) {
  // The cache folder is a link to another folder holding one indexed thumbnail and two id-like
  // files of the user's. The load uses entry 10, leaves 11 and 2024, and logs exactly one line
  // saying so.
  const TempFolder elsewhere;
  const QString source = writeSource(u"a.jpg"_s, "a");
  elsewhere.write(u"10"_s, "the thumbnail of a.jpg");
  elsewhere.write(u"11"_s, "a file of the user's");
  elsewhere.write(u"2024"_s, "another");
  ASSERT_TRUE(QFile::link(elsewhere.path(), cacheFolder()));
  writeCacheXml(entry(source, u"10"_s, getFileEtag(source)));

  gConfiguration.AppState.blnDebugFormLoaded = true;  // the log takes lines while it is shown
  // Cleared so that the count below holds only the lines the load writes.
  orv::core::debugEventLog().clear();
  gMiniaturesCache = fnctLoadMiniaturesCache(cacheXml());
  ASSERT_EQ(orv::core::debugEventLog().count(), 1);
  EXPECT_TRUE(orv::core::debugEventLog().line(0).text.endsWith(
      u"The thumbnail folder "_s + cacheFolder() + u" is a link to "_s + elsewhere.path() +
      u": its thumbnails are used, and no file in it is deleted at start-up."_s))
      << orv::core::debugEventLog().line(0).text.toStdString();
  EXPECT_EQ(indexedSources(), QStringList({source}));
  EXPECT_TRUE(FindMiniatureInCache(source));
  EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files, QDir::Name),
            (QStringList{u"10"_s, u"11"_s, u"2024"_s, u"cache.xml"_s}));
  EXPECT_EQ(readBytes(elsewhere.file(u"11"_s)), "a file of the user's");
  EXPECT_EQ(readBytes(elsewhere.file(u"2024"_s)), "another");
}

// The cache folder, a folder of the application folder's own when it was taken, moved away
// and a link to a folder of the user's put in its place before the index is read and saved:
// the sweep and the save go through the folder held, never the link, and nothing of the
// user's folder is touched.
TEST_F(ThumbnailCache, ACacheFolderSwappedForALinkAfterItWasTakenIsNeverFollowed) {
  // Writing orphan 12 makes sure the cache folder exists before holdApplicationFolder. The folder
  // is then renamed to cache-moved and a link to elsewhere takes its name. The load and save here
  // use their forms without a path, and the outcome shows both reached the held folder: it ends
  // with only cache.xml, 12 having been swept, while elsewhere keeps only 11, unchanged.
  const TempFolder elsewhere;
  elsewhere.write(u"11"_s, "a file of the user's");
  writeCacheFile(u"12"_s, "orphan");
  orv::core::holdApplicationFolder();
  const QString moved = app_.file(u"cache-moved"_s);
  ASSERT_TRUE(QFile::rename(cacheFolder(), moved));
  ASSERT_TRUE(QFile::link(elsewhere.path(), cacheFolder()));
  gMiniaturesCache = fnctLoadMiniaturesCache();
  ASSERT_TRUE(subSaveMiniaturesCache().ok);
  ASSERT_TRUE(QFileInfo(cacheFolder()).isSymLink());
  EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{u"11"_s});
  EXPECT_EQ(readBytes(elsewhere.file(u"11"_s)), "a file of the user's");
  EXPECT_EQ(QDir(moved).entryList(QDir::Files), QStringList{u"cache.xml"_s});
}

// Loading never makes the cache folder; only a save creates it, as the next test but one shows.
TEST_F(ThumbnailCache, LoadWithoutACacheFolderCreatesNothing) {
  EXPECT_EQ(fnctLoadMiniaturesCache(cacheXml()).count(), 0);
  EXPECT_FALSE(QFileInfo::exists(cacheFolder()));
}

// gone's source is removed before saving, so its entry is left out. The other entries are written
// in the order added, on one line, with & escaped, and the save clears the modified flag.
TEST_F(ThumbnailCache, SaveWritesValidEntriesOldestFirstWithoutIndentation) {
  const QString a = addIndexed(u"a & b.jpg"_s, u"5"_s);
  const QString b = addIndexed(u"b.jpg"_s, u"6"_s);
  const QString gone = addIndexed(u"gone.jpg"_s, u"7"_s);
  QFile::remove(gone);
  gConfiguration.AppState.blnCacheModified = true;

  ASSERT_TRUE(subSaveMiniaturesCache(cacheXml()).ok);
  const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CACHE><MINIATURE path=\"" +
                              a.toUtf8().replace("&", "&amp;") + "\" id=\"5\" etag=\"" + getFileEtag(a).toUtf8() +
                              "\"/><MINIATURE path=\"" + b.toUtf8() + "\" id=\"6\" etag=\"" + getFileEtag(b).toUtf8() +
                              "\"/></CACHE>\n";
  EXPECT_EQ(readBytes(cacheXml()), expected);
  EXPECT_FALSE(gConfiguration.AppState.blnCacheModified);

  // After the reload the lists are positional from 1: position 1 holds a, and position 2 holds b's
  // tag.
  const tMiniaturesCache loaded = fnctLoadMiniaturesCache(cacheXml());
  ASSERT_EQ(loaded.count(), 2);
  EXPECT_EQ(loaded.colMiniatureSources.at(1), a);
  EXPECT_EQ(loaded.colMiniatureEtags.at(2), getFileEtag(b));
}

TEST_F(ThumbnailCache, SourcesWhoseNamesXmlCannotCarryKeepTheirThumbnails) {
  // Not UTF-8, a control character, both, and U+FFFD itself: each its own source.
  const QList<QByteArray> names = {"caf\xE9.jpg", "caf\xE8.jpg", "bell\x07.jpg", "\xE9t\xE9\x01.jpg",
                                   "caf\xEF\xBF\xBD.jpg"};
  const QString folder = QFileInfo(writeSource(u"anchor.jpg"_s, "anchor")).path();
  QStringList sources;
  int id = 20;
  for (const QByteArray& name : names) {
    // The file is created through open() with the raw name bytes, so no QString conversion can
    // alter them. The folder part reaches bytes through the escaped encoding.
    const QByteArray bytes = orv::platform::encodeUtf8Escaped(folder) + '/' + name;
    const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << bytes.toStdString();
    ASSERT_EQ(::write(fd, name.constData(), static_cast<std::size_t>(name.size())), name.size());
    ::close(fd);
    // The decoded QString is the key the index uses. Each key is expected to survive save and load
    // with its own thumbnail id, counting up from 20.
    sources << orv::platform::decodeUtf8Escaped(bytes);
    gMiniaturesCache.add(sources.last(), writeCacheFile(QString::number(id++), "thumb"), getFileEtag(sources.last()));
  }
  ASSERT_EQ(indexedSources(), sources);
  ASSERT_TRUE(subSaveMiniaturesCache(cacheXml()).ok);
  gMiniaturesCache = fnctLoadMiniaturesCache(cacheXml());
  EXPECT_EQ(indexedSources(), sources);
  for (int k = 0; k < sources.size(); ++k) {
    EXPECT_EQ(gMiniaturesCache.colMiniatureFiles.value(sources.at(k)), cacheFile(QString::number(20 + k)));
  }
}

// The first save starts with an empty index and no folder; it creates the folder and writes an
// empty CACHE element. cache.xml is then turned into a folder so the next save cannot replace it.
// That save fails with a message and leaves the modified flag set.
TEST_F(ThumbnailCache, SaveCreatesTheFolderAndAFailedSaveKeepsTheFlag) {
  {
    EXPECT_TRUE(subSaveMiniaturesCache().ok);
    EXPECT_EQ(readBytes(cacheXml()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CACHE/>\n");
  }
  QFile::remove(cacheXml());
  ASSERT_TRUE(QDir().mkpath(cacheXml()));  // nothing can be renamed over a folder
  gConfiguration.AppState.blnCacheModified = true;
  const orv::platform::WriteResult result = subSaveMiniaturesCache();
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.isEmpty());
  EXPECT_TRUE(gConfiguration.AppState.blnCacheModified);
}

// With a limit of 100, the two real files total 60 + 40 = 100, which is not over. The links to a
// 5000-byte file and to a folder add nothing. A 1-byte cache.xml makes 101, and the cache is full.
TEST_F(ThumbnailCache, FullnessCountsEveryFileBelowTheFolderButNoLinks) {
  gConfiguration.Other.MINATURE_CACHE_SIZE_MAX = 100;
  EXPECT_FALSE(isMiniaturesCacheFull());  // no folder
  writeCacheFile(u"1"_s, QByteArray(60, 'x'));
  writeCacheFile(u"sub/deeper/x"_s, QByteArray(40, 'x'));
  EXPECT_EQ(orv::content::getMiniaturesCacheSize(), 100);
  EXPECT_FALSE(isMiniaturesCacheFull());  // at the limit is not over it
  const QString big = writeSource(u"big"_s, QByteArray(5000, 'x'));
  ASSERT_TRUE(QFile::link(big, cacheFile(u"2"_s)));
  ASSERT_TRUE(QFile::link(sources_.path(), cacheFile(u"elsewhere"_s)));
  EXPECT_FALSE(isMiniaturesCacheFull());
  writeCacheFile(u"cache.xml"_s, "x");
  EXPECT_TRUE(isMiniaturesCacheFull());
}

// Thirty 50,000-byte thumbnails make 1,500,000 bytes against a 1,000,000 limit. Deleting the ten
// oldest, ids 100 to 109, leaves 20 x 50,000 = 1,000,000, which fits, so the trim stops there and
// marks the index modified.
TEST_F(ThumbnailCache, TrimDeletesTheOldestUntilTheFolderFits) {
  gConfiguration.Other.MINATURE_CACHE_SIZE_MAX = 1000000;
  QStringList sources;
  for (int i = 0; i < 30; ++i) {
    sources << addIndexed(u"s%1.jpg"_s.arg(i), QString::number(100 + i), 50000);
  }
  subTrimMiniaturesCache();
  EXPECT_EQ(indexedSources(), sources.mid(10));
  EXPECT_EQ(orv::content::getMiniaturesCacheSize(), 1000000);
  EXPECT_FALSE(QFile::exists(cacheFile(u"109"_s)));
  EXPECT_TRUE(QFile::exists(cacheFile(u"110"_s)));
  EXPECT_TRUE(gConfiguration.AppState.blnCacheModified);
}

// Even over a 1-byte limit, the newest entry and its file are kept.
TEST_F(ThumbnailCache, TrimAlwaysKeepsOneEntry) {
  gConfiguration.Other.MINATURE_CACHE_SIZE_MAX = 1;
  addIndexed(u"a.jpg"_s, u"1"_s);
  const QString newest = addIndexed(u"b.jpg"_s, u"2"_s);
  subTrimMiniaturesCache();
  EXPECT_EQ(indexedSources(), QStringList{newest});
  EXPECT_TRUE(QFile::exists(cacheFile(u"2"_s)));
}

// Three entries point outside the folder, into a Cache folder that differs only in case, and at a
// non-numeric name. The trim drops them from the index but deletes none of their files, leaving
// only the last entry.
TEST_F(ThumbnailCache, TrimDropsEntriesOutsideTheFolderWithoutDeletingThem) {
  gConfiguration.Other.MINATURE_CACHE_SIZE_MAX = 1;
  writeCacheFile(u"1"_s, QByteArray(100, 'x'));
  const QString outside = writeSource(u"8"_s, "outside");
  const QString otherCase = app_.write(u"Cache/9"_s, "another folder");
  const QString named = writeCacheFile(u"name"_s, "not a number");
  for (const QString& file : {outside, otherCase, named}) {
    gMiniaturesCache.add(file + u".jpg"_s, file, u"-1"_s);
  }
  const QString last = addIndexed(u"last.jpg"_s, u"2"_s);
  subTrimMiniaturesCache();
  EXPECT_EQ(indexedSources(), QStringList{last});
  for (const QString& file : {outside, otherCase, named}) {
    EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
  }
}

// "Photo.jpg" and "PHOTO.JPG" are two files of a case-sensitive file system, even with the
// same bytes and time: one's thumbnail is never the other's.
TEST_F(ThumbnailCache, FindFollowsTheCaseOfKeysAndOfTags) {
  // Two sources with the same bytes and time differ only in the case of their names, and only the
  // indexed one finds its thumbnail. Unlike load, find compares tags with case kept, so a
  // lower-cased tag misses. A missing thumbnail file misses too.
  const QDateTime written(QDate(2006, 3, 7), QTime(14, 5, 9));  // a tag with letters: 07D603070E0509...
  const QString source = writeSource(u"Photo.jpg"_s, "same bytes");
  const QString otherCase = writeSource(u"PHOTO.JPG"_s, "same bytes");
  thumbnail_test::setWriteTime(source, written);
  thumbnail_test::setWriteTime(otherCase, written);
  gMiniaturesCache.add(source, writeCacheFile(u"1"_s, "t"), getFileEtag(source));
  EXPECT_TRUE(FindMiniatureInCache(source));
  EXPECT_FALSE(FindMiniatureInCache(otherCase));

  *gMiniaturesCache.colMiniatureEtags.find(source) = getFileEtag(source).toLower();
  EXPECT_FALSE(FindMiniatureInCache(source));

  *gMiniaturesCache.colMiniatureEtags.find(source) = getFileEtag(source);
  QFile::remove(cacheFile(u"1"_s));
  EXPECT_FALSE(FindMiniatureInCache(source));
}

// Photo.bmp and photo.bmp keep two entries. Adding a new thumbnail for the lower-case one replaces
// only its entry and deletes file 2, and both entries survive save and load.
TEST_F(ThumbnailCache, NamesThatDifferOnlyInCaseKeepTheirOwnEntries) {
  const QString upper = addIndexed(u"Photo.bmp"_s, u"1"_s);
  const QString lower = addIndexed(u"photo.bmp"_s, u"2"_s);
  EXPECT_EQ(indexedSources(), (QStringList{upper, lower}));
  subAddMiniatureInCache(lower, writeCacheFile(u"3"_s, "new"), getFileEtag(lower));
  EXPECT_EQ(gMiniaturesCache.colMiniatureFiles.value(upper), cacheFile(u"1"_s));
  EXPECT_TRUE(QFile::exists(cacheFile(u"1"_s)));
  EXPECT_FALSE(QFile::exists(cacheFile(u"2"_s)));

  ASSERT_TRUE(subSaveMiniaturesCache(cacheXml()).ok);
  const tMiniaturesCache loaded = fnctLoadMiniaturesCache(cacheXml());
  EXPECT_EQ(loaded.colMiniatureFiles.value(upper), cacheFile(u"1"_s));
  EXPECT_EQ(loaded.colMiniatureFiles.value(lower), cacheFile(u"3"_s));
}

// After a crash cache.xml is read as it was last written: no id it names may be given to
// another picture before it is written again, even one whose file is gone.
TEST_F(ThumbnailCache, IdsNamedByTheIndexOnDiskStayReservedUntilTheNextSave) {
  const QString a = addIndexed(u"a.jpg"_s, u"11"_s);
  const QString b = addIndexed(u"b.jpg"_s, u"12"_s);
  ASSERT_TRUE(subSaveMiniaturesCache(cacheXml()).ok);
  gMiniaturesCache = fnctLoadMiniaturesCache(cacheXml());
  // After save and reload, both 11 and 12 are named by cache.xml. Removing 12's file and entry
  // still leaves 12 reserved, while 13, never written, is free.
  EXPECT_FALSE(orv::content::isMiniatureIdFree(u"11"_s));
  QFile::remove(cacheFile(u"12"_s));
  gMiniaturesCache.remove(b);
  EXPECT_FALSE(orv::content::isMiniatureIdFree(u"12"_s));
  EXPECT_TRUE(orv::content::isMiniatureIdFree(u"13"_s));

  // Once the index is saved without 12, that id is freed; 11 stays taken because its entry and
  // file remain.
  ASSERT_TRUE(subSaveMiniaturesCache(cacheXml()).ok);
  EXPECT_TRUE(orv::content::isMiniatureIdFree(u"12"_s));
  EXPECT_FALSE(orv::content::isMiniatureIdFree(u"11"_s));  // its file is there
  EXPECT_EQ(gMiniaturesCache.colMiniatureFiles.value(a), cacheFile(u"11"_s));
}

// Touching the source changes its tag, so the stored tag no longer matches.
TEST_F(ThumbnailCache, FindSeesAChangedSource) {
  const QString source = addIndexed(u"a.jpg"_s, u"1"_s);
  touch(source, 5);
  EXPECT_FALSE(FindMiniatureInCache(source));
}

// Re-adding a makes it the newest, after b. It now points at file 3, file 1 is deleted, and the
// index is marked modified.
TEST_F(ThumbnailCache, AddingReplacesTheEntryAndDeletesItsFormerThumbnail) {
  const QString a = addIndexed(u"a.jpg"_s, u"1"_s);
  const QString b = addIndexed(u"b.jpg"_s, u"2"_s);
  const QString replacement = writeCacheFile(u"3"_s, "new");
  subAddMiniatureInCache(a, replacement, getFileEtag(a));
  EXPECT_EQ(indexedSources(), (QStringList{b, a}));
  EXPECT_EQ(gMiniaturesCache.colMiniatureFiles.value(a), replacement);
  EXPECT_FALSE(QFile::exists(cacheFile(u"1"_s)));
  EXPECT_TRUE(gConfiguration.AppState.blnCacheModified);
}

// The index is filled to kMaxMiniaturesCacheEntries, and one more add drops the oldest, /s/0. The
// count stays at the maximum, and the new source sits at the last position, count().
TEST_F(ThumbnailCache, TheIndexNeverGrowsBeyondWhatCacheXmlCanHold) {
  for (qsizetype i = 0; i < orv::content::kMaxMiniaturesCacheEntries; ++i) {
    gMiniaturesCache.add(u"/s/%1"_s.arg(i), cacheFile(QString::number(i)), u"-1"_s);
  }
  const QString source = writeSource(u"new.jpg"_s, "n");
  subAddMiniatureInCache(source, writeCacheFile(u"9999998"_s, "t"), getFileEtag(source));
  EXPECT_EQ(gMiniaturesCache.count(), orv::content::kMaxMiniaturesCacheEntries);
  EXPECT_FALSE(gMiniaturesCache.colMiniatureFiles.contains(u"/s/0"_s));
  EXPECT_EQ(gMiniaturesCache.colMiniatureSources.at(gMiniaturesCache.count()), source);
}

}  // namespace
