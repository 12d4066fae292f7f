// A folder of a share swapped for a symbolic link to a folder outside every share while its
// page is being made: the page lists the folder that was opened, or nothing, and never a name,
// a size, a date or a tag of the folder outside.

#include "folder_road_fixture.h"

#include <QFile>

#include <cstdio>

namespace {

using namespace Qt::StringLiterals;
using enginetest::HttpAnswer;

// A small MP3 file: one MPEG frame and an ID3v1.1 tag naming the artist.
QByteArray mp3WithArtist(const QByteArray& artist) {
  const auto fixed = [](const QByteArray& text, int width) { return (text + QByteArray(width, '\0')).left(width); };
  QByteArray frame(417, '\0');
  frame[0] = '\xFF';
  frame[1] = '\xFB';
  frame[2] = '\x90';
  return frame + "TAG" + fixed("Title", 30) + fixed(artist, 30) + fixed("Album", 30) + fixed("2006", 4) +
         fixed("", 28) + '\0' + '\x01' + '\x0C';
}

class SwappedFolders : public enginetest::FolderRoadTest {
 protected:
  void SetUp() override {
    FolderRoadTest::SetUp();
    tmp.write(u"pub/album/song.mp3"_s, mp3WithArtist("Inside Artist"));
    tmp.makeFolder(u"pub/album/inner"_s);
    outside_ = tmp.makeFolder(u"outside"_s);
    tmp.write(u"outside/song.mp3"_s, mp3WithArtist("Secret Artist"));
    tmp.write(u"outside/secret-file.txt"_s, "secret");
    tmp.makeFolder(u"outside/secret-folder"_s);
  }

  // The page's folder moves away and a link to the folder outside takes its name.
  bool swap() {
    const QString album = tmp.file(u"pub/album"_s);
    return ::rename(QFile::encodeName(album).constData(), QFile::encodeName(album + u".away"_s).constData()) == 0 &&
           QFile::link(outside_, album);
  }

  static void expectNothingOfOutside(const HttpAnswer& answer) {
    for (const char* secret : {"secret-file", "secret-folder", "Secret Artist"}) {
      EXPECT_FALSE(answer.body.contains(secret)) << secret << "\n" << answer.body.left(2000).constData();
    }
  }

  QString outside_;
};

// Swapped before the request opens the folder: what was opened is judged, so the link's
// folder is refused instead of listed, its page, its playlist and its single item alike.
TEST_F(SwappedFolders, AFolderSwappedBeforeItOpensIsNeverListed) {
  ASSERT_TRUE(swap());
  for (const char* request :
       {"GET /album/?sortby_sound=artist HTTP/1.1\r\n\r\n", "GET /album/folder.pls HTTP/1.1\r\n\r\n",
        "GET /album/?item.xml=song.mp3 HTTP/1.1\r\n\r\n"}) {
    SCOPED_TRACE(request);
    const HttpAnswer answer = answerTo(request);
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 404 Not Found");
    expectNothingOfOutside(answer);
  }
}

// Swapped while the page yields in its listing: the rest of the page, the files' tags
// included, is read from the folder that was opened.
TEST_F(SwappedFolders, AFolderSwappedWhileItsPageIsBuiltIsListedAsOpened) {
  bool swapped = false;
  duringTheNextAnswer([&](int) { swapped = swap(); });
  const HttpAnswer answer = answerTo("GET /album/?sortby_sound=artist HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(swapped);
  EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
  EXPECT_TRUE(answer.body.contains("<name>song.mp3</name>")) << answer.body.left(2000).constData();
  EXPECT_TRUE(answer.body.contains("Inside Artist"));
  EXPECT_TRUE(answer.body.contains("inner"));
  expectNothingOfOutside(answer);
}

}  // namespace
