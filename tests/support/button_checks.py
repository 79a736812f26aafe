# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""The checks of the native program's window that the X11 and Wayland suites
(tests/x11, tests/wayland) make alike: presses and the line, the button's
look while held and raised, the releases at the button's edges, "nothing
happens".

A mixin over session.ScreenSession. The suite's session gives:

    start_form()          starts the program; the settled screen
    handled()             returns once the program has handled its input
    wipe(clean)           a repaint of the whole client area, back to `clean`
    button_box()          the button's rectangle on the screen
    mouse_move(x, y), mouse_down(), mouse_up(), key_down(name), key_up(name)
                          real input, as the window system takes it
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen  # noqa: E402
from form import BUTTON  # noqa: E402

# The layer's button face, which the window's background is.
BUTTON_FACE = (240, 240, 240)
# The widest a message box's text may be before it wraps.
BOX_TEXT_WIDTH = 420
# How long "nothing happens" is watched for: more than the key repeat delay
# (660 ms on the X server, 600 ms in sway), so that held keys repeat meanwhile.
QUIET = 1.5


def ring(width, height, inset):
    """The pixels of a rectangle's outline `inset` pixels inside (0, 0, width, height)."""
    l, t, r, b = inset, inset, width - 1 - inset, height - 1 - inset
    return ({(x, y) for x in range(l, r + 1) for y in (t, b)}
            | {(x, y) for y in range(t, b + 1) for x in (l, r)})


def luminance(rgb):
    return sum(rgb) / 3


# A character that the captions' font, DejaVu Sans, lacks and DejaVu Sans
# Mono has (both of fonts-dejavu-core): U+2336, APL's I-beam, in the form
# tool's character codes for its UTF-8 bytes.
FALLBACK_CHARACTER = "#226#140#182"
# fontconfig's own settings, with DejaVu Sans Mono first for sans-serif.
MONO_FIRST = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="no">/etc/fonts/fonts.conf</include>
  <match target="pattern">
    <test name="family"><string>sans-serif</string></test>
    <edit name="family" mode="prepend_first" binding="strong"><string>DejaVu Sans Mono</string></edit>
  </match>
