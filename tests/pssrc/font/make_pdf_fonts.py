#!/usr/bin/python3
"""Writes one text page per PDF font kind twice: as a PDF file and as the same page in PostScript run
in PDF mode (the content operators from a dictionary of the PDF operators, the PDF font dictionaries
built as PostScript dictionaries, each stream a ReusableStreamDecode file of its bytes).

    make_pdf_fonts.py OUT_FOLDER

writes OUT_FOLDER/fonts.pdf and OUT_FOLDER/fonts.ps. The embedded programs come from the fonts
installed: a URW Type 1 font (FontFile), Liberation subsets (FontFile2, simple and CIDFontType2), the
CFF table of a URW OpenType font (FontFile3 Type1C) and the OpenType font itself (FontFile3
OpenType), the Japanese CID-keyed CFF fixture (FontFile3 CIDFontType0C); a Type 3 font, and a font
with no program (the interpreter's substitute).
"""
import io
import os
import sys

from fontTools import subset
from fontTools.agl import UV2AGL
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
URW_T1 = "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular"
URW_OTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"
LIB_SERIF = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"
LIB_SANS = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
CJK_CFF = os.path.join(HERE, "cjk", "MorvellanCJKTest-Regular.cff")
TEXT = "Sphinx of black quartz, judge my vow 0123"
SIZES = (8, 10, 12, 18, 24, 36)


class Ref:
    def __init__(self, number):
        self.number = number


class Name(str):
    pass


class Stream:
    def __init__(self, data, entries=None):
        self.data = data
        self.entries = entries or {}


class Doc:
    def __init__(self):
        self.objects = []

    def add(self, value):
        self.objects.append(value)
        return Ref(len(self.objects))


def pdf_value(value):
    if isinstance(value, Ref):
        return "%d 0 R" % value.number
    if isinstance(value, Name):
        return "/" + value
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return ("%d" % value) if isinstance(value, int) else ("%g" % value)
    if isinstance(value, bytes):
        return "<" + value.hex() + ">"
    if isinstance(value, list):
        return "[" + " ".join(pdf_value(v) for v in value) + "]"
    if isinstance(value, dict):
        return "<<" + " ".join("/%s %s" % (k, pdf_value(v)) for k, v in value.items()) + ">>"
    raise TypeError(value)


def ps_value(value):
    if isinstance(value, Ref):
        return "O%d" % value.number
    if isinstance(value, dict):
        return "<<" + " ".join("/%s %s" % (k, ps_value(v)) for k, v in value.items()) + ">>"
    if isinstance(value, list):
        return "[" + " ".join(ps_value(v) for v in value) + "]"
    return pdf_value(value)


def write_pdf(doc, path, page_ref):
    out = io.BytesIO()
    out.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, value in enumerate(doc.objects, 1):
        offsets.append(out.tell())
        out.write(b"%d 0 obj\n" % number)
        if isinstance(value, Stream):
            entries = dict(value.entries)
            entries["Length"] = len(value.data)
            out.write(pdf_value(entries).encode("latin-1") + b"\nstream\n" + value.data + b"\nendstream")
        else:
            out.write(pdf_value(value).encode("latin-1"))
        out.write(b"\nendobj\n")
    xref = out.tell()
    out.write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(doc.objects) + 1))
    for offset in offsets:
        out.write(b"%010d 00000 n \n" % offset)
    out.write(b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(doc.objects) + 1, page_ref.number, xref))
    with open(path, "wb") as f:
        f.write(out.getvalue())


