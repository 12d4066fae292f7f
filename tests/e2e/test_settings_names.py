"""With text large enough that the settings' categories no longer fit the screen and scroll,
what a screen reader says first of each field is what it is: every text box and combo box of
every category is named by its label and not by the value it holds (the language box is
"Language", its chosen item "English"), and every scroll bar shown has a name."""

import unittest

import desktop
from desktop import orvendale


class SettingsNames(unittest.TestCase):
    def setUp(self):
        self.session, self.server = desktop.session_with_program(self, [orvendale.Share("/music/", "music")])
        self.server.users = {"amy": "secret"}
        self.server.folder("music")

    def field_values(self, field):
        """What a field holds: a text box its text, a combo box the texts of its items."""
        p = self.session.pyatspi
        if field.getRole() == p.ROLE_COMBO_BOX:
            return {item.name for item in self.session.find_all(field, (p.ROLE_LIST_ITEM, p.ROLE_MENU_ITEM))}
        try:
            return {field.queryText().getText(0, -1)} - {""}
        except NotImplementedError:
            return set()

    def expect_fields_named_by_labels(self, frame, category):
        p = self.session.pyatspi
        field_roles = (p.ROLE_COMBO_BOX, p.ROLE_TEXT, p.ROLE_ENTRY, p.ROLE_PASSWORD_TEXT, p.ROLE_SPIN_BUTTON)
        fields = [control for control in self.session.panel_controls(frame) if control.getRole() in field_roles]
        named_after_value = {field.name: field.getRoleName() for field in fields
                             if field.name in self.field_values(field)}
        with self.subTest(category=category, what="the fields"):
            self.assertEqual(named_after_value, {}, "fields named after the value they hold")
            self.assertNotIn("", [field.name for field in fields], "a field without a name")

    def showing_scroll_bars(self, frame):
        p = self.session.pyatspi
        return [bar for bar in self.session.find_all(frame, (p.ROLE_SCROLL_BAR,))
                if bar.getState().contains(p.STATE_SHOWING)]

    def test_every_field_and_scroll_bar_of_the_settings_is_named(self):
        session, server = self.session, self.server
        p = session.pyatspi
        server.environment.update({"QT_FONT_DPI": "288", "QT_ENABLE_HIGHDPI_SCALING": "0"})
        server.start()
        pid = server.process.pid
        frame = desktop.main_window(session, server)
        title = frame.name

        session.press(session.button(frame, "Settings"))
        bars_seen = 0
        for category in desktop.CATEGORIES:
            session.open_category(frame, category)
            self.expect_fields_named_by_labels(frame, category)
            bars = self.showing_scroll_bars(frame)
            bars_seen += len(bars)
            with self.subTest(category=category, what="the scroll bars"):
                self.assertEqual([bar.getRoleName() for bar in bars if not bar.name], [], "unnamed scroll bars")
        self.assertGreater(bars_seen, 0, "no category scrolled: the scroll bars' names went unchecked")

        session.open_category(frame, "General")
        language = session.find(frame, (p.ROLE_COMBO_BOX,), "Language", what="the language box, named by its label")
        with self.subTest(what="the language box's value"):
            chosen = [item.name for item in session.find_all(language, (p.ROLE_LIST_ITEM,))
                      if item.getState().contains(p.STATE_SELECTED)]
            self.assertEqual(chosen, ["English"])

        session.close_window(pid, title)
        self.assertEqual(desktop.wait_for_exit(server), 0, server.output())


if __name__ == "__main__":
    desktop.main()
