"""The application folder renamed, moved and removed while the program runs, with a share of
the folder above it. The program keeps writing its files (thumbnails, cache.xml, login.key,
history.xml, uploaded.xml, the lock) into the folder it was started in, wherever that folder
is now: no folder is ever made at the place its path named, the share above serves none of
them, and every thumbnail asked for in between is answered with its bytes. Its resources
(the stylesheets and icons every page names) are read from that folder too, byte for byte. Removed, the
folder takes the saves with it: thumbnails are still answered, nothing is made anywhere,
and the stop says which saves failed. A cache that is a link keeps the folder it named at
the start, even when that folder is replaced by another of its name."""

import errno
import os
import re
import shutil
import stat
import unittest

import orvendale
from orvendale import Server, Share
from test_clients import run, tool
from test_thumbnails import bitmap_size, png

try:
    import requests
except ImportError:  # the client is skipped where it is missing
    requests = None

LOGIN = "amy"
PASSWORD = "secret"
PICTURES = 60


def numbered(folder):
    """The thumbnail files of a folder: the names made of digits alone."""
    return sorted(name for name in os.listdir(folder) if name.isdigit())


class MovedApplicationFolder(unittest.TestCase):
    """One run per test, with the root share "pub", a share "members" for amy alone (a form
    login) and a share "/all/" of the folder that holds the application folder."""

    def setUp(self):
        self.server = Server([Share("/", "pub"), Share("/members/", "members", users=LOGIN)],
                             users={LOGIN: PASSWORD}, protocol={"IDENTIFICATION_METHOD": "2"},
                             html={"ALLOW_MINIATURES": "true", "MINATURE_DIMENSION": "96"})
        self.server.shares.append(Share("/all/", self.server.root))
        for number in range(PICTURES):
            self.server.write(f"pub/p{number}.png", png(40 + number, 30))
        self.server.write("pub/file.txt", b"a file of the share")
        self.server.write("members/secret.png", png(90, 60))
        self.server.start()

    def tearDown(self):
        self.server.stop()
        self.server.clean()

    def path(self, name):
        return os.path.join(self.server.root, name)

    def thumbnail(self, url, headers=()):
        """The thumbnail's answer: a bitmap of the picture's shape, whole."""
        answer = self.server.get(url, headers)
        self.assertStatus(answer, 200)
        self.assertIsNotNone(bitmap_size(answer.body), answer.raw[:300])
        self.assertEqual(int(answer.header("Content-Length")), len(answer.body))
        return answer

    def assertStatus(self, answer, status):
        self.assertEqual(answer.status, status, answer.raw[:300])

    def login(self):
        """Logs amy in with the form; the cookies that carry her login afterwards."""
        answer = self.server.get("/members/", (("Content-Type", "application/x-www-form-urlencoded"),),
                                 method="POST", body=f"user={LOGIN}&password={PASSWORD}&savepwd=on".encode())
        self.assertStatus(answer, 200)
        cookies = [cookie.split(";", 1)[0] for cookie in answer.all("Set-Cookie")]
        self.assertEqual(len(cookies), 2, answer.raw[:600])
        return (("Cookie", "; ".join(cookies)),)

    def assertShareAboveServesNone(self, url, folder):
        """url is the application folder's URL under the share of the folder above it: none of
        its own files or thumbnails goes out there, and its page lists none of them."""
        names = ["cache", "cache/", "cache/cache.xml", "login.key", "orvendale.lock", "history.xml", "uploaded.xml",
                 "config.xml"]
        names += ["cache/" + name for name in numbered(os.path.join(folder, "cache"))]
        for name in names:
            with self.subTest(url=url + name):
                answer = self.server.get(url + name)
                self.assertIn(answer.status, (403, 404), answer.raw[:300])
                self.assertNotEqual(answer.body[:2], b"BM")
                self.assertNotIn(b"CONFIGURATION", answer.body)
        page = self.server.get(url)
        self.assertStatus(page, 200)
        listed = set(re.findall(r"<name>([^<]*)</name>", page.text()))
        self.assertEqual(listed & {"cache", "login.key", "orvendale.lock", "config.xml"}, set())

    def assertNoFolderBelow(self, folder, names):
        """No folder of those names was made anywhere inside the folder."""
        for place, folders, _ in os.walk(folder):
            self.assertEqual(set(folders) & set(names), set(), place)

    def test_renamed_back_and_forth_and_moved_it_keeps_its_files_where_it_is(self):
        start = self.server.app
        renamed = self.path("app2")
        first = self.thumbnail("/?miniature=p0.png")
        self.assertEqual(self.server.get("/file.txt").body, b"a file of the share")

        os.rename(start, renamed)
        cookies = self.login()
        restricted = self.thumbnail("/members/?miniature=secret.png", cookies)
        self.assertEqual(bitmap_size(restricted.body), (90, 60))
        self.assertEqual(self.thumbnail("/?miniature=p0.png").body, first.body)
        self.thumbnail("/?miniature=p1.png")
        self.assertFalse(os.path.lexists(start))
        self.assertEqual(len(numbered(os.path.join(renamed, "cache"))), 3)
        self.assertTrue(os.path.isfile(os.path.join(renamed, "login.key")))
        self.assertShareAboveServesNone("/all/app2/", renamed)

        # 50 renames back and forth, a new thumbnail asked for after each.
        places = [start, renamed]
        here = renamed
        for number in range(50):
            there = places[number % 2]
            os.rename(here, there)
            here = there
            with self.subTest(rename=number + 1):
                self.thumbnail(f"/?miniature=p{number + 2}.png")
                self.assertFalse(os.path.lexists(places[(number + 1) % 2]))
        self.assertEqual(here, renamed)
        self.assertNoFolderBelow(here, {"app", "app2"})
        self.assertEqual(len(numbered(os.path.join(here, "cache"))), 53)

        # Moved under another folder.
        moved = os.path.join(self.path("other"), "app3")
        os.makedirs(self.path("other"))
        os.rename(here, moved)
        self.thumbnail("/?miniature=p52.png")
        self.thumbnail("/members/?miniature=secret.png", cookies)
        self.assertShareAboveServesNone("/all/other/app3/", moved)
        self.assertStatus(self.server.get("/all/app2/"), 404)

        self.assertEqual(self.server.stop(), 0, self.server.output())
        self.assertFalse(os.path.lexists(start))
        self.assertFalse(os.path.lexists(renamed))
        self.assertEqual(sorted(os.listdir(self.server.root)), ["members", "other", "output.txt", "pub"])
        for name in ("history.xml", "uploaded.xml", "login.key", "cache/cache.xml"):
            self.assertTrue(os.path.isfile(os.path.join(moved, name)), name)
        self.assertFalse(os.path.lexists(os.path.join(moved, "orvendale.lock")))
        with open(os.path.join(moved, "uploaded.xml"), encoding="utf-8") as stored:
            self.assertIn("file.txt", stored.read())
        with open(os.path.join(moved, "cache", "cache.xml"), encoding="utf-8") as stored:
            ids = re.findall(r'id="(\d+)"', stored.read())
        self.assertEqual(sorted(ids), numbered(os.path.join(moved, "cache")))
        self.assertEqual(len(ids), 54)

    def test_removed_it_still_answers_thumbnails_and_the_stop_says_what_was_lost(self):
        start = self.server.app
        stored = self.thumbnail("/?miniature=p0.png")
        self.assertEqual(self.server.get("/file.txt").body, b"a file of the share")

        shutil.rmtree(start)
        again = self.thumbnail("/?miniature=p0.png")
        self.assertEqual(again.body, stored.body)
        self.assertEqual([name for name, _ in again.headers], [name for name, _ in stored.headers])
        self.assertEqual(again.header("Content-Type"), stored.header("Content-Type"))
        fresh = self.thumbnail("/?miniature=p1.png")
        self.assertEqual(bitmap_size(fresh.body), (41, 30))
        self.assertEqual(self.thumbnail("/?miniature=p1.png").body, fresh.body)
        self.assertFalse(os.path.lexists(start))
        # The widely used clients get the same bytes.
        url = f"http://127.0.0.1:{self.server.port}/?miniature=p1.png"
        for name, command in (("curl", ["--silent", "--fail", "--output"]), ("wget", ["--quiet", "--output-document"])):
            with self.subTest(client=name):
                saved = self.path(name + ".bmp")
                run([tool(name), *command, saved, url])
                with open(saved, "rb") as got:
                    self.assertEqual(got.read(), fresh.body)
                os.remove(saved)

        self.assertEqual(self.server.stop(), 0, self.server.output())
        output = self.server.output()
        self.assertEqual(output.count("was removed while Orvendale runs"), 1, output)
        # The folder is named where the user knew it, and each save says why it failed.
        self.assertIn(f"The application folder {start} was removed while Orvendale runs: ", output)
        for store, name in (("history", "history.xml"), ("sent files", "uploaded.xml"),
                            ("miniatures cache", "cache.xml")):
            self.assertIn(f"Unable to save the {store}: ", output)
        self.assertIn(f"Unable to save the history: Creating a temporary file beside '{start}/history.xml' failed: "
                      "No such file or directory", output)
        self.assertNotIn("(deleted)", output)
        self.assertFalse(os.path.lexists(start))
        self.assertEqual(sorted(os.listdir(self.server.root)), ["members", "output.txt", "pub"])


