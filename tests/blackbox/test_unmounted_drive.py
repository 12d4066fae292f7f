"""A drive that holds a share unmounted while the server runs, as a person ejects a USB
drive: the unmount succeeds (the server holds nothing of it between requests), the share
answers 404 while the drive is gone, and serves again once it is back."""

import os
import subprocess

import orvendale
from orvendale import Server, Share


def mount_tmpfs(test, target):
    """Mounts a small file system in memory at target, or skips the test where that is not
    allowed."""
    if os.geteuid() != 0:
        test.skipTest("mounting a file system needs root")
    os.makedirs(target, exist_ok=True)
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", target], capture_output=True, text=True)
    if done.returncode != 0:
        test.skipTest("mount refused: " + done.stderr.strip())


def unmount(target):
    """The unmount's exit code and what it said: a busy drive is refused."""
    done = subprocess.run(["umount", target], capture_output=True, text=True)
    return done.returncode, done.stderr.strip()


class UnmountedDrive(orvendale.ServerTestCase):
    @classmethod
    def make_servers(cls):
        cls.server = Server([Share("/", "pub"), Share("/music/", "drive/music"), Share("/usb/", "drive")])
        cls.server.write("pub/index.txt", b"root")
        return [cls.server]

    def fill(self, drive, words):
        os.makedirs(os.path.join(drive, "music"), exist_ok=True)
        with open(os.path.join(drive, "music", "song.txt"), "wb") as out:
            out.write(words)

    def test_the_drive_unmounts_while_the_server_runs_and_serves_again_once_back(self):
        drive = os.path.join(self.server.root, "drive")
        mount_tmpfs(self, drive)
        mounted = True
        try:
            self.fill(drive, b"first drive")
            # Files, pages and single items of both shares on the drive, each answered before
            # the unmount.
            for url in ("/music/song.txt", "/music/", "/music/?item.xml=song.txt", "/usb/music/song.txt", "/usb/"):
                with self.subTest(url=url):
                    self.assertStatus(self.server.get(url), 200)
            self.assertEqual(self.server.get("/music/song.txt").body, b"first drive")

            code, said = unmount(drive)
            self.assertEqual(code, 0, f"the drive could not be unmounted: {said}")
            mounted = False
            for url in ("/music/song.txt", "/music/", "/music/?item.xml=song.txt", "/usb/music/song.txt"):
                with self.subTest(url=url):
                    answer = self.server.get(url)
                    self.assertStatus(answer, 404)
                    self.assertNotIn(b"first drive", answer.body)
            self.assertEqual(self.server.get("/index.txt").body, b"root")

            mount_tmpfs(self, drive)
            mounted = True
            self.fill(drive, b"second drive")
            self.assertEqual(self.server.get("/music/song.txt").body, b"second drive")
            self.assertEqual(self.server.get("/usb/music/song.txt").body, b"second drive")
            self.assertIn(b"song.txt", self.server.get("/music/").body)
            code, said = unmount(drive)
            self.assertEqual(code, 0, f"the drive could not be unmounted again: {said}")
            mounted = False
        finally:
            if mounted:
                subprocess.run(["umount", "-l", drive])


if __name__ == "__main__":
    orvendale.main()
