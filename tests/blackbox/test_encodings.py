"""Deflate as a client gets it from the built program: the weights of Accept-Encoding decide
whether an answer is deflated, its lines read as one list, and a deflated answer, whose bytes
are not the file's, carries an entity tag of its own, which a 304 repeats and which never
brings a part of the file to splice into the deflated copy; every answer that another
Accept-Encoding would change says so with Vary, deflated or not (raw sockets, and python
requests resuming a download and reading a page)."""

import email.utils
import time
import unittest
import zlib

import orvendale
from orvendale import Server, Share

try:
    import requests
except ImportError:  # skipped where used
    requests = None

TEXT = b"all work and no play makes a dull file\n" * 100
CLIENT_TIMEOUT = orvendale.ANSWER_TIMEOUT


def inflated(body):
    """The body as the zlib stream it must be, whole and alone."""
    inflater = zlib.decompressobj()
    data = inflater.decompress(body)
    if not inflater.eof or inflater.unused_data:
        raise AssertionError(f"not one whole zlib stream: {body[:40]!r}")
    return data


def file_tag(path):
    """The file's own entity tag between quotes, as clients that hold it know it."""
    return '"' + orvendale.file_etag(path) + '"'


class Encodings(orvendale.ServerTestCase):
    @classmethod
    def make_servers(cls):
        cls.server = Server([Share("/", "pub")], protocol={"ENABLE_COMPRESSION": "true"})
        cls.path = cls.server.write("pub/text.txt", TEXT)
        return [cls.server]

    def get(self, headers=()):
        return self.server.get("/text.txt", headers)

    def url(self):
        return f"http://127.0.0.1:{self.server.port}/text.txt"

    def test_the_weights_of_accept_encoding_decide_deflate(self):
        cases = (
            ("deflate", True),
            ("gzip, deflate", True),
            ("gzip, deflate, br, zstd", True),
            ("DEFLATE", True),
            ("deflate;q=1.0", True),
            ("deflate;q=0.5, gzip;q=1", True),
            ("deflate; q=0.001", True),
            ("deflate, *;q=0", True),
            ("deflate;q=0", False),
            ("deflate;q=0.000", False),
            ("gzip;q=1.0, deflate;q=0", False),
            ("deflate;Q=0, gzip", False),
            ("*;q=0", False),
            ("gzip, *;q=0", False),
            ("deflate;q=0, *", False),
            ("*", False),
            ("x-deflate", False),
            ("gzip", False),
            ("identity", False),
            ("deflate;q=2", False),
            ("deflate;q=none", False),
        )
        for accept, deflated in cases:
            with self.subTest(accept=accept):
                answer = self.get((("Accept-Encoding", accept),))
                self.assertStatus(answer, 200)
                if deflated:
                    self.assertEqual(answer.header("Content-Encoding"), "deflate")
                    self.assertEqual(inflated(answer.body), TEXT)
                else:
                    self.assertIsNone(answer.header("Content-Encoding"))
                    self.assertEqual(answer.body, TEXT)

    def test_the_lines_of_accept_encoding_are_one_list_where_a_refusal_wins(self):
        cases = (
            (("deflate", "deflate;q=0"), False),
            (("deflate;q=0", "deflate"), False),
            (("gzip, deflate", "*;q=0, deflate;q=0"), False),
            (("gzip", "deflate"), True),
            (("deflate", "gzip"), True),
            (("", "deflate"), True),
        )
        for lines, deflated in cases:
            with self.subTest(lines=lines):
                answer = self.get(tuple(("Accept-Encoding", line) for line in lines))
                self.assertStatus(answer, 200)
                self.assertEqual(answer.header("Content-Encoding"), "deflate" if deflated else None)
                self.assertEqual(inflated(answer.body) if deflated else answer.body, TEXT)

    def test_a_deflated_answer_has_a_tag_of_its_own(self):
        plain = self.get()
        deflated = self.get((("Accept-Encoding", "deflate"),))
        # Clients hold the file's tag: it stays as it was, byte for byte.
        self.assertEqual(plain.header("ETag"), file_tag(self.path))
        self.assertEqual(deflated.header("Content-Encoding"), "deflate")
        self.assertEqual(deflated.header("Vary"), "Accept-Encoding")
        self.assertEqual(deflated.header("ETag"), file_tag(self.path)[:-1] + '-deflate"')

    def test_a_range_of_the_deflated_answer_gets_the_whole_answer(self):
        plain_tag = self.get().header("ETag")
        deflated_tag = self.get((("Accept-Encoding", "deflate"),)).header("ETag")
        deflate = ("Accept-Encoding", "deflate")
        part = ("Range", "bytes=40-84")
        answer = self.get((deflate, part, ("If-Range", deflated_tag)))
        self.assertStatus(answer, 200)
        self.assertEqual(answer.header("ETag"), deflated_tag)
        self.assertEqual(inflated(answer.body), TEXT)
        answer = self.get((part, ("If-Range", deflated_tag)))
        self.assertStatus(answer, 200)
        self.assertEqual(answer.body, TEXT)
        # The file's own tag still brings its part, as the file holds it.
        answer = self.get((deflate, part, ("If-Range", plain_tag)))
        self.assertStatus(answer, 206)
        self.assertEqual(answer.header("Content-Range"), f"bytes 40-84/{len(TEXT)}")
        self.assertIsNone(answer.header("Content-Encoding"))
        self.assertEqual(answer.header("ETag"), plain_tag)
        self.assertEqual(answer.body, TEXT[40:85])

    def test_a_304_names_the_tag_of_the_answer_it_stands_for(self):
        plain = self.get()
        deflated = self.get((("Accept-Encoding", "deflate"),))
        plain_tag, deflated_tag = plain.header("ETag"), deflated.header("ETag")
        since = ("If-Modified-Since", plain.header("Last-Modified"))
        deflate = ("Accept-Encoding", "gzip, deflate")
        cases = (
            ("a date, plain", (since,), 304, plain_tag),
            ("a date, deflated", (deflate, since), 304, deflated_tag),
            ("the plain tag, plain", (("If-None-Match", plain_tag),), 304, plain_tag),
            ("the deflated tag, deflated", (deflate, ("If-None-Match", deflated_tag)), 304, deflated_tag),
            ("both tags, deflated", (deflate, ("If-None-Match", f"{plain_tag}, {deflated_tag}")), 304, deflated_tag),
            # The tag of the other copy: the whole answer, whatever the date says.
            ("the plain tag, deflated", (deflate, ("If-None-Match", plain_tag), since), 200, deflated_tag),
            ("the deflated tag, plain", (("If-None-Match", deflated_tag), since), 200, plain_tag),
        )
        for name, headers, status, tag in cases:
            with self.subTest(name):
                answer = self.get(headers)
                self.assertStatus(answer, status)
                self.assertEqual(answer.header("ETag"), tag)
                self.assertEqual(answer.header("Vary"), "Accept-Encoding")
                if status == 304:
                    self.assertTrue(answer.raw.endswith(b"\r\n\r\n"), answer.raw)
                elif tag == deflated_tag:
                    self.assertEqual(inflated(answer.body), TEXT)
                else:
                    self.assertEqual(answer.body, TEXT)

    def test_python_requests_resumes_a_deflated_download_into_the_same_bytes(self):
        if requests is None:
            raise unittest.SkipTest("python requests is not installed")
        # The first 40 bytes of the deflated answer, as they were on the wire, then the
        # connection breaks.
        with requests.get(self.url(), stream=True, timeout=CLIENT_TIMEOUT) as first:
            self.assertEqual(first.headers["Content-Encoding"], "deflate")
            held = first.raw.read(40, decode_content=False)
            tag = first.headers["ETag"]
        self.assertEqual(len(held), 40)
        # The resume: the rest, but only if the answer is still the one held.
        headers = {"Range": f"bytes={len(held)}-", "If-Range": tag}
        with requests.get(self.url(), headers=headers, stream=True, timeout=CLIENT_TIMEOUT) as rest:
            body = rest.raw.read(decode_content=False)
            copy = held + body if rest.status_code == 206 else body
            self.assertEqual(rest.status_code, 200)
            self.assertEqual(rest.headers["ETag"], tag)
        self.assertEqual(inflated(copy), TEXT)


