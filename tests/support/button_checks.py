# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""What the X11 and Wayland suites (tests/x11, tests/wayland) check alike
and only they: the native back ends' message box's text width, and a
caption drawn from fontconfig's fallback fonts. The rest of what they
check alike is the program's behaviour on every screen (tests/behaviour).

    ButtonChecks.check_caption_from_a_fallback_font(test, forms, replace_resource)

takes a test of the suite's session, which gives start_form(), stop(),
button_box(), exe_with(variant, patch) and tmp (a folder of the test's).
"""
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "behaviour"))
import screen  # noqa: E402
from behaviours import luminance  # noqa: E402

# The widest a message box's text may be before it wraps.
BOX_TEXT_WIDTH = 420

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
