#!/usr/bin/python3
"""Writes the bitmap-font fixtures: glyphs whose image masks are finer than the pixels they are drawn on.

    make_bitmap_fixtures.py OUTPUT_FOLDER

thin-strokes.ps and thin-strokes.pdf: a 64 x 64 bitmap "T" whose strokes are 4 bits wide, shown ten times
as a glyph of 8 points (half a pixel per stroke at 72 dpi): a Type 3 font whose BuildChar runs imagemask,
and a PDF Type 3 font whose CharProc holds an inline image mask.

bitmap-fonts.ps: a page of text in bitmap fonts, as a DVI-to-PostScript converter writes TeX's fonts.
Ghostscript draws each glyph of Times-Roman at 10 and 7 points at 600 dpi as a one-bit bitmap. The page
keeps them in Type 3 fonts whose BuildChar shows a glyph's bitmap with imagemask (glyph space in pixels
of 600 dpi, y running down on the page as in a DVI file, each glyph placed at whole pixels). Drawn at
72 dpi, one bit is an eighth of a pixel: most strokes are thinner than a pixel.
"""
import os
import re
import subprocess
import sys
import tempfile

RESOLUTION = 600
LINES = [  # (font, size, y in pixels from the top, text)
    ("Fa", 10, 700, "Check that the first text field reads its value."),
    ("Fa", 10, 800, "The abstract gives the aim, method and result."),
    ("Fb", 7, 880, "Footnotes are smaller still: 7 points at 72 dpi."),
]
FONTS = {"Fa": 10, "Fb": 7}


def gs(args, cwd):
    return subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE"] + args, cwd=cwd, check=True,
                          capture_output=True).stdout


def read_pbm(path):
    data = open(path, "rb").read()
    fields = re.match(rb"P4(?:\s+|#[^\n]*\n)+(\d+)\s+(\d+)\s", data)
    width, height = int(fields.group(1)), int(fields.group(2))
    row_bytes = (width + 7) // 8
    rows = [data[fields.end() + y * row_bytes:fields.end() + (y + 1) * row_bytes] for y in range(height)]
    return width, height, rows


def bit(row, x):
    return (row[x >> 3] >> (7 - (x & 7))) & 1


def glyphs_of(size, chars, work):
    """{char: (hex rows, width, height, x offset, y offset, advance)}, in pixels of RESOLUTION."""
    # One glyph a page, its origin 100 pixels from the left and from the foot of a 300-pixel page.
    program = "/Times-Roman %d selectfont\n" % size
    for c in chars:
        program += "12 12 moveto <%02x> show showpage\n" % ord(c)
    widths = "/Times-Roman %d selectfont\n" % size
    for c in chars:
        widths += "<%02x> stringwidth pop %d mul 72 div round cvi =\n" % (ord(c), RESOLUTION)
    with open(os.path.join(work, "glyphs.ps"), "w") as out:
        out.write(program)
    gs(["-sDEVICE=pbmraw", "-r%d" % RESOLUTION, "-g300x300", "-o", "g-%d.pbm", "glyphs.ps"], work)
    advances = [int(v) for v in gs(["-dNODISPLAY", "-c", widths + " quit"], work).split()]
    result = {}
    for i, c in enumerate(chars):
        width, height, rows = read_pbm(os.path.join(work, "g-%d.pbm" % (i + 1)))
        inked = [(x, y) for y in range(height) for x in range(width) if bit(rows[y], x)]
        if not inked:
            result[c] = ("", 0, 0, 0, 0, advances[i])
            continue
        x0, x1 = min(p[0] for p in inked), max(p[0] for p in inked)
        y0, y1 = min(p[1] for p in inked), max(p[1] for p in inked)
        w, h = x1 - x0 + 1, y1 - y0 + 1
        hex_rows = []
        for y in range(y0, y1 + 1):
            bits = [bit(rows[y], x) for x in range(x0, x1 + 1)] + [0] * (-w % 8)
            hex_rows.append("".join("%02x" % int("".join(map(str, bits[k:k + 8])), 2) for k in range(0, len(bits), 8)))
        # The origin is column 100 and lies between rows 199 and 200.
        result[c] = ("".join(hex_rows), w, h, 100 - x0, 200 - y0, advances[i])
    return result


