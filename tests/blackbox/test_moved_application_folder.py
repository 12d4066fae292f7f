"""The application folder renamed, moved and removed while the program runs, with a share of
the folder above it. The program keeps writing its files (thumbnails, cache.xml, login.key,
history.xml, uploaded.xml, the lock) into the folder it was started in, wherever that folder
is now: no folder is ever made at the place its path named, the share above serves none of
them, and every thumbnail asked for in between is answered with its bytes. Removed, the
folder takes the saves with it: thumbnails are still answered, nothing is made anywhere,
and the stop says which saves failed. A cache that is a link keeps the folder it named at
the start, even when that folder is replaced by another of its name."""

import os
import re
import shutil
import unittest

import orvendale
from orvendale import Server, Share
from test_clients import run, tool
from test_thumbnails import bitmap_size, png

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
        for store in ("history", "sent files", "miniatures cache"):
            self.assertIn(f"Unable to save the {store}: ", output)
        self.assertFalse(os.path.lexists(start))
        self.assertEqual(sorted(os.listdir(self.server.root)), ["members", "output.txt", "pub"])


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
