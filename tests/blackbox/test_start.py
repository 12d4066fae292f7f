"""Starting the program for the other scripts: a port that was free when it was picked may be
taken before the program binds it, as another connection's local port; the run, or the run
that follows a restart, is then started again on a fresh port, and given up with what every run said.
Without a display, a start on a port another program holds ends with status 1, and a stop says
nothing of the windowing system."""

import re
import signal
import socket
import subprocess
import unittest
from unittest import mock

import orvendale
from orvendale import Server, Share


class TakenPort:
    """A port held as the local port of a connection, as a client of another server holds
    the ephemeral port that the system gave it."""

    def __enter__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.client = socket.create_connection(self.listener.getsockname())
        self.accepted, _ = self.listener.accept()
        self.port = self.client.getsockname()[1]
        return self

    def __exit__(self, *exception):
        for held in (self.accepted, self.client, self.listener):
            held.close()


class Start(unittest.TestCase):
    def setUp(self):
        self.server = Server([Share("/", "pub")])
        self.server.write("pub/a.txt", "hello")

    def tearDown(self):
        code = self.server.stop()
        self.server.clean()
        self.assertIn(code, (0, None), self.server.output())

    def test_a_port_taken_before_the_program_binds_it_is_replaced_by_a_fresh_one(self):
        free_port = orvendale.free_port
        with TakenPort() as taken:
            picks = iter([taken.port])
            with mock.patch.object(orvendale, "free_port", lambda: next(picks, None) or free_port()):
                self.server.start()
            self.assertNotEqual(self.server.port, taken.port)
            answer = self.server.get("/a.txt")
            self.assertEqual((answer.status, answer.body), (200, b"hello"))

    def test_a_restart_whose_port_was_taken_goes_on_with_the_stores_on_a_fresh_port(self):
        self.server.start()
        self.assertEqual(self.server.get("/a.txt").status, 200)
        self.assertEqual(self.server.stop(), 0, self.server.output())
        free_port = orvendale.free_port
        written = []
        with TakenPort() as taken:
            picks = iter([taken.port])
            with mock.patch.object(orvendale, "free_port", lambda: next(picks, None) or free_port()):
                self.server.relaunch(lambda config, port: written.append(port) or re.sub(
                    r"<LOCAL_PORT>\d+</LOCAL_PORT>", f"<LOCAL_PORT>{port}</LOCAL_PORT>", config))
            self.assertEqual(written[0], taken.port)
            self.assertNotEqual(self.server.port, taken.port)
            answer = self.server.get("/a.txt")
            self.assertEqual((answer.status, answer.body), (200, b"hello"))

    def test_a_program_that_never_listens_fails_with_every_run_told(self):
        with TakenPort() as taken:
            with mock.patch.object(orvendale, "free_port", lambda: taken.port):
                with self.assertRaises(RuntimeError) as failure:
                    self.server.start()
        message = str(failure.exception)
        for run in range(1, orvendale.START_ATTEMPTS + 1):
            self.assertIn(f"run {run} on port {taken.port}: another socket holds the port", message)
        self.assertIsNone(self.server.process)


class WithoutADisplay(unittest.TestCase):
    """Without a display nobody can choose another port in the window: a start on load that
    leaves nothing listening ends the run with status 1 after saying why, so that a script or
    a service manager learns it. A stop says nothing of the windowing system."""

    def setUp(self):
        self.server = Server([Share("/", "pub")])
        self.server.write("pub/a.txt", "hello")

    def tearDown(self):
        self.server.stop()
        self.server.clean()

    def test_a_start_on_a_port_another_program_listens_on_ends_with_status_1(self):
        with socket.create_server(("127.0.0.1", 0)) as other:
            port = other.getsockname()[1]
            self.server.launch_on(port)
            try:
                code = self.server.process.wait(timeout=orvendale.START_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.fail("the program runs on with nothing to serve: " + self.server.output())
        output = self.server.output()
        self.assertEqual(code, 1, output)
        self.assertIn(f"the server is not started: port {port} is already used by another program.", output)

    def test_a_stop_says_nothing_of_the_windowing_system(self):
        for stop in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(stop=stop.name):
                self.server.start()
                self.server.process.send_signal(stop)
                # The run ends on this signal alone: a stop now would send another one.
                self.server.process.wait(timeout=orvendale.STOP_TIMEOUT)
                self.assertEqual(self.server.stop(), 0, self.server.output())
                self.assertNotIn("propagateSizeHints", self.server.output())
                self.assertNotIn("plugin does not support", self.server.output())


if __name__ == "__main__":
    orvendale.main()
