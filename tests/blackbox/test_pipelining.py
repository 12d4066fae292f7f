"""Clients that pipeline many requests on a kept connection, more than one request's room
(HTTP_MAX_REQUEST_SIZE, 16,384 bytes) of them before reading any answer. The server reads such
a client only as far as it can hold, yet every request is answered, in its order, and the
connection ends cleanly after the last."""

import os
import socket
import threading

import orvendale
from orvendale import Server, Share, parse_answer, request_bytes

RESOURCES = ("classic-full.xsl", "classic.css", "favicon.ico")
# Some 400 bytes a request: 200 requests are about five rooms.
PAD = ("X-Pad", "p" * 300)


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
        return [cls.server]

    def resource(self, name):
        with open(os.path.join(orvendale._arguments.source, "resources", name), "rb") as source:
            return source.read()

    def pipelined(self, count):
        """count requests for the resources in turn, each asking to keep the connection but
        the last; and the resource each one names."""
        data = b""
        names = []
        for number in range(count):
            name = RESOURCES[number % len(RESOURCES)]
            keep = ("Connection", "Keep-Alive" if number < count - 1 else "close")
            data += request_bytes("/?res=" + name, (keep, PAD), port=self.server.port)
            names.append(name)
        return data, names

    def exchange(self, pieces, read_chunk=65536, read_after_sending=True, receive_buffer=0):
        """Sends the pieces, one send each, from a thread of their own; reads every answer
        either once they are all sent or meanwhile, read_chunk bytes at a time."""
        client = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if receive_buffer:
            client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        client.settimeout(orvendale.ANSWER_TIMEOUT)
        client.connect(("127.0.0.1", self.server.port))
        with client:
            sender = threading.Thread(target=lambda: [client.sendall(piece) for piece in pieces])
            sender.start()
            if read_after_sending:
                sender.join(orvendale.ANSWER_TIMEOUT)
                self.assertFalse(sender.is_alive(), "the system's buffers did not take the requests")
            raw = read_all(client, read_chunk)
            sender.join(orvendale.ANSWER_TIMEOUT)
        return raw

    def assertAnsweredInOrder(self, raw, names):
        answers = split_answers(raw)
        self.assertEqual(len(answers), len(names))
        for number, (answer, name) in enumerate(zip(answers, names)):
            with self.subTest(answer=number):
                self.assertStatus(answer, 200)
                self.assertEqual(answer.body, self.resource(name))
                self.assertEqual(answer.header("Connection"), "Keep-Alive" if number < len(names) - 1 else "Close")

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


if __name__ == "__main__":
    orvendale.main()
