# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""linedraw's behaviour, written once for every screen it runs on.

Each class is a group of tests over a driver (driver.py: what a screen
gives). A suite makes its group from a class here and its driver, e.g.

    class Press(behaviours.Press, X11Driver): ...

Input is real input as the window system takes it; results are read from
screenshots, in exact pixels: the line is the one an independent Bresenham
(screen.bresenham) gives, at the driver's scale. Nothing waits a fixed time
for the program: every wait polls, with the driver's deadline.
"""
import time
import unittest

import screen
from form import BUTTON, CLICK_ERROR_TEXT, FORM_CLIENT, MISSING_FORM_TEXT

# How long "nothing happens" is watched for: more than the key repeat delay
# (660 ms on the X server, 600 ms in sway, 500 ms in browsers), so that held
# keys repeat meanwhile.
QUIET = 1.5


def ring(width, height, inset):
    """The pixels of a rectangle's outline `inset` pixels inside (0, 0, width, height)."""
    l, t, r, b = inset, inset, width - 1 - inset, height - 1 - inset
    return ({(x, y) for x in range(l, r + 1) for y in (t, b)}
            | {(x, y) for y in range(t, b + 1) for x in (l, r)})


def luminance(rgb):
    return sum(rgb) / 3


class Checks:
    """What the behaviours do with the driver: press, watch, expect."""

    def __init_subclass__(cls, **kw):
        """A behaviour the screen does not have is a skip that says why, in
        the suite's output: a group is made from a behaviour and a driver,
        whose LACKS names them."""
        super().__init_subclass__(**kw)
        for name, why in getattr(cls, "LACKS", {}).items():
            if callable(getattr(cls, name, None)):
                setattr(cls, name, unittest.skip(f"not on this screen: {why}")(getattr(cls, name)))

    def click_at(self, x, y):
        self.mouse_move(x, y)
        self.mouse_down()
        self.mouse_up()

    def key(self, name):
        """A key (or a chord, "alt+F4") pressed and released."""
        keys = name.split("+")
        for k in keys:
            self.key_down(k)
        for k in reversed(keys):
            self.key_up(k)

    def press(self, how):
        """A press by "mouse" or by a key."""
        if how == "mouse":
            self.click_at(*self.button_centre())
        else:
            self.key(how)

    def in_button(self, p):
        box = self.button_box()
        return box[0] <= p[0] < box[2] and box[1] <= p[1] < box[3]

    def in_client(self, p):
        return (0 <= p[0] - self.origin[0] < self.device(FORM_CLIENT[0])
                and 0 <= p[1] - self.origin[1] < self.device(FORM_CLIENT[1]))

    def focus_mark(self):
        """The pixels of the button's dotted focus mark's ring, 3 client
        pixels inside its edge."""
        return {p for x, y in ring(BUTTON[2], BUTTON[3], 3)
                for p in self.client_pixel(BUTTON[0] + x, BUTTON[1] + y)}

    def looks_pressed(self, raised):
        """Whether the button stops looking like `raised` (its box's image)."""
        box = self.button_box()
        return self.poll("the pressed look", lambda: not screen.same(self.grab().crop(box), raised))

    def looks_raised(self, raised):
        box = self.button_box()
        return self.poll("the raised look", lambda: screen.same(self.grab().crop(box), raised))

    def expect_quiet(self, before, what, seconds=QUIET):
        """Once the program has handled what was sent to it, nothing on the
        screen changes from `before` for a while (`seconds`)."""
        self.handled()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            changed = screen.diff(before, self.grab())
            self.assertEqual(changed, set(), f"{what}: {screen.describe(changed)}")
            time.sleep(0.1)

    def expect_line(self, before, what):
        return self.expect_change(before, self.line_on_screen(), what)

    def press_in_steps(self, how, clean):
        """A press by the mouse or Space whose steps are awaited on the
        screen: the button's pressed look once the mouse button or the key
        is down, the raised look of `clean` once it is up. When it returns,
        the program has handled the whole press, however late it runs on a
        busy machine, so a quiet watch after it sees no pressed look."""
        raised = clean.crop(self.button_box())
        if how == "mouse":
            self.mouse_move(*self.button_centre())
            self.mouse_down()
        else:
            self.key_down(how)
        self.assertTrue(self.looks_pressed(raised), "the button looks pressed while held")
        if how == "mouse":
            self.mouse_up()
        else:
            self.key_up(how)
        self.assertTrue(self.looks_raised(raised), "the button raised again on the release")

    def hold_mouse_on_button(self, raised):
        """The mouse button pressed on the middle of the button, once the
        button shows it: its look no longer the `raised` image (of the
        button's box). A release after it is one the button has seen
        pressed, so a release that draws nothing says something."""
        self.mouse_move(*self.button_centre())
        self.mouse_down()
        self.assertTrue(self.looks_pressed(raised),
                        "the button looks pressed while the mouse button is held")

    def check_sunken(self, clean, pressed):
        """`pressed` (a screenshot) shows the button sunken and nothing else
        changed from `clean`."""
        box = self.button_box()
        top = pressed.getpixel(((box[0] + box[2]) // 2, box[1]))
        self.assertLess(luminance(top), luminance(self.face), "sunken: no light along the top")
        outside = {p for p in screen.diff(clean, pressed) if not self.in_button(p)}
        self.assertEqual(outside, set(), "only the button changes while it is held")


class Window(Checks):
    """The window as it starts."""

    def test_client_area_is_button_face_before_a_press(self):
        shot = self.start_form()
        w, h = self.device(FORM_CLIENT[0]), self.device(FORM_CLIENT[1])
        box = self.button_box()
        wrong = {(x, y) for y in range(self.origin[1], self.origin[1] + h)
                 for x in range(self.origin[0], self.origin[0] + w)
                 if not self.in_button((x, y)) and shot.getpixel((x, y)) != self.face}
        self.assertFalse(wrong, f"client pixels other than button face: {screen.describe(wrong)}")
        self.assertNotEqual(shot.getpixel((box[0], box[1])), self.face, "the button's edge is drawn")

    def test_button_has_the_focus_at_start(self):
        """The window starts with the keyboard and its button with the focus:
        the dotted mark shows, and Space presses it with no click first."""
        clean = self.start_form()
        self.assertTrue(self.has_keyboard(), "Form1 has the keyboard")
        ink = [p for p in self.focus_mark() if luminance(clean.getpixel(p)) < 100]
        self.assertGreater(len(ink), len(self.focus_mark()) // 3, "the focus mark shows")
        self.press("space")
        self.expect_line(clean, "Space at start")

    def test_button_looks_like_a_push_button(self):
        img = self.start_form().crop(self.button_box())
        w, h = img.size
        face = img.getpixel((w // 2, self.device(6)))
        self.assertEqual(face, self.face)
        edge = self.device(2)
        # Raised: lit along the top and left, in shadow along the bottom and right.
        for x in range(edge, w - edge):
            self.assertGreater(luminance(img.getpixel((x, 0))), luminance(face), ("top", x))
            self.assertLess(luminance(img.getpixel((x, h - 1))), luminance(face), ("bottom", x))
        for y in range(edge, h - edge):
            self.assertGreater(luminance(img.getpixel((0, y))), luminance(face), ("left", y))
            self.assertLess(luminance(img.getpixel((w - 1, y))), luminance(face), ("right", y))
        # The caption: dark ink centred in the button.
        inset = self.device(5)
        inner = {(x, y) for x in range(inset, w - inset) for y in range(inset, h - inset)}
        ink = {p for p in inner if luminance(img.getpixel(p)) < 200}
        self.assertGreater(len(ink), 40, "the caption is drawn")
        xs, ys = [p[0] for p in ink], [p[1] for p in ink]
        self.assertLessEqual(abs((min(xs) + max(xs)) / 2 - (w - 1) / 2), 2 * self.scale,
                             "centred across")
        self.assertLessEqual(abs((min(ys) + max(ys)) / 2 - (h - 1) / 2), 3 * self.scale,
                             "centred down")
        if self.smooth_text:
            # Anti-aliased: shades between the ink and the face, not just the two.
            shades = {img.getpixel(p) for p in inner} - {face, (0, 0, 0)}
            self.assertGreater(len(shades), 4, "anti-aliased caption")

    def test_focus_mark_follows_the_keyboard(self):
        focused = self.start_form()
        # Another window takes the keyboard: the mark goes, and nothing but
        # the mark changes in the client area (a frame may change colour).
        self.take_keyboard()
        mark = self.focus_mark()
        unfocused = self.settled_screen()
        changed = {p for p in screen.diff(focused, unfocused) if self.in_client(p)}
        self.assertTrue(changed, "the focus mark goes with the keyboard")
        self.assertEqual(changed - mark, set(),
                         f"only the focus mark changes: {screen.describe(changed - mark)}")
        self.assertGreater(len(changed), len(mark) // 3, "the mark is a visible dotted outline")
        self.give_keyboard_back()
        back = self.settled_screen()
        changed = {p for p in screen.diff(focused, back) if self.in_client(p)}
        self.assertEqual(changed, set(), f"the focus mark back: {screen.describe(changed)}")

    def test_pressed_look_while_the_mouse_button_is_held(self):
        clean = self.start_form()
        box = self.button_box()
        raised = clean.crop(box)
        self.hold_mouse_on_button(raised)
        pressed = self.settled_screen()
        self.check_sunken(clean, pressed)
        pressed = pressed.crop(box)
        # Off the button while held: raised again; back on: pressed again.
        self.mouse_move(box[2] + 30, box[1] - 30)
        self.assertTrue(self.looks_raised(raised), "raised again off the button")
        self.mouse_move(*self.button_centre())
        self.assertTrue(self.poll("the pressed look back on the button",
                                  lambda: screen.same(self.grab().crop(box), pressed)),
                        "pressed again back on the button")
        # The release inside clicks.
        self.mouse_up()
        self.expect_line(clean, "the release inside the button")

    def test_release_outside_the_button_does_not_click(self):
        clean = self.start_form()
        box = self.button_box()
        self.hold_mouse_on_button(clean.crop(box))
        self.mouse_move(box[2] + 30, box[1] - 30)
        self.mouse_up()
        self.expect_quiet(clean, "a release outside the button draws nothing")


class Press(Checks):
    """The three kinds of press, each drawing exactly the line; a second
    press changes nothing; the keys that are no press."""

    def check_press(self, how):
        before = self.start_form()
        line = self.line_on_screen()
        if self.scale == int(self.scale):  # each client pixel an s x s block
            self.assertEqual(len(line), 301 * self.device(1) ** 2)
        for p in line:
            self.assertEqual(before.getpixel(p), self.face, f"pixel {p} is button face before")
        self.press(how)
        after = self.expect_change(before, line, f"first press by {how}")
        for p in line:
            self.assertEqual(after.getpixel(p), (0, 0, 0), f"pixel {p} is black")
        if how in ("mouse", "space"):
            self.press_in_steps(how, after)
        else:
            self.press(how)  # Enter clicks on its press and shows nothing meanwhile
        self.expect_quiet(after, f"a second press by {how} changes nothing")

    def test_mouse(self):
        self.check_press("mouse")

    def test_space(self):
        self.check_press("space")

    def test_enter(self):
        self.check_press("Return")

    def test_keypad_enter(self):
        self.check_press("KP_Enter")

    def test_held_enter_presses_once(self):
        clean = self.start_form()
        self.key_down("Return")
        self.expect_line(clean, "Enter down")
        # The line wiped while the key is held: a repeat that pressed again
        # would draw it again.
        self.wipe(clean)
        self.expect_quiet(clean, "the held key's repeats press nothing")
        self.key_up("Return")
        self.expect_quiet(clean, "the release of Enter presses nothing")

    def test_space_presses_on_release_once(self):
        clean = self.start_form()
        self.key_down("space")
        self.assertTrue(self.looks_pressed(clean.crop(self.button_box())), "Space down looks pressed")
        held = self.settled_screen()
        self.check_sunken(clean, held)
        self.expect_quiet(held, "the held key's repeats press nothing")
        self.key_up("space")
        self.expect_line(clean, "the release of Space")
        self.wipe(clean)
        self.expect_quiet(clean, "one release, one press")

    def test_release_points_at_the_edges_of_the_button(self):
        """A press on the button clicks when the mouse button is released on
        any of its pixels, up to its last column and row, and not one pixel
        beyond any edge."""
        clean = self.start_form()
        raised = clean.crop(self.button_box())
        w, h = BUTTON[2], BUTTON[3]
        releases = [  # where, in the button's client pixels; whether it clicks
            ((0, h // 2), True), ((-1, h // 2), False),
            ((w - 1, h // 2), True), ((w, h // 2), False),
            ((w // 2, 0), True), ((w // 2, -1), False),
            ((w // 2, h - 1), True), ((w // 2, h), False),
            ((w - 1, h - 1), True), ((w, h), False),
        ]
        for (x, y), clicks in releases:
            with self.subTest(release=(x, y)):
                self.hold_mouse_on_button(raised)
                self.mouse_move(*self.screen_of_client(BUTTON[0] + x, BUTTON[1] + y))
                self.mouse_up()
                if clicks:
                    self.expect_line(clean, f"a release at {(x, y)}")
                    self.wipe(clean)
                else:
                    self.expect_quiet(clean, f"a release at {(x, y)} draws nothing")

    def test_escape_and_tab_draw_nothing_and_keep_the_focus(self):
        """The button is not the cancel button: Escape neither presses it nor
        closes the window. The window has no other control: Tab and
        Shift+Tab leave the focus where it is, and Space still presses."""
        clean = self.start_form()
        self.press("space")
        drawn = self.expect_line(clean, "a press before Escape")
        for key in ("Escape", "Tab", "shift+Tab"):
            self.key(key)
            self.expect_quiet(drawn, f"{key} after a press")
        self.wipe(clean)
        for key in ("Escape", "Tab", "shift+Tab"):
            self.key(key)
            self.expect_quiet(clean, f"{key} on a wiped area")
        self.assertIsNone(self.proc.poll(), "the program runs on")
        self.press("space")
        self.expect_line(clean, "Space after Escape and Tab")


class Keys(Checks):
    """Key sequences on the focused button, each in a program of its own;
    the button answers each as the Windows build does. A row is its steps
    and, among them, what is seen: "pressed" (the button's sunken look,
    nothing else changed), "still pressed" (and so it stays for a while),
    "released" (raised again; only the focus mark may be gone), "drawn"
    (the line appears, and is then wiped for the next look), "held" (a
    while longer than the key repeat delay, nothing drawn). After the last
    step the window is as it started, button raised and focus mark shown,
    and stays so."""

    ROWS = {
        "Space down, up": [("down", "space"), "pressed", ("up", "space"), "drawn"],
        "Space held": [("down", "space"), "pressed", "still pressed", ("up", "space"), "drawn"],
        # A Space released while Alt is down is not the button's release
        # (on Windows it is a system key): the button stays pressed until
        # the next Space, whose release clicks once. Without auto-repeat:
        # Space repeated while Alt is down would be Alt+Space, the window
        # menu's key, which is another sequence.
        "Space down, Alt down, Space up, Alt up": [
            "no auto-repeat", ("down", "space"), "pressed", ("down", "alt"), ("up", "space"),
            ("up", "alt"), "still pressed", ("down", "space"), ("up", "space"), "drawn"],
        # A button that loses the focus while Space is down lets go of it:
        # raised, and the release presses nothing.
        "Space down, another window takes the keyboard, Space up there": [
            ("down", "space"), "pressed", "away", "released", ("up", "space"), "back"],
        "Enter held": [("down", "Return"), "drawn", "held", ("up", "Return")],
    }

    def extra_rows(self):
        """Rows of the platform's own, with steps it does in extra_step()."""
        return {}

    def extra_step(self, step, clean):
        raise ValueError(step)

    def step(self, step, clean):
        if isinstance(step, tuple):
            action, key = step
            (self.key_down if action == "down" else self.key_up)(key)
            if action == "down":
                self.held.add(key)
            else:
                self.held.discard(key)
        elif step == "no auto-repeat":
            self.auto_repeat(False)
            self.repeat_off = True
        elif step == "pressed":
            raised = clean.crop(self.button_box())
            self.assertTrue(self.looks_pressed(raised), "the button looks pressed")
            self.pressed = self.settled_screen()
            self.check_sunken(clean, self.pressed)
        elif step == "still pressed":
            self.expect_quiet(self.pressed, "the button stays pressed, nothing drawn")
        elif step == "released":
            mark = self.focus_mark()
            last = set()

            def raised():
                nonlocal last
                last = screen.diff(clean, self.grab())
                return {p for p in last if self.in_button(p)} <= mark
            self.assertTrue(self.poll("the raised look", raised),
                            f"the button raised, at most its focus mark gone: "
                            f"{screen.describe(last)}")
        elif step == "drawn":
            self.expect_line(clean, "the press")
            self.wipe(clean)
        elif step == "held":
            self.expect_quiet(clean, "the held key's repeats press nothing")
        elif step == "away":
            self.take_keyboard()
            self.away = True
        elif step == "back":
            self.give_keyboard_back()
            self.away = False
        else:
            self.extra_step(step, clean)

    def test_key_sequences(self):
        for row, steps in {**self.ROWS, **self.extra_rows()}.items():
            with self.subTest(row):
                self.held, self.repeat_off, self.away = set(), False, False
                try:
                    clean = self.start_form()
                    for step in steps:
                        self.step(step, clean)
                    self.expect_change(clean, set(), f"{row}: the window as it started")
                    self.expect_quiet(clean, f"{row}: nothing more")
                finally:
                    # A row that failed half-way leaves nothing to the next.
                    for key in self.held:
                        self.key_up(key)
                    if self.repeat_off:
                        self.auto_repeat(True)
                    if self.away:
                        self.give_keyboard_back()
                    self.stop()


class Repaint(Checks):
    """A repaint wipes the line: the program keeps nothing."""

    def draw(self, before, how="mouse"):
        self.press(how)
        return self.expect_line(before, f"a press by {how}")

    def test_repaint_wipes_the_line(self):
        clean = self.start_form()
        self.draw(clean)
        self.wipe(clean)
        self.draw(clean, "space")

    def test_hidden_and_shown_wipe_the_line(self):
        clean = self.start_form()
        self.draw(clean)
        self.hide_and_show()
        # Back where it was, the line wiped and the focus mark back.
        self.expect_change(clean, set(), "the window as it started")
        # The button has the focus again: Space presses it.
        self.draw(clean, "space")

    def test_resize_wipes_the_line(self):
        clean = self.start_form()
        self.draw(clean)
        self.resize_client(FORM_CLIENT[0] + 40, FORM_CLIENT[1] + 30)
        shot = self.settled_screen()
        drawn = {p for p in self.line_on_screen() if shot.getpixel(p) != self.face}
        self.assertEqual(drawn, set(), f"the resize wiped the line: {screen.describe(drawn)}")

    def test_shrunk_and_back_wipes_the_whole_line(self):
        """Shrinking the window well inside the line's extent and giving it
        its size back repaints the whole client area: the line is gone, not
        only the part that was out of sight."""
        clean = self.start_form()
        self.draw(clean)
        self.resize_client(200, 150)  # the line leaves the area at client column 200
        self.resize_client(*FORM_CLIENT)
        self.expect_change(clean, set(), "its size back: the window as it started")
        self.draw(clean, "space")

    def test_shrunk_window_hides_that_part_of_the_line(self):
        """Space (the button is out of sight but keeps the focus) in a window
        whose client area is cut down: only the part of the line inside it
        shows, though all of it is drawn."""
        self.start_form()
        cw, ch = 200, 150
        self.resize_client(cw, ch)
        before = self.settled_screen()
        self.press("space")
        visible = self.line_on_screen(lambda x, y: x < cw and y < ch)
        self.assertTrue(0 < len(visible) < len(self.line_on_screen()), len(visible))
        self.expect_change(before, visible, "a press in the shrunk window")


class Close(Checks):
    def test_closing_the_window_ends_with_status_0(self):
        for way in self.CLOSE_WAYS:
            with self.subTest(way):
                self.start_form()
                self.close(way)
                self.assertEqual(self.wait_exit(), 0, way)
                self.assertEqual(self.stderr(), "", "nothing on standard error")
                self.stop()


class MessageBoxChecks(Checks):
    def check_box(self, box, text):
        self.check_box_says(box, text)

    def answers(self, wanted):
        """Those of `wanted` this screen has, else its first."""
        have = [a for a in wanted if a in self.ANSWERS]
        return have or [self.ANSWERS[0]]


class StartupError(MessageBoxChecks):
    """A program that cannot make its window: the box with the reason, no
    main window, status 217 whichever way the box is answered."""

    def check_error_box(self, exe, text, how):
        self.start(exe)
        box = self.message_box()
        self.check_box(box, text)
        self.check_startup_box(box)
        self.answer(box, how)
        self.assertEqual(self.wait_exit(), 217)
        self.stop()

    def test_missing_description(self):
        exe = self.program_with("missing", None)
        for how in self.ANSWERS:
            with self.subTest(how):
                self.check_error_box(exe, MISSING_FORM_TEXT, how)

    def test_bad_descriptions(self):
        stream = self.description()
        self.assertEqual(stream[:4], b"TPF0")
        self.assertEqual(self.forms.compile(self.forms.text()), stream,
                         "the form tool makes the stored description from the readable text")
        # How each description's box is answered.
        answered = {"truncated": ("OK", "Escape"), "wrong signature": ("Cancel",),
                    "unknown property": ("Return",), "unknown class": ("Cancel", "close")}
        for name, make, text in self.forms.bad_descriptions(stream):
            bad = make(stream)
            self.assertNotEqual(bad, stream, name)
            exe = self.program_with(name.replace(" ", "-"), bad)
            for how in self.answers(answered[name]):
                with self.subTest(name, answer=how):
                    self.check_error_box(exe, text, how)


class ClickError(MessageBoxChecks):
    """An error in the click handler (a description without the drawing
    area): a box over the main window, modal; OK goes on with the window as
    it was, Cancel ends the program with 217."""

    def test_ok_goes_on_and_cancel_ends_with_217(self):
        exe = self.program_with("no-paint-box", self.forms.without_object("PaintBox1"))
        clean = self.start_form(exe)
        # Several boxes answered in turn, each press by another way, before
        # the last, which ends the program.
        rows = [("Return", "OK"), ("mouse", "OK"), ("space", "Return"), ("Return", "OK"),
                ("space", "OK"), ("Return", "Cancel")]
        rows = [(how, answer if answer in self.ANSWERS else "OK") for how, answer in rows]
        for how, answer in rows:
            with self.subTest(press=how, answer=answer):
                self.press(how)
                box = self.message_box()
                self.check_box(box, CLICK_ERROR_TEXT)
                self.check_click_box(box)
                # Modal: a click on the main window's button does nothing;
                # a box it brought would be there once the click is handled.
                self.click_at(*self.button_centre())
                self.handled()
                self.assertEqual(self.boxes_open(), 1, "still one box")
                self.answer(box, answer)
                if answer == "Cancel":
                    self.assertEqual(self.wait_exit(), 217)
                    break
                self.poll("the box to go", lambda: self.boxes_open() == 0)
                self.assertTrue(self.poll("the window active again", self.has_keyboard),
                                "Form1 has the keyboard again")
                self.check_after_box()
                # The button focused again: the window exactly as it
                # started, focus mark included.
                self.expect_change(clean, set(), "the window after OK")
        else:
            self.fail("Cancel was never answered")
