"""A pipe (a FIFO) exchanged again and again, by another process, with a file that the program
looks for and reads: the picture of an artist's group, the picture of a thumbnail, a shared
file, and the sources named by the thumbnail cache's index while the program reads it at
start-up and writes it at a stop. Meanwhile a client asks for the page that shows the group,
the thumbnail and the file, and another client's small file always comes within a second.
Two pipes take each name in turn: one that nobody writes to, which would hold a reader that
waits for a writer for ever, and one on which a writer waits in open(O_WRONLY), which stays
waiting as long as the program opens no pipe for reading."""

import os
import socket
import subprocess
import sys
import time
import unittest

import orvendale
from orvendale import Server, Share, parse_answer, request_bytes
from test_playlists import mp3_bytes
from test_swapped_names import Exchanger, renameat2_available
from test_thumbnails import JPEG

SMALL = b"small " * 700
INSIDE = b"INSIDE-" + b"i" * 200
# How long another client's small file may take, asked while the program answers a request.
PROBE_TIMEOUT = 1.0
# Rounds of requests asked while a name is exchanged with the pipes (one page, thumbnail or
# file, then the small file, each round), and the fewest exchanges they must have seen.
ROUNDS = 600
EXCHANGES = 3000
# Names of the thumbnail cache's index that lead to one picture: each is looked at once when
# the index is read and once when it is written.
CACHE_SOURCES = 2000
PAGE = "/music/?sortby_sound=artist&showgroup_sound=true"
REQUESTS = (PAGE, "/pics/?miniature=pic.jpg", "/doc.txt")

# Waits in open(O_WRONLY) on the pipe, then holds what it opened until its input ends.
WRITER = r"""
import os, sys
handle = os.open(sys.argv[1], os.O_WRONLY)
print("opened", flush=True)
sys.stdin.read()
"""


class WaitingWriter:
    """Another process that waits in open(O_WRONLY) on a pipe: it returns only once a reader
    opens the pipe, and then holds it."""

    def __init__(self, pipe):
        self.pipe = pipe
        self.identity = identity(pipe)
        self.process = subprocess.Popen([sys.executable, "-c", WRITER, pipe], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)
        # Looked at until the system says it waits for a reader; the time bound ends a
        # stuck run.
        end = time.monotonic() + 30
        while self.waits_on() != "wait_for_partner":
            if self.process.poll() is not None or time.monotonic() > end:
                raise AssertionError(f"the writer does not wait on {pipe}: {self.waits_on()!r}")

    def waits_on(self):
        try:
            with open(f"/proc/{self.process.pid}/wchan") as wchan:
                return wchan.read().strip()
        except OSError:
            return ""

    def opened(self):
        """True once its open returned: the pipe is among what it holds."""
        folder = f"/proc/{self.process.pid}/fd"
        for name in os.listdir(folder):
            try:
                if identity(os.path.join(folder, name)) == self.identity:
                    return True
            except OSError:
                pass
        return False

    def release(self):
        reader = os.open(self.pipe, os.O_RDONLY | os.O_NONBLOCK)
        try:
            self.process.stdin.close()
            self.process.wait(timeout=30)
        finally:
            os.close(reader)
            self.process.stdout.close()


def identity(path):
    info = os.stat(path)
    return info.st_dev, info.st_ino


