"""The "/debug" argument in the real program: the debug window opens beside the main window,
and closing the main window as a window manager does still ends the program cleanly;
without the argument no debug window opens. Both runs share one session: the accessibility
library binds to the first bus it meets."""

import unittest

import desktop
from desktop import orvendale

DEBUG_TITLE = " /!\\ DEBUG /!\\"


class DebugOption(unittest.TestCase):
    def setUp(self):
        self.session = desktop.Session()
        self.addCleanup(self.session.close)
        self.session.start()

    def launch(self, *arguments):
        server = orvendale.Server([orvendale.Share("/", "pub")], environment=self.session.program_environment(),
                                  arguments=arguments)
        self.addCleanup(server.clean)
        self.addCleanup(desktop.stop_program, server)
        server.folder("pub")
        server.start()
        return server

    def titles(self, pid):
        return [text for _, text in self.session.top_level_windows(pid)]

    def test_only_the_debug_argument_opens_the_debug_window(self):
        session = self.session
        server = self.launch()
        pid = server.process.pid
        frame = desktop.main_window(session, server)
        # Start-up shows the debug window before the main window: once the main window is on
        # the display, a debug window would be there too.
        desktop.wait_for(lambda: frame.name in self.titles(pid), "the main window on the display")
        self.assertNotIn(DEBUG_TITLE, self.titles(pid))
        session.close_window(pid, frame.name)
        self.assertEqual(desktop.wait_for_exit(server), 0, server.output())

        server = self.launch("/debug")
        pid = server.process.pid
        frame = desktop.main_window(session, server)
        window = desktop.wait_for(
            lambda: next((w for w, text in session.top_level_windows(pid) if text == DEBUG_TITLE), None),
            "the debug window")
        geometry = window.get_geometry()
        self.assertGreater(geometry.width, 300)
        self.assertGreater(geometry.height, 200)
        self.assertIsNotNone(session.find(session.application(pid), None, "Daemon events",
                                          what="the debug window's list of events"))
        session.close_window(pid, frame.name)
        self.assertEqual(desktop.wait_for_exit(server), 0, server.output())


if __name__ == "__main__":
    desktop.main()
