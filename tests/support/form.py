# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""What the end-to-end suites of both builds (tests/e2e, tests/x11) know of
linedraw's window: the layout its stored description asks for, the line a
press draws, the texts of its error boxes, and the broken descriptions the
start-up error tests make from the real one with the form tool."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen import bresenham  # noqa: E402

# The stored description's layout, in client coordinates.
FORM_OUTER_TOPLEFT = (520, 280)
FORM_CLIENT = (462, 395)
AREA = (13, 16, 437, 291)  # left, top, width, height
BUTTON = (176, 326, 110, 43)
LINE_END = (300, 200)
# A press draws these pixels of the drawing area, in this order.
LINE = bresenham(0, 0, *LINE_END)

MISSING_FORM_TEXT = ("Form resource TForm1 not found. For resourceless forms CreateNew "
                     "constructor must be used. See the global variable "
                     "RequireDerivedFormResource.")
CLICK_ERROR_TEXT = "Access violation: Form1.PaintBox1 is not assigned"

# Button1's Caption: name, string type 06, length 7, characters.
CAPTION_STRING = b"Caption\x06\x07Button1"


def caption_characters(stream):
    return stream.index(CAPTION_STRING) + len(CAPTION_STRING) - len("Button1")


def truncated_in_button_caption(stream):
    """The stream cut three characters into Button1's caption."""
    return stream[:caption_characters(stream) + 3]


class FormTool:
    """The form tool and the readable description the embedded stream is
    compiled from: descriptions with one change, compiled as the build does."""

    def __init__(self, tool, form, timeout):
        self.tool, self.form, self.timeout = tool, form, timeout

    def text(self):
        with open(self.form, encoding="utf-8") as f:
            return f.read()

    def compile(self, text):
        """The form tool's binary stream of a readable description."""
        with tempfile.TemporaryDirectory(prefix="linedraw-form-") as tmp:
            src, out = os.path.join(tmp, "unit1.form"), os.path.join(tmp, "unit1.bin")
            with open(src, "w", encoding="utf-8") as f:
                f.write(text)
            # Nothing a test runs may hang it: the call has a deadline.
            subprocess.run([self.tool, "compile", src, out], check=True, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True, timeout=self.timeout)
            with open(out, "rb") as f:
                return f.read()

    def edited(self, old, new):
        """The readable description with one change, compiled (as a function
        of the real stream, like the other ways of breaking it)."""
        text = self.text()
        assert text.count(old) == 1, f"{old!r} is not once in {self.form}"
        return lambda stream: self.compile(text.replace(old, new))

    def without_object(self, name):
        """The readable description without the object `name` (its whole
        block), compiled."""
        lines = self.text().splitlines(keepends=True)
        starts = [i for i, l in enumerate(lines) if l.strip().startswith(f"object {name}:")]
        assert len(starts) == 1, f"object {name} is not once in {self.form}"
        start = starts[0]
        indent = lines[start][:len(lines[start]) - len(lines[start].lstrip())]
        end = next(i for i in range(start + 1, len(lines)) if lines[i] == f"{indent}end\n")
        return self.compile("".join(lines[:start] + lines[end + 1:]))

    def bad_descriptions(self, stream):
        """Descriptions that exist but cannot be read or loaded, each made
        from the real `stream`: (name, the new stream from the real one, the
        error box's text)."""
        return [
            ("truncated", truncated_in_button_caption,
             "Error reading Button1.Caption: string runs past the end of the data "
             f"(at byte {caption_characters(stream)})"),
            ("wrong signature", lambda b: b"TPF1" + b[4:],
             'Invalid stream format: the window description does not start with "TPF0"'),
            ("unknown property", self.edited("TabOrder = 0", "TabOrdr = 0"),
             "Error reading Button1.TabOrdr: unknown property of class TButton"),
            ("unknown class", self.edited("PaintBox1: TPaintBox", "PaintBox1: TDrawArea"),
             "Error reading PaintBox1: class TDrawArea not found among the fields of TForm1"),
        ]
