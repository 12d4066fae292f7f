"""Clients that pipeline many requests on a kept connection, more than one request's room
(HTTP_MAX_REQUEST_SIZE, 16,384 bytes) of them before reading any answer. The server reads such
a client only as far as it can hold, yet every request is answered, in its order, and the
connection ends cleanly after the last."""

import os
import socket
import struct
import threading

import orvendale
from orvendale import Server, Share, parse_answer, request_bytes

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


if __name__ == "__main__":
    orvendale.main()
