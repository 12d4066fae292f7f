"""Clients that pipeline many requests on a kept connection, more than one request's room
(HTTP_MAX_REQUEST_SIZE, 16,384 bytes) of them before reading any answer. The server reads such
a client only as far as it can hold, yet every request is answered, in its order, and the
connection ends cleanly after the last. Clients that end their sending once their requests are
written get every answer too, whatever it is and however long it takes to make."""

import os
import re
import shutil
import socket
import struct
import subprocess
import threading

import orvendale
from orvendale import Server, Share, parse_answer, request_bytes
from test_playlists import mp3_bytes
from test_thumbnails import png

RESOURCES = ("classic-full.xsl", "classic.css", "favicon.ico")
# Some 400 bytes a request: 200 requests are about five rooms.
PAD = ("X-Pad", "p" * 300)
# Sent in many blocks, each waiting for the last to leave.
LARGE = bytes(range(256)) * 16384


def split_answers(raw):
    answers = []
    while raw:
        answer = parse_answer(raw)
        answers.append(answer)
        raw = raw[raw.index(b"\r\n\r\n") + 4 + len(answer.body):]
    return answers


def read_all(client, chunk):
    """Everything until the server ends the connection; a reset fails the test."""
    received = bytearray()
    while True:
        part = client.recv(chunk)
        if not part:
            return bytes(received)
        received += part


