# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""What a screen's driver gives the behaviour suite (behaviours.py).

linedraw behaves the same on every screen it runs on: Windows under Wine,
X11, Wayland, a web page. The behaviours are written once, against this
small interface; each screen has one driver, a mixin over
session.ScreenSession and unittest.TestCase that does what its platform
makes different and nothing else:

  tests/e2e/test_linedraw.py   Windows under Wine (the product)
  tests/x11/test_x11.py        X11, with and without a window manager
  tests/wayland/test_wayland.py  Wayland, under sway and the other compositors
  tests/web/test_web.py        the web page, in Chromium, WebKitGTK and Firefox

A suite makes its groups from the behaviours and its driver:

    class Press(behaviours.Press, X11Driver): ...

so a group (`x11_Press`, `e2e_Press`, `web_chromium_Press`, ...) runs the
same tests on each screen, beside any the platform adds.

Places are in the screenshot's pixels (device pixels); `origin` is the
client area's top left corner there and `scale` the device pixels a client
pixel takes (1, 2, 1.5 ...). Keys are named as X keysyms ("space",
"Return", "KP_Enter", "Escape", "Tab", "alt", "shift+Tab" for a chord); a
driver that is not on X translates them.

A behaviour a platform does not have is named in the driver's LACKS, with
the reason; its test then says so in the suite's output (a skip with the
reason), never silently.
"""

import math

from form import AREA, BUTTON, LINE
from session import ScreenSession


class Driver(ScreenSession):
    """The interface; each method a driver must give raises here."""

    # {test method name: why this screen has no such behaviour}
    LACKS = {}
    # The ways the window can be closed: {name: what the test says of it};
    # close(name) closes it that way.
    CLOSE_WAYS = ()
    # The ways a message box can be answered here, among "OK", "Cancel"
    # (clicks on the buttons), "Return", "Escape" (keys) and "close" (the
    # title bar's close button or its equivalent).
    ANSWERS = ("OK", "Cancel", "Return", "Escape", "close")
    # The colour of the window's background and the button's face.
    face = (240, 240, 240)
    # Whether the captions' text is anti-aliased on this screen.
    smooth_text = True
    scale = 1
    origin = None

    # -- where things are, at the driver's scale --------------------------

    def device(self, v):
        """A client coordinate's device pixel: the scale's product, halves
        rounded up, as the program maps its pixels."""
        return math.floor(v * self.scale + 0.5)

    def screen_of_client(self, x, y):
        return (self.origin[0] + self.device(x), self.origin[1] + self.device(y))

    def client_pixel(self, x, y):
        """The device pixels one client pixel covers."""
        left, top = self.screen_of_client(x, y)
        right, bottom = self.screen_of_client(x + 1, y + 1)
        return {(i, j) for i in range(left, right) for j in range(top, bottom)}

    def line_on_screen(self, visible=lambda x, y: True):
        points = set()
        for x, y in LINE:
            if visible(AREA[0] + x, AREA[1] + y):
                points |= self.client_pixel(AREA[0] + x, AREA[1] + y)
        return points

    def button_box(self):
        """The button's rectangle on the screen, as a crop box."""
        left, top = self.screen_of_client(BUTTON[0], BUTTON[1])
        right, bottom = self.screen_of_client(BUTTON[0] + BUTTON[2], BUTTON[1] + BUTTON[3])
        return (left, top, right, bottom)

    def button_centre(self):
        box = self.button_box()
        return ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)

    # -- the program -----------------------------------------------------

    def description(self):
        """The stored description in the program under test, as bytes."""
        raise NotImplementedError

    def program_with(self, variant, stream):
        """A copy of the program whose stored description is `stream`
        (bytes), or which has none when `stream` is None; what start()
        takes as `exe`."""
        raise NotImplementedError

    def start(self, exe=None, env=None):
        """Starts the program (a copy from program_with(), or the one under
        test) without waiting for anything."""
        raise NotImplementedError

    def start_form(self, exe=None, env=None):
        """Starts the program and waits for Form1 to be shown with the
        keyboard; sets `origin`; returns the settled screenshot."""
        raise NotImplementedError

    def handled(self):
        """Returns once the program has handled everything sent to it so far
        and what it drew for it is on the screen."""
        raise NotImplementedError

    def stderr(self):
        """What the program wrote on its standard error (the platform's own
        noise, such as Wine's, left out)."""
        raise NotImplementedError

    def stop(self):
        """Ends the program if it still runs and waits until its windows
        are gone."""
        raise NotImplementedError

    # -- the window ------------------------------------------------------

    def has_keyboard(self):
        """Whether Form1 is the window with the keyboard."""
        raise NotImplementedError

    def wipe(self, clean):
        """Makes the window system repaint the whole client area (a window
        over it and gone, an invalidation); returns the screenshot after,
        which must be `clean`."""
        raise NotImplementedError

    def hide_and_show(self):
        """The window hidden (minimised, or the platform's equivalent) and
        shown again; returns once it is shown and has the keyboard."""
        raise NotImplementedError

    def resize_client(self, width, height):
        """The window resized so that its client area is width x height
        client pixels; `origin` follows it."""
        raise NotImplementedError

    def close(self, way):
        """Closes the window one of CLOSE_WAYS."""
        raise NotImplementedError

    def take_keyboard(self):
        """Another window takes the keyboard from Form1."""
        raise NotImplementedError

    def give_keyboard_back(self):
        """The other window is gone and Form1 has the keyboard again."""
        raise NotImplementedError

    def auto_repeat(self, on):
        """Turns the keyboard's auto-repeat on or off."""
        raise NotImplementedError

    # -- input -----------------------------------------------------------

    def mouse_move(self, x, y):
        raise NotImplementedError

    def mouse_down(self):
        raise NotImplementedError

    def mouse_up(self):
        raise NotImplementedError

    def key_down(self, name):
        raise NotImplementedError

    def key_up(self, name):
        raise NotImplementedError

    # -- message boxes ---------------------------------------------------

    def message_box(self):
        """The one message box, once it is shown with the keyboard: an
        object of the driver's own, for the calls below."""
        raise NotImplementedError

    def box_text(self, box):
        raise NotImplementedError

    def box_buttons(self, box):
        """The buttons' captions, in order, without mnemonic marks."""
        raise NotImplementedError

    def answer(self, box, how):
        """Answers the box one of ANSWERS' ways, with real input."""
        raise NotImplementedError

    def boxes_open(self):
        """How many message boxes the program shows."""
        raise NotImplementedError

    def check_box_says(self, box, text):
        """The box says `text` and offers OK and Cancel only, as
        box_text() and box_buttons() read them. A screen that shows them
        only as pixels (Wayland: no window of its own for the text or a
        button, nothing but the picture) checks instead what the pixels
        tell, and says so."""
        self.assertEqual(self.box_text(box), text)
        self.assertEqual(self.box_buttons(box), ["OK", "Cancel"], "OK and Cancel only")

    # -- what a platform adds (nothing unless the driver says) -----------

    def check_startup_box(self, box):
        """The platform's own checks of the box shown when the window cannot
        be made (its window type, where it is)."""

    def check_click_box(self, box):
        """The platform's own checks of the box over Form1 after an error in
        a click."""

    def check_after_box(self):
        """The platform's own checks once a click's box is answered with OK."""
