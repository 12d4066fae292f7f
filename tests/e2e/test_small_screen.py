"""On a small screen with larger text and no scaling, under a window manager that frames the
windows (openbox on Xvfb), as a person with a netbook or a low-resolution projector has it:

- the main window opens with its frame, title bar included, on the screen, so that its
  buttons and the bar to drag it by are in reach from the start;
- the keyboard is never held in the debug window's values grid: from every cell Tab and
  Shift+Tab move on to the window's next and previous control, the arrow keys move between
  the cells, and F2 edits a value that Tab then applies;
- after a change of language and Save, the settings' category list keeps its items whole,
  at the places and sizes they had.

Registered once per screen (ORV_E2E_SCREEN, "<width>x<height>"); the text is at
ORV_E2E_FONT_DPI. Pictures of each step are saved beside the other window pictures, named
after the screen."""

import os
import shutil
import unittest

import desktop
from desktop import orvendale

SCREEN = os.environ.get("ORV_E2E_SCREEN", "800x600")
FONT_DPI = os.environ.get("ORV_E2E_FONT_DPI", "144")
DEBUG_TITLE = " /!\\ DEBUG /!\\"
# The rows of the values grid, two cells each.
VALUE_ROWS = 26


def write_second_language(app):
    """A second language file beside English: the same texts, with its own name and the
    categories' names beginning with "T "."""
    with open(os.path.join(app, "lang", "english.xml"), encoding="utf-8") as source:
        text = source.read()
    text = text.replace("<LANGUAGE>English</LANGUAGE>", "<LANGUAGE>Testish</LANGUAGE>")
    for key in ("GENERAL", "HTML", "LOCAL_PATHS", "BOOT", "IP_FILTERS", "USERS", "IDENTIFICATION"):
        text = text.replace(f"<CONFIG_CATS_{key}>", f"<CONFIG_CATS_{key}>T ")
    with open(os.path.join(app, "lang", "testish.xml"), "w", encoding="utf-8") as out:
        out.write(text)