class ResourcesOfAMovedApplicationFolder(unittest.TestCase):
    """The root share "pub" holds a folder and a sound. The application folder is renamed, then
    moved under another folder: the stylesheets and icons are answered with the very bytes of
    the resources laid in it, to raw requests, curl, wget and python requests, and a page still
    names its stylesheet, which is answered too. What the resources folder must not serve is
    still refused there."""

    RESOURCES = ("classic.css", "classic-full.xsl", "favicon.ico", "itemicon_small_show_folder.png",
                 "itemicon_big_show_folder.png")

    def setUp(self):
        self.server = Server([Share("/", "pub")])
        self.server.write("pub/songs/a.mp3", b"ID3")
        self.server.write("pub/secret.txt", b"a file of the share")
        self.server.start()
        self.url = f"http://127.0.0.1:{self.server.port}"

    def tearDown(self):
        self.server.stop()
        self.server.clean()

    def laid(self, name):
        """The bytes of the resource as it was laid in the application folder."""
        with open(os.path.join(orvendale._arguments.source, "resources", name), "rb") as source:
            return source.read()

    def assertResource(self, name, answer=None):
        answer = answer or self.server.get("/?res=" + name)
        self.assertEqual(answer.status, 200, answer.raw[:300])
        self.assertEqual(answer.body, self.laid(name), name)
        self.assertEqual(int(answer.header("Content-Length")), len(self.laid(name)))
        return answer

    def assertPageStyled(self):
        """The root page names its stylesheet and the icons of its items, the stylesheet its
        style sheet and pictures: each is answered."""
        page = self.server.get("/")
        self.assertEqual(page.status, 200, page.raw[:300])
        self.assertIn(b'<?xml-stylesheet type="text/xsl" href="/?res=classic-full.xsl"?>', page.body)
        icons = set(re.findall(r"<img>/\?res=([^<]*)</img>", page.text()))
        self.assertIn("itemicon_small_show_folder.png", icons)
        named = set(re.findall(r"res=([A-Za-z0-9_.-]+\.(?:css|ico|png))", self.laid("classic-full.xsl").decode()))
        self.assertIn("classic.css", named)
        for name in icons | named | {"classic-full.xsl"}:
            with self.subTest(resource=name):
                self.assertResource(name)

    def assertClientsGetTheStylesheet(self, folder):
        """curl, wget and python requests get the stylesheet's bytes as text/css."""
        saved = os.path.join(self.server.root, "saved.css")
        url = self.url + "/?res=classic.css"
        for name, command in (("curl", ["--silent", "--fail", "--output", saved, "--write-out", "%{content_type}"]),
                              ("wget", ["--quiet", "--output-document", saved])):
            with self.subTest(client=name, folder=folder):
                printed = run([tool(name), *command, url])
                if name == "curl":
                    self.assertEqual(printed, "text/css")
                with open(saved, "rb") as got:
                    self.assertEqual(got.read(), self.laid("classic.css"))
                os.remove(saved)
        if requests is not None:
            with self.subTest(client="requests", folder=folder):
                answer = requests.get(url, timeout=30)
                self.assertEqual(answer.status_code, 200)
                self.assertEqual(answer.headers["Content-Type"], "text/css")
                self.assertEqual(answer.content, self.laid("classic.css"))

    def assertAllAnswered(self, folder):
        for name in self.RESOURCES:
            with self.subTest(resource=name, folder=folder):
                self.assertResource(name)
        self.assertEqual(self.server.get("/?res=classic.css").header("Content-Type"), "text/css")
        self.assertClientsGetTheStylesheet(folder)
        self.assertPageStyled()

    def test_renamed_and_moved_it_answers_the_bytes_of_its_resources(self):
        before = {name: self.assertResource(name) for name in self.RESOURCES}
        self.assertAllAnswered("as started")

        renamed = os.path.join(self.server.root, "app2")
        os.rename(self.server.app, renamed)
        self.assertAllAnswered("renamed")
        for name, answer in before.items():
            self.assertEqual(self.server.get("/?res=" + name).header("Content-Type"), answer.header("Content-Type"))

        moved = os.path.join(self.server.root, "other", "app3")
        os.makedirs(os.path.dirname(moved))
        os.rename(renamed, moved)
        self.assertAllAnswered("moved")

        # A resource written anew in the moved folder is answered as it now is.
        with open(os.path.join(moved, "resources", "classic.css"), "ab") as css:
            css.write(b"/* more */")
        self.assertEqual(self.server.get("/?res=classic.css").body, self.laid("classic.css") + b"/* more */")

        # What the resources folder must not serve stays refused: a link out of it, a hidden
        # file, and a pipe, which is not even opened (a writer finds no reader on it).
        resources = os.path.join(moved, "resources")
        os.symlink(os.path.join(self.server.root, "pub", "secret.txt"), os.path.join(resources, "out.css"))
        self.server.write("other/app3/resources/.hidden.css", b"HIDDEN BYTES")
        os.mkfifo(os.path.join(resources, "pipe.css"))
        for name in ("out.css", ".hidden.css", "pipe.css"):
            with self.subTest(refused=name):
                answer = self.server.get("/?res=" + name)
                self.assertNotEqual(answer.header("Content-Type"), "text/css", answer.raw[:300])
                self.assertNotIn(b"a file of the share", answer.body)
                self.assertNotIn(b"HIDDEN BYTES", answer.body)
        self.assertTrue(stat.S_ISFIFO(os.stat(os.path.join(resources, "pipe.css")).st_mode))
        with self.assertRaises(OSError) as opened:
            os.open(os.path.join(resources, "pipe.css"), os.O_WRONLY | os.O_NONBLOCK)
        self.assertEqual(opened.exception.errno, errno.ENXIO)
        self.assertEqual(self.server.stop(), 0, self.server.output())


