#!/usr/bin/env python3
"""Writes jqxsusy.ttf, the TrueType font that stands in for Symbol and ZapfDingbats: DejaVu Sans cut down
to the characters of the glyphs those two fonts encode (as their metric-compatible clones in
fonts-urw-base35 do), renamed "JQXSuperSymbol", with one (3,1) character map. DejaVu Sans's licence (the
Bitstream Vera terms) allows this as long as the name changes; it is copied beside the font. Build step:
    /usr/bin/python3 MakeSymbolFont.py <DejaVuSans.ttf> <urw-base35 OpenType folder> <licence> <output folder>
"""
import shutil
import sys
from pathlib import Path

from fontTools import subset
from fontTools.agl import toUnicode
from fontTools.ttLib import TTFont

FAMILY = "JQXSuperSymbol"
# Deprecated characters the source font draws only under their successors: the glyph of the successor
# also answers the old character.
SUCCESSORS = {0x2329: 0x27E8, 0x232A: 0x27E9}


def wanted_characters(urw_folder):
    """The characters of the glyphs the two fonts encode, by the published glyph lists. The pieces of
    large brackets and braces have only private-use values, which no shared font fills; they stay out."""
    characters = set()
    for face, dingbats in (("StandardSymbolsPS", False), ("D050000L", True)):
        for glyph in TTFont(urw_folder / f"{face}.otf").getBestCmap().values():
            text = toUnicode(glyph, isZapfDingbats=dingbats)
            if len(text) == 1 and not 0xE000 <= ord(text) <= 0xF8FF:
                characters.add(ord(text))
    return sorted(characters)


def main():
    source, urw_folder, licence, out_folder = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3]), Path(sys.argv[4])
    characters = wanted_characters(urw_folder)
    font = TTFont(source, recalcTimestamp=False)
    available = font.getBestCmap()
    borrowed = {c: SUCCESSORS[c] for c in characters if c not in available and SUCCESSORS.get(c) in available}
    characters = sorted(set(characters) - set(borrowed) | set(borrowed.values()))
    missing = [c for c in characters if c not in available]
    if missing:
        sys.exit("MakeSymbolFont.py: the source font lacks " + " ".join(f"U+{c:04X}" for c in missing))

    options = subset.Options()
    options.glyph_names = True
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.layout_features = []
    options.drop_tables += ["FFTM"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=characters)
    subsetter.subset(font)

    cmap = font["cmap"]
    cmap.tables = [table for table in cmap.tables if (table.platformID, table.platEncID) == (3, 1)]
    for old, new in borrowed.items():
        cmap.tables[0].cmap[old] = cmap.tables[0].cmap[new]
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 3, 4, 6, 16, 17, 18, 21, 22):
            names.removeNames(nameID=record.nameID)
    for name_id, text in ((1, FAMILY), (3, FAMILY), (4, FAMILY), (6, FAMILY)):
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)

    out_folder.mkdir(parents=True, exist_ok=True)
    font.save(out_folder / "jqxsusy.ttf")
    shutil.copyfile(licence, out_folder / "jqxsusy-LICENSE.txt")


main()