# One session for the script: the accessibility library keeps the bus of the first one.
class SmallScreen(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if shutil.which(desktop.WINDOW_MANAGER) is None:
            raise unittest.SkipTest(f"{desktop.WINDOW_MANAGER} is not installed, so no window manager frames the "
                                    "windows (scripts/setup installs it)")
        cls.session = desktop.Session(screen=SCREEN, window_manager=True)
        cls.addClassCleanup(cls.session.close)
        cls.session.start()
        width, height = SCREEN.split("x")
        cls.screen_size = (int(width), int(height))

    def launch(self, *arguments, prepare=None):
        environment = dict(self.session.program_environment(), QT_FONT_DPI=FONT_DPI, QT_ENABLE_HIGHDPI_SCALING="0")
        server = orvendale.Server([orvendale.Share("/", "pub")], environment=environment, arguments=arguments,
                                  prepare=prepare)
        self.addCleanup(server.clean)
        self.addCleanup(desktop.stop_program, server)
        server.folder("pub")
        server.start()
        return server

    def picture(self, name):
        self.session.save_screen(f"small-screen-{SCREEN}-{name}")

    def close(self, server, frame):
        self.session.close_window(server.process.pid, frame.name)
        self.assertEqual(desktop.wait_for_exit(server), 0, server.output())

    def framed(self, server, title):
        """The frame of the program's window of that title, once the window manager has
        framed it: its rectangle on the screen and its extents."""
        window = self.session.window_titled(server.process.pid, title)
        return desktop.wait_for(lambda: self.session.frame_on_root(window), f"the window manager to frame {title!r}")

    @staticmethod
    def eventually(condition, timeout):
        """Whether the condition held within the time given."""
        try:
            return desktop.wait_for(condition, "the condition", timeout=timeout)
        except desktop.TimedOut:
            return False

    def on_screen(self, rectangle):
        left, top, right, bottom = rectangle
        width, height = self.screen_size
        return left >= 0 and top >= 0 and right <= width and bottom <= height

    def test_the_main_window_opens_with_its_title_bar_on_the_screen(self):
        session = self.session
        server = self.launch()
        frame = desktop.main_window(session, server)
        rectangle, extents = self.framed(server, frame.name)
        self.assertGreater(extents[2], 0, "the window manager gives the window a title bar")
        # The window is fitted again once the window manager has told the frame's extent:
        # looked at until then, for 10 s at most, and pictured as it then lies.
        self.eventually(lambda: self.on_screen(self.framed(server, frame.name)[0]), timeout=10)
        self.picture("main-window")
        rectangle, extents = self.framed(server, frame.name)
        self.assertTrue(self.on_screen(rectangle),
                        f"the frame {rectangle} (title bar {extents[2]} px) lies off the {SCREEN} screen")
        # And stays there once its panel is in use.
        session.press(session.button(frame, "Settings"))
        session.open_category(frame, "General")
        rectangle, _ = self.framed(server, frame.name)
        self.assertTrue(self.on_screen(rectangle), f"the frame {rectangle} left the screen")
        self.close(server, frame)

    def test_tab_leaves_the_values_grid_from_every_cell(self):
        session = self.session
        p = session.pyatspi
        server = self.launch("/debug")
        frame = desktop.main_window(session, server)
        application = session.application(server.process.pid)
        self.framed(server, DEBUG_TITLE)
        grid = session.find(application, (p.ROLE_TABLE,), "Advanced configuration parameters",
                            what="the values grid")
        table = grid.queryTable()
        self.assertEqual((table.nRows, table.nColumns), (VALUE_ROWS, 2))

        def focused(accessible):
            return accessible.getState().contains(p.STATE_FOCUSED)

        def current_cell():
            """The cell the grid's keyboard focus is on, as (row, column)."""
            for row in range(VALUE_ROWS):
                for column in range(2):
                    if focused(table.getAccessibleAt(row, column)):
                        return row, column
            return None

        # A click on the first name makes the window active and the grid the focus.
        session.click_on(table.getAccessibleAt(0, 0))
        desktop.wait_for(lambda: focused(grid) and current_cell() == (0, 0), "the focus on the grid's first cell")
        self.picture("debug-grid-focused")

        for index in range(VALUE_ROWS * 2):
            cell = divmod(index, 2)
            desktop.wait_for(lambda: focused(grid) and current_cell() == cell, f"the focus on cell {cell}")
            for out, back in ((("Tab",), ("Tab", "Shift_L")), (("Tab", "Shift_L"), ("Tab",))):
                session.key(*out)
                desktop.wait_for(lambda: not focused(grid), f"{'+'.join(reversed(out))} to leave the grid from {cell}",
                                 timeout=5)
                if index == 0 and out == ("Tab", "Shift_L"):
                    # The list of events that Tab reaches shows no focus; the check box does.
                    self.picture("debug-after-shift-tab")
                session.key(*back)
                desktop.wait_for(lambda: focused(grid) and current_cell() == cell,
                                 f"{'+'.join(reversed(back))} to come back to the grid's cell {cell}")
            # On to the next cell with the arrow keys: right, or down and back left.
            if cell[1] == 0:
                session.key("Right")
            elif cell[0] + 1 < VALUE_ROWS:
                session.key("Down")
                session.key("Left")

        # F2 edits the last value as it stands (50, all of it chosen: End keeps it and goes
        # to its end); Tab applies it and leaves. Without the editor the keys would start a
        # new value instead.
        session.key("F2")
        session.key("End")
        session.key("BackSpace")
        session.type_text("4")
        session.key("Tab")
        desktop.wait_for(lambda: not focused(grid) and table.getAccessibleAt(VALUE_ROWS - 1, 1).name == "54",
                         "the edited value applied and the focus out of the grid")
        self.close(server, frame)

    def test_the_category_list_keeps_its_items_after_a_change_of_language(self):
        session = self.session
        p = session.pyatspi
        server = self.launch(prepare=write_second_language)
        frame = desktop.main_window(session, server)
        self.framed(server, frame.name)
        session.press(session.button(frame, "Settings"))
        session.open_category(frame, "General")
        categories = session.find(frame, (p.ROLE_LIST,), "Settings", what="the category list")

        def items():
            """Each category's name and where it lies, as (x, y, width, height)."""
            found = session.find_all(categories, (p.ROLE_LIST_ITEM,))
            return [(item.name, tuple(item.queryComponent().getExtents(p.DESKTOP_COORDS))) for item in found]

        before = desktop.wait_for(lambda: len(items()) == 7 and items(), "the seven categories")
        self.picture("categories-before-language-change")

        # The language chosen from the box's list, by the mouse and the keyboard.
        language = session.find(frame, (p.ROLE_COMBO_BOX,), "Language", what="the language box")
        session.click_on(language)
        desktop.wait_for(lambda: language.getState().contains(p.STATE_EXPANDED) and
                         session.popup_windows(server.process.pid), "the list of languages to drop down")
        session.key("Down")
        session.key("Return")
        save = session.find(frame, (p.ROLE_PUSH_BUTTON,), "Save", what="the Save button")
        desktop.wait_for(lambda: save.getState().contains(p.STATE_SENSITIVE), "Save enabled by the new language")
        session.press(save)
        after = desktop.wait_for(lambda: [name for name, _ in items()] == ["T " + name for name, _ in before]
                                 and items(), "the categories' names in the new language")
        self.picture("categories-after-language-change")
        self.assertEqual([place for _, place in after], [place for _, place in before],
                         "the categories' places and sizes changed with the language")
        self.close(server, frame)


if __name__ == "__main__":
    desktop.main()
