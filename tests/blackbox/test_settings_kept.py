"""What the user set survives the program's own starts: a second start in the same
application folder ends with its message while the first goes on serving, a run killed
outright does not stop the next one, and a hand-edited config.xml that cannot be read is kept
byte for byte, the program saying which file and line are wrong."""

import glob
import os
import re
import signal
import socket
import subprocess
import unittest

import orvendale
from orvendale import Server, Share

ALREADY_RUNNING_EXIT_CODE = 3


def new_port(config, port):
    return re.sub(r"<LOCAL_PORT>\d+</LOCAL_PORT>", f"<LOCAL_PORT>{port}</LOCAL_PORT>", config)


class SecondStart(unittest.TestCase):
    def setUp(self):
        self.server = Server([Share("/", "pub")], users={"amy": "secret"})
        self.server.write("pub/a.txt", "hello")

    def tearDown(self):
        self.server.stop()
        self.server.clean()

    def run_second(self):
        environment = {**os.environ, "QT_QPA_PLATFORM": "offscreen"}
        return subprocess.run([os.path.join(self.server.app, "orvendale")], cwd=self.server.app, env=environment,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=orvendale.START_TIMEOUT)

    def test_a_second_start_in_the_same_folder_ends_with_its_message_while_the_first_serves(self):
        self.server.start()
        config = os.path.join(self.server.app, "config.xml")
        with open(config, "rb") as source:
            before = source.read()
        second = self.run_second()
        message = second.stderr.decode("utf-8", "replace")
        self.assertEqual(second.returncode, ALREADY_RUNNING_EXIT_CODE, message)
        self.assertIn("Orvendale is already running from " + os.path.realpath(self.server.app), message)
        self.assertIsNone(self.server.process.poll())
        answer = self.server.get("/a.txt")
        self.assertEqual((answer.status, answer.body), (200, b"hello"))
        with open(config, "rb") as source:
            self.assertEqual(source.read(), before)
        self.assertEqual(self.server.stop(), 0, self.server.output())
        self.assertFalse(os.path.exists(os.path.join(self.server.app, "orvendale.lock")))

    def test_a_name_bound_first_by_someone_else_neither_blocks_nor_misleads_a_second_start(self):
        # Another program binds first the local socket name that anyone can work out from the
        # lock file's device and inode, before the first run starts.
        squatters = []

        def squat(app):
            lock = os.path.join(app, "orvendale.lock")
            open(lock, "wb").close()
            status = os.stat(lock)
            squatter = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            squatter.bind(f"\0orvendale/{status.st_dev}/{status.st_ino}".encode())
            squatter.listen(8)
            squatter.setblocking(False)
            squatters.append(squatter)

        self.server.prepare = squat
        self.server.start()
        try:
            second = self.run_second()
            message = second.stderr.decode("utf-8", "replace")
            self.assertEqual(second.returncode, ALREADY_RUNNING_EXIT_CODE, message)
            self.assertIn("Orvendale is already running from " + os.path.realpath(self.server.app), message)
            with self.assertRaises(BlockingIOError, msg="the squatter was asked"):
                squatters[-1].accept()
            self.assertIsNone(self.server.process.poll())
            self.assertEqual(self.server.get("/a.txt").status, 200)
        finally:
            for squatter in squatters:
                squatter.close()
        self.assertEqual(self.server.stop(), 0, self.server.output())

    def test_a_run_killed_outright_does_not_stop_the_next_start(self):
        self.server.start()
        self.assertEqual(self.server.kill(), -signal.SIGKILL)
        self.server.relaunch(new_port)
        answer = self.server.get("/a.txt")
        self.assertEqual((answer.status, answer.body), (200, b"hello"))


class FreshStart(unittest.TestCase):
    """The build lays an empty "my shared folder" beside the program: a start without a
    usable root share serves it, never the program's own folder."""

    MINE = "my shared folder"

    def test_a_fresh_start_serves_my_shared_folder_and_not_the_program(self):
        built = os.path.join(os.path.dirname(os.path.abspath(orvendale._arguments.program)), self.MINE)
        self.assertTrue(os.path.isdir(built), built)
        server = Server([], prepare=lambda app: os.makedirs(os.path.join(app, self.MINE)))
        try:
            server.start()
            self.assertEqual(server.get("/orvendale").status, 404)
            self.assertEqual(server.get("/config.xml").status, 404)
            server.write("app/" + self.MINE + "/shared.txt", "shared")
            answer = server.get("/shared.txt")
            self.assertEqual((answer.status, answer.body), (200, b"shared"))
            self.assertEqual(server.stop(), 0, server.output())
        finally:
            server.stop()
            server.clean()


class UnreadableSettings(unittest.TestCase):
    # A hand-edited file with one "&" typed as it is: its fourth line is wrong.
    HAND_EDITED = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                   '<CONFIGURATION version="102">\n'
                   '<PROTOCOL><LOCAL_PORT>8080</LOCAL_PORT></PROTOCOL>\n'
                   '<SHARED><SHARE serverPath="/" localPath="/srv/tom & jerry" users=""/></SHARED>\n'
                   '<USERS><USER login="amy" password="pwd:eA==" pagesicon="" urlsicon=""/></USERS>\n'
                   '</CONFIGURATION>\n').encode("utf-8")

    def test_the_file_is_kept_and_the_program_says_which_file_and_line(self):
        server = Server([Share("/", "pub")])
        try:
            server._prepare_application_folder()
            config = os.path.join(server.app, "config.xml")
            with open(config, "wb") as out:
                out.write(self.HAND_EDITED)
            server._launch()
            # The default settings do not start the server, and a run without a screen that
            # does not serve ends by itself, saying so.
            try:
                code = server.process.wait(timeout=orvendale.START_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.fail("the program runs on with nothing to serve: " + server.output())
            self.assertEqual(code, 1, server.output())
            self.assertEqual(server.stop(), 1, server.output())
            output = server.output()
            self.assertIn("there is no config.xml in", output)
            kept = glob.glob(config + ".bad-*")
            self.assertEqual(len(kept), 1, output)
            with open(kept[0], "rb") as source:
                self.assertEqual(source.read(), self.HAND_EDITED)
            real_config = os.path.join(os.path.realpath(server.app), "config.xml")
            self.assertIn(real_config, output)
            self.assertIn("line 4", output)
            self.assertIn(os.path.basename(kept[0]), output)
        finally:
            server.clean()


if __name__ == "__main__":
    orvendale.main()
