"""What the windows show only as a picture or in a pointer's details window is there for a
screen reader too: the restricted and missing-folder marks of the shares list, the details
of a sent file in the uploads list, the tool bar's name, and the about box as a named
dialog whose links are links and whose Close button closes it."""

import unittest

import desktop
from desktop import orvendale


class Descriptions(unittest.TestCase):
    def setUp(self):
        shares = [orvendale.Share("/music/", "music"), orvendale.Share("/private/", "private", users="amy"),
                  orvendale.Share("/gone/", "gone")]
        self.session, self.server = desktop.session_with_program(self, shares)
        self.server.users = {"amy": "secret"}
        self.server.folder("music")
        self.server.folder("private")
        self.server.write("music/song.txt", "la la la")

    def test_the_marks_the_details_the_tool_bar_and_the_about_box_are_told(self):
        session, server = self.session, self.server
        pyatspi = session.pyatspi
        server.start()
        pid = server.process.pid
        frame = desktop.main_window(session, server)
        title = frame.name

        session.find(frame, (pyatspi.ROLE_TOOL_BAR,), "Server and panels", what="the named tool bar")

        items = (pyatspi.ROLE_LIST_ITEM,)
        private = session.find(frame, items, "private", what="the restricted share")
        gone = session.find(frame, items, "gone", what="the share whose folder is missing")
        music = session.find(frame, items, "music", what="the open share")
        self.assertEqual(private.description, "restricted to some users")
        self.assertEqual(gone.description, "local folder missing")
        self.assertEqual(music.description, "")

        self.assertEqual(server.get("/music/song.txt").body, b"la la la")
        session.press(session.button(frame, "Uploads"))
        sent = session.find(frame, None, "Files sent", what="the list of sent files")
        row = session.find(sent, None, "song.txt", what="the sent file's row")
        details = desktop.wait_for(lambda: row.description, "the sent file's details")
        self.assertIn("Transfer details", details)
        self.assertIn("Sent : 8 bytes", details)
        self.assertIn("/music/", details)

        # The about box from the window's menu: a dialog with a name, links and a Close
        # button.
        application = session.application(pid)
        about = session.find(frame, (pyatspi.ROLE_MENU_ITEM,), "About Orvendale", what="the window menu's About")
        session.press(about)
        dialog = session.find(application, (pyatspi.ROLE_DIALOG,), "About Orvendale", what="the about box")
        link = session.find(dialog, (pyatspi.ROLE_LINK,), "Visit the web site", what="the web site link")
        self.assertGreater(link.queryAction().nActions, 0)
        session.press(session.find(dialog, (pyatspi.ROLE_PUSH_BUTTON,), "Close", what="the Close button"))
        desktop.wait_for(lambda: not session.find_all(application, (pyatspi.ROLE_DIALOG,), "About Orvendale"),
                         "the about box to close")

        session.close_window(pid, title)
        self.assertEqual(desktop.wait_for_exit(server), 0, server.output())


if __name__ == "__main__":
    desktop.main()
