"""Clients nobody here wrote, with their own bytes, against the built program: python's zlib,
requests and urllib, curl, wget and aria2c read a deflated page of more than 10 KiB; byte
ranges as curl, wget, requests, aria2c and rclone ask for them, resumes included; media
types a browser plays; and a large file fetched in parallel parts by aria2c and rclone
arrives intact, each part counted once in uploaded.xml. A client that is absent is skipped
with a message: scripts/setup installs them all."""

import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest
import urllib.request
import xml.etree.ElementTree as ElementTree
import zlib

import orvendale
from orvendale import Server, Share
from test_files import patterned

try:
    import requests
except ImportError:  # skipped below, with a message
    requests = None

CLIENT_TIMEOUT = 300
LARGE = 24 * 1024 * 1024


def tool(name):
    """The path of a client program, or a skip with a message when it is absent."""
    path = shutil.which(name)
    if path is None:
        raise unittest.SkipTest(f"{name} is missing: scripts/setup installs it")
    return path


def run(command, cwd=None):
    done = subprocess.run(command, capture_output=True, timeout=CLIENT_TIMEOUT, cwd=cwd)
    log = (done.stdout + done.stderr).decode("utf-8", "replace")
    if done.returncode != 0:
        raise AssertionError(f"{command[0]} failed ({done.returncode}): {log[-3000:]}")
    return log


def read(path):
    with open(path, "rb") as data:
        return data.read()


