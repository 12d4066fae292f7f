"""Clients nobody here wrote, with their own bytes: curl, wget, python requests and rclone
against the built program. A "+" in a path is a plus; share paths match however the client
and the store write them; logins in UTF-8; a browser's cookies; curl's POST that waits for
"100 Continue". A client that is not installed is skipped with a message."""

import os
import selectors
import shutil
import socket
import subprocess
import tempfile
import threading
import unittest

import orvendale
from orvendale import Server, Share, parse_answer
from test_playlists import mp3_bytes

CLIENT_TIMEOUT = 60

try:
    import requests
except ImportError:  # skipped where used
    requests = None


def need(program):
    path = shutil.which(program)
    if path is None:
        raise unittest.SkipTest(f"{program} is not installed")
    return path


def need_requests():
    if requests is None:
        raise unittest.SkipTest("python requests is not installed")
    return requests


def run(*command):
    """The client's output; it must end well."""
    done = subprocess.run(command, capture_output=True, timeout=CLIENT_TIMEOUT,
                          env={**os.environ, "LC_ALL": "C.UTF-8"})
    if done.returncode != 0:
        raise AssertionError(f"{command[0]} ended with {done.returncode}: {done.stderr[-600:]!r}")
    return done.stdout


def curl(*arguments):
    """The status and body curl received (curl's own bytes on the wire)."""
    out = run(need("curl"), "-s", "-g", "-o", "-", "-w", "\n%{http_code}", *arguments)
    body, _, status = out.rpartition(b"\n")
    return int(status), body


class Relay:
    """A TCP relay between one client and the server that records what crosses it, in the
    order the relay receives it: ("client", bytes) and ("server", bytes)."""

    def __init__(self, port):
        self.server_port = port
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.pieces = []
        self.thread = threading.Thread(target=self._relay, daemon=True)
        self.thread.start()

    def _relay(self):
        client, _ = self.listener.accept()
        upstream = socket.create_connection(("127.0.0.1", self.server_port))
        peers = {client: (upstream, "client"), upstream: (client, "server")}
        selector = selectors.DefaultSelector()
        for end in peers:
            selector.register(end, selectors.EVENT_READ)
        open_ends = 2
        while open_ends:
            for key, _ in selector.select(timeout=CLIENT_TIMEOUT):
                source = key.fileobj
                other, name = peers[source]
                try:
                    data = source.recv(65536)
                except OSError:
                    data = b""
                if data:
                    self.pieces.append((name, data))
                    try:
                        other.sendall(data)
                    except OSError:
                        pass
                else:
                    selector.unregister(source)
                    open_ends -= 1
                    try:
                        other.shutdown(socket.SHUT_WR)
                    except OSError:
                        pass
        client.close()
        upstream.close()
        self.listener.close()

    def join(self):
        self.thread.join(CLIENT_TIMEOUT)

    def server_bytes_before_client_byte(self, count):
        """What the server had sent when the client's bytes first went past count."""
        sent = 0
        answered = b""
        for name, data in self.pieces:
            if name == "client":
                sent += len(data)
                if sent > count:
                    return answered
            else:
                answered += data
        return answered  # the client never went past

    def client_bytes(self):
        return b"".join(data for name, data in self.pieces if name == "client")