class ReplacedCacheTarget(unittest.TestCase):
    """cache is a link to a folder "thumbs" beside the application folder; while the program
    runs, thumbs is renamed and a new folder takes its name: the thumbnails keep going to the
    folder the link named at the start, the new one gets none, and the share above serves
    none of them."""

    def test_the_new_folder_at_the_links_target_gets_no_thumbnail(self):
        server = Server([Share("/", "pub")], html={"ALLOW_MINIATURES": "true", "MINATURE_DIMENSION": "96"})
        server.shares.append(Share("/all/", server.root))
        for number in range(2):
            server.write(f"pub/p{number}.png", png(60 + number, 40))
        thumbs = server.folder("thumbs")
        server.prepare = lambda app: os.symlink(thumbs, os.path.join(app, "cache"))
        try:
            server.start()
            first = server.get("/?miniature=p0.png")
            self.assertEqual(bitmap_size(first.body), (60, 40))
            self.assertEqual(len(numbered(thumbs)), 1)

            os.rename(thumbs, thumbs + "-old")
            os.mkdir(thumbs)
            second = server.get("/?miniature=p1.png")
            self.assertEqual(second.status, 200, second.raw[:300])
            self.assertEqual(bitmap_size(second.body), (61, 40))
            self.assertEqual(server.get("/?miniature=p0.png").body, first.body)
            self.assertEqual(os.listdir(thumbs), [])
            kept = numbered(thumbs + "-old")
            self.assertEqual(len(kept), 2)
            for name in ["", *kept]:
                with self.subTest(name=name):
                    answer = server.get("/all/thumbs-old/" + name)
                    self.assertIn(answer.status, (403, 404), answer.raw[:300])
                    self.assertNotEqual(answer.body[:2], b"BM")

            self.assertEqual(server.stop(), 0, server.output())
            self.assertEqual(os.listdir(thumbs), [])
            self.assertEqual(sorted(os.listdir(thumbs + "-old")), sorted([*kept, "cache.xml"]))
        finally:
            server.stop()
            server.clean()


if __name__ == "__main__":
    orvendale.main()
