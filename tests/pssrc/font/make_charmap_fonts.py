#!/usr/bin/env python3
"""Writes small TrueType faces that differ in their charmaps and glyph names, for the encoding tests:
    named.ttf      glyph names (post format 2), a Unicode charmap
    unnamed.ttf    no glyph names (post format 3), Macintosh and Unicode charmaps
    symbol.ttf     no glyph names, only a Microsoft Symbol charmap (A at 0xF041, B at 0xF042)
    macroman.ttf   no glyph names, only a Macintosh charmap, which maps B (66) alone; the glyphs in the
                   standard Macintosh order, so that A is glyph 36 and B glyph 37
Glyph A is a box 700 units wide, B one 500 wide, every other glyph empty and 300 wide.
Build step:
    /usr/bin/python3 make_charmap_fonts.py <folder>
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

WIDTHS = {"A": 700, "B": 500}


def glyph(name):
    pen = TTGlyphPen(None)
    width = WIDTHS.get(name)
    if width:
        pen.moveTo((50, 0))
        pen.lineTo((50, 700))
        pen.lineTo((width - 50, 700))
        pen.lineTo((width - 50, 0))
        pen.closePath()
    return pen.glyph()


def subtable(platform, encoding, mapping):
    table = CmapSubtable.newSubtable(0 if platform == 1 else 4)
    table.platformID, table.platEncID, table.language = platform, encoding, 0
    table.cmap = mapping
    return table


def build(path, family, order, tables, names):
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({0x41: "A", 0x42: "B"})
    builder.setupGlyf({name: glyph(name) for name in order})
    builder.setupHorizontalMetrics({name: (WIDTHS.get(name, 300), 50 if name in WIDTHS else 0) for name in order})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": family, "styleName": "Regular", "psName": f"{family}-Regular"})
    builder.setupOS2()
    builder.setupPost(keepGlyphNames=names)
    builder.font["cmap"].tables = tables
    builder.save(path)


def main(out):
    letters = {0x41: "A", 0x42: "B"}
    order = [".notdef", "A", "B"]
    build(f"{out}/named.ttf", "Named", order, [subtable(3, 1, letters)], True)
    build(f"{out}/unnamed.ttf", "Unnamed", order, [subtable(1, 0, dict(letters)), subtable(3, 1, letters)], False)
    build(f"{out}/symbol.ttf", "Symbolic", order, [subtable(3, 0, {0xF041: "A", 0xF042: "B"})], False)
    build(f"{out}/macroman.ttf", "MacRoman", standardGlyphOrder[:40], [subtable(1, 0, {0x42: "B"})], False)


main(sys.argv[1])