class Clients(orvendale.ServerTestCase):
    @classmethod
    def make_servers(cls):
        cls.server = Server([Share("/", "pub")], protocol={"ENABLE_COMPRESSION": "true"})
        # Enough entries for a root page well over 10 KiB.
        for number in range(150):
            cls.server.write(f"pub/a file with a rather long name, number {number:03}.txt", b"entry")
        cls.small = patterned(1000)
        cls.server.write("pub/small.bin", cls.small)
        cls.large = patterned(LARGE)
        cls.server.write("pub/large.bin", cls.large)
        return [cls.server]

    def setUp(self):
        self.base = f"http://127.0.0.1:{self.server.port}"
        self.out = tempfile.mkdtemp(prefix="orv-clients-")
        self.addCleanup(shutil.rmtree, self.out, True)

    def plain_root_page(self):
        page = self.server.get("/", (("Accept-Encoding", "identity"),))
        self.assertStatus(page, 200)
        self.assertIsNone(page.header("Content-Encoding"))
        self.assertGreater(len(page.body), 10 * 1024)
        return page.body

    # ---- Deflate ----

    def test_python_zlib_and_urllib_read_the_deflated_root_page(self):
        plain = self.plain_root_page()
        request = urllib.request.Request(self.base + "/", headers={"Accept-Encoding": "deflate"})
        with urllib.request.urlopen(request, timeout=CLIENT_TIMEOUT) as answer:
            self.assertEqual(answer.headers["Content-Encoding"], "deflate")
            body = answer.read()
        # zlib's own format, checked to its Adler-32: what HTTP names deflate.
        self.assertEqual(zlib.decompress(body), plain)

    def test_python_requests_reads_the_deflated_root_page(self):
        if requests is None:
            self.skipTest("python3-requests is missing: scripts/setup installs it")
        plain = self.plain_root_page()
        # requests offers "gzip, deflate" by itself; urllib3 2.x inflates strictly.
        answer = requests.get(self.base + "/", timeout=CLIENT_TIMEOUT)
        self.assertEqual(answer.status_code, 200)
        self.assertEqual(answer.headers["Content-Encoding"], "deflate")
        self.assertEqual(answer.content, plain)
        answer = requests.get(self.base + "/", headers={"Accept-Encoding": "deflate"}, stream=True,
                              timeout=CLIENT_TIMEOUT)
        self.assertEqual(b"".join(answer.iter_content(4096)), plain)

    def test_curl_wget_and_aria2c_read_the_deflated_root_page(self):
        plain = self.plain_root_page()
        clients = (
            ("curl", lambda path, out: [path, "-sS", "--fail", "--compressed", "-o", out, self.base + "/"]),
            # wget inflates gzip alone, so it asks for no deflate and gets the page as it is.
            ("wget", lambda path, out: [path, "-q", "--compression=auto", "-O", out, self.base + "/"]),
            ("aria2c", lambda path, out: [path, "-q", "--http-accept-gzip=true", "--allow-overwrite=true", "-d",
                                          os.path.dirname(out), "-o", os.path.basename(out), self.base + "/"]),
        )
        for name, command in clients:
            with self.subTest(client=name):
                path = shutil.which(name)
                if path is None:
                    self.skipTest(f"{name} is missing: scripts/setup installs it")
                out = os.path.join(self.out, name + ".html")
                run(command(path, out))
                self.assertEqual(read(out), plain)

    # ---- Ranges ----

    def test_curl_and_requests_get_the_bytes_their_ranges_ask_for(self):
        curl = tool("curl")
        small = self.small
        cases = (
            ("0-0", 206, small[:1]),
            ("100-199", 206, small[100:200]),
            ("900-4000", 206, small[900:]),
            ("-10", 206, small[-10:]),
            ("0-", 200, small),
            ("1000-", 416, b""),
        )
        for ranges, status, body in cases:
            with self.subTest(client="curl", range=ranges):
                out = os.path.join(self.out, "part")
                log = run([curl, "-sS", "-r", ranges, "-o", out, "-w", "%{http_code}", self.base + "/small.bin"])
                self.assertEqual(log.strip(), str(status))
                self.assertEqual(read(out) if os.path.exists(out) else b"", body)
                if os.path.exists(out):
                    os.remove(out)
        if requests is None:
            self.skipTest("python3-requests is missing: scripts/setup installs it")
        for ranges, status, body in cases:
            with self.subTest(client="requests", range=ranges):
                answer = requests.get(self.base + "/small.bin", headers={"Range": "bytes=" + ranges},
                                      timeout=CLIENT_TIMEOUT)
                self.assertEqual(answer.status_code, status)
                self.assertEqual(answer.content, body)
                if status == 416:
                    self.assertEqual(answer.headers["Content-Range"], "bytes */1000")

    def test_curl_and_wget_resume_a_download(self):
        cut = 5 * 1024 * 1024 + 17
        for name, command in (
                ("curl", lambda path, out: [path, "-sS", "--fail", "-C", "-", "-o", out, self.base + "/large.bin"]),
                ("wget", lambda path, out: [path, "-q", "-c", "-O", out, self.base + "/large.bin"])):
            with self.subTest(client=name):
                path = tool(name)
                out = os.path.join(self.out, name + ".bin")
                with open(out, "wb") as partial:
                    partial.write(self.large[:cut])
                run(command(path, out))
                self.assertEqual(hashlib.sha256(read(out)).hexdigest(), hashlib.sha256(self.large).hexdigest())
                # Resuming a download that is complete changes nothing.
                if name == "wget":
                    run(command(path, out))
                    self.assertEqual(os.path.getsize(out), LARGE)

    def test_a_browser_resuming_a_file_that_changed_gets_the_whole_new_file(self):
        if requests is None:
            self.skipTest("python3-requests is missing: scripts/setup installs it")
        path = self.server.write("pub/changing.bin", b"old " * 500)
        old = requests.get(self.base + "/changing.bin", timeout=CLIENT_TIMEOUT)
        etag, modified = old.headers["ETag"], old.headers["Last-Modified"]
        new = b"new " * 600
        with open(path, "wb") as data:
            data.write(new)
        os.utime(path, (os.stat(path).st_atime, os.stat(path).st_mtime + 5))
        for validator in (etag, modified):
            with self.subTest(validator=validator):
                answer = requests.get(self.base + "/changing.bin",
                                      headers={"Range": "bytes=1000-", "If-Range": validator},
                                      timeout=CLIENT_TIMEOUT)
                self.assertEqual(answer.status_code, 200)
                self.assertEqual(answer.content, new)
                self.assertNotEqual(answer.headers["ETag"], etag)

    # ---- Media types ----

    def test_media_a_browser_plays_comes_with_its_type(self):
        types = {"mp4": "video/mp4", "m4v": "video/mp4", "webm": "video/webm", "ogv": "video/ogg",
                 "oga": "audio/ogg", "opus": "audio/ogg", "flac": "audio/flac", "m4a": "audio/mp4",
                 "wav": "audio/x-wav", "webp": "image/webp", "avif": "image/avif", "MP4": "video/mp4"}
        for extension, media_type in types.items():
            self.server.write(f"pub/media/clip.{extension}", b"\0" * 64)
        curl = tool("curl")
        for extension, media_type in types.items():
            with self.subTest(extension=extension):
                log = run([curl, "-sS", "--fail", "-o", os.devnull, "-w", "%{content_type}",
                           f"{self.base}/media/clip.{extension}"])
                self.assertEqual(log.strip(), media_type)
        # WebM joins MP4 in the list of videos a folder page shows as such.
        page = ElementTree.fromstring(self.server.get("/media/").body)
        sections = {section.get("type"): section for section in page.iter("section")}
        videos = {item.findtext("name") for item in sections["video"].iter("item")}
        self.assertLessEqual({"clip.webm", "clip.mp4", "clip.m4v"}, videos)


