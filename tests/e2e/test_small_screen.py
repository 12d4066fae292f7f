"""On a small screen with larger text and no scaling, under a window manager that frames the
windows (openbox on Xvfb), as a person with a netbook or a low-resolution projector has it:

- the main window opens with its frame, title bar included, on the screen, so that its
  buttons and the bar to drag it by are in reach from the start; moved by its title bar, it
  stays there when another panel is shown, and maximised and restored it comes back there;
- the keyboard is never held in the debug window's values grid: from every cell Tab and
  Shift+Tab move on to the window's next and previous control, the arrow keys move between
  the cells, and F2 edits a value that Tab then applies;
- nor in any other list, table or tree of the program: from a cell Tab, Shift+Tab,
  Ctrl+Tab and Ctrl+Shift+Tab leave it; and each shows that it has the focus, its picture
  with the focus being plainly other than without it along its edge and its current item's;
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
# Where the user puts the main window's frame, by its title bar.
PLACED_AT = (150, 120)

# Every list, table and tree of the program: the tool bar button, settings category or window
# that shows it, its name, and where a click gives it the focus: on its first item, or below
# its items (a click on an item of the shares' users list ticks it and moves on).
ITEM_VIEWS = (
    ("Shares", "Shares", "item"),
    ("Shares", "Users", "blank"),
    ("Uploads", "Uploads in progress", "blank"),
    ("Uploads", "Files sent", "item"),
    ("History", "Events", "item"),
    ("General", "Settings", "item"),
    ("Pages", "Page style", "item"),
    ("Excluded paths", "Local paths never served", "item"),
    ("IP filter", "IP addresses", "blank"),
    ("Users", "User accounts", "item"),
    (DEBUG_TITLE, "Daemon events", "item"),
    (DEBUG_TITLE, "Advanced configuration parameters", "item"),
)
# The keys that leave a view, each with the key that comes back to it.
LEAVING_KEYS = (
    (("Tab",), ("Tab", "Shift_L")),
    (("Tab", "Shift_L"), ("Tab",)),
    (("Tab", "Control_L"), ("Tab", "Shift_L")),
    (("Tab", "Control_L", "Shift_L"), ("Tab",)),
)
# Two pixels plainly differ when their red, green and blue differ by more than this in all:
# the shade of a selection that a view shows without the focus differs by less.
PLAIN_DIFFERENCE = 48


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

    def launch(self, *arguments, prepare=None, **settings):
        environment = dict(self.session.program_environment(), QT_FONT_DPI=FONT_DPI, QT_ENABLE_HIGHDPI_SCALING="0")
        server = orvendale.Server([orvendale.Share("/", "pub")], environment=environment, arguments=arguments,
                                  prepare=prepare, **settings)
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

    def test_a_window_placed_by_the_user_stays_placed(self):
        session = self.session
        server = self.launch()
        frame = desktop.main_window(session, server)
        self.eventually(lambda: self.on_screen(self.framed(server, frame.name)[0]), timeout=10)

        def drag_to(target):
            """Drags the frame by the middle of its title bar to put its corner at target; the
            frame then, once the window manager has moved it there."""
            (left, top, right, _), extents = self.framed(server, frame.name)
            grip = ((left + right) // 2, top + extents[2] // 2)
            session.drag(grip, (grip[0] + target[0] - left, grip[1] + target[1] - top))
            return self.eventually(lambda: (lambda r: r[:2] == target and r)(self.framed(server, frame.name)[0]),
                                   timeout=5)

        # A drag made while the program still fits the window it has just been shown is made
        # again, as a hand would.
        placed = drag_to(PLACED_AT) or drag_to(PLACED_AT)
        self.assertTrue(placed, f"the frame not moved to {PLACED_AT}: {self.framed(server, frame.name)[0]}")
        extents = self.framed(server, frame.name)[1]
        self.picture("main-window-placed")
        # Another panel, which needs no larger window, leaves the window where it was put.
        session.press(session.button(frame, "History"))
        session.find(frame, (session.pyatspi.ROLE_TABLE,), "Events", what="the history panel")
        self.eventually(lambda: self.framed(server, frame.name)[0] != placed, timeout=5)
        self.assertEqual(self.framed(server, frame.name)[0], placed, "the window left its place for another panel")
        width, height = self.screen_size
        # A double click on the title bar maximises the window, and a second one restores it.
        session.click(placed[0] + (placed[2] - placed[0]) // 2, placed[1] + extents[2] // 2, times=2)
        maximised = desktop.wait_for(lambda: (lambda r: r[2] - r[0] >= width and r)(self.framed(server, frame.name)[0]),
                                     "the window maximised")
        self.picture("main-window-maximised")
        session.click((maximised[0] + maximised[2]) // 2, maximised[1] + extents[2] // 2, times=2)
        size = (placed[2] - placed[0], placed[3] - placed[1])
        desktop.wait_for(lambda: (lambda r: (r[2] - r[0], r[3] - r[1]) == size)(self.framed(server, frame.name)[0]),
                         "the window restored")
        # The program has the restore to react to: the frame is looked at for 5 s more.
        self.eventually(lambda: self.framed(server, frame.name)[0] != placed, timeout=5)
        self.picture("main-window-restored")
        self.assertEqual(self.framed(server, frame.name)[0], placed, "the restored window is not where it was put")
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

    def test_tab_leaves_every_item_view_which_shows_its_focus(self):
        session = self.session
        p = session.pyatspi
        roles = (p.ROLE_LIST, p.ROLE_TABLE, p.ROLE_TREE, p.ROLE_TREE_TABLE)

        runs = {}

        def window_of(place):
            """The program's accessible application, showing the place: the main window's
            panels and categories in one run, the debug window in a run started with /debug
            (in front of the main window, it would take the clicks meant for it)."""
            debug = place == DEBUG_TITLE
            if debug not in runs:
                # An account and an excluded path, so that their lists have an item, and a file
                # sent: an event of the history and a row of the files sent.
                server = self.launch(*(("/debug",) if debug else ()), users={"ann": "secret"},
                                     exclusions=("/tmp/never",))
                server.write("pub/a.txt", b"sent")
                self.assertEqual(server.get("/a.txt").status, 200)
                application = session.application(server.process.pid)
                main_frame = desktop.main_window(session, server)
                self.framed(server, DEBUG_TITLE if debug else main_frame.name)
                self.eventually(lambda: self.on_screen(self.framed(server, main_frame.name)[0]), timeout=10)
                runs[debug] = (server, application, main_frame)
            server, application, main_frame = runs[debug]
            if not debug:
                if place in desktop.CATEGORIES:
                    session.press(session.button(main_frame, "Settings"))
                    session.open_category(main_frame, place)
                else:
                    session.press(session.button(main_frame, place))
            return application

        def focused(accessible):
            return accessible.getState().contains(p.STATE_FOCUSED)

        def first_item(view):
            if view.getRole() == p.ROLE_LIST:
                items = session.find_all(view, (p.ROLE_LIST_ITEM,), depth=1)
                return items[0] if items else None
            table = view.queryTable()
            return table.getAccessibleAt(0, 0) if table.nRows > 0 else None

        def pixels(extents):
            """What the screen shows there, once it shows the same twice in a row."""
            last = [None]

            def settled():
                picture = session.area_pixels(*extents)
                same = picture == last[0]
                last[0] = picture
                return same and picture

            return desktop.wait_for(settled, "the screen to settle")

        def plainly_different(first, second, width, point):
            offset = (point[1] * width + point[0]) * 4
            differences = [abs(a - b) for a, b in zip(first[offset:offset + 3], second[offset:offset + 3])]
            return min(differences) > PLAIN_DIFFERENCE or sum(differences) > 3 * PLAIN_DIFFERENCE

        def share_different(first, second, width, points):
            """The share of the points (x, y) where the two pictures plainly differ."""
            return sum(1 for point in points if plainly_different(first, second, width, point)) / max(1, len(points))

        def share_of_item_different(first, second, width, lines):
            """The share of the current item's columns where one of its lowest lines plainly
            differs; 1 for a view without a current item."""
            if not lines or not lines[0]:
                return 1
            columns = list(zip(*lines))
            return sum(1 for column in columns
                       if any(plainly_different(first, second, width, point) for point in column)) / len(columns)

        def save(name, extents, picture):
            desktop.save_png(os.path.join(desktop.artifacts_folder(), f"small-screen-{SCREEN}-{name}.png"),
                             extents[2], extents[3], picture)

        for place, name, click in ITEM_VIEWS:
            with self.subTest(view=name):
                application = window_of(place)
                view = session.find(application, roles, name, what=f"the item view {name!r}")
                desktop.wait_for(lambda: view.getState().contains(p.STATE_SHOWING), f"{name!r} shown")
                item = first_item(view) if click == "item" else None
                if click == "item":
                    self.assertIsNotNone(item, f"{name!r} has an item to click")
                    session.click_on(item)
                else:
                    x, y, width, height = view.queryComponent().getExtents(p.DESKTOP_COORDS)
                    session.click(x + width // 2, y + height - 12)
                desktop.wait_for(lambda: focused(view), f"a click to give {name!r} the focus")
                # The keyboard's place on its first item, from a click on it or below it.
                session.key("Home")
                extents = tuple(view.queryComponent().getExtents(p.DESKTOP_COORDS))
                x, y, width, height = extents
                edge = [(column, row) for column in range(width) for row in (0, height - 1)]
                edge += [(column, row) for row in range(1, height - 1) for column in (0, width - 1)]
                # The current item's two lowest lines, inside the view's edge.
                item = first_item(view)
                lines = []
                if item is not None:
                    item_x, item_y, item_width, item_height = item.queryComponent().getExtents(p.DESKTOP_COORDS)
                    columns = range(max(x + 2, item_x), min(x + width - 2, item_x + item_width))
                    lines = [[(column - x, item_y + item_height - rise - y) for column in columns] for rise in (1, 2)]

                interior = [(column, row) for column in range(3, width - 3) for row in range(3, height - 3)]

                def extents_now():
                    return tuple(view.queryComponent().getExtents(p.DESKTOP_COORDS))

                pictures = None
                for out, back in LEAVING_KEYS:
                    keys = "+".join(reversed(out))
                    session.key(*out)
                    desktop.wait_for(lambda: not focused(view), f"{keys} to leave {name!r}", timeout=5)
                    # Pictured without the focus, then with it again, wherever it then lies (a form
                    # scrolls to the control that has the focus), when it is whole in sight both
                    # times: inside its edge the two pictures agree.
                    without_focus = pixels(extents_now()) if pictures is None else None
                    session.key(*back)
                    desktop.wait_for(lambda: focused(view), f"{'+'.join(reversed(back))} to come back to {name!r}")
                    if without_focus is None:
                        continue

                    def same_view_with_focus():
                        now = extents_now()
                        picture = pixels(now) if now[2:] == extents[2:] else None
                        agree = picture is not None and share_different(picture, without_focus, width, interior) < 0.1
                        return agree and picture

                    def told_apart():
                        picture = same_view_with_focus()
                        return (picture and share_different(picture, without_focus, width, edge) >= 0.9 and
                                share_of_item_different(picture, without_focus, width, lines) >= 0.9 and picture)

                    with_focus = self.eventually(told_apart, timeout=5) or same_view_with_focus()
                    if with_focus:
                        pictures = (with_focus, without_focus)
                        save(f"focus-{name}", extents, with_focus)
                        save(f"no-focus-{name}", extents, without_focus)

                self.assertIsNotNone(pictures, f"{name!r} never whole in sight with the focus and without it")
                with_focus, without_focus = pictures
                self.assertGreaterEqual(share_different(with_focus, without_focus, width, edge), 0.9,
                                        f"{name!r} with the focus and without it: the same edge")
                self.assertGreaterEqual(share_of_item_different(with_focus, without_focus, width, lines), 0.9,
                                        f"{name!r} with the focus and without it: the same current item")
        for server, _, main_frame in runs.values():
            self.close(server, main_frame)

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
