#!/usr/bin/python3
"""Makes CID-keyed CFF tables from the name-keyed CFF table of an OpenType font.

    make_cid_cff.py FONT.otf OUT.cff KIND

The glyphs keep their charstrings, global and local subroutines. KIND 0: CIDs 3 x glyph index
(charset format 0), FDSelect format 0 with glyphs alternating between two FDs. KIND 2: CIDs glyph
index + 100 (charset format 2), FDSelect format 3 with the upper half of the glyphs in FD 1. FD 1's
Private DICT has defaultWidthX and nominalWidthX moved by 3 and 7, so each glyph's width shows
which FD it was drawn with.
"""
import io
import struct
import sys

from fontTools.cffLib import CFFFontSet
from fontTools.ttLib import TTFont


def index(entries):
    if not entries:
        return b"\0\0"
    out = struct.pack(">HB", len(entries), 4)
    offset = 1
    out += struct.pack(">I", offset)
    for entry in entries:
        offset += len(entry)
        out += struct.pack(">I", offset)
    return out + b"".join(entries)


def number(value):
    assert value == int(value)
    return b"\x1d" + struct.pack(">i", int(value))


def dict_bytes(items):
    out = b""
    for operands, operator in items:
        out += b"".join(number(v) for v in operands) + bytes(operator)
    return out


def main():
    source, target, kind = sys.argv[1], sys.argv[2], int(sys.argv[3])
    cff = CFFFontSet()
    cff.decompile(io.BytesIO(TTFont(source).reader["CFF "]), None)
    top = cff[cff.fontNames[0]]
    glyphs = [top.CharStrings[name] for name in top.charset]
    for charstring in glyphs:
        charstring.compile()
    count = len(glyphs)
    cids = [0] + [(g * 3 if kind == 0 else g + 100) for g in range(1, count)]
    fds = [g % 2 for g in range(count)] if kind == 0 else [0 if g < count // 2 else 1 for g in range(count)]
    private = top.Private
    local = [s.bytecode if hasattr(s, "bytecode") and s.bytecode else s.compile() or s.bytecode
             for s in private.Subrs] if hasattr(private, "Subrs") else []
    for subr in cff.GlobalSubrs:
        subr.compile()
    gsubrs = [s.bytecode for s in cff.GlobalSubrs]

    if kind == 0:
        charset = b"\0" + b"".join(struct.pack(">H", c) for c in cids[1:])
        fdselect = b"\0" + bytes(fds)
    else:
        charset = b"\2" + struct.pack(">HH", 101, count - 2)
        half = count // 2
        fdselect = b"\3" + struct.pack(">HHBHBH", 2, 0, 0, half, 1, count)
    strings = [b"Adobe", b"Identity"]
    head = b"\1\0\4\4" + index([b"CIDTest"])
    top_size = len(dict_bytes([((0, 0, 0), [12, 30]), ((0,), [12, 34]), ((0, 0, 0, 0), [5]), ((0,), [15]),
                               ((0,), [12, 37]), ((0,), [17]), ((0,), [12, 36])]))
    at = len(head) + len(index([b"\0" * top_size])) + len(index(strings)) + len(index(gsubrs))
    charset_at = at
    fdselect_at = charset_at + len(charset)
    charstrings_at = fdselect_at + len(fdselect)
    charstrings = index([g.bytecode for g in glyphs])
    fdarray_at = charstrings_at + len(charstrings)
    widths = [(private.defaultWidthX, private.nominalWidthX),
              (private.defaultWidthX + 3, private.nominalWidthX + 7)]
    private_size = len(dict_bytes([((0,), [20]), ((0,), [21]), ((0,), [19])]))
    fd_size = len(dict_bytes([((0, 0), [18])]))
    privates_at = fdarray_at + len(index([b"\0" * fd_size] * 2))
    subrs = index(local)
    fd_dicts, private_blobs = [], b""
    for default, nominal in widths:
        private_at = privates_at + len(private_blobs)
        fd_dicts.append(dict_bytes([((private_size, private_at), [18])]))
        private_blobs += dict_bytes([((default,), [20]), ((nominal,), [21]), ((private_size,), [19])]) + subrs
    bbox = [int(v) for v in top.FontBBox]
    top_dict = dict_bytes([((391, 392, 0), [12, 30]), ((max(cids) + 1,), [12, 34]), (bbox, [5]),
                           ((charset_at,), [15]), ((fdselect_at,), [12, 37]), ((charstrings_at,), [17]),
                           ((fdarray_at,), [12, 36])])
    assert len(top_dict) == top_size
    data = (head + index([top_dict]) + index(strings) + index(gsubrs) + charset + fdselect + charstrings +
            index(fd_dicts) + private_blobs)
    with open(target, "wb") as handle:
        handle.write(data)


if __name__ == "__main__":
    main()