class Vary(orvendale.ServerTestCase):
    """Which answers depend on Accept-Encoding: those a client that accepts deflate would get
    deflated. Each says so with "Vary: Accept-Encoding", for such a client and for any other,
    so that a shared cache never hands a deflated body to a client that cannot read it."""

    @classmethod
    def make_servers(cls):
        compressed = {"ENABLE_COMPRESSION": "true"}
        cls.client_pages = Server([Share("/", "pub"), Share("/members/", "members", users="amy")], users={"amy": "pw"},
                                  protocol={**compressed, "IDENTIFICATION_METHOD": "2"})
        cls.server_pages = Server([Share("/", "pub")], protocol=compressed, html={"PAGE_BUILD_METHOD": "server"})
        cls.off = Server([Share("/", "pub")], protocol={"ENABLE_COMPRESSION": "false"})
        for server in (cls.client_pages, cls.server_pages, cls.off):
            server.write("pub/text.txt", TEXT)
            # Larger than the file reader's block (40960 bytes): sent block by block, never
            # deflated.
            server.write("pub/large.txt", TEXT * 30)
            server.write("pub/docs/a.txt", TEXT)
        cls.client_pages.write("members/m.txt", TEXT)
        return [cls.client_pages, cls.server_pages, cls.off]

    def test_every_answer_another_accept_encoding_would_change_says_so(self):
        later = ("If-Modified-Since", email.utils.formatdate(time.time() + 3600, usegmt=True))
        on, html, off = self.client_pages, self.server_pages, self.off
        # Each row: a server, what is asked, the request (URL, method, headers, request line's
        # form), the status and whether the answer depends on Accept-Encoding.
        cases = (
            ("a small file", on, "/text.txt", (), 200, True),
            ("the 304 of a small file", on, "/text.txt", (later,), 304, True),
            # A part carries the Vary of the whole answer it is a part of, but goes plain.
            ("a part of a small file", on, "/text.txt", (("Range", "bytes=10-20"),), 206, True),
            ("a file sent block by block", on, "/large.txt", (), 200, False),
            ("a part of a file sent block by block", on, "/large.txt", (("Range", "bytes=10-20"),), 206, False),
            ("a part of a small file, compression off", off, "/text.txt", (("Range", "bytes=10-20"),), 206, False),
            ("a folder page of XML", on, "/docs/", (), 200, True),
            ("a section of a folder page", on, "/docs/?section.xml=other", (), 200, True),
            ("a folder page the server transformed", html, "/docs/", (), 200, True),
            ("the page of a file not found", on, "/missing.txt", (), 404, True),
            ("the login page", on, "/members/m.txt", (), 401, True),
            ("a small file, compression off", off, "/text.txt", (), 200, False),
            ("a folder page, compression off", off, "/docs/", (), 200, False),
            ("a page not found, compression off", off, "/missing.txt", (), 404, False),
        )
        for name, server, url, headers, status, varies in cases:
            for accept in ((), (("Accept-Encoding", "deflate"),)):
                with self.subTest(name, deflate=bool(accept)):
                    answer = server.get(url, headers + accept)
                    self.assertStatus(answer, status)
                    self.assertEqual(answer.header("Vary"), "Accept-Encoding" if varies else None)
                    deflated = varies and bool(accept) and status not in (206, 304)
                    self.assertEqual(answer.header("Content-Encoding"), "deflate" if deflated else None)

    def test_a_request_refused_for_its_request_line_is_plain_for_every_client(self):
        for line in (b"GET text.txt HTTP/1.1", b"PATCH /text.txt HTTP/1.1"):
            with self.subTest(line=line):
                raw = self.client_pages.exchange(line + b"\r\nAccept-Encoding: deflate\r\n\r\n")
                answer = orvendale.parse_answer(raw)
                self.assertStatus(answer, 400)
                self.assertIsNone(answer.header("Content-Encoding"))
                self.assertIsNone(answer.header("Vary"))

    def test_python_requests_reads_a_deflated_page_that_says_it_varies(self):
        if requests is None:
            raise unittest.SkipTest("python requests is not installed")
        url = f"http://127.0.0.1:{self.client_pages.port}/docs/"
        answer = requests.get(url, timeout=CLIENT_TIMEOUT)
        self.assertEqual(answer.status_code, 200)
        self.assertEqual(answer.headers["Content-Encoding"], "deflate")
        self.assertEqual(answer.headers["Vary"], "Accept-Encoding")
        self.assertIn(b"a.txt", answer.content)


if __name__ == "__main__":
    orvendale.main()