class Paths(orvendale.ServerTestCase):
    """Item names and server paths with "+", blanks and "( ) ~", as clients send them."""

    @classmethod
    def make_servers(cls):
        shares = [Share("/", "pub"), Share("/my%20%28old%29%20%7Efiles/", "old"), Share("/my music/", "mm"),
                  Share("/c%2B%2B/", "cpp"), Share("/v%20%28w%29/sub/", "vsub")]
        server = Server(shares, exclusions=("no+go",), html={"PAGE_BUILD_METHOD": "server"})
        for name in ("pub/c++ guide.txt", "pub/a+b.txt", "pub/a b.txt", "pub/no+go.txt", "old/f.txt",
                     "mm/s.txt", "cpp/x.txt", "vsub/v.txt"):
            server.write(name, name)
        server.write("old/song.mp3", mp3_bytes("Song", "Someone", "Old"))
        cls.server = server
        return [server]

    def url(self, path):
        return f"http://127.0.0.1:{self.server.port}{path}"

    def test_curl_and_wget_get_names_with_a_plus(self):
        for path, name in (("/c++%20guide.txt", "pub/c++ guide.txt"), ("/a+b.txt", "pub/a+b.txt"),
                           ("/a%2Bb.txt", "pub/a+b.txt"), ("/a%20b.txt", "pub/a b.txt")):
            with self.subTest(path=path):
                self.assertEqual(curl(self.url(path)), (200, name.encode()))
                self.assertEqual(run(need("wget"), "-q", "-O", "-", self.url(path)), name.encode())

    def test_share_paths_match_as_browsers_and_requests_send_them(self):
        cases = (
            ("/my%20(old)%20~files/f.txt", b"old/f.txt"),  # what a browser sends
            ("/my%20%28old%29%20%7Efiles/f.txt", b"old/f.txt"),  # as the store writes it
            ("/my%20music/s.txt", b"mm/s.txt"),  # a share path written by hand, unencoded
            ("/c++/x.txt", b"cpp/x.txt"),
        )
        for path, body in cases:
            with self.subTest(path=path):
                self.assertEqual(curl(self.url(path)), (200, body))
        client = need_requests()
        # requests writes the blank as "%20" and leaves "( ) ~ +" as they are.
        for path, body in (("/my (old) ~files/f.txt", b"old/f.txt"), ("/my music/s.txt", b"mm/s.txt"),
                           ("/c++ guide.txt", b"pub/c++ guide.txt")):
            with self.subTest(path=path):
                answer = client.get(self.url(path), timeout=CLIENT_TIMEOUT)
                self.assertEqual((answer.status_code, answer.content), (200, body))
        self.assertIn("(old)", client.get(self.url("/my (old) ~files/"), timeout=CLIENT_TIMEOUT).text)

    def test_a_virtual_folder_lists_the_share_below_it_as_browsers_write_it(self):
        status, page = curl(self.url("/v%20(w)/"))
        self.assertEqual(status, 200)
        self.assertIn(b'href="sub/"', page)
        self.assertEqual(curl(self.url("/v%20(w)/sub/v.txt")), (200, b"vsub/v.txt"))

    def test_exclusions_and_playlists_follow_the_same_rule(self):
        self.assertEqual(curl(self.url("/no+go.txt"))[0], 403)
        status, playlist = curl(self.url("/my%20(old)%20~files/?folder.pls"))
        self.assertEqual(status, 200)
        entries = [line.split(b"=", 1)[1].decode() for line in playlist.split(b"\r\n") if line.startswith(b"File")]
        self.assertEqual(len(entries), 1, playlist)
        status, song = curl(entries[0])
        self.assertEqual((status, song), (200, mp3_bytes("Song", "Someone", "Old")))

    def test_no_decoded_spelling_climbs_out(self):
        for path in ("/my%20(old)%20~files/..%2f..%2fpub/a+b.txt", "/my%20(old)%20~files/%2e%2e/mm/s.txt",
                     "/c++/%2e%2e%2fpub%2fa+b.txt", "/my%20music%2f..%2f..%2fpub/a+b.txt", "/c++/x.txt%00"):
            with self.subTest(path=path):
                raw = self.server.exchange(f"GET {path} HTTP/1.1\r\nHost: h\r\n\r\n".encode())
                self.assertIn(parse_answer(raw).status, (400, 404), raw[:300])

    def test_rclone_copies_every_file_of_the_listing(self):
        rclone = need("rclone")
        target = tempfile.mkdtemp(prefix="orv-rclone-")
        try:
            run(rclone, "copy", "--http-url", self.url("/"), ":http:", target, "--config", os.devnull,
                "--max-depth", "1", "--retries", "1", "--low-level-retries", "1")
            names = set(os.listdir(target))
        finally:
            shutil.rmtree(target, ignore_errors=True)
        self.assertTrue({"c++ guide.txt", "a+b.txt", "a b.txt"} <= names, names)


