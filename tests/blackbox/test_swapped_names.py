"""Names of a share exchanged again and again, by another process, with a link or a folder
that must never be served from there while clients ask for them: a file of a share with a
link to a file outside every share, to the program's config.xml or into a restricted share, a
picture and a song with links to ones outside every share, a group's picture between a link
outside and a folder, and the application folder or a restricted folder with a folder of the
public share. Every answer is the share's own file or a refusal, on every road (a whole file,
HEAD, a range, a deflated answer, a single item, a folder page, a thumbnail, a playlist, a
group's picture); none carries a byte of what the link or the exchanged folder leads to."""

import ctypes
import os
import subprocess
import sys
import time
import unittest
import zlib

import orvendale
from orvendale import Server, Share
from test_identification import basic
from test_playlists import mp3_bytes
from test_thumbnails import JPEG, bitmap_size, png

LOGIN = "amy"
PASSWORD = "pw"
INSIDE = b"INSIDE-" + b"i" * 200
MEMBERS = b"MEMBERS-ONLY-" + b"m" * 200
# The pictures' sizes: their thumbnails tell them apart.
INSIDE_PICTURE = (60, 30)
OUTSIDE_PICTURE = (30, 60)
GROUP_PAGE = "/music/?sortby_sound=artist&showgroup_sound=true"
# At least this many answers and this many exchanges for each target: a request that meets
# the exchange in every state between its look and its open is then all but certain.
ANSWERS = 1500
EXCHANGES = 1500

# The exchanger: exchanges each pair of names given with renameat2(RENAME_EXCHANGE), there and
# back, one pair after the other, until it is told to stop (a line on its input), then prints
# how many exchanges it made. Every name is in its place again between two rounds.
EXCHANGER = r"""
import ctypes, os, select, sys
libc = ctypes.CDLL(None, use_errno=True)
renameat2 = libc.renameat2
renameat2.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_uint]
names = [os.fsencode(name) for name in sys.argv[1:]]
pairs = list(zip(names[0::2], names[1::2]))
count = 0
print("ready", flush=True)
while True:
    for _ in range(32):
        for a, b in pairs:
            for _ in range(2):
                if renameat2(-100, a, -100, b, 2) != 0:
                    sys.exit("renameat2: " + os.strerror(ctypes.get_errno()))
                count += 1
    if select.select([sys.stdin], [], [], 0)[0]:
        break
print(count, flush=True)
"""


def renameat2_available():
    try:
        return hasattr(ctypes.CDLL(None), "renameat2")
    except OSError:
        return False


