# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""What the tests and the benchmark read from, and change in, a Windows
executable, on pefile: headers, sections, imports, the resource tree, the
icon's images (decoded by Pillow) and in-place edits of raw-data resources.

    python3 pe.py summary EXE     one line: file size and imported DLLs
"""
import io
import os
import struct
import sys

import pefile
from PIL import Image

RT_ICON, RT_STRING, RT_RCDATA, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 6, 10, 14, 16, 24

MACHINES = {"i386": pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"],
            "x86_64": pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]}

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

# The directories the checks read; the others (debug, TLS, ...) are left alone.
_DIRECTORIES = [pefile.DIRECTORY_ENTRY[name] for name in (
    "IMAGE_DIRECTORY_ENTRY_IMPORT", "IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT",
    "IMAGE_DIRECTORY_ENTRY_RESOURCE", "IMAGE_DIRECTORY_ENTRY_BASERELOC")]


class PEError(Exception):
    pass


def load(source):
    """A pefile.PE of a path or of the image's bytes, with imports, resources
    and base relocations parsed. A file that is no PE image raises PEError."""
    try:
        if not isinstance(source, (bytes, bytearray)):
            with open(source, "rb") as f:
                source = f.read()
        pe = pefile.PE(data=bytes(source), fast_load=True)
        pe.parse_data_directories(directories=_DIRECTORIES)
    except pefile.PEFormatError as e:
        raise PEError(str(e)) from e
    return pe


def machine_name(pe):
    return next((k for k, v in MACHINES.items() if v == pe.FILE_HEADER.Machine),
                f"{pe.FILE_HEADER.Machine:#06x}")


def is_pe32_plus(pe):
    return pe.OPTIONAL_HEADER.Magic == pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS


def directory(pe, name):
    """(rva, size) of a data directory, e.g. 'BASERELOC'."""
    d = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_" + name]]
    return d.VirtualAddress, d.Size


def section_name(section):
    return section.Name.rstrip(b"\0").decode("latin-1")


def imported_dlls(pe):
    """Names of the DLLs in the import and delay-import tables, in order."""
    names = []
    for attr in ("DIRECTORY_ENTRY_IMPORT", "DIRECTORY_ENTRY_DELAY_IMPORT"):
        names += [entry.dll.decode("latin-1") for entry in getattr(pe, attr, [])]
    return names


def _key(entry):
    return str(entry.name) if entry.name is not None else entry.id


def _leaves(pe):
    """(type, name, the first language's directory entry) of every resource."""
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    if root is None:
        return
    for rtype in root.entries:
        if not hasattr(rtype, "directory"):
            raise PEError("resource type entry is not a directory")
        for rname in rtype.directory.entries:
            if not hasattr(rname, "directory"):
                raise PEError("resource name entry is not a directory")
            langs = rname.directory.entries
            if not langs or not hasattr(langs[0], "data"):
                raise PEError(f"resource {_key(rtype)}/{_key(rname)} has no data entry")
            yield _key(rtype), rname, langs[0]


def _data(pe, leaf):
    entry = leaf.data.struct
    data = pe.get_data(entry.OffsetToData, entry.Size)
    if len(data) != entry.Size:
        raise PEError(f"resource data at RVA {entry.OffsetToData:#x}+{entry.Size} "
                      "runs past the end of the file")
    return data


def resources(pe):
    """{type: {name: data}}, ids as ints and names as str; the first language
    of each (the program embeds one of each)."""
    out = {}
    for rtype, rname, leaf in _leaves(pe):
        out.setdefault(rtype, {}).setdefault(_key(rname), _data(pe, leaf))
    return out


def icon_group(group):
    """The entries of an RT_GROUP_ICON resource: dicts of width, height, bpp,
    bytes and id (widths and heights of 0 mean 256). Raises PEError when the
    group's header or table is cut short."""
    if len(group) < 6:
        raise PEError("icon group header truncated")
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    if kind != 1 or len(group) < 6 + 14 * count:
        raise PEError(f"icon group header: type {kind}, {count} entries in {len(group)} bytes")
    entries = []
    for i in range(count):
        w, h, _, _, _, bpp, nbytes, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        entries.append(dict(width=w or 256, height=h or 256, bpp=bpp, bytes=nbytes, id=ident))
    return entries


def icon_image(data, width, height, bpp=32):
    """One RT_ICON image (a PNG, or a DIB with its mask) decoded by Pillow."""
    if data.startswith(PNG_SIGNATURE):
        image = Image.open(io.BytesIO(data))
    else:
        # A lone DIB is what an .ico file holds after its directory; give it
        # one so that Pillow's icon reader decodes it, alpha included.
        head = struct.pack("<HHH", 0, 1, 1) + struct.pack(
            "<BBBBHHII", width % 256, height % 256, 0, 0, 1, bpp, len(data), 22)
        image = Image.open(io.BytesIO(head + data))
    image.load()
    return image


def icon_images(pe, name="MAINICON"):
    """{size: RGBA image} of an icon group's images, as the program embeds them."""
    res = resources(pe)
    group = res.get(RT_GROUP_ICON, {}).get(name)
    if group is None:
        raise PEError(f"no icon group {name}")
    icons = res.get(RT_ICON, {})
    out = {}
    for e in icon_group(group):
        out[e["width"]] = icon_image(icons[e["id"]], e["width"], e["height"], e["bpp"]).convert("RGBA")
    return out


# -- edits of raw-data resources, in place ----------------------------------

def _rcdata_leaf(pe, name):
    found = [(rname, leaf) for rtype, rname, leaf in _leaves(pe)
             if rtype == RT_RCDATA and _key(rname) == name]
    if len(found) != 1:
        raise PEError(f"RCDATA {name} found {len(found)} times")
    return found[0]


def rcdata(image, name):
    """The bytes of the raw-data resource `name` of an image (path or bytes)."""
    pe = load(image)
    return _data(pe, _rcdata_leaf(pe, name)[1])


def rename_rcdata(image, old, new):
    """The image with raw-data resource `old` renamed to `new` (same length),
    so that a lookup of `old` fails while the file stays otherwise the same."""
    if len(old) != len(new):
        raise ValueError("a renamed resource keeps its name's length")
    pe = load(image)
    rname, _ = _rcdata_leaf(pe, old)
    # The name is a length word followed by UTF-16 characters.
    pe.set_bytes_at_rva(rname.name.get_rva() + 2, new.encode("utf-16-le"))
    return bytearray(pe.write())


def replace_rcdata(image, name, data):
    """The image with `data` in place of raw-data resource `name`: written over
    the old bytes, which it must not outgrow, and the entry's size made its own."""
    pe = load(image)
    _, leaf = _rcdata_leaf(pe, name)
    entry = leaf.data.struct
    if len(data) > entry.Size:
        raise ValueError(f"the new {name} is {len(data)} bytes, the old only {entry.Size}")
    pe.set_bytes_at_rva(entry.OffsetToData, bytes(data) + bytes(entry.Size - len(data)))
    entry.Size = len(data)
    return bytearray(pe.write())


def summary(path):
    """'SIZE DLL DLL ...' of an executable, as the benchmark reports it."""
    return " ".join([str(os.path.getsize(path)), *imported_dlls(load(path))])


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "summary":
        print(summary(sys.argv[2]))
    else:
        sys.exit("usage: pe.py summary EXE")
