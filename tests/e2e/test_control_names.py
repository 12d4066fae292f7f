"""What a screen reader says first is a control's name: in every panel and every settings
category no two controls share one, each icon button is named for what it does, the menu bar
has a name, the about box shows no unnamed frames, and a sent file's details are told once
for its row, not again on each of its cells."""

import unittest

import desktop
from desktop import orvendale


class ControlNames(unittest.TestCase):
    def setUp(self):
        self.session, self.server = desktop.session_with_program(self, [orvendale.Share("/music/", "music")])
        self.server.users = {"amy": "secret"}
        self.server.folder("music")
        self.server.write("music/song.txt", "la la la")

    def expect_names_apart(self, frame, panel):
        names = {}
        for control in self.session.panel_controls(frame):
            names.setdefault(control.name, []).append(control.getRoleName())
        shared = {name: roles for name, roles in names.items() if len(roles) > 1}
        with self.subTest(panel=panel):
            self.assertEqual(shared, {}, "controls that share a name")
            self.assertNotIn("", names, "a control without a name")

    def test_no_two_controls_of_a_panel_share_a_name(self):
        session, server = self.session, self.server
        p = session.pyatspi
        server.start()
        pid = server.process.pid
        frame = desktop.main_window(session, server)
        title = frame.name

        text_roles = (p.ROLE_TEXT, p.ROLE_ENTRY)
        session.find(frame, text_roles, "Server path", what="the shares panel")
        self.expect_names_apart(frame, "Shares")
        with self.subTest(what="the icon buttons"):
            names = [button.name for button in session.panel_controls(frame) if button.getRole() == p.ROLE_PUSH_BUTTON]
            for name in ("Propose a free server path", "Choose the folder to share", "Edit the user accounts"):
                self.assertIn(name, names)

        self.assertEqual(server.get("/music/song.txt").body, b"la la la")
        session.press(session.button(frame, "Uploads"))
        sent = session.find(frame, None, "Files sent", what="the list of sent files")
        self.expect_names_apart(frame, "Uploads")
        cell = session.find(sent, None, "song.txt", what="the sent file's row")
        desktop.wait_for(lambda: cell.description, "the sent file's details")
        row = cell.parent
        index = cell.getIndexInParent()
        others = [row.getChildAtIndex(i) for i in range(index + 1, index + 3)]
        with self.subTest(what="the row's details"):
            self.assertEqual([other.description for other in others], ["", ""], "told again on the cells")

        session.press(session.button(frame, "History"))
        session.find(frame, (p.ROLE_CHECK_BOX,), "Keep the history when Orvendale closes", what="the history panel")
        self.expect_names_apart(frame, "History")

        session.press(session.button(frame, "Settings"))
        for category in desktop.CATEGORIES:
            session.open_category(frame, category)
            self.expect_names_apart(frame, category)

        with self.subTest(what="the menu bar"):
            self.assertEqual([bar.name for bar in session.find_all(frame, (p.ROLE_MENU_BAR,))], ["Program menu"])

        application = session.application(pid)
        session.press(session.find(frame, (p.ROLE_MENU_ITEM,), "About Orvendale", what="the window menu's About"))
        dialog = session.find(application, (p.ROLE_DIALOG,), "About Orvendale", what="the about box")
        unnamed = [node.getRoleName() for node in session.find_all(dialog, (p.ROLE_FRAME, p.ROLE_PANEL, p.ROLE_FILLER))
                   if not node.name and node is not dialog]
        self.assertEqual(unnamed, [], "unnamed frames in the about box")
        session.press(session.find(dialog, (p.ROLE_PUSH_BUTTON,), "Close", what="the Close button"))

        session.close_window(pid, title)
        self.assertEqual(desktop.wait_for_exit(server), 0, server.output())


if __name__ == "__main__":
    desktop.main()