class Logins(orvendale.ServerTestCase):
    """An account "josé" / "päss" as the users editor makes it, logging in with curl -u and
    python requests (Basic), and with the login form."""

    @classmethod
    def make_servers(cls):
        basic = Server([Share("/", "pub", users="josé")], users={"josé": "päss"},
                       protocol={"IDENTIFICATION_METHOD": "1", "MAX_IDENTIFICATION_ERROR": "-1"})
        form = Server([Share("/", "pub", users="josé")], users={"josé": "päss"},
                      protocol={"IDENTIFICATION_METHOD": "2", "MAX_IDENTIFICATION_ERROR": "-1"})
        for server in (basic, form):
            server.write("pub/in.txt", "inside")
        cls.basic, cls.form = basic, form
        return [basic, form]

    def test_curl_logs_in_with_utf8_credentials(self):
        url = f"http://127.0.0.1:{self.basic.port}/in.txt"
        self.assertEqual(curl("-u", "josé:päss", url), (200, b"inside"))
        self.assertEqual(curl("-u", "josé:pass", url)[0], 401)
        head = run(need("curl"), "-s", "-D", "-", "-o", os.devnull, url).decode("latin-1")
        self.assertIn('WWW-Authenticate: Basic realm="Please enter your login and password"\r\n', head)

    def test_python_requests_logs_in_in_utf8_and_in_latin1(self):
        client = need_requests()
        url = f"http://127.0.0.1:{self.basic.port}/in.txt"
        # Text credentials go out in Latin-1, bytes as they are: UTF-8 here.
        for auth in (("josé", "päss"), ("josé".encode(), "päss".encode())):
            with self.subTest(auth=auth):
                answer = client.get(url, auth=auth, timeout=CLIENT_TIMEOUT)
                self.assertEqual((answer.status_code, answer.content), (200, b"inside"))
        self.assertEqual(client.get(url, auth=("josé".encode(), "pass".encode()), timeout=CLIENT_TIMEOUT).status_code,
                         401)

    def test_the_login_form_takes_the_same_account(self):
        client = need_requests()
        url = f"http://127.0.0.1:{self.form.port}/in.txt"
        session = client.Session()
        answer = session.post(url, data={"user": "josé", "password": "päss"}, timeout=CLIENT_TIMEOUT)
        self.assertEqual((answer.status_code, answer.content), (200, b"inside"))
        # The cookies it set identify the next request.
        self.assertEqual(session.get(url, timeout=CLIENT_TIMEOUT).content, b"inside")


class Requests(orvendale.ServerTestCase):
    """A browser's cookies and curl's POST that waits for leave to send its body."""

    @classmethod
    def make_servers(cls):
        server = Server([Share("/", "pub")])
        server.write("pub/a.txt", "hello")
        cls.server = server
        return [server]

    def url(self, path="/a.txt", port=None):
        return f"http://127.0.0.1:{port or self.server.port}{path}"

    def test_a_browsers_cookies_fit(self):
        for size in (4096, 8192):
            cookie = "; ".join(f"c{n}={'v' * 90}" for n in range(size // 96))
            with self.subTest(size=size):
                self.assertEqual(curl("-H", f"Cookie: {cookie}", self.url()), (200, b"hello"))
        client = need_requests()
        jar = {f"c{n}": "v" * 90 for n in range(4096 // 96)}
        answer = client.get(self.url(), cookies=jar, timeout=CLIENT_TIMEOUT)
        self.assertGreaterEqual(len(answer.request.headers["Cookie"]), 4000)
        self.assertEqual((answer.status_code, answer.content), (200, b"hello"))
        # The limit stays.
        self.assertEqual(curl("-H", "Cookie: c=" + "v" * 17000, self.url())[0], 413)

    def test_curls_post_gets_100_continue_before_it_sends_its_body(self):
        body = b"x" * 2000
        relay = Relay(self.server.port)
        with tempfile.NamedTemporaryFile() as data:
            data.write(body)
            data.flush()
            status, answer = curl("-H", "Expect: 100-continue", "--data-binary", f"@{data.name}",
                                  self.url(port=relay.port))
        relay.join()
        self.assertEqual((status, answer), (200, b"hello"))
        sent = relay.client_bytes()
        head_size = sent.index(b"\r\n\r\n") + 4
        self.assertIn(b"\r\nExpect: 100-continue\r\n", sent[:head_size])
        self.assertEqual(sent[head_size:], body)
        # By the order on the wire: the leave came before the first byte of the body.
        self.assertEqual(relay.server_bytes_before_client_byte(head_size), b"HTTP/1.1 100 Continue\r\n\r\n")

    def test_a_post_over_the_limit_is_refused_before_its_body(self):
        relay = Relay(self.server.port)
        with tempfile.NamedTemporaryFile() as data:
            data.write(b"x" * 20000)
            data.flush()
            done = subprocess.run([need("curl"), "-s", "-o", os.devnull, "-w", "%{http_code}", "-H",
                                   "Expect: 100-continue", "--data-binary", f"@{data.name}", self.url(port=relay.port)],
                                  capture_output=True, timeout=CLIENT_TIMEOUT)
        relay.join()
        self.assertEqual(done.stdout, b"413")
        sent = relay.client_bytes()
        head_size = sent.index(b"\r\n\r\n") + 4
        self.assertTrue(relay.server_bytes_before_client_byte(head_size).startswith(b"HTTP/1.1 413 "),
                        relay.pieces[:3])


if __name__ == "__main__":
    orvendale.main()