def write_ps(doc, path, pages):
    lines = ["%!PS", "/PDFOps 400 dict def PDFOps begin (_PDF) _regproc end"]
    for number, value in enumerate(doc.objects, 1):
        if isinstance(value, Stream):
            lines.append("/O%d currentfile /ASCIIHexDecode filter /ReusableStreamDecode filter" % number)
            hexed = value.data.hex()
            lines.extend(hexed[i:i + 96] for i in range(0, len(hexed), 96))
            lines.append("> def")
        else:
            lines.append("/O%d %s def" % (number, ps_value(value)))
    for fonts, content in pages:
        lines.append("1 _setpdfflag PDFOps begin")
        lines.append("<< " + " ".join("/%s %s" % (k, ps_value(v)) for k, v in fonts.items()) + " >> begin")
        lines.append(content.decode("latin-1"))
        lines.append("end end 0 _setpdfflag showpage")
    with open(path, "w", encoding="latin-1") as f:
        f.write("\n".join(lines) + "\n")


def t1_program(path):
    """The Type 1 program in a PDF's binary form, with Length1, Length2 and Length3."""
    data = open(path + ".t1", "rb").read()
    start = data.index(b"eexec") + 5
    while data[start:start + 1] in (b"\r", b"\n", b" "):
        start += 1
    end = data.rindex(b"cleartomark")
    while data[end - 1:end] in (b"0", b"\r", b"\n", b" "):
        end -= 1
    return Stream(data, {"Length1": start, "Length2": end - start, "Length3": len(data) - end})


def afm_widths(path):
    widths = {}
    for line in open(path + ".afm", encoding="latin-1"):
        if line.startswith("C "):
            parts = dict(p.strip().split(" ", 1) for p in line.split(";") if p.strip())
            widths[parts["N"]] = int(float(parts["WX"]))
    return widths


def subset_font(path, text, glyph_names=True):
    options = subset.Options()
    options.glyph_names = glyph_names
    options.notdef_outline = True
    options.name_IDs = ["*"]
    options.layout_features = []
    font = TTFont(path)
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue(), TTFont(io.BytesIO(out.getvalue()))


def win_ansi_names():
    names = {}
    for code in range(32, 256):
        try:
            char = bytes([code]).decode("cp1252")
        except UnicodeDecodeError:
            continue
        names[code] = UV2AGL.get(ord(char), "uni%04X" % ord(char))
    return names


def simple_widths(name_width, encoding, first=32, last=126):
    return first, last, [name_width(encoding.get(code)) for code in range(first, last + 1)]


def sfnt_widths(font, first=32, last=126):
    """WinAnsiEncoding codes' advances in thousandths of the em, through the face's Unicode cmap."""
    cmap = font.getBestCmap()
    scale = 1000.0 / font["head"].unitsPerEm
    widths = []
    for code in range(first, last + 1):
        char = ord(bytes([code]).decode("cp1252", errors="replace"))
        widths.append(int(round(font["hmtx"][cmap[char]][0] * scale)) if char in cmap else 0)
    return first, last, widths


def descriptor(doc, name, flags, extra):
    entries = {"Type": Name("FontDescriptor"), "FontName": Name(name), "Flags": flags, "FontBBox": [-200, -300, 1200, 1000],
               "ItalicAngle": 0, "Ascent": 900, "Descent": -250, "CapHeight": 700, "StemV": 80}
    entries.update(extra)
    return doc.add(entries)


def text_lines(font, sizes, start_y, text=TEXT):
    lines = []
    y = start_y
    for size in sizes:
        y -= 2 * size
        literal = text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        lines.append("BT /%s %d Tf 36 %d Td (%s) Tj ET" % (font, size, y, literal))
    return lines, y