class Pipelining(orvendale.ServerTestCase):
    @classmethod
    def make_servers(cls):
        cls.server = Server([Share("/", "pub")])
        cls.server.write("pub/a.txt", "hello")
        cls.server.write("pub/large.bin", LARGE)
        return [cls.server]

    def resource(self, name):
        with open(os.path.join(orvendale._arguments.source, "resources", name), "rb") as source:
            return source.read()

    def pipelined(self, count, last_closes=True):
        """count requests for the resources in turn, each asking to keep the connection but
        the last (unless told); and the resource each one names."""
        data = b""
        names = []
        for number in range(count):
            name = RESOURCES[number % len(RESOURCES)]
            keep = ("Connection", "Keep-Alive" if number < count - 1 or not last_closes else "close")
            data += request_bytes("/?res=" + name, (keep, PAD), port=self.server.port)
            names.append(name)
        return data, names

    def exchange(self, pieces, read_chunk=65536, read_after_sending=True, receive_buffer=0, end_sending=False):
        """Sends the pieces, one send each, from a thread of their own, then with end_sending
        shuts its sending down (as a client piping its requests does); reads every answer
        either once they are all sent or meanwhile, read_chunk bytes at a time."""
        client = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if receive_buffer:
            client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        client.settimeout(orvendale.ANSWER_TIMEOUT)
        client.connect(("127.0.0.1", self.server.port))
        with client:
            def send():
                for piece in pieces:
                    client.sendall(piece)
                if end_sending:
                    client.shutdown(socket.SHUT_WR)

            sender = threading.Thread(target=send)
            sender.start()
            if read_after_sending:
                sender.join(orvendale.ANSWER_TIMEOUT)
                self.assertFalse(sender.is_alive(), "the system's buffers did not take the requests")
            raw = read_all(client, read_chunk)
            sender.join(orvendale.ANSWER_TIMEOUT)
        return raw

    def assertAnsweredInOrder(self, raw, names, last_closes=True):
        answers = split_answers(raw)
        self.assertEqual(len(answers), len(names))
        for number, (answer, name) in enumerate(zip(answers, names)):
            with self.subTest(answer=number):
                self.assertStatus(answer, 200)
                self.assertEqual(answer.body, self.resource(name))
                kept = number < len(names) - 1 or not last_closes
                self.assertEqual(answer.header("Connection"), "Keep-Alive" if kept else "Close")

    def test_many_requests_in_one_send_are_all_answered_in_order_once_the_client_reads(self):
        data, names = self.pipelined(200)
        self.assertGreater(len(data), 4 * 16384)
        self.assertAnsweredInOrder(self.exchange([data]), names)

    def test_a_client_that_reads_slowly_gets_every_answer_in_order(self):
        data, names = self.pipelined(200)
        raw = self.exchange([data], read_chunk=1000, read_after_sending=False, receive_buffer=4096)
        self.assertAnsweredInOrder(raw, names)

    def test_a_request_split_byte_by_byte_behind_pipelined_ones_is_answered_in_its_turn(self):
        data, names = self.pipelined(30)
        last = data.rindex(b"GET ")
        pieces = [data[:last]] + [data[i:i + 1] for i in range(last, len(data))]
        self.assertAnsweredInOrder(self.exchange(pieces), names)

    # The too-large request is refused when its turn comes, after the answers of those before
    # it; the request after it is never answered, and the connection ends without a reset.
    def test_a_too_large_request_among_pipelined_ones_gets_413_in_its_turn(self):
        data, names = self.pipelined(31)
        data = data[:data.rindex(b"GET ")]
        large = request_bytes("/?res=classic.css", (("Connection", "Keep-Alive"), ("X-Large", "l" * 17000)),
                              port=self.server.port)
        after = request_bytes("/a.txt", port=self.server.port)
        answers = split_answers(self.exchange([data + large + after]))
        self.assertEqual([answer.status for answer in answers], [200] * 30 + [413])
        self.assertEqual(answers[-1].header("Connection"), "Close")
        for answer, name in zip(answers[:30], names):
            self.assertEqual(answer.body, self.resource(name))

    # A client that ends its sending after its requests (a script piping them into a socket)
    # still gets every answer, in order, and then the end of the connection.
    def test_pipelined_requests_followed_by_the_end_of_sending_are_all_answered(self):
        data, names = self.pipelined(200, last_closes=False)
        raw = self.exchange([data], end_sending=True)
        self.assertAnsweredInOrder(raw, names, last_closes=False)

    def test_the_end_of_sending_reaches_a_slow_reader_after_every_answer(self):
        data, names = self.pipelined(200, last_closes=False)
        raw = self.exchange([data], read_chunk=1000, read_after_sending=False, receive_buffer=4096, end_sending=True)
        self.assertAnsweredInOrder(raw, names, last_closes=False)

    def test_an_incomplete_request_before_the_end_of_sending_is_dropped_after_the_complete_ones(self):
        data, names = self.pipelined(30, last_closes=False)
        partial = request_bytes("/?res=classic.css", port=self.server.port)[:-2]
        raw = self.exchange([data + partial], end_sending=True)
        self.assertAnsweredInOrder(raw, names, last_closes=False)

    def test_only_an_incomplete_request_before_the_end_of_sending_closes_at_once(self):
        partial = request_bytes("/a.txt", port=self.server.port)[:-2]
        self.assertEqual(self.exchange([partial], end_sending=True), b"")

    # Folder pages keep the connection when asked: each held one is made in its turn.
    def test_pipelined_folder_pages_followed_by_the_end_of_sending_are_all_answered(self):
        request = request_bytes("/", (("Connection", "Keep-Alive"),), port=self.server.port)
        answers = split_answers(self.exchange([request * 5], end_sending=True))
        self.assertEqual([answer.status for answer in answers], [200] * 5)
        for answer in answers:
            self.assertIn(b"a.txt", answer.body)
            self.assertEqual(answer.header("Connection"), "Keep-Alive")

    # A file of a share ends its connection, whatever the client asked: the requests after
    # it are not answered, and the connection ends after the whole file.
    def test_a_file_asked_for_before_the_end_of_sending_is_answered_then_the_connection_ends(self):
        request = request_bytes("/a.txt", (("Connection", "Keep-Alive"),), port=self.server.port)
        answers = split_answers(self.exchange([request * 50], end_sending=True))
        self.assertEqual([(answer.status, answer.body) for answer in answers], [(200, b"hello")])
        self.assertEqual(answers[0].header("Connection"), "Close")

    def test_a_large_file_sent_block_by_block_after_the_end_of_sending_arrives_whole(self):
        data, names = self.pipelined(3, last_closes=False)
        data += request_bytes("/large.bin", port=self.server.port)
        answers = split_answers(self.exchange([data], end_sending=True))
        self.assertEqual([answer.status for answer in answers], [200] * 4)
        for answer, name in zip(answers, names):
            self.assertEqual(answer.body, self.resource(name))
        self.assertEqual(answers[-1].body, LARGE)

    # A client that ends its sending and then resets the connection leaves the server serving.
    def test_a_reset_after_the_end_of_sending_frees_the_connection(self):
        data, _ = self.pipelined(200, last_closes=False)
        client = self.server.connect()
        client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        client.sendall(data)
        client.shutdown(socket.SHUT_WR)
        client.recv(1000)
        client.close()
        self.assertStatus(self.server.get("/a.txt"), 200)


def whole_answers(raw):
    """How many answers of the bytes have come whole, heads and bodies."""
    count = 0
    while True:
        end = raw.find(b"\r\n\r\n")
        if end < 0:
            return count
        length = re.search(rb"\r\nContent-Length: *(\d+)", raw[:end + 2], re.IGNORECASE)
        finish = end + 4 + (int(length.group(1)) if length else 0)
        if finish > len(raw):
            return count
        count += 1
        raw = raw[finish:]


def without_dates(raw):
    """The answers without their Date and Expires lines, the only parts that may differ between
    two runs: both are read off the clock at the answer."""
    return re.sub(rb"\r\n(?:Date|Expires): [^\r]*", b"", raw)


def closing(url, headers=(), port=None):
    """A request of HTTP/1.0, which ends its connection after its answer."""
    return request_bytes(url, headers, port=port).replace(b" HTTP/1.1\r\n", b" HTTP/1.0\r\n", 1)


KEEP = ("Connection", "Keep-Alive")


