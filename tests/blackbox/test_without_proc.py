"""The program run where /proc is not mounted (a container or a namespace that leaves it
out): the files and folders of a share reached without a link are served, pages and
resources too; a link, whose place cannot be read there, is not followed."""

import os
import shutil
import subprocess
import unittest

import orvendale
from orvendale import Server, Share

# A mount namespace of its own, /proc unmounted in it, then the program.
WITHOUT_PROC = ["unshare", "--mount", "--propagation", "private", "sh", "-c"]
LAUNCH = 'umount -l /proc && exec "$0" "$@"'


def why_proc_stays():
    """None where /proc can be unmounted for the program alone, else why not."""
    if os.geteuid() != 0:
        return "unmounting /proc in a namespace of its own needs root"
    if shutil.which("unshare") is None:
        return "unshare is not installed"
    done = subprocess.run([*WITHOUT_PROC, "umount -l /proc && test ! -e /proc/self"], capture_output=True,
                          text=True)
    return None if done.returncode == 0 else "/proc cannot be unmounted here: " + done.stderr.strip()


class WithoutProc(orvendale.ServerTestCase):
    @classmethod
    def make_servers(cls):
        reason = why_proc_stays()
        if reason is not None:
            raise unittest.SkipTest(reason)
        cls.server = Server([Share("/", "pub")], launcher=[*WITHOUT_PROC, LAUNCH])
        cls.server.write("pub/plain.txt", b"plain file")
        cls.server.write("pub/docs/one/two/deep.txt", b"deep file")
        os.symlink("plain.txt", os.path.join(cls.server.root, "pub", "link.txt"))
        return [cls.server]

    def test_the_program_runs_without_proc(self):
        with open(f"/proc/{self.server.process.pid}/mountinfo", encoding="utf-8") as mounts:
            self.assertNotIn(" /proc ", mounts.read())

    def test_files_and_folders_reached_without_a_link_are_served(self):
        for url, body in (("/plain.txt", b"plain file"), ("/docs/one/two/deep.txt", b"deep file")):
            with self.subTest(url=url):
                answer = self.server.get(url)
                self.assertStatus(answer, 200)
                self.assertEqual(answer.body, body)
        for url, name in (("/", b"plain.txt"), ("/docs/one/two/", b"deep.txt")):
            with self.subTest(url=url):
                answer = self.server.get(url)
                self.assertStatus(answer, 200)
                self.assertIn(name, answer.body)

    def test_resources_are_answered_with_their_bytes(self):
        with open(os.path.join(self.server.app, "resources", "classic.css"), "rb") as stylesheet:
            expected = stylesheet.read()
        answer = self.server.get("/?res=classic.css")
        self.assertStatus(answer, 200)
        self.assertEqual(answer.header("Content-Type"), "text/css")
        self.assertEqual(answer.body, expected)

    def test_a_link_is_not_followed(self):
        self.assertStatus(self.server.get("/link.txt"), 404)


if __name__ == "__main__":
    orvendale.main()