</fontconfig>
"""


class ButtonChecks:
    def check_caption_from_a_fallback_font(self, forms, replace_resource):
        """Button1 captioned with a character that the captions' font lacks:
        it is drawn from fontconfig's fallback list, exactly as the font
        that has it draws it when that font is the first one."""
        stream = forms.edited("Caption = 'Button1'", f"Caption = {FALLBACK_CHARACTER}")(None)
        exe = self.exe_with("fallback", lambda image: replace_resource(image, "TFORM1", stream))

        def caption(shot):
            box = self.button_box()
            return shot.crop((box[0] + 4, box[1] + 4, box[2] - 4, box[3] - 4))  # inside the focus mark
        fallback = caption(self.start_form(exe))
        self.stop()
        with tempfile.NamedTemporaryFile("w", suffix=".conf", dir=self.tmp, delete=False) as conf:
            conf.write(MONO_FIRST)
        first = caption(self.start_form(exe, env={**os.environ, "FONTCONFIG_FILE": conf.name}))
        ink = [p for p in first.getdata() if luminance(p) < 100]
        self.assertTrue(ink, "the character is drawn by the font that has it")
        self.assertTrue(screen.same(fallback, first),
                        "the character drawn from the fallback font: "
                        f"{screen.describe(screen.diff(fallback, first))}")

    def click_at(self, x, y):
        self.mouse_move(x, y)
        self.mouse_down()
        self.mouse_up()

    def press(self, how):
        """A press by "mouse" or by a key (its name, or modifiers+name)."""
        if how == "mouse":
            self.click_at(*self.button_centre())
        else:
            keys = how.split("+")
            for key in keys:
                self.key_down(key)
            for key in reversed(keys):
                self.key_up(key)

    def in_button(self, p):
        box = self.button_box()
        return box[0] <= p[0] < box[2] and box[1] <= p[1] < box[3]

    def looks_pressed(self, raised):
        """Whether the button stops looking like `raised` (its box's image)."""
        box = self.button_box()
        return self.poll("the pressed look", lambda: not screen.same(self.grab().crop(box), raised))

    def looks_raised(self, raised):
        box = self.button_box()
        return self.poll("the raised look", lambda: screen.same(self.grab().crop(box), raised))

    def check_press(self, how):
        before = self.start_form()
        line = self.line_on_screen()
        self.assertEqual(len(line), 301)
        for p in line:
            self.assertEqual(before.getpixel(p), BUTTON_FACE, f"pixel {p} is button face before")
        self.press(how)
        after = self.expect_change(before, line, f"first press by {how}")
        for p in line:
            self.assertEqual(after.getpixel(p), (0, 0, 0), f"pixel {p} is black")
        if how in ("mouse", "space"):
            self.press_in_steps(how, after)
        else:
            self.press(how)  # Enter clicks on its press and shows nothing meanwhile
        self.expect_quiet(after, f"a second press by {how} changes nothing")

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
        self.assertTrue(self.looks_pressed(raised), "the button looks pressed while the mouse button is held")

    def expect_quiet(self, before, what, seconds=QUIET):
        """Once the program has handled what was sent to it, nothing on the
        screen changes from `before` for a while (`seconds`)."""
        self.handled()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            changed = screen.diff(before, self.grab())
            self.assertEqual(changed, set(), f"{what}: {screen.describe(changed)}")
            time.sleep(0.1)

    def check_push_button_look(self, shot):
        img = shot.crop(self.button_box())
        w, h = img.size
        face = img.getpixel((w // 2, 6))
        self.assertEqual(face, BUTTON_FACE)
        # Raised: lit along the top and left, in shadow along the bottom and right.
        for x in range(2, w - 2):
            self.assertGreater(luminance(img.getpixel((x, 0))), luminance(face), ("top", x))
            self.assertLess(luminance(img.getpixel((x, h - 1))), luminance(face), ("bottom", x))
        for y in range(2, h - 2):
            self.assertGreater(luminance(img.getpixel((0, y))), luminance(face), ("left", y))
            self.assertLess(luminance(img.getpixel((w - 1, y))), luminance(face), ("right", y))
        # The caption: dark ink centred in the button, anti-aliased (shades
        # between the ink and the face, not just the two).
        inner = {(x, y) for x in range(5, w - 5) for y in range(5, h - 5)}
        ink = {p for p in inner if luminance(img.getpixel(p)) < 200}
        self.assertGreater(len(ink), 40, "the caption is drawn")
        xs, ys = [p[0] for p in ink], [p[1] for p in ink]
        self.assertLessEqual(abs((min(xs) + max(xs)) / 2 - (w - 1) / 2), 2, "centred across")
        self.assertLessEqual(abs((min(ys) + max(ys)) / 2 - (h - 1) / 2), 3, "centred down")
        shades = {img.getpixel(p) for p in inner} - {face, (0, 0, 0)}
        self.assertGreater(len(shades), 4, "anti-aliased caption")

    def check_pressed_look_while_held(self):
        clean = self.start_form()
        box = self.button_box()
        raised = clean.crop(box)
        self.hold_mouse_on_button(raised)
        pressed = self.settled_screen()
        # Sunken: no light along the top any more.
        self.assertLess(luminance(pressed.getpixel((box[0] + BUTTON[2] // 2, box[1]))),
                        luminance(BUTTON_FACE), "sunken: no light along the top")
        # Nothing outside the button changes, and nothing is drawn yet.
        outside = {p for p in screen.diff(clean, pressed) if not self.in_button(p)}
        self.assertEqual(outside, set(), "only the button changes while held")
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
        self.expect_change(clean, self.line_on_screen(), "the release inside the button")

    def check_release_outside_does_not_click(self):
        clean = self.start_form()
        box = self.button_box()
        self.hold_mouse_on_button(clean.crop(box))
        self.mouse_move(box[2] + 30, box[1] - 30)
        self.mouse_up()
        self.expect_quiet(clean, "a release outside the button draws nothing")

    def check_release_points(self):
        """A press on the button clicks when the mouse button is released on
        any of its pixels, up to its last column and row, and not one pixel
        beyond any edge."""
        clean = self.start_form()
        raised = clean.crop(self.button_box())
        w, h = BUTTON[2], BUTTON[3]
        releases = [  # where, in the button's coordinates; whether it clicks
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
                    self.expect_change(clean, self.line_on_screen(), f"a release at {(x, y)}")
                    self.wipe(clean)
                else:
                    self.expect_quiet(clean, f"a release at {(x, y)} draws nothing")

    def check_held_enter_presses_once(self):
        clean = self.start_form()
        self.key_down("Return")
        self.expect_change(clean, self.line_on_screen(), "Enter down")
        # The line wiped while the key is held: a repeat that pressed again
        # would draw it again.
        self.wipe(clean)
        self.expect_quiet(clean, "the held key's repeats press nothing")
        self.key_up("Return")
        self.expect_quiet(clean, "the release of Enter presses nothing")

    def check_space_presses_on_release_once(self):
        clean = self.start_form()
        self.key_down("space")
        self.assertTrue(self.looks_pressed(clean.crop(self.button_box())), "Space down looks pressed")
        held = self.settled_screen()
        outside = {p for p in screen.diff(clean, held) if not self.in_button(p)}
        self.assertEqual(outside, set(), "Space down draws nothing yet")
        self.expect_quiet(held, "the held key's repeats press nothing")
        self.key_up("space")
        self.expect_change(clean, self.line_on_screen(), "the release of Space")
        self.wipe(clean)
        self.expect_quiet(clean, "one release, one press")
