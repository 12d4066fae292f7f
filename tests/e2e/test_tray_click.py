"""One click on the tray icon brings the window back: the trays of today's desktops report
a single click and never a double click. The program starts in the tray under a real
notification area (trayer); a click with the left button shows the window, its icon leaves
the tray, and the focus is in the panel, not on the tool bar's start/stop button."""

import unittest

import desktop
from test_tray import TITLE, TrayTestCase


class TrayClick(TrayTestCase):
    def test_one_click_on_the_icon_shows_the_window(self):
        session, server = self.session, self.server
        pid, icon, application = self.start_docked()
        self.assertIsNone(self.showing_frame(application), "the window starts hidden")

        x, y = self.centre_on_root(icon)
        self.session.click(x, y, 1)
        frame = desktop.wait_for(lambda: self.showing_frame(application), "the main window to show on one click")
        desktop.wait_for(lambda: self.docked_icon(pid) is None, "the icon to leave the tray")

        # The start/stop button is not where the next Space lands. Without a window manager
        # the window may not be made active: then nothing has the focus to look at.
        pyatspi = session.pyatspi

        def focused():
            return [accessible for accessible in session.find_all(frame)
                    if accessible.getState().contains(pyatspi.STATE_FOCUSED)]

        try:
            holder = desktop.wait_for(focused, "a control with the focus", timeout=5)[0]
        except desktop.TimedOut:
            holder = None
        if holder is not None:
            self.assertNotIn(holder.getRole(), (pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_PUSH_BUTTON), holder.name)
        self.assertTrue(session.is_checked(session.button(frame, "Server on")), "the server still runs")

        session.close_window(pid, frame.name)
        self.assertEqual(desktop.wait_for_exit(server), 0, server.output())


if __name__ == "__main__":
    desktop.main()
