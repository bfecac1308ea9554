#!/usr/bin/python3
"""Writes substitutes.pdf: one page of text in TrueType fonts that the file names without carrying them
(Arial, Times New Roman, Courier New and Verdana in their styles), each with a descriptor and the widths
of its metric twin among the installed fonts (Verdana, which has none, takes DejaVu Sans's, wider than
any standard font's), and a font of no known family whose widths are narrower than any face's (Nimbus
Sans Narrow's): its glyphs are compressed to them.

    make_substitute_fonts.py OUT_FOLDER
"""
import os
import sys

from fontTools.ttLib import TTFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_pdf_fonts import Doc, Name, Stream, descriptor, sfnt_widths, text_lines, write_pdf  # noqa: E402

LIBERATION = "/usr/share/fonts/truetype/liberation2/"
DEJAVU = "/usr/share/fonts/truetype/dejavu/"
# Name, descriptor flags, weight, the font whose widths the file gives.
FONTS = [
    ("ArialMT", 32, 400, LIBERATION + "LiberationSans-Regular.ttf"),
    ("Arial,Bold", 32, 700, LIBERATION + "LiberationSans-Bold.ttf"),
    ("TimesNewRomanPSMT", 34, 400, LIBERATION + "LiberationSerif-Regular.ttf"),
    ("TimesNewRomanPS-ItalicMT", 98, 400, LIBERATION + "LiberationSerif-Italic.ttf"),
    ("CourierNewPSMT", 35, 400, LIBERATION + "LiberationMono-Regular.ttf"),
    ("Verdana", 32, 400, DEJAVU + "DejaVuSans.ttf"),
    ("Verdana-Bold", 32, 700, DEJAVU + "DejaVuSans-Bold.ttf"),
    ("Tahoma", 32, 400, "/usr/share/fonts/opentype/urw-base35/NimbusSansNarrow-Regular.otf"),
]


def main():
    folder = sys.argv[1]
    doc = Doc()
    fonts = {}
    content = []
    y = 700
    for number, (name, flags, weight, widths_from) in enumerate(FONTS, 1):
        first, last, widths = sfnt_widths(TTFont(widths_from))
        font = {"Type": Name("Font"), "Subtype": Name("TrueType"), "BaseFont": Name(name), "FirstChar": first,
                "LastChar": last, "Widths": widths, "Encoding": Name("WinAnsiEncoding"),
                "FontDescriptor": descriptor(doc, name, flags, {"FontWeight": weight})}
        fonts["F%d" % number] = doc.add(font)
        lines, y = text_lines("F%d" % number, (9, 14), y, "%s: Sphinx of black quartz, judge my vow 0123" % name)
        content += lines
        y -= 6
    stream = doc.add(Stream("\n".join(content).encode("latin-1")))
    pages = doc.add({"Type": Name("Pages"), "Count": 1, "Kids": []})
    page = doc.add({"Type": Name("Page"), "Parent": pages, "MediaBox": [0, 0, 460, 720], "Contents": stream,
                    "Resources": {"Font": fonts}})
    doc.objects[pages.number - 1]["Kids"].append(page)
    write_pdf(doc, os.path.join(folder, "substitutes.pdf"), doc.add({"Type": Name("Catalog"), "Pages": pages}))


if __name__ == "__main__":
    main()
