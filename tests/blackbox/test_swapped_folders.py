"""A folder of a share swapped again and again for a symbolic link to a folder outside every
share while clients ask for its page: every answer lists the folder of the share or refuses,
and none lists a name of the folder outside."""

import os
import threading
import time
import unittest

import orvendale
from orvendale import Server, Share


class SwappedFolder(orvendale.ServerTestCase):
    @classmethod
    def make_servers(cls):
        cls.server = Server([Share("/", "pub")])
        for index in range(30):
            cls.server.write(f"pub/album/inside-{index:02}.txt", b"inside")
        cls.server.write("outside/secret-file.txt", b"secret")
        cls.server.folder("outside/secret-folder")
        return [cls.server]

    def test_a_folder_swapped_for_a_link_is_never_listed_where_the_link_leads(self):
        album = os.path.join(self.server.root, "pub", "album")
        away = album + ".away"
        outside = os.path.join(self.server.root, "outside")
        stop = threading.Event()
        swaps = [0]

        def swap():
            while not stop.is_set():
                os.rename(album, away)
                os.symlink(outside, album)
                os.unlink(album)
                os.rename(away, album)
                swaps[0] += 1

        swapper = threading.Thread(target=swap)
        swapper.start()
        statuses = {}
        # Asks until both sides have had their many turns: how many swaps one request sees
        # depends on the machine's load and the build (a sanitized server is slow enough to
        # see many), so neither count is left to chance; the time bound ends a stuck run.
        end = time.monotonic() + 120
        try:
            while sum(statuses.values()) < 300 or swaps[0] <= 300:
                self.assertLess(time.monotonic(), end, (swaps[0], statuses))
                answer = self.server.get("/album/")
                statuses[answer.status] = statuses.get(answer.status, 0) + 1
                self.assertNotIn(b"secret", answer.body, answer.raw[:300])
                if answer.status == 200:
                    self.assertIn(b"inside-00.txt", answer.body)
        finally:
            stop.set()
            swapper.join()
        # How often a request finds the folder in place depends on the machine and the build
        # (a sanitized server is slow enough never to); the deterministic race is the engine
        # test's. Here: many swaps, and never a name from outside.
        # Still served as it should once the swapping ends.
        answer = self.server.get("/album/")
        self.assertStatus(answer, 200)
        for index in range(30):
            self.assertIn(f"inside-{index:02}.txt".encode(), answer.body)


if __name__ == "__main__":
    orvendale.main()