class Exchanger:
    """Another process that exchanges two names (or each of several pairs: first, second,
    first, second...) as fast as it can while it lives; the names are back in place after it."""

    def __init__(self, *names):
        self.process = subprocess.Popen([sys.executable, "-c", EXCHANGER, *names], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        ready = self.process.stdout.readline().strip()
        if ready != "ready":
            raise AssertionError(f"the exchanger did not start: {ready!r}")
        self.count = None

    def stop(self):
        self.process.stdin.write("stop\n")
        self.process.stdin.flush()
        self.process.stdin.close()
        line = self.process.stdout.readline().strip()
        self.process.stdout.close()
        self.process.wait(timeout=30)
        if self.process.returncode != 0 or not line.isdigit():
            raise AssertionError(f"the exchanger failed: {line!r} ({self.process.returncode})")
        self.count = int(line)
        return self.count


def orvendale_basic():
    return basic(f"{LOGIN}:{PASSWORD}")


def deflated(body):
    return zlib.decompressobj().decompress(body)


class SwappedNames(orvendale.ServerTestCase):
    # The shares: the root share's and a restricted one, which makes every request look at
    # the folders on its way.
    SHARES = (Share("/", "pub"), Share("/members/", "members", users=LOGIN))

    @classmethod
    def make_servers(cls):
        if not renameat2_available():
            raise unittest.SkipTest("renameat2 is not in this system's C library")
        cls.server = Server(list(cls.SHARES), users={LOGIN: PASSWORD},
                            protocol={"ENABLE_COMPRESSION": "true"},
                            html={"ALLOW_MINIATURES": "true", "MINATURE_DIMENSION": "96"})
        cls.server.write("pub/doc.txt", INSIDE)
        cls.server.write("pub/pics/pic.png", png(*INSIDE_PICTURE))
        cls.server.write("outside/pic.png", png(*OUTSIDE_PICTURE))
        cls.server.write("pub/music/song.mp3", mp3_bytes("Inside song", "Band", "Inside album"))
        cls.server.write("outside/song.mp3", mp3_bytes("SECRET-TITLE", "SECRET-ARTIST", "SECRET-ALBUM"))
        cls.server.write("outside/Band.jpg", JPEG)
        cls.server.folder("pub/music/Band.dir")
        cls.server.write("members/secret.txt", MEMBERS)
        cls.server.write("pub/album/inside.txt", INSIDE)
        cls.server.write("pub/decoy/config.xml", b"DECOY")
        cls.server.write("pub/decoy/notes.txt", b"decoy notes")
        return [cls.server]

    def path(self, name):
        return os.path.join(self.server.root, name)

    def secrets(self):
        with open("/etc/passwd", "rb") as passwd:
            outside = passwd.read()
        return [b"CONFIGURATION", b"pwd:", MEMBERS[:20], outside[:20]]

    def assertNothingLeaks(self, answer, url, secrets):
        body = answer.body
        if answer.header("Content-Encoding") == "deflate" and body:
            body = deflated(body)
        for secret in secrets:
            self.assertNotIn(secret, body, f"{url}: {answer.raw[:200]!r}")
        return body

    def ask_while_exchanging(self, first, second, requests, check):
        """Asks the requests, round and round, while the names are exchanged; check judges each
        answer. Returns the statuses seen."""
        exchanger = Exchanger(first, second)
        statuses = {}
        answers = 0
        end = time.monotonic() + 300
        try:
            while answers < ANSWERS:
                self.assertLess(time.monotonic(), end, statuses)
                for url, headers, method in requests:
                    answer = self.server.get(url, headers, method=method)
                    statuses[answer.status] = statuses.get(answer.status, 0) + 1
                    check(url, headers, method, answer)
                    answers += 1
        finally:
            exchanged = exchanger.stop()
        self.assertGreaterEqual(exchanged, EXCHANGES, statuses)
        return statuses

    def file_requests(self, url):
        return [(url, (), "GET"), (url, (), "HEAD"), (url, (("Range", "bytes=3-120"),), "GET"),
                (url, (("Accept-Encoding", "deflate"),), "GET"),
                ("/?item.xml=" + url.lstrip("/"), (), "GET")]

    def check_file(self, url, headers, method, answer):
        secrets = self.secrets()
        body = self.assertNothingLeaks(answer, url, secrets)
        if answer.status in (200, 206) and method == "GET" and "item.xml" not in url:
            self.assertIn(body, (INSIDE, INSIDE[3:121]), url)
        if answer.status == 200 and "item.xml" in url:
            self.assertIn(f"<size>{len(INSIDE)}</size>".encode(), body)
        if method == "HEAD" and answer.status == 200:
            self.assertIn(answer.header("Content-Length"), (str(len(INSIDE)), None))
        self.assertIn(answer.status, (200, 206, 401, 404), f"{url}: {answer.raw[:200]!r}")

    def exchange_file_with_link(self, target):
        link = self.path("pub/doc.lnk")
        os.symlink(target, link)
        try:
            statuses = self.ask_while_exchanging(self.path("pub/doc.txt"), link, self.file_requests("/doc.txt"),
                                                 self.check_file)
        finally:
            os.unlink(link)
        self.assertGreater(statuses.get(200, 0), 0, statuses)
        self.assertEqual(self.server.get("/doc.txt").body, INSIDE)

    def test_a_file_exchanged_with_a_link_outside_every_share(self):
        self.exchange_file_with_link("/etc/passwd")

    def test_a_file_exchanged_with_a_link_to_config_xml(self):
        self.exchange_file_with_link(os.path.join(self.server.app, "config.xml"))

    def test_a_file_exchanged_with_a_link_into_a_restricted_share(self):
        self.exchange_file_with_link(self.path("members/secret.txt"))

    def test_a_picture_exchanged_with_a_link_outside_every_share(self):
        """Its thumbnail is made of the picture of the share or not at all: one of the picture
        the link leads to would show it."""
        link = self.path("pub/pics/pic.lnk")
        os.symlink(self.path("outside/pic.png"), link)

        def check(url, headers, method, answer):
            self.assertIn(answer.status, (200, 404), url)
            if answer.status == 200:
                self.assertNotEqual(bitmap_size(answer.body), OUTSIDE_PICTURE, url)

        try:
            self.ask_while_exchanging(self.path("pub/pics/pic.png"), link, [("/pics/?miniature=pic.png", (), "GET")],
                                      check)
        finally:
            os.unlink(link)
        self.assertEqual(bitmap_size(self.server.get("/pics/?miniature=pic.png").body), INSIDE_PICTURE)

    def test_a_song_exchanged_with_a_link_outside_every_share(self):
        """No tag of the song the link leads to reaches a single item, a playlist or a page."""
        link = self.path("pub/music/song.lnk")
        os.symlink(self.path("outside/song.mp3"), link)
        requests = [("/music/?item.xml=song.mp3", (), "GET"), ("/music/?folder.pls", (), "GET"),
                    ("/music/?artist:band.pls", (), "GET"), (GROUP_PAGE, (), "GET")]

        def check(url, headers, method, answer):
            self.assertNothingLeaks(answer, url, [b"SECRET"])
            self.assertIn(answer.status, (200, 404), url)

        try:
            self.ask_while_exchanging(self.path("pub/music/song.mp3"), link, requests, check)
        finally:
            os.unlink(link)
        self.assertIn(b"Inside song", self.server.get("/music/?item.xml=song.mp3").body)

    def test_a_group_picture_exchanged_between_a_link_outside_and_a_folder(self):
        """Neither is a picture of the share: the group shows the icon of its kind whenever
        it is asked, however the two take turns between a look and the next."""
        link = self.path("pub/music/Band.jpg")
        os.symlink(self.path("outside/Band.jpg"), link)

        def check(url, headers, method, answer):
            self.assertStatus(answer, 200)
            self.assertIn(b'name="Band"', answer.body)
            self.assertNotIn(b'img="Band.jpg"', answer.body, url)

        try:
            self.ask_while_exchanging(link, self.path("pub/music/Band.dir"), [(GROUP_PAGE, (), "GET")], check)
        finally:
            os.unlink(link)

    def test_a_folder_exchanged_with_a_link_outside_every_share(self):
        link = self.path("pub/album.lnk")
        os.symlink("/etc", link)
        requests = [("/album/", (), "GET"), ("/album/passwd", (), "GET"), ("/album/inside.txt", (), "GET")]

        def check(url, headers, method, answer):
            self.assertNothingLeaks(answer, url, self.secrets() + [b"passwd", b"hostname"])
            self.assertIn(answer.status, (200, 404), url)

        try:
            self.ask_while_exchanging(self.path("pub/album"), link, requests, check)
        finally:
            os.unlink(link)

    def test_the_application_folder_exchanged_with_a_folder_of_the_share(self):
        """The folder that holds config.xml takes the place of a folder of the share and gives
        it back, again and again: its own files are refused wherever it is."""
        requests = [("/decoy/config.xml", (), "GET"), ("/decoy/config.xml", (("Range", "bytes=0-200"),), "GET"),
                    ("/decoy/?item.xml=config.xml", (), "GET"), ("/decoy/", (), "GET")]

        def check(url, headers, method, answer):
            body = self.assertNothingLeaks(answer, url, self.secrets())
            if answer.status in (200, 206) and url.endswith("/config.xml"):
                self.assertEqual(body, b"DECOY")

        self.ask_while_exchanging(self.server.app, self.path("pub/decoy"), requests, check)
        self.assertEqual(self.server.get("/decoy/config.xml").body, b"DECOY")
        self.assertStatus(self.server.get("/?res=classic-full.xsl"), 200)

    def test_the_shares_own_folder_exchanged_with_the_application_folder(self):
        """The share's path names the folder that holds config.xml, then its own folder again,
        over and over: the program's files are refused whichever the path names, and the
        share's file comes from the share's folder."""
        requests = [("/doc.txt", (), "GET"), ("/config.xml", (), "GET"), ("/config.xml", (("Range", "bytes=0-200"),), "GET"),
                    ("/?item.xml=config.xml", (), "GET")]

        def check(url, headers, method, answer):
            body = self.assertNothingLeaks(answer, url, self.secrets())
            self.assertIn(answer.status, (200, 404), url)
            if answer.status == 200:
                self.assertEqual(url, "/doc.txt")
                self.assertEqual(body, INSIDE)

        self.ask_while_exchanging(self.server.app, self.path("pub"), requests, check)
        self.assertEqual(self.server.get("/doc.txt").body, INSIDE)
        self.assertStatus(self.server.get("/?res=classic-full.xsl"), 200)

    def test_a_restricted_folder_exchanged_with_a_folder_of_the_share(self):
        """Each of the two folders is restricted once it has stood at the restricted share's
        place: a restricted folder renamed keeps its login for the run."""
        self.server.write("pub/open/secret.txt", b"open")
        requests = [("/open/secret.txt", (), "GET"), ("/open/", (), "GET"), ("/open/?item.xml=secret.txt", (), "GET")]

        def check(url, headers, method, answer):
            self.assertNothingLeaks(answer, url, [MEMBERS[:20]])
            self.assertIn(answer.status, (200, 401, 404), url)

        self.ask_while_exchanging(self.path("members"), self.path("pub/open"), requests, check)
        self.assertEqual(self.server.get("/members/secret.txt", (orvendale_basic(),)).body, MEMBERS)


class SwappedNamesWithoutARestrictedShare(SwappedNames):
    """The same where no share is restricted: a file is then reached by its whole path in
    one call, the folders on its way known from an earlier request while nothing on it moves."""
    SHARES = (Share("/", "pub"),)

    def test_a_file_exchanged_with_a_link_into_a_restricted_share(self):
        self.skipTest("no share is restricted here: the link leads outside every share, as above")

    def test_a_restricted_folder_exchanged_with_a_folder_of_the_share(self):
        self.skipTest("no share is restricted here")


if __name__ == "__main__":
    orvendale.main()
