"""The program's own files and a restricted folder known by what they are, whatever path
reaches them while the program runs: the application folder renamed or moved inside a share,
bind-mounted into one, or reached through a share of "/"; a restricted folder bind-mounted
into the public root share. None of config.xml, its copy, login.key, orvendale.lock, the
stores or the cache goes out at any of those paths, as a file, on a folder page, as an item,
a thumbnail or in a playlist; the restricted folder's files ask for the login there too."""

import os
import re
import shutil
import subprocess

import orvendale
from orvendale import Server, Share
from test_identification import basic
from test_playlists import mp3_bytes
from test_thumbnails import png

LOGIN = "amy"
PASSWORD = "pw"
AMY = (basic(f"{LOGIN}:{PASSWORD}"),)
# An audio player gets a playlist for any folder it asks for.
PLAYER = (("User-Agent", "winamp/5"),)

# The own files of the application folder, with what each would show when served.
OWN_FILES = ("config.xml", "config.xml.previous", "login.key", "orvendale.lock", "uploaded.xml", "history.xml")
CACHE_FILES = ("cache.xml", "picture.png", "song.mp3")
KEY = bytes(range(100, 132))


def lay_stores(app):
    for name in ("config.xml.previous", "cache/cache.xml"):
        path = os.path.join(app, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write('<?xml version="1.0"?><STORE secret="yes"/>')
    for name, data in (("login.key", KEY), ("cache/picture.png", png(64, 48)),
                       ("cache/song.mp3", mp3_bytes("Cached", "Band", "Album")), ("notes.txt", b"mine")):
        with open(os.path.join(app, name), "wb") as out:
            out.write(data)


def bind_mount(test, source, target):
    """Bind-mounts source at target, or skips the test where that is not allowed."""
    if os.geteuid() != 0:
        test.skipTest("mount --bind needs root")
    os.makedirs(target, exist_ok=True)
    done = subprocess.run(["mount", "--bind", source, target], capture_output=True, text=True)
    if done.returncode != 0:
        os.rmdir(target)
        test.skipTest("mount --bind refused: " + done.stderr.strip())


def unmount(target):
    subprocess.run(["umount", target], check=True)
    os.rmdir(target)


class OwnFilesAtAnyPath(orvendale.ServerTestCase):
    @classmethod
    def make_servers(cls):
        cls.server = Server([Share("/", "pub"), Share("/members/", "members", users=LOGIN)], users={LOGIN: PASSWORD},
                            html={"ALLOW_MINIATURES": "true"}, prepare=lay_stores)
        cls.server.shares.append(Share("/all/", cls.server.root))
        cls.server.shares.append(Share("/fs/", "/"))
        cls.server.write("pub/open.txt", b"open")
        cls.server.write("members/both.txt", b"MEMBERS ONLY")
        return [cls.server]

    def path(self, name):
        return os.path.join(self.server.root, name)

    def setUp(self):
        # The stores as the program leaves them at its stop, in place while it runs.
        for name in ("uploaded.xml", "history.xml"):
            self.server.write(os.path.join("app", name), b'<?xml version="1.0"?><STORE secret="yes"/>')

    def move_back(self, place):
        """Puts the application folder back where the program was started, for its stop;
        what the program made at the old place meanwhile (a cache folder for a thumbnail)
        goes."""
        shutil.rmtree(self.server.app, ignore_errors=True)
        os.rename(place, self.server.app)

    def names(self, url, headers=()):
        answer = self.server.get(url, headers)
        self.assertStatus(answer, 200)
        return set(re.findall(r"<name>([^<]*)</name>", answer.text()))

    def assertNoOwnFileAt(self, base):
        """base is the URL of the application folder under some path: nothing of its own
        goes out below it, whichever road asks; what is not its own does."""
        self.assertEqual(self.server.get(base + "notes.txt").body, b"mine")
        urls = [base + name for name in OWN_FILES]
        urls += [base + "cache/", base + "cache", base + "CACHE/cache.xml"]
        urls += [base + "cache/" + name for name in CACHE_FILES]
        urls += [base + "?item.xml=" + name for name in OWN_FILES + ("cache",)]
        urls += [base + "cache/?item.xml=" + name for name in CACHE_FILES]
        urls += [base + "cache/?miniature=picture.png", base + "cache/?folder.pls"]
        for url in urls:
            with self.subTest(url=url):
                answer = self.server.get(url)
                self.assertIn(answer.status, (403, 404), answer.raw[:300])
                for secret in (b"secret", b"CONFIGURATION", KEY, b"Cached", b"\x89PNG", b"BM"):
                    self.assertNotIn(secret, answer.body)
        with self.subTest(url=base):
            names = self.names(base)
            self.assertIn("notes.txt", names)
            self.assertEqual(names & {*OWN_FILES, "cache", "cache/"}, set())
        with self.subTest(url=base + "?folder.pls"):
            self.assertNotIn(b"song.mp3", self.server.get(base + "cache/?folder.pls", PLAYER).body)

    def test_the_application_folder_renamed_under_a_share(self):
        self.assertNoOwnFileAt("/all/app/")
        os.rename(self.server.app, self.path("app2"))
        try:
            self.assertNoOwnFileAt("/all/app2/")
            self.assertNoOwnFileAt("/fs" + os.path.realpath(self.path("app2")) + "/")
        finally:
            self.move_back(self.path("app2"))

    def test_the_application_folder_moved_into_the_root_share(self):
        os.rename(self.server.app, self.path("pub/app3"))
        try:
            self.assertNoOwnFileAt("/app3/")
            self.assertNoOwnFileAt("/all/pub/app3/")
        finally:
            self.move_back(self.path("pub/app3"))

    def test_the_application_folder_bind_mounted_into_the_root_share(self):
        target = self.path("pub/appb")
        bind_mount(self, self.server.app, target)
        try:
            self.assertNoOwnFileAt("/appb/")
            self.assertNoOwnFileAt("/fs" + os.path.realpath(target) + "/")
        finally:
            unmount(target)

    def test_the_cache_folder_bind_mounted_into_the_root_share(self):
        target = self.path("pub/thumbs")
        bind_mount(self, os.path.join(self.server.app, "cache"), target)
        try:
            self.assertNotIn("thumbs/", self.names("/"))
            for url in ["/thumbs/", "/thumbs/?folder.pls", "/thumbs/?miniature=picture.png"] + [
                    "/thumbs/" + name for name in CACHE_FILES]:
                with self.subTest(url=url):
                    self.assertIn(self.server.get(url, PLAYER).status, (403, 404))
        finally:
            unmount(target)

    def assertNotServedAt(self, name):
        """The file of the root share at name is none of the user's: neither served, by any
        road, nor listed."""
        for url in ("/" + name, "/?item.xml=" + name):
            with self.subTest(url=url):
                answer = self.server.get(url)
                self.assertStatus(answer, 404)
                self.assertNotIn(b"CONFIGURATION", answer.body)
        for headers in ((("Range", "bytes=0-40"),), (("Accept-Encoding", "deflate"),)):
            with self.subTest(headers=headers):
                self.assertStatus(self.server.get("/" + name, headers), 404)
        self.assertStatus(self.server.get("/" + name, method="HEAD"), 404)
        self.assertNotIn(name, self.names("/"))

    def test_a_hard_link_to_config_xml_in_a_share_is_refused(self):
        link = self.path("pub/settings.txt")
        os.link(os.path.join(self.server.app, "config.xml"), link)
        try:
            self.assertNotServedAt("settings.txt")
        finally:
            os.unlink(link)

    def test_config_xml_bind_mounted_over_a_file_of_a_share_is_refused(self):
        target = self.path("pub/shown.txt")
        with open(target, "wb") as out:
            out.write(b"shown")
        if os.geteuid() != 0:
            self.skipTest("mount --bind needs root")
        done = subprocess.run(["mount", "--bind", os.path.join(self.server.app, "config.xml"), target],
                              capture_output=True, text=True)
        if done.returncode != 0:
            self.skipTest("mount --bind refused: " + done.stderr.strip())
        try:
            self.assertNotServedAt("shown.txt")
        finally:
            subprocess.run(["umount", target], check=True)
            os.unlink(target)

    def test_a_restricted_folder_bind_mounted_into_the_public_root_share(self):
        target = self.path("pub/memb")
        bind_mount(self, self.path("members"), target)
        try:
            for url in ("/members/both.txt", "/memb/both.txt", "/memb/", "/memb/?item.xml=both.txt"):
                with self.subTest(url=url):
                    answer = self.server.get(url)
                    self.assertStatus(answer, 401)
                    self.assertNotIn(b"MEMBERS ONLY", answer.body)
                    self.assertStatus(self.server.get(url, AMY), 200)
            self.assertEqual(self.server.get("/memb/both.txt", AMY).body, b"MEMBERS ONLY")
            self.assertEqual(self.server.get("/open.txt").body, b"open")
        finally:
            unmount(target)


if __name__ == "__main__":
    orvendale.main()