PROLOG = """/BitmapDict 12 dict def
BitmapDict begin
/Resolution {resolution} def
% name glyphs -> -: a Type 3 font of the glyphs, an array indexed by character code whose entries are
% null or [<bitmap> width height xoffset yoffset advance], in pixels; glyph space is y up.
/MakeBitmapFont {
  10 dict begin
    /Glyphs exch def
    /FontType 3 def
    /FontMatrix [1 0 0 -1 0 0] def
    /FontBBox [0 0 0 0] def
    /Encoding 256 array def
    0 1 255 { Encoding exch dup 3 string cvs cvn put } for
    /BuildChar {
      exch /Glyphs get exch get dup null eq { pop 0 0 setcharwidth } {
        aload pop /dx exch def /yo exch def /xo exch def /h exch def /w exch def /bits exch def
        dx 0 xo neg yo h sub w xo sub yo setcachedevice
        w h mul 0 ne { w h true [1 0 0 -1 xo yo] { bits } imagemask } if
      } ifelse
    } bind def
    currentdict
  end definefont pop
} def
/bop { save /PageState exch def 0 792 translate 72 Resolution div dup neg scale } def
/eop { PageState restore showpage } def
end
"""


def t_bits():
    """The rows of the 64 x 64 "T": a bar over rows 4-7, a stem over columns 30-33."""
    bits = bytearray(512)
    for y in range(64):
        for x in range(64):
            if (4 <= y < 8 and 8 <= x < 56) or (30 <= x < 34 and 8 <= y < 60):
                bits[y * 8 + x // 8] |= 0x80 >> (x % 8)
    return bits.hex()


THIN_STROKES_PS = """%!PS-Adobe-3.0
%%BoundingBox: 0 0 100 100
%%EndComments
/BitmapT 8 dict dup begin
  /FontType 3 def
  /FontMatrix [1 0 0 1 0 0] def
  /FontBBox [0 0 8 8] def
  /Encoding 256 array def
  0 1 255 { Encoding exch /.notdef put } for
  Encoding 84 /T put
  /Bits <{bits}> def
  /BuildChar { pop /Bits get 9 0 0 0 8 8 setcachedevice 8 8 scale 64 64 true [64 0 0 -64 0 64] 5 -1 roll imagemask } def
end definefont pop
/BitmapT findfont setfont
10 50 moveto (TTTTTTTTTT) show
showpage
"""


def pdf_file(objects):
    """A PDF file of the objects (bodies as text, numbered from 1; the first the catalog)."""
    out = "%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += "%d 0 obj\n%s\nendobj\n" % (number, body)
    table = len(out)
    out += "xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += "".join("%010d 00000 n \n" % offset for offset in offsets)
    out += "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, table)
    return out


def stream(data):
    return "<< /Length %d >>\nstream\n%s\nendstream" % (len(data), data)


def thin_strokes_pdf():
    glyph = ("9 0 0 0 8 8 d1 q 8 0 0 8 0 0 cm BI /W 64 /H 64 /IM true /BPC 1 /D [1 0] /F /AHx ID %s> EI Q"
             % t_bits())
    return pdf_file([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /Font << /F 5 0 R >> >> >>",
        stream("BT /F 1 Tf 10 50 Td (TTTTTTTTTT) Tj ET"),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 8 8] /FontMatrix [1 0 0 1 0 0] /CharProcs << /T 6 0 R >> "
        "/Encoding << /Type /Encoding /Differences [84 /T] >> /FirstChar 84 /LastChar 84 /Widths [9] >>",
        stream(glyph),
    ])


def bitmap_fonts():
    used = {name: sorted({c for font, _, _, text in LINES if font == name for c in text}) for name in FONTS}
    out = ["%!PS-Adobe-2.0", "%%Creator: make_bitmap_fixtures.py", "%%BoundingBox: 0 0 612 792",
           "%%Pages: 1", "%%EndComments", "%%BeginProlog", PROLOG.replace("{resolution}", str(RESOLUTION)).rstrip("\n"),
           "%%EndProlog", "%%BeginSetup", "BitmapDict begin"]
    with tempfile.TemporaryDirectory() as work:
        for name, size in FONTS.items():
            glyphs = glyphs_of(size, used[name], work)
            out.append("/%s 256 array" % name)
            for c in used[name]:
                bits, w, h, xo, yo, dx = glyphs[c]
                out.append("dup %d [<%s> %d %d %d %d %d] put" % (ord(c), bits, w, h, xo, yo, dx))
            out.append("MakeBitmapFont")
    out += ["%%EndSetup", "%%Page: 1 1", "bop"]
    for font, _, y, text in LINES:
        escaped = text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        out.append("/%s findfont setfont 600 %d moveto (%s) show" % (font, y, escaped))
    out += ["eop", "end", "%%Trailer", "%%EOF"]
    return "\n".join(out) + "\n"


def main():
    folder = sys.argv[1]
    files = {"thin-strokes.ps": THIN_STROKES_PS.replace("{bits}", t_bits()), "thin-strokes.pdf": thin_strokes_pdf(),
             "bitmap-fonts.ps": bitmap_fonts()}
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as out:
            out.write(text)


if __name__ == "__main__":
    main()
