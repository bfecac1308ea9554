#!/usr/bin/python3
"""Makes the Japanese CID-keyed CFF fixture from Noto Sans CJK JP (fonts-noto-cjk).

    make_cjk_subset.py OUT.cff

The subset holds ASCII, the kana and the kanji of KANJI; its glyphs are re-keyed from the face's
Adobe-Identity-0 CIDs to Adobe-Japan1 CIDs, found through poppler-data's UniJIS-UCS2-H. The
charstrings are desubroutinized, so every FD keeps its Private DICT and no Subrs. The font is under
the SIL Open Font License 1.1 (cjk/OFL.txt).
"""
import io
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
CMAP = "/usr/share/poppler/cMap/Adobe-Japan1/UniJIS-UCS2-H"
NAME = "MorvellanCJKTest-Regular"
KANJI = "日本語文字列表示東京大阪京都漢字縦書横組明朝体見出本文印刷画像色彩線面積点円形四角半径中心上下左右前後時間空海山川田町村市区県国人名年月日週曜火水木金土"


def japan1_cids():
    """Unicode value -> Adobe-Japan1 CID, from the CMap's cidchar and cidrange blocks."""
    cids = {}
    text = open(CMAP, encoding="latin-1").read()
    for low, high, cid in re.findall(r"<([0-9a-fA-F]{4})>\s*<([0-9a-fA-F]{4})>\s*(\d+)", text):
        for offset in range(int(high, 16) - int(low, 16) + 1):
            cids[int(low, 16) + offset] = int(cid) + offset
    for code, cid in re.findall(r"^<([0-9a-fA-F]{4})>\s+(\d+)\s*$", text, re.M):
        cids[int(code, 16)] = int(cid)
    return cids


def main():
    out = sys.argv[1]
    unicodes = list(range(0x20, 0x7F)) + list(range(0x3041, 0x3094)) + list(range(0x30A1, 0x30F7)) + [ord(c) for c in KANJI]
    font = TTFont(FONT, fontNumber=0)
    options = subset.Options()
    options.desubroutinize = True
    options.notdef_outline = True
    options.name_IDs = []
    options.layout_features = []
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=unicodes)
    subsetter.subset(font)

    cids = japan1_cids()
    glyph_of = {}
    for code, glyph in font.getBestCmap().items():
        if code in cids:
            glyph_of.setdefault(glyph, cids[code])
    cff = font["CFF "].cff
    top = cff.topDictIndex[0]
    old_order = font.getGlyphOrder()
    new_names = {".notdef": ".notdef"}
    for glyph in old_order[1:]:
        if glyph in glyph_of:
            new_names[glyph] = "cid%05d" % glyph_of[glyph]
    kept = [g for g in old_order if g in new_names]
    # The glyphs in CID order, as CID-keyed fonts usually have them.
    kept.sort(key=lambda g: 0 if g == ".notdef" else int(new_names[g][3:]))
    charstrings = top.CharStrings
    new_strings = {new_names[g]: charstrings[g] for g in kept}
    fd_of = {g: charstrings.charStrings[g] for g in kept}
    select = [top.FDSelect[fd_of[g]] if hasattr(top, "FDSelect") else 0 for g in kept]
    order = [new_names[g] for g in kept]
    charstrings.charStrings = {name: i for i, name in enumerate(order)}
    charstrings.charStringsIndex.items = [new_strings[name] for name in order]
    if hasattr(top, "FDSelect"):
        top.FDSelect.gidArray = select
    top.charset = order
    top.ROS = ("Adobe", "Japan1", 6)
    top.CIDCount = 23058
    cff.fontNames = [NAME]
    top.FontName = NAME
    font.setGlyphOrder(order)
    data = io.BytesIO()
    cff.compile(data, font)
    open(out, "wb").write(data.getvalue())


if __name__ == "__main__":
    main()
