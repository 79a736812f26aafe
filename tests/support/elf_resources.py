# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""The resources of the native Linux executable, for the suites that break
them: the records of its "linedraw_rsrc" section read, renamed or replaced
in a copy of its image (components/backends/native/native_program.h)."""
import io
import struct

from elftools.elf.elffile import ELFFile


class Resources:
    """The records of the ELF executable's "linedraw_rsrc" section, where
    the X11 build keeps its resources: each record is "RSRC", the data's
    size, its capacity, a 20-byte name, then the data
    (components/backends/native/native_program.h)."""

    HEADER = 32

    def __init__(self, image):
        section = ELFFile(io.BytesIO(bytes(image))).get_section_by_name("linedraw_rsrc")
        assert section is not None, "no linedraw_rsrc section"
        self.image = image
        self.start = section["sh_offset"]
        self.end = self.start + section["sh_size"]

    def records(self):
        at = self.start
        while at + self.HEADER <= self.end and self.image[at:at + 4] == b"RSRC":
            size, capacity = struct.unpack_from("<II", self.image, at + 4)
            name = bytes(self.image[at + 12:at + 32]).rstrip(b"\0").decode()
            yield name, at, size, capacity
            at += self.HEADER + capacity

    def find(self, name):
        found = [r for r in self.records() if r[0] == name]
        assert len(found) == 1, f"resource {name} found {len(found)} times"
        return found[0]

    def data(self, name):
        _, at, size, _ = self.find(name)
        return bytes(self.image[at + self.HEADER:at + self.HEADER + size])


def rename_resource(image, old, new):
    """Renames the resource `old` in place, so that a lookup of it fails."""
    assert len(old) == len(new)
    _, at, _, _ = Resources(image).find(old)
    image[at + 12:at + 12 + len(new)] = new.encode()


def replace_resource(image, name, data):
    """Puts `data` in place of the resource `name`, which it must not
    outgrow; the record's size becomes its own."""
    _, at, _, capacity = Resources(image).find(name)
    assert len(data) <= capacity, f"the new {name} is {len(data)} bytes, the old holds {capacity}"
    start = at + Resources.HEADER
    image[start:start + capacity] = data + bytes(capacity - len(data))
    struct.pack_into("<I", image, at + 4, len(data))