class ParallelParts(unittest.TestCase):
    """One server per client, so that uploaded.xml holds that client's parts alone."""

    def setUp(self):
        self.server = Server([Share("/", "pub")], html={"PAGE_BUILD_METHOD": "server"})
        self.large = patterned(LARGE)
        self.path = self.server.write("pub/big/large.bin", self.large)
        self.server.start()
        self.base = f"http://127.0.0.1:{self.server.port}"
        self.out = tempfile.mkdtemp(prefix="orv-parts-")

    def tearDown(self):
        code = self.server.stop()
        self.server.clean()
        shutil.rmtree(self.out, ignore_errors=True)
        self.assertIn(code, (0, None), self.server.output())

    def check(self, out):
        self.assertEqual(os.path.getsize(out), LARGE)
        self.assertEqual(hashlib.sha256(read(out)).hexdigest(), hashlib.sha256(self.large).hexdigest())
        code = self.server.stop()
        self.assertEqual(code, 0, self.server.output())
        transfers = ElementTree.parse(os.path.join(self.server.app, "uploaded.xml")).getroot()
        rows = [row.attrib for row in transfers.iter("TRANSFER") if row.attrib["path"] == self.path]
        self.assertGreater(len(rows), 1, "fetched in parts")
        # Each part counts the bytes that went out for it: together no more than a little
        # over the file (a client may drop a part it no longer needs), never each to the end.
        sent = sum(int(row["transferred"]) for row in rows)
        self.assertGreaterEqual(sent, LARGE)
        self.assertLess(sent, LARGE * 1.25, rows)
        return rows

    def test_aria2c_in_eight_parts(self):
        aria2c = tool("aria2c")
        run([aria2c, "-q", "-x8", "-s8", "-k1M", "--min-split-size=1M", "--file-allocation=none", "-d", self.out,
             "-o", "large.bin", f"{self.base}/big/large.bin"])
        rows = self.check(os.path.join(self.out, "large.bin"))
        # Its first request asks for the whole file and is dropped once its own part is in;
        # each of the others asks for a part of its own and gets exactly that part.
        parts = [row for row in rows if row["completeFile"] == "false" and row["finished"] == "true"]
        self.assertGreaterEqual(len(parts), 4, rows)

    def test_rclone_multi_thread_copy_over_its_http_remote(self):
        rclone = tool("rclone")
        out = os.path.join(self.out, "copy")
        run([rclone, "copy", "--config", os.devnull, "--http-url", self.base + "/", ":http:big", out,
             "--multi-thread-streams", "4", "--multi-thread-cutoff", "1M", "--low-level-retries", "1",
             "--retries", "1"])
        rows = self.check(os.path.join(out, "large.bin"))
        # rclone reads each part to its end: the parts add up to the file exactly.
        self.assertEqual(sum(int(row["transferred"]) for row in rows), LARGE, rows)
        self.assertTrue(all(row["finished"] == "true" for row in rows), rows)


if __name__ == "__main__":
    orvendale.main()
