"""Font folders for the font finder's tests, made from Debian's free fonts with fontTools.

    make_finder_fonts.py OUTDIR

arial/      ArialMT.ttf and Arial-BoldItalicMT.ttf: Liberation Sans renamed (PostScript, family and
            full names), the faces a keyword request chooses among.
japanese/   a.ttf (FinderMincho) and b.ttf (FinderGothic): one face under two names, tied in every score.
collection/ three.ttc: Liberation Sans Regular, Bold and Italic in one collection.
type1/      finder-sans.t1: NimbusSans-Regular renamed FinderTestSans, headed "%!FontType1";
            NimbusSans-Bold.pfb: the segmented form as Debian ships it.
broken/     truncated.ttf (its first 2000 bytes), empty.ttf, farname.ttf (the name table placed past the
            file's end) and garbage.t1 (a Type 1 header and noise).
"""
import os
import struct
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection

LIBERATION = "/usr/share/fonts/truetype/liberation2"
URW = "/usr/share/fonts/type1/urw-base35"
PFB = "/usr/share/fonts/X11/Type1"


def renamed(source, postscript, family):
    font = TTFont(source)
    for record in font["name"].names:
        if record.nameID == 6:
            record.string = postscript
        elif record.nameID in (1, 16):
            record.string = family
        elif record.nameID in (3, 4):
            record.string = postscript
    return font


def main(out):
    for folder in ("arial", "japanese", "collection", "type1", "broken"):
        os.makedirs(os.path.join(out, folder), exist_ok=True)
    renamed(f"{LIBERATION}/LiberationSans-Regular.ttf", "ArialMT", "Arial").save(f"{out}/arial/ArialMT.ttf")
    renamed(f"{LIBERATION}/LiberationSans-BoldItalic.ttf", "Arial-BoldItalicMT", "Arial").save(
        f"{out}/arial/Arial-BoldItalicMT.ttf")
    renamed(f"{LIBERATION}/LiberationSans-Regular.ttf", "FinderMincho", "FinderMincho").save(f"{out}/japanese/a.ttf")
    renamed(f"{LIBERATION}/LiberationSans-Regular.ttf", "FinderGothic", "FinderGothic").save(f"{out}/japanese/b.ttf")
    collection = TTCollection()
    collection.fonts = [TTFont(f"{LIBERATION}/LiberationSans-{style}.ttf") for style in ("Regular", "Bold", "Italic")]
    collection.save(f"{out}/collection/three.ttc")
    with open(f"{URW}/NimbusSans-Regular.t1", "rb") as source:
        program = source.read()
    first_line = program.index(b"\n")
    program = b"%!FontType1-1.0: FinderTestSans 1.0" + program[first_line:]
    program = program.replace(b"/FontName /NimbusSans-Regular def", b"/FontName /FinderTestSans def", 1)
    with open(f"{out}/type1/finder-sans.t1", "wb") as target:
        target.write(program)
    with open(f"{PFB}/NimbusSans-Bold.pfb", "rb") as source, open(f"{out}/type1/NimbusSans-Bold.pfb", "wb") as target:
        target.write(source.read())

    with open(f"{LIBERATION}/LiberationSans-Regular.ttf", "rb") as source:
        data = source.read()
    with open(f"{out}/broken/truncated.ttf", "wb") as target:
        target.write(data[:2000])
    open(f"{out}/broken/empty.ttf", "wb").close()
    tables = struct.unpack(">H", data[4:6])[0]
    for record in range(12, 12 + 16 * tables, 16):
        if data[record:record + 4] == b"name":
            data = data[:record + 8] + struct.pack(">I", len(data) + 10) + data[record + 12:]
    with open(f"{out}/broken/farname.ttf", "wb") as target:
        target.write(data)
    with open(f"{out}/broken/garbage.t1", "wb") as target:
        target.write(b"%!PS-AdobeFont-1.0: Garbage 1.0\n" + bytes(range(256)) * 8)


if __name__ == "__main__":
    main(sys.argv[1])
