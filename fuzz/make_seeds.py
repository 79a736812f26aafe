#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Writes the hand-made seeds of the fuzzing corpus into fuzz/corpus/.

The real description (real_tform1.bin) comes from the form tool:
    build/host/tools/formtool compile src/unit1.form fuzz/corpus/real_tform1.bin
Run this after it; the truncations are cut from that file.
"""
import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def s(text):
    b = text.encode() if isinstance(text, str) else text
    return bytes([len(b)]) + b


def obj(cls, name, props=b"", children=b"", prefix=b""):
    return prefix + s(cls) + s(name) + props + b"\x00" + children + b"\x00"


def prop(name, value):
    return s(name) + value


i8 = lambda v: b"\x02" + struct.pack("<b", v)
i16 = lambda v: b"\x03" + struct.pack("<h", v)
i32 = lambda v: b"\x04" + struct.pack("<i", v)
i64 = lambda v: b"\x13" + struct.pack("<q", v)
string = lambda t: b"\x06" + s(t)
long_string = lambda t: b"\x0c" + struct.pack("<I", len(t)) + t.encode()
utf8_string = lambda t: b"\x14" + struct.pack("<I", len(t.encode())) + t.encode()
ident = lambda t: b"\x07" + s(t)
FALSE, TRUE = b"\x08", b"\x09"


def paintbox(props=None):
    return obj("TPaintBox", "PaintBox1",
               props if props is not None else prop("Left", i8(13)) + prop("Top", i8(16)) +
               prop("Width", i16(437)) + prop("Height", i16(291)))


def button(props=None, children=b""):
    return obj("TButton", "Button1",
               props if props is not None else prop("Left", i16(176)) + prop("Top", i16(326)) +
               prop("Width", i8(110)) + prop("Height", i8(43)) + prop("Caption", string("Button1")) +
               prop("OnClick", ident("Button1Click")) + prop("TabOrder", i8(0)), children)


def form(props=None, children=None, prefix=b""):
    return b"TPF0" + obj("TForm1", "Form1",
                         props if props is not None else prop("ClientWidth", i16(462)) +
                         prop("ClientHeight", i16(395)) + prop("Caption", string("Form1")),
                         children if children is not None else paintbox() + button(), prefix)


seeds = {
    "minimal_form": form(b"", b""),
    "each_integer_size": form(prop("Left", i8(-5)) + prop("Top", i16(-300)) + prop("ClientWidth", i32(70000)) +
                              prop("ClientHeight", i64(200)) + prop("Caption", string("x"))),
    "long_and_utf8_strings": form(prop("Caption", long_string("L" * 300)) +
                                  prop("LCLVersion", utf8_string("1.0.6.0 \u00e9")) +
                                  prop("ClientWidth", i16(462)) + prop("ClientHeight", i16(395))),
    "booleans_and_identifier": form(prop("Caption", TRUE) + prop("LCLVersion", FALSE) +
                                    prop("ClientWidth", ident("clBtnFace"))),
    "unsupported_types": form(prop("Caption", b"\x05" + b"\x00" * 9 + b"\x3f") +
                              prop("Left", b"\x0b" + s("akLeft") + s("akTop") + b"\x00") +
                              prop("Top", b"\x01\x02\x01\x00") + prop("Width", b"\x0a\x02\x00\x00\x00ab")),
    "prefix_inherited": form(prefix=b"\xf1"),
    "prefix_position": form(children=obj("TPaintBox", "PaintBox1", prefix=b"\xf2\x02\x01") + button()),
    "prefix_inline": form(children=paintbox() + obj("TButton", "Button1", prefix=b"\xf4")),
    "nested_child": form(children=paintbox() + button(children=obj("TPaintBox", "Inner"))),
    "deep_nesting": b"TPF0" + b"".join(s("TForm1") + s(f"F{i}") + b"\x00" for i in range(34)) + b"\x00" * 34,
    "button_without_paintbox": form(children=button()),
    "paintbox_far_away": form(children=paintbox(prop("Left", i32(0x7FFFFF00)) + prop("Top", i32(0x7FFFFF00)) +
                                                prop("Width", i32(0x7FFFFFFF)) + prop("Height", i32(0x7FFFFFFF))) +
                              button()),
    "huge_client_size": form(prop("ClientWidth", i32(0x7FFFFFFF)) + prop("ClientHeight", i32(0x7FFFFFFF)),
                             paintbox() + button(prop("Left", i32(-0x7FFFFD78)) + prop("Width", i32(0x7FFFFFFF)) +
                                                 prop("Height", i32(0x7FFFFFFF)) + prop("OnClick", ident("Button1Click")))),
    "wrong_signature": b"TPF1" + form()[4:],
    "trailing_data": form() + b"\x00",
    "unknown_names": form(prop("Colour", ident("clRed")),
                          obj("TLabel", "Label1", prop("Caption", string("a")))),
}

CORPUS.mkdir(exist_ok=True)
for name, data in seeds.items():
    (CORPUS / f"{name}.bin").write_bytes(data)

real = (CORPUS / "real_tform1.bin").read_bytes()
for cut in (0, 3, 4, 11, len(real) // 2, len(real) - 1):
    (CORPUS / f"real_truncated_at_{cut}.bin").write_bytes(real[:cut])
