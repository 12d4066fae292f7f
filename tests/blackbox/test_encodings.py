"""Deflate as a client gets it from the built program: the weights of Accept-Encoding decide
whether an answer is deflated."""

import zlib

import orvendale
from orvendale import Server, Share

TEXT = b"all work and no play makes a dull file\n" * 100


def inflated(body):
    """The body as the zlib stream it must be, whole and alone."""
    inflater = zlib.decompressobj()
    data = inflater.decompress(body)
    if not inflater.eof or inflater.unused_data:
        raise AssertionError(f"not one whole zlib stream: {body[:40]!r}")
    return data


class Encodings(orvendale.ServerTestCase):
    @classmethod
    def make_servers(cls):
        cls.server = Server([Share("/", "pub")], protocol={"ENABLE_COMPRESSION": "true"})
        cls.path = cls.server.write("pub/text.txt", TEXT)
        return [cls.server]

    def get(self, headers=()):
        return self.server.get("/text.txt", headers)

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


if __name__ == "__main__":
    orvendale.main()
