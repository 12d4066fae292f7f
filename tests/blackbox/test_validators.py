"""The validators of a copy a client holds, as clients use them against the built program:
If-None-Match decides before If-Modified-Since, so a file put back to an older copy comes
anew (to raw requests, and to python requests with a cache); two writes of one size within
one second give two tags; every date the server writes has a day of two digits, which rclone
needs to copy a file of the first days of a month again once it changed at the same size.
A client that is not installed is skipped with a message."""

import calendar
import email.utils
import os
import re
import shutil
import tempfile
import unittest

import orvendale
from orvendale import Server, Share, file_etag, parse_answer, request_bytes
from test_client_requests import CLIENT_TIMEOUT, need, run
from test_thumbnails import png

try:
    import requests
except ImportError:  # skipped where used
    requests = None

try:
    import cachecontrol
except ImportError:  # skipped where used
    cachecontrol = None

# The fixed form of an HTTP date: "Sun, 05 Jan 2025 12:00:00 GMT".
HTTP_DATE = re.compile(r"(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                       r"\d{4} \d\d:\d\d:\d\d GMT")
FIFTH = 1736078400  # Sun, 05 Jan 2025 12:00:00 GMT


def written_at(path, seconds, nanoseconds=0):
    """Sets the file's last write to the second since 1970 and the nanoseconds past it."""
    os.utime(path, ns=(seconds * 1_000_000_000 + nanoseconds,) * 2)
    return path


def quoted(path):
    return '"' + file_etag(path) + '"'


def curl_head(url, *headers):
    """The head curl received for a GET of the url with the headers, parsed."""
    arguments = [item for name, value in headers for item in ("-H", f"{name}: {value}")]
    raw = run(need("curl"), "-s", "-g", "-D", "-", "-o", os.devnull, *arguments, url)
    return parse_answer(raw, head_only=True)


def seconds_of(http_date):
    return calendar.timegm(email.utils.parsedate(http_date))


class IfNoneMatch(orvendale.ServerTestCase):
    @classmethod
    def make_servers(cls):
        cls.server = Server([Share("/", "pub")])
        cls.data = bytes(range(256)) * 4
        cls.path = cls.server.write("pub/a.bin", cls.data)
        cls.server.write("pub/pic.png", png(64, 48))
        return [cls.server]

    def setUp(self):
        written_at(self.path, FIFTH - 3600)
        self.old = quoted(self.path)
        written_at(self.path, FIFTH)
        self.current = quoted(self.path)

    def test_the_tags_decide_and_the_date_beside_them_is_not_read(self):
        current, old = self.current, self.old
        since = ("If-Modified-Since", "Sun, 05 Jan 2025 12:00:00 GMT")
        earlier = ("If-Modified-Since", "Sun, 05 Jan 2025 11:00:00 GMT")
        cases = (
            ("the current tag", (("If-None-Match", current),), 304),
            ("the current tag, weak", (("If-None-Match", "W/" + current),), 304),
            ("an old tag", (("If-None-Match", old),), 200),
            ("an old tag beside a date the file has not changed since", (("If-None-Match", old), since), 200),
            ('"bogus" beside that date', (("If-None-Match", '"bogus"'), since), 200),
            ("the current tag beside a date the file changed since", (("If-None-Match", current), earlier), 304),
            ("a list that holds the current tag", (("If-None-Match", f'"x", {old} ,\tW/{current}'),), 304),
            ("a list of other tags", (("If-None-Match", f'"x", {old}'),), 200),
            ("any tag", (("If-None-Match", "*"),), 304),
            ("a list that goes wrong after the current tag", (("If-None-Match", current + ", bogus"),), 200),
            ("the current tag without its quotes", (("If-None-Match", current.strip('"')),), 200),
            ("an empty list beside the date", (("If-None-Match", ""), since), 200),
            ("the date alone", (since,), 304),
            ("a date the file changed since", (earlier,), 200),
            ("a range and the current tag", (("If-None-Match", current), ("Range", "bytes=10-19")), 304),
            ("a range and an old tag", (("If-None-Match", old), ("Range", "bytes=10-19")), 206),
        )
        for method in ("GET", "HEAD"):
            for name, headers, status in cases:
                with self.subTest(name, method=method):
                    raw = self.server.exchange(request_bytes("/a.bin", headers, method, port=self.server.port))
                    answer = parse_answer(raw, head_only=method == "HEAD" or status == 304)
                    self.assertStatus(answer, status)
                    self.assertIn(b"\r\nEtag: " + current.encode() + b"\r\n", raw)
                    if status == 304:
                        self.assertTrue(raw.startswith(b"HTTP/1.1 304 Not Modified\r\n"), raw)
                        self.assertTrue(raw.endswith(b"\r\n\r\n"), raw)
                        self.assertIsNone(answer.header("Content-Length"))
                    elif method == "GET":
                        self.assertEqual(answer.body, self.data[10:20] if status == 206 else self.data)

    def test_a_resource_and_a_thumbnail_confirmed_by_their_tags(self):
        for url in ("/?res=classic.css", "/?miniature=pic.png"):
            with self.subTest(url=url):
                first = self.server.get(url)
                self.assertStatus(first, 200)
                tag = first.header("ETag")
                # The 304 of a resource or a thumbnail keeps the connection: its head alone comes.
                with self.server.connect() as client:
                    client.sendall(request_bytes(url, (("If-None-Match", tag), ("Connection", "Keep-Alive")),
                                                 port=self.server.port))
                    raw = b""
                    while not raw.endswith(b"\r\n\r\n"):
                        chunk = client.recv(65536)
                        self.assertTrue(chunk, raw)
                        raw += chunk
                held = parse_answer(raw, head_only=True)
                self.assertStatus(held, 304)
                self.assertEqual(held.header("ETag"), tag)
                self.assertEqual(held.header("Connection"), "Keep-Alive")
                self.assertStatus(self.server.get(url, (("If-None-Match", '"other"'),)), 200)

    def test_a_304_carries_the_fields_of_its_200_to_curl(self):
        """The fields a cache takes from a 304 into its copy (RFC 9110 section 15.4.5): those
        its 200 carries, the same; a resource and a thumbnail are kept a day from the 304 on."""
        base = f"http://127.0.0.1:{self.server.port}"
        named = ("Cache-Control", "Content-Location", "Date", "ETag", "Expires", "Vary")
        cases = (
            ("a thumbnail", "/?miniature=pic.png", ["Date", "Server", "Etag", "Connection", "Expires", "Vary"]),
            ("a resource", "/?res=classic.css", ["Date", "Server", "Etag", "Connection", "Expires", "Vary"]),
            ("a file", "/a.bin", ["Date", "Server", "Etag", "Connection", "Vary"]),
        )
        for name, url, fields in cases:
            whole = curl_head(base + url)
            self.assertEqual(whole.status, 200, whole.raw)
            for validator in (("If-None-Match", whole.header("ETag")),
                              ("If-Modified-Since", whole.header("Last-Modified"))):
                with self.subTest(name, validator=validator[0]):
                    confirmed = curl_head(base + url, validator)
                    self.assertEqual(confirmed.status, 304, confirmed.raw)
                    self.assertEqual([field for field, _ in confirmed.headers], fields)
                    for field in named:
                        self.assertEqual(confirmed.header(field) is None, whole.header(field) is None, field)
                    self.assertEqual(confirmed.header("ETag"), whole.header("ETag"))
                    self.assertEqual(confirmed.header("Vary"), whole.header("Vary"))
                    for answer in (whole, confirmed):
                        if answer.header("Expires") is not None:
                            self.assertEqual(seconds_of(answer.header("Expires")) - seconds_of(answer.header("Date")),
                                             86400, answer.raw)

    def test_a_file_put_back_to_an_older_copy_comes_anew(self):
        path = written_at(self.server.write("pub/notes.txt", "newer version"), FIFTH)
        newer = self.server.get("/notes.txt")
        self.assertEqual(newer.body, b"newer version")
        # An older copy put back in its place, with its own older date (cp -p, a restore).
        written_at(self.server.write("pub/notes.txt", "older version"), FIFTH - 86400)
        held = (("If-None-Match", newer.header("ETag")), ("If-Modified-Since", newer.header("Last-Modified")))
        answer = self.server.get("/notes.txt", held)
        self.assertStatus(answer, 200)
        self.assertEqual(answer.body, b"older version")
        self.assertEqual(answer.header("ETag"), quoted(path))

    def test_python_requests_with_a_cache_sees_a_file_put_back_to_an_older_copy(self):
        if requests is None or cachecontrol is None:
            raise unittest.SkipTest("python requests or its cache (python3-cachecontrol) is not installed")
        url = f"http://127.0.0.1:{self.server.port}/kept.txt"
        written_at(self.server.write("pub/kept.txt", "newer version"), FIFTH)
        with cachecontrol.CacheControl(requests.Session()) as session:
            first = session.get(url, timeout=CLIENT_TIMEOUT)
            self.assertEqual(first.text, "newer version")
            # Unchanged: the copy held is confirmed, not sent again.
            again = session.get(url, timeout=CLIENT_TIMEOUT)
            self.assertEqual(again.text, "newer version")
            self.assertTrue(getattr(again, "from_cache", False))
            written_at(self.server.write("pub/kept.txt", "older version"), FIFTH - 86400)
            after = session.get(url, timeout=CLIENT_TIMEOUT)
            self.assertEqual(after.text, "older version")


class WritesWithinOneSecond(orvendale.ServerTestCase):
    @classmethod
    def make_servers(cls):
        cls.server = Server([Share("/", "pub")])
        cls.server.folder("pub")
        return [cls.server]

    def test_two_writes_of_one_size_within_one_second_have_two_tags(self):
        path = written_at(self.server.write("pub/picture.bin", b"first version!" * 10), FIFTH, 100_000_000)
        first = self.server.get("/picture.bin")
        self.assertEqual(first.header("ETag"), quoted(path))
        written_at(self.server.write("pub/picture.bin", b"other version!" * 10), FIFTH, 600_000_000)
        second = self.server.get("/picture.bin")
        self.assertEqual(second.header("ETag"), quoted(path))
        self.assertNotEqual(second.header("ETag"), first.header("ETag"))
        self.assertEqual(second.header("Last-Modified"), first.header("Last-Modified"))
        # A resume of the first version gets the whole second, with curl when it is installed.
        headers = (("Range", "bytes=50-"), ("If-Range", first.header("ETag")))
        if shutil.which("curl"):
            options = [option for header in headers for option in ("--header", ": ".join(header))]
            answer = parse_answer(run("curl", "--silent", "--show-error", "--include", "--max-time", "60", *options,
                                      f"http://127.0.0.1:{self.server.port}/picture.bin"))
        else:
            answer = self.server.get("/picture.bin", headers)
        self.assertStatus(answer, 200)
        self.assertEqual(answer.body, b"other version!" * 10)
        # The first version's tag no longer confirms a copy.
        self.assertStatus(self.server.get("/picture.bin", (("If-None-Match", first.header("ETag")),)), 200)


class Dates(orvendale.ServerTestCase):
    @classmethod
    def make_servers(cls):
        cls.server = Server([Share("/", "pub"), Share("/members/", "members", users="amy")], users={"amy": "secret"},
                            protocol={"IDENTIFICATION_METHOD": "2"}, html={"PAGE_BUILD_METHOD": "server"})
        written_at(cls.server.write("pub/fifth.txt", "written on the fifth"), FIFTH)
        cls.server.write("members/m.txt", "for members")
        return [cls.server]

    def test_every_date_the_server_writes_has_a_day_of_two_digits(self):
        answer = self.server.get("/fifth.txt")
        self.assertEqual(answer.header("Last-Modified"), "Sun, 05 Jan 2025 12:00:00 GMT")
        self.assertRegex(answer.header("Date"), "^" + HTTP_DATE.pattern + "$")
        resource = self.server.get("/?res=classic.css")
        for name in ("Date", "Last-Modified", "Expires"):
            self.assertRegex(resource.header(name), "^" + HTTP_DATE.pattern + "$")
        login = self.server.get("/members/", (("Content-Type", "application/x-www-form-urlencoded"),), method="POST",
                                body=b"user=amy&password=secret&savepwd=on")
        cookies = login.all("Set-Cookie")
        self.assertEqual(len(cookies), 2, login.raw[:600])
        for cookie in cookies:
            self.assertRegex(cookie.split("; expires=", 1)[1].split(";", 1)[0], "^" + HTTP_DATE.pattern + "$")
        # Both forms are still read.
        for since in ("Sun, 05 Jan 2025 12:00:00 GMT", "Sun, 5 Jan 2025 12:00:00 GMT"):
            with self.subTest(since=since):
                self.assertStatus(self.server.get("/fifth.txt", (("If-Modified-Since", since),)), 304)

    def test_rclone_copies_a_file_of_the_fifth_again_once_it_changed_at_the_same_size(self):
        rclone = need("rclone")
        written_at(self.server.write("pub/dated/day.txt", "first text"), FIFTH)
        target = tempfile.mkdtemp(prefix="orv-rclone-")
        copy = os.path.join(target, "day.txt")
        command = (rclone, "copy", "--config", os.devnull, "--http-url", f"http://127.0.0.1:{self.server.port}/dated/",
                   ":http:", target, "--retries", "1", "--low-level-retries", "1")
        try:
            run(*command)
            with open(copy, "rb") as held:
                self.assertEqual(held.read(), b"first text")
            # rclone dates its copy with the Last-Modified it read.
            self.assertEqual(os.stat(copy).st_mtime, FIFTH)
            # Changed at the same size the next day (still one digit).
            written_at(self.server.write("pub/dated/day.txt", "other text"), FIFTH + 86400)
            run(*command)
            with open(copy, "rb") as held:
                self.assertEqual(held.read(), b"other text")
            self.assertEqual(os.stat(copy).st_mtime, FIFTH + 86400)
        finally:
            shutil.rmtree(target, ignore_errors=True)


if __name__ == "__main__":
    orvendale.main()