def make_pipe(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    os.mkfifo(path)
    return path


def release_readers(pipe):
    """Lets go a reader that waits on the pipe for a writer (a stalled program), if any."""
    try:
        os.close(os.open(pipe, os.O_WRONLY | os.O_NONBLOCK))
    except OSError:
        pass


def wchan_readable():
    try:
        with open(f"/proc/{os.getpid()}/wchan") as wchan:
            wchan.read()
        return True
    except OSError:
        return False


class PipesAtHand:
    """For one name: a pipe nobody writes to and one a writer waits on, each with a name of its
    own outside the shares, exchanged in turn with the name while the block runs."""

    def __init__(self, test, server, name):
        self.test = test
        key = name.replace("/", "-")
        pipes = os.path.join(server.root, "pipes")
        self.target = os.path.join(server.root, name)
        self.quiet = make_pipe(os.path.join(pipes, key + ".quiet"))
        watched = make_pipe(os.path.join(pipes, key + ".watched"))
        # The writer opens a name that is never exchanged.
        held = os.path.join(pipes, key + ".held")
        os.link(watched, held)
        self.watched = watched
        self.writer = WaitingWriter(held)
        self.exchanger = None

    def __enter__(self):
        self.exchanger = Exchanger(self.target, self.quiet, self.target, self.watched)
        return self

    def __exit__(self, kind, value, traceback):
        release_readers(self.quiet)
        exchanged = self.exchanger.stop()
        opened = self.writer.opened()
        self.writer.release()
        if kind is None:
            self.test.assertGreaterEqual(exchanged, EXCHANGES)
            self.test.assertFalse(opened, f"{self.target}: a pipe given its name was opened for reading")
        return False


def ask(server, url):
    """Sends the request on a connection of its own and returns the connection, unread."""
    client = server.connect()
    client.sendall(request_bytes(url, port=server.port))
    return client


def read_within(client, seconds):
    """Everything the server sends on the connection until it closes it; raises when that
    takes longer than seconds."""
    end = time.monotonic() + seconds
    received = b""
    with client:
        while True:
            left = end - time.monotonic()
            if left <= 0:
                raise socket.timeout
            client.settimeout(left)
            chunk = client.recv(65536)
            if not chunk:
                return received
            received += chunk


def skip_unless_pipes_can_be_exchanged():
    if not renameat2_available():
        raise unittest.SkipTest("renameat2 is not in this system's C library")
    if not wchan_readable():
        raise unittest.SkipTest("/proc does not say where a process waits")


class SwappedPipes(orvendale.ServerTestCase):
    @classmethod
    def make_servers(cls):
        skip_unless_pipes_can_be_exchanged()
        cls.server = Server([Share("/", "pub")], html={"ALLOW_MINIATURES": "true", "MINATURE_DIMENSION": "96"})
        cls.server.write("pub/small.txt", SMALL)
        cls.server.write("pub/doc.txt", INSIDE)
        cls.server.write("pub/music/song.mp3", mp3_bytes("Song", "Band", "Album"))
        cls.server.write("pub/music/Band.jpg", JPEG)
        cls.server.write("pub/pics/pic.jpg", JPEG)
        return [cls.server]

    def assert_small_file_comes(self, url):
        """The small file, asked on a connection of its own, comes whole within PROBE_TIMEOUT."""
        try:
            small = parse_answer(read_within(ask(self.server, "/small.txt"), PROBE_TIMEOUT))
        except socket.timeout:
            self.fail(f"the small file did not come within {PROBE_TIMEOUT} s while {url} was asked")
        self.assertEqual(small.body, SMALL)

    def ask_rounds(self):
        """Asks each request in turn and, while it is answered, the small file on another
        connection; when the request's answer is late, the small file is asked once more."""
        statuses = {}
        for round in range(ROUNDS):
            url = REQUESTS[round % len(REQUESTS)]
            with ask(self.server, url) as pending:
                self.assert_small_file_comes(url)
                try:
                    answer = parse_answer(read_within(pending, orvendale.ANSWER_TIMEOUT))
                except socket.timeout:
                    self.assert_small_file_comes(url)
                    self.fail(f"{url} got no answer within {orvendale.ANSWER_TIMEOUT} s")
            statuses[url, answer.status] = statuses.get((url, answer.status), 0) + 1
        return statuses

    def exchange_while_asking(self, name):
        with PipesAtHand(self, self.server, name):
            statuses = self.ask_rounds()
        for url in REQUESTS:
            self.assertGreater(statuses.get((url, 200), 0), 0, statuses)

    def test_the_picture_of_an_artists_group(self):
        self.exchange_while_asking("pub/music/Band.jpg")
        self.assertIn(b'img="Band.jpg"', self.server.get(PAGE).body)

    def test_the_picture_of_a_thumbnail(self):
        self.exchange_while_asking("pub/pics/pic.jpg")
        self.assertStatus(self.server.get("/pics/?miniature=pic.jpg"), 200)

    def test_a_shared_file(self):
        self.exchange_while_asking("pub/doc.txt")
        self.assertEqual(self.server.get("/doc.txt").body, INSIDE)


class SwappedCacheSources(orvendale.ServerTestCase):
    """The index names CACHE_SOURCES sources, each by a name of its own (a link to the folder,
    then the picture's name) that leads to the one picture exchanged with the pipes."""

    @classmethod
    def make_servers(cls):
        skip_unless_pipes_can_be_exchanged()
        cls.server = Server([Share("/", "pub")], html={"ALLOW_MINIATURES": "true", "MINATURE_DIMENSION": "96"},
                            prepare=cls.lay_cache_index)
        cls.picture = cls.server.write("pub/pics/pic.jpg", JPEG)
        cls.server.write("pub/pics/other.jpg", JPEG)
        aliases = cls.server.folder("aliases")
        for index in range(CACHE_SOURCES):
            os.symlink(os.path.dirname(cls.picture), os.path.join(aliases, f"a{index}"))
        cls.etag = orvendale.file_etag(cls.picture)
        return [cls.server]

    @classmethod
    def lay_cache_index(cls, app):
        cache = os.path.join(app, "cache")
        os.makedirs(cache)
        entries = []
        for index in range(CACHE_SOURCES):
            with open(os.path.join(cache, str(index)), "wb") as thumbnail:
                thumbnail.write(b"BM")
            source = os.path.join(cls.server.root, "aliases", f"a{index}", "pic.jpg")
            entries.append(f'<MINIATURE path="{source}" id="{index}" etag="{cls.etag}"/>')
        with open(os.path.join(cache, "cache.xml"), "w", encoding="utf-8") as index_file:
            index_file.write('<?xml version="1.0" encoding="UTF-8"?><CACHE>' + "".join(entries) + "</CACHE>")

    def test_the_sources_of_the_thumbnail_cache_at_a_stop_and_a_start(self):
        # A thumbnail made: the index changed, so the stop writes it.
        self.assertStatus(self.server.get("/pics/?miniature=other.jpg"), 200)
        with PipesAtHand(self, self.server, "pub/pics/pic.jpg"):
            # A program that waits on a pipe neither ends nor listens: each is bounded.
            self.server.restart(attempts=1)
            answer = self.server.get("/pics/?miniature=other.jpg")
        self.assertStatus(answer, 200)


if __name__ == "__main__":
    orvendale.main()