def main():
    folder = sys.argv[1]
    doc = Doc()
    names = win_ansi_names()
    pages = []

    # One page per font. Type 1 (FontFile) with Differences, TrueType (FontFile2), Type1C and OpenType
    # (FontFile3).
    afm = afm_widths(URW_T1)
    differences = [88, Name("Q")]  # X shows as Q
    encoding1 = dict(names)
    encoding1[88] = "Q"
    first, last, widths = simple_widths(lambda n: afm.get(n, 0), encoding1)
    t1 = doc.add(t1_program(URW_T1))
    f1 = doc.add({"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("NimbusRoman-Regular"),
                  "FirstChar": first, "LastChar": last, "Widths": widths,
                  "Encoding": {"BaseEncoding": Name("WinAnsiEncoding"), "Differences": differences},
                  "FontDescriptor": descriptor(doc, "NimbusRoman-Regular", 34, {"FontFile": t1})})

    # Without glyph names: the WinAnsiEncoding names find their glyphs through the Unicode charmap.
    ttf, ttfont = subset_font(LIB_SERIF, TEXT + "X", glyph_names=False)
    first, last, widths = sfnt_widths(ttfont)
    t2 = doc.add(Stream(ttf, {"Length1": len(ttf)}))
    f2 = doc.add({"Type": Name("Font"), "Subtype": Name("TrueType"), "BaseFont": Name("ABCDEF+LiberationSerif"),
                  "FirstChar": first, "LastChar": last, "Widths": widths, "Encoding": Name("WinAnsiEncoding"),
                  "FontDescriptor": descriptor(doc, "ABCDEF+LiberationSerif", 34, {"FontFile2": t2})})

    otf_bytes, otfont = subset_font(URW_OTF, TEXT)
    cff = otfont.reader["CFF "]
    first, last, widths = sfnt_widths(otfont)
    t3 = doc.add(Stream(cff, {"Subtype": Name("Type1C")}))
    f3 = doc.add({"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("GHIJKL+NimbusSans-Regular"),
                  "FirstChar": first, "LastChar": last, "Widths": widths, "Encoding": Name("WinAnsiEncoding"),
                  "FontDescriptor": descriptor(doc, "GHIJKL+NimbusSans-Regular", 32, {"FontFile3": t3})})
    t4 = doc.add(Stream(otf_bytes, {"Subtype": Name("OpenType")}))
    f4 = doc.add({"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("MNOPQR+NimbusSans-Regular"),
                  "FirstChar": first, "LastChar": last, "Widths": widths, "Encoding": Name("WinAnsiEncoding"),
                  "FontDescriptor": descriptor(doc, "MNOPQR+NimbusSans-Regular", 32, {"FontFile3": t4})})
    for key, font in (("F1", f1), ("F2", f2), ("F3", f3), ("F4", f4)):
        pages.append(({key: font}, "\n".join(text_lines(key, SIZES, 760, TEXT + " X")[0]).encode("latin-1")))

    # Type0 fonts: A CIDFontType2 of a Liberation subset through an embedded one-byte CMap and a
    # CIDToGIDMap stream (CID = character code), and the Japanese CID-keyed CFF through UniJIS-UCS2-H.
    sans, sansfont = subset_font(LIB_SANS, TEXT, glyph_names=False)
    scmap = sansfont.getBestCmap()
    order = sansfont.getGlyphOrder()
    gid_of = {code: order.index(scmap[code]) for code in range(32, 127) if code in scmap}
    gidmap = bytearray(2 * 128)
    for code, gid in gid_of.items():
        gidmap[2 * code:2 * code + 2] = gid.to_bytes(2, "big")
    sscale = 1000.0 / sansfont["head"].unitsPerEm
    w = [32, [int(round(sansfont["hmtx"][scmap[c]][0] * sscale)) if c in scmap else 0 for c in range(32, 127)]]
    cmap_program = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                    b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
                    b"/CMapName /OneByte-H def /CMapType 1 def\n"
                    b"1 begincodespacerange <00> <ff> endcodespacerange\n"
                    b"1 begincidrange <00> <ff> 0 endcidrange\n"
                    b"endcmap CMapName currentdict /CMap defineresource pop end end\n")
    cmap_stream = doc.add(Stream(cmap_program, {"Type": Name("CMap"), "CMapName": Name("OneByte-H"),
                                                "CIDSystemInfo": {"Registry": b"Adobe", "Ordering": b"Identity", "Supplement": 0}}))
    ff2 = doc.add(Stream(sans, {"Length1": len(sans)}))
    gids = doc.add(Stream(bytes(gidmap)))
    cid2 = doc.add({"Type": Name("Font"), "Subtype": Name("CIDFontType2"), "BaseFont": Name("STUVWX+LiberationSans"),
                    "CIDSystemInfo": {"Registry": b"Adobe", "Ordering": b"Identity", "Supplement": 0},
                    "DW": 500, "W": w, "CIDToGIDMap": gids,
                    "FontDescriptor": descriptor(doc, "STUVWX+LiberationSans", 32, {"FontFile2": ff2})})
    f5 = doc.add({"Type": Name("Font"), "Subtype": Name("Type0"), "BaseFont": Name("STUVWX+LiberationSans"),
                  "Encoding": cmap_stream, "DescendantFonts": [cid2]})
    cjk = doc.add(Stream(open(CJK_CFF, "rb").read(), {"Subtype": Name("CIDFontType0C")}))
    cid0 = doc.add({"Type": Name("Font"), "Subtype": Name("CIDFontType0"), "BaseFont": Name("MorvellanCJKTest-Regular"),
                    "CIDSystemInfo": {"Registry": b"Adobe", "Ordering": b"Japan1", "Supplement": 6}, "DW": 1000,
                    "FontDescriptor": descriptor(doc, "MorvellanCJKTest-Regular", 4, {"FontFile3": cjk})})
    f6 = doc.add({"Type": Name("Font"), "Subtype": Name("Type0"), "BaseFont": Name("MorvellanCJKTest-Regular-UniJIS-UCS2-H"),
                  "Encoding": Name("UniJIS-UCS2-H"), "DescendantFonts": [cid0]})
    pages.append(({"F5": f5}, "\n".join(text_lines("F5", SIZES, 760)[0]).encode("latin-1")))
    japanese = "日本語文字列表示東京大阪京都".encode("utf-16-be")
    content, y = [], 760
    for size in SIZES:
        y -= 2 * size
        content.append("BT /F6 %d Tf 36 %d Td <%s> Tj ET" % (size, y, japanese.hex()))
    pages.append(({"F6": f6}, "\n".join(content).encode("latin-1")))

    # Vertical writing: the Japanese CFF through UniJIS-UCS2-V with the default DW2, and through
    # Identity-V with its own DW2 and W2 entries (CIDs 30 to 34 and 1360; Ghostscript 10.0 reads the
    # c_first c_last w1y vx vy form of W2 as no origin, so the arrays form stands here).
    cid0v = doc.add({"Type": Name("Font"), "Subtype": Name("CIDFontType0"), "BaseFont": Name("MorvellanCJKTest-Regular"),
                     "CIDSystemInfo": {"Registry": b"Adobe", "Ordering": b"Japan1", "Supplement": 6}, "DW": 1000,
                     "DW2": [860, -1100], "W2": [1360, [-1000, 500, 900], 30, [-800, 300, 700] * 5],
                     "FontDescriptor": descriptor(doc, "MorvellanCJKTest-Regular", 4, {"FontFile3": cjk})})
    f9 = doc.add({"Type": Name("Font"), "Subtype": Name("Type0"), "BaseFont": Name("MorvellanCJKTest-Regular-UniJIS-UCS2-V"),
                  "Encoding": Name("UniJIS-UCS2-V"), "DescendantFonts": [cid0]})
    f10 = doc.add({"Type": Name("Font"), "Subtype": Name("Type0"), "BaseFont": Name("MorvellanCJKTest-Regular-Identity-V"),
                   "Encoding": Name("Identity-V"), "DescendantFonts": [cid0v]})
    content, x = [], 40
    for size in (10, 18, 30):
        content.append("BT /F9 %d Tf %d 760 Td <%s> Tj ET" % (size, x, japanese.hex()))
        content.append("BT /F10 %d Tf %d 760 Td <034e 03ee 0550 0022 0717 0855 095a 0022> Tj ET" % (size, x + 2 * size))
        x += 5 * size
    pages.append(({"F9": f9, "F10": f10}, "\n".join(content).encode("latin-1")))

    # A Type 3 font of boxes and triangles with Differences, and a font with no program.
    procs = {"box": b"600 0 0 0 500 700 d1 50 0 400 700 re f",
             "tri": b"700 0 0 0 600 700 d1 50 0 m 550 0 l 300 700 l f",
             "bar": b"300 0 0 0 200 700 d1 50 0 100 700 re f"}
    charprocs = {name: doc.add(Stream(data)) for name, data in procs.items()}
    f7 = doc.add({"Type": Name("Font"), "Subtype": Name("Type3"), "FontBBox": [0, 0, 600, 700],
                  "FontMatrix": [0.001, 0, 0, 0.001, 0, 0], "CharProcs": charprocs,
                  "Encoding": {"Differences": [97, Name("box"), Name("tri"), Name("bar")]},
                  "FirstChar": 97, "LastChar": 99, "Widths": [600, 700, 300]})
    helv = afm_widths("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular")
    first, last, widths = simple_widths(lambda n: helv.get(n, 0), names)
    f8 = doc.add({"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("Helvetica"), "FirstChar": first,
                  "LastChar": last, "Widths": widths, "Encoding": Name("WinAnsiEncoding")})
    pages.append(({"F7": f7}, "\n".join(text_lines("F7", (10, 24, 48, 72), 760, "abcabccba")[0]).encode("latin-1")))
    pages.append(({"F8": f8}, "\n".join(text_lines("F8", SIZES, 760)[0]).encode("latin-1")))

    # Vertical writing by the default DW2 and no W2, through Identity-V.
    cid0d = doc.add({"Type": Name("Font"), "Subtype": Name("CIDFontType0"), "BaseFont": Name("MorvellanCJKTest-Regular"),
                     "CIDSystemInfo": {"Registry": b"Adobe", "Ordering": b"Japan1", "Supplement": 6},
                     "FontDescriptor": descriptor(doc, "MorvellanCJKTest-Regular", 4, {"FontFile3": cjk})})
    f11 = doc.add({"Type": Name("Font"), "Subtype": Name("Type0"), "BaseFont": Name("MorvellanCJKTest-Regular-Identity-V"),
                   "Encoding": Name("Identity-V"), "DescendantFonts": [cid0d]})
    content, x = [], 40
    for size in (10, 18, 30):
        content.append("BT /F11 %d Tf %d 760 Td <034e 03ee 0550 0022 0717 0855 095a 0022> Tj ET" % (size, x))
        x += 3 * size
    pages.append(({"F11": f11}, "\n".join(content).encode("latin-1")))

    # The TrueType CIDFont through Identity-V: placed by the default DW2 as the CFF one, not by the
    # face's own vertical layout.
    f16 = doc.add({"Type": Name("Font"), "Subtype": Name("Type0"), "BaseFont": Name("STUVWX+LiberationSans"),
                   "Encoding": Name("Identity-V"), "DescendantFonts": [cid2]})
    codes = "".join("%04x" % code for code in "Sphinx of".encode("latin-1"))
    content = ["BT /F16 %d Tf %d 760 Td <%s> Tj ET" % (size, 40 + 3 * size * i, codes) for i, size in enumerate((12, 24, 36))]
    vertical_truetype = ({"F16": f16}, "\n".join(content).encode("latin-1"))

    # A name-keyed CFF program as a CIDFontType0C descendant: CID n draws glyph n.
    cff_glyphs = otfont.getGlyphOrder()
    cff_cmap = otfont.getBestCmap()
    ff12 = doc.add(Stream(cff, {"Subtype": Name("CIDFontType0C")}))
    cid12 = doc.add({"Type": Name("Font"), "Subtype": Name("CIDFontType0"), "BaseFont": Name("YZABCD+NimbusSans-Regular"),
                     "CIDSystemInfo": {"Registry": b"Adobe", "Ordering": b"Identity", "Supplement": 0},
                     "FontDescriptor": descriptor(doc, "YZABCD+NimbusSans-Regular", 32, {"FontFile3": ff12})})
    f12 = doc.add({"Type": Name("Font"), "Subtype": Name("Type0"), "BaseFont": Name("YZABCD+NimbusSans-Regular"),
                   "Encoding": Name("Identity-H"), "DescendantFonts": [cid12]})
    codes = "".join("%04x" % cff_glyphs.index(cff_cmap[ord(c)]) for c in TEXT)
    content = ["BT /F12 %d Tf 36 %d Td <%s> Tj ET" % (size, 700 - 3 * size * i, codes) for i, size in enumerate((12, 24, 36))]
    pages.append(({"F12": f12}, "\n".join(content).encode("latin-1")))

    # Widths for A to Z only: the other codes take the descriptor's MissingWidth, else 0.
    upper = [afm.get(names[code], 0) for code in range(65, 91)]
    f13 = doc.add({"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("NimbusRoman-Regular"), "FirstChar": 65,
                   "LastChar": 90, "Widths": upper, "Encoding": Name("WinAnsiEncoding"),
                   "FontDescriptor": descriptor(doc, "NimbusRoman-Regular", 34, {"FontFile": t1, "MissingWidth": 1000})})
    f14 = doc.add({"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("NimbusRoman-Regular"), "FirstChar": 65,
                   "LastChar": 90, "Widths": upper, "Encoding": Name("WinAnsiEncoding"),
                   "FontDescriptor": descriptor(doc, "NimbusRoman-Regular", 34, {"FontFile": t1})})
    content = ["BT /F13 18 Tf 36 700 Td (ABC abc ABC) Tj ET", "BT /F14 18 Tf 36 600 Td (ABC xyz ABC) Tj ET"]
    pages.append(({"F13": f13, "F14": f14}, "\n".join(content).encode("latin-1")))

    # An Adobe-Japan1 CIDFont without a program: the finder's face draws each CID's character (Ghostscript
    # draws it by glyph index: this page is compared beside MuPDF).
    cid15 = doc.add({"Type": Name("Font"), "Subtype": Name("CIDFontType0"), "BaseFont": Name("Ryumin-Light"),
                     "CIDSystemInfo": {"Registry": b"Adobe", "Ordering": b"Japan1", "Supplement": 2}, "DW": 1000,
                     "FontDescriptor": descriptor(doc, "Ryumin-Light", 4, {})})
    f15 = doc.add({"Type": Name("Font"), "Subtype": Name("Type0"), "BaseFont": Name("Ryumin-Light-UniJIS-UCS2-H"),
                   "Encoding": Name("UniJIS-UCS2-H"), "DescendantFonts": [cid15]})
    content = ["BT /F15 %d Tf 36 %d Td <%s> Tj ET" % (size, 700 - 3 * size * i, japanese.hex()) for i, size in enumerate((12, 24, 36))]
    pages.append(({"F15": f15}, "\n".join(content).encode("latin-1")))

    pages.append(vertical_truetype)

    # The page tree.
    page_refs = []
    contents = [doc.add(Stream(content)) for _, content in pages]
    tree_number = len(doc.objects) + len(pages) + 1
    for (fonts, _), content_ref in zip(pages, contents):
        page_refs.append(doc.add({"Type": Name("Page"), "Parent": Ref(tree_number), "MediaBox": [0, 0, 612, 792],
                                  "Resources": {"Font": fonts}, "Contents": content_ref}))
    tree = doc.add({"Type": Name("Pages"), "Kids": page_refs, "Count": len(page_refs)})
    assert tree.number == tree_number
    catalog = doc.add({"Type": Name("Catalog"), "Pages": tree})
    write_pdf(doc, os.path.join(folder, "fonts.pdf"), catalog)
    # The PostScript pages leave the page tree out.
    doc.objects = doc.objects[:contents[0].number - 1]
    write_ps(doc, os.path.join(folder, "fonts.ps"), pages)


if __name__ == "__main__":
    main()