class HalfClosedClients(orvendale.ServerTestCase):
    """Clients that end their sending once their requests are written (a half-close, as
    `nc -N` or a script does) still read: every complete request gets, in order, the very
    bytes a client that keeps sending gets, then the connection ends."""

    @classmethod
    def make_servers(cls):
        shares = [Share("/", "pub"), Share("/members/", "members", users="amy")]
        xml = Server(shares, users={"amy": "secret"},
                     protocol={"IDENTIFICATION_METHOD": "1", "MAX_IDENTIFICATION_ERROR": "-1"})
        html = Server(shares, users={"amy": "secret"}, html={"PAGE_BUILD_METHOD": "server"},
                      protocol={"IDENTIFICATION_METHOD": "2", "MAX_IDENTIFICATION_ERROR": "-1"})
        for server in (xml, html):
            for number in range(60):
                server.write(f"pub/dir/file-{number:02}.txt", f"file {number}")
            server.write("pub/dir/a.txt", "hello")
            server.write("pub/dir/pic.png", png(320, 240))
            server.write("pub/dir/song.mp3", mp3_bytes("Song", "Someone", "Album"))
            server.write("members/m.txt", "inside")
        cls.xml, cls.html = xml, html
        return [xml, html]

    def rows(self):
        """(what is asked, server, the requests in the order they are sent)."""
        xml, html = self.xml, self.html
        return (
            ("a folder page asked alone", xml, [closing("/dir/", port=xml.port)]),
            ("a folder page on a kept connection", xml, [request_bytes("/dir/", (KEEP,), port=xml.port)]),
            ("a resource then a folder page", xml,
             [request_bytes("/?res=classic.css", (KEEP,), port=xml.port), closing("/dir/", port=xml.port)]),
            ("a thumbnail asked alone", xml, [closing("/dir/?miniature=pic.png", port=xml.port)]),
            ("a section of a folder page", xml, [closing("/dir/?section.xml=other", port=xml.port)]),
            ("a single item", xml, [closing("/dir/?item.xml=a.txt", port=xml.port)]),
            ("three folder pages pipelined", xml,
             [request_bytes("/dir/", (KEEP,), port=xml.port)] * 2 + [closing("/", port=xml.port)]),
            ("a deflated folder page", xml, [closing("/dir/", (("Accept-Encoding", "deflate"),), port=xml.port)]),
            ("a playlist", xml, [closing("/dir/?folder.pls", port=xml.port)]),
            ("a page that is not there", xml, [closing("/none/", port=xml.port)]),
            ("a folder that asks for a login", xml, [closing("/members/", port=xml.port)]),
            ("a page built on the server", html, [closing("/dir/", port=html.port)]),
            ("a resource then a page built on the server", html,
             [request_bytes("/?res=classic.css", (KEEP,), port=html.port), closing("/dir/", port=html.port)]),
            ("three pages built on the server, pipelined", html,
             [request_bytes("/dir/", (KEEP,), port=html.port)] * 3),
            ("the login page", html, [closing("/members/", port=html.port)]),
        )

    def answers(self, server, requests, end_sending):
        """What the client reads: with end_sending, until the server ends the connection;
        without, until each request has its whole answer."""
        with server.connect() as client:
            client.sendall(b"".join(requests))
            if end_sending:
                client.shutdown(socket.SHUT_WR)
            received = b""
            while end_sending or whole_answers(received) < len(requests):
                chunk = client.recv(65536)
                if not chunk:
                    break
                received += chunk
            return received

    def test_every_request_gets_the_answer_an_open_client_gets_then_the_end(self):
        for name, server, requests in self.rows():
            with self.subTest(name):
                expected = self.answers(server, requests, end_sending=False)
                self.assertEqual(whole_answers(expected), len(requests))
                for attempt in range(3):
                    received = self.answers(server, requests, end_sending=True)
                    self.assertEqual(whole_answers(received), len(requests), f"try {attempt}: {received[:300]!r}")
                    self.assertEqual(without_dates(received), without_dates(expected))

    def test_netcat_that_ends_its_sending_reads_the_folder_page(self):
        netcat = shutil.which("nc")
        if netcat is None or b"-N" not in subprocess.run([netcat, "-h"], capture_output=True).stderr:
            self.skipTest("netcat-openbsd (nc -N) is not installed")
        request = b"GET /dir/ HTTP/1.0\r\n\r\n"
        expected = self.answers(self.xml, [request], end_sending=False)
        for attempt in range(5):
            done = subprocess.run([netcat, "-N", "127.0.0.1", str(self.xml.port)], input=request,
                                  capture_output=True, timeout=orvendale.ANSWER_TIMEOUT)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(without_dates(done.stdout), without_dates(expected), f"try {attempt}")

    # A client that ends its sending and then resets the connection while its pages are made
    # is gone: the server stops at the failed send and goes on serving others.
    def test_a_reset_while_the_pages_are_made_leaves_the_server_serving(self):
        for server in (self.xml, self.html):
            with self.subTest(html=server is self.html):
                client = server.connect()
                client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                client.sendall(request_bytes("/dir/", (KEEP,), port=server.port) * 5)
                client.shutdown(socket.SHUT_WR)
                client.close()
                self.assertStatus(server.get("/dir/a.txt"), 200)
                self.assertIn(b"a.txt", server.get("/dir/").body)


if __name__ == "__main__":
    orvendale.main()
