#!/usr/bin/env python3
"""Writes the rows of the glyph-name table (unisym.dat) as text, one glyph a line:
    name count first second macindex
from python3-fonttools' legacy glyph list and the standard Macintosh glyph order of TrueType fonts.
A name has one Unicode value, or two where the published list maps it twice (the second is the
alternative); names the list gives as a sequence of characters are left out (a row holds alternatives,
not sequences). The Macintosh index is 0 for names outside the order. Build step:
    /usr/bin/python3 MakeGlyphList.py <output.txt>
"""
import sys

from fontTools.agl import LEGACY_AGL2UV
from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder

# The names the published glyph list maps to two Unicode values: the usual one, then the alternative.
DOUBLE_MAPPED = {
    "Delta": (0x2206, 0x0394), "Omega": (0x2126, 0x03A9), "Scedilla": (0x015E, 0xF6C1),
    "Tcommaaccent": (0x0162, 0x021A), "fraction": (0x2044, 0x2215), "hyphen": (0x002D, 0x00AD),
    "macron": (0x00AF, 0x02C9), "mu": (0x00B5, 0x03BC), "periodcentered": (0x00B7, 0x2219),
    "scedilla": (0x015F, 0xF6C2), "space": (0x0020, 0x00A0), "tcommaaccent": (0x0163, 0x021B),
}


def main():
    rows = {}
    for name, values in LEGACY_AGL2UV.items():
        if len(values) == 1:
            rows[name] = [values[0]]
    for name, values in DOUBLE_MAPPED.items():
        rows[name] = list(values)
    mac = {name: index for index, name in enumerate(standardGlyphOrder)}
    for name in mac:
        rows.setdefault(name, [])
    with open(sys.argv[1], "w", encoding="ascii") as out:
        for name in sorted(rows):
            values = rows[name] + [0, 0]
            out.write(f"{name} {len(rows[name])} {values[0]} {values[1]} {mac.get(name, 0)}\n")


main()
