"""Starting the program for the other scripts: a port that was free when it was picked may be
taken before the program binds it, as another connection's local port; the run, or the run
that follows a restart, is then started again on a fresh port, and given up with what every run said.
Without a display the program runs without a window: a run whose server does not listen ends
with status 1 and says why, and one that serves stops cleanly."""

import os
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


# A start over ssh or by a service: no display, and no platform chosen.
NO_DISPLAY = {"DISPLAY": None, "WAYLAND_DISPLAY": None, "QT_QPA_PLATFORM": None}


def folder_state(folder):
    """Every file and folder under folder, each file with its bytes and its modification
    time (a file written again with the same bytes shows too)."""
    state = {}
    for parent, folders, files in os.walk(folder):
        for name in folders:
            state[os.path.relpath(os.path.join(parent, name), folder)] = "folder"
        for name in files:
            path = os.path.join(parent, name)
            with open(path, "rb") as data:
                state[os.path.relpath(path, folder)] = (data.read(), os.stat(path).st_mtime_ns)
    return state


class WithoutADisplay(unittest.TestCase):
    """Started without a display and without a platform chosen, the program runs without a
    window. Such a run exists only to serve: nobody can start the server or choose another
    port in a window. One whose server does not listen says why and what to change, ends with
    status 1 so that a script or a service manager learns it, and leaves the application
    folder as it was. A stop says nothing of the windowing system."""

    def setUp(self):
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.stop()
            server.clean()

    def server(self, **options):
        server = Server([Share("/", "pub")], environment=NO_DISPLAY, **options)
        server.write("pub/a.txt", "hello")
        self.servers.append(server)
        return server

    def test_a_run_whose_server_does_not_listen_says_why_and_ends_with_status_1_changing_nothing(self):
        with socket.create_server(("127.0.0.1", 0)) as other:
            taken = other.getsockname()[1]
            cases = (
                ("no config.xml", {}, None,
                 ["the server does not start with the program: there is no config.xml in {app}.",
                  "write a config.xml there whose <OTHER> holds <START_SERVER_ON_LOAD>true</START_SERVER_ON_LOAD>"]),
                ("a server not started on load", {"other": {"START_SERVER_ON_LOAD": "false"}}, orvendale.free_port(),
                 ["the server does not start with the program: <START_SERVER_ON_LOAD> in the <OTHER> of "
                  "{app}/config.xml is not true.",
                  "set <START_SERVER_ON_LOAD>true</START_SERVER_ON_LOAD> in the <OTHER> of config.xml"]),
                ("a port another program listens on", {}, taken,
                 [f"the server is not started: port {taken} is already used by another program.",
                  f"change <LOCAL_PORT> in the <PROTOCOL> of {{app}}/config.xml, or stop the program that uses port "
                  f"{taken}."]),
            )
            for name, options, port, reasons in cases:
                with self.subTest(name):
                    server = self.server(**options)
                    server.lay(port)
                    before = folder_state(server.app)
                    server.launch()
                    try:
                        code = server.process.wait(timeout=orvendale.START_TIMEOUT)
                    except subprocess.TimeoutExpired:
                        self.fail("the program runs on with nothing to serve: " + server.output())
                    output = server.output()
                    self.assertEqual(code, 1, output)
                    for reason in reasons:
                        self.assertIn(reason.format(app=server.app), output)
                    self.assertEqual(folder_state(server.app), before, output)

    def test_a_run_with_a_server_serves_until_a_stop_saves_its_stores(self):
        for stop in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(stop=stop.name):
                server = self.server()
                server.start()
                answer = server.get("/a.txt")
                self.assertEqual((answer.status, answer.body), (200, b"hello"))
                server.process.send_signal(stop)
                # The run ends on this signal alone: a stop now would send another one.
                server.process.wait(timeout=orvendale.STOP_TIMEOUT)
                output = server.output()
                self.assertEqual(server.stop(), 0, output)
                for store in ("uploaded.xml", "history.xml"):
                    with open(os.path.join(server.app, store), encoding="utf-8") as saved:
                        self.assertIn("a.txt", saved.read(), store)
                for words in ("could not connect to display", "propagateSizeHints", "plugin does not support"):
                    self.assertNotIn(words, output)


if __name__ == "__main__":
    orvendale.main()
