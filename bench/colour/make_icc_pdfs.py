#!/usr/bin/env python3
"""Writes the PDF pages bench/colour/iccbased.sh renders, into the folder given. Each names its colours
through one ICCBased RGB space (/Cs1, the profile's bytes Flate-compressed in one stream, as Quartz
writes them) and sets that space again before every colour, as Quartz does:
  fills.pdf   2000 rectangles on a US Letter page, each `/Cs1 cs r g b sc ... re f`;
  fills-device.pdf  the same fills in DeviceRGB (`/DeviceRGB cs`): the page's cost without colour
              management, beside which the ICCBased page is read;
  quartz.pdf  a US Letter page shaped like a Quartz page of a word processor: 48 lines of text, each
              run of words in its own colour after `/Cs1 cs`, a table of shaded cells and rules stroked
              after `/Cs1 CS`, every object inside `q ... Q` (about 260 `cs` and 72 `CS`).
  make_icc_pdfs.py FOLDER PROFILE
PROFILE is the RGB ICC profile the space carries (a display profile, as Quartz embeds).
"""
import random
import sys
import zlib


def pdf(objects):
    """A PDF file of the objects (bytes, numbered from 1), object 1 the catalog."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def stream(data, extra=b""):
    packed = zlib.compress(data, 9)
    return b"<< /Length %d /Filter /FlateDecode %s>>\nstream\n" % (len(packed), extra) + packed + b"\nendstream"


def page(profile, content):
    return pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /ColorSpace << /Cs1 5 0 R >> /Font << /TT1 7 0 R >> >> >>",
        stream(content.encode()),
        b"[/ICCBased 6 0 R]",
        stream(profile, b"/N 3 /Alternate /DeviceRGB "),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    ])


def fills(rng):
    lines = []
    for i in range(2000):
        x, y = 20 + (i % 40) * 14.3, 20 + (i // 40) * 15
        lines.append("/Cs1 cs %.4f %.4f %.4f sc %.1f %.1f 13 14 re f" % (rng.random(), rng.random(), rng.random(), x, y))
    return "\n".join(lines) + "\n"


WORDS = ("the quick brown fox jumps over a lazy dog while seven tall ships sail past quiet harbours "
         "at dawn and every sailor sings").split()


def quartz(rng):
    ops = []
    # shaded cells and their rules, as a table on the lower third of the page
    for row in range(12):
        for col in range(6):
            x, y = 72 + col * 78, 90 + row * 16
            ops.append("q /Cs1 cs %.4f %.4f %.4f sc %d %d 78 16 re f Q" % (0.85 + 0.1 * rng.random(), 0.9, 0.95, x, y))
            ops.append("q /Cs1 CS 0 0 0 SC 0.5 w %d %d m %d %d l S Q" % (x, y, x + 78, y))
    # 48 lines of text above it, each line four runs in their own colours
    for line in range(48):
        y = 760 - line * 9.5
        x = 72.0
        for run in range(4):
            text = " ".join(rng.choice(WORDS) for _ in range(3)) + " "
            colour = (0, 0, 0) if run % 2 == 0 else (0.1, 0.2, 0.6 + 0.3 * rng.random())
            ops.append("q BT /Cs1 cs %.4f %.4f %.4f sc /TT1 8 Tf 1 0 0 1 %.2f %.2f Tm (%s) Tj ET Q"
                       % (colour + (x, y, text)))
            x += len(text) * 4.1
    return "\n".join(ops) + "\n"


def main():
    folder, profile_path = sys.argv[1], sys.argv[2]
    with open(profile_path, "rb") as f:
        profile = f.read()
    rng = random.Random(7)
    content = fills(rng)
    with open(folder + "/fills.pdf", "wb") as out:
        out.write(page(profile, content))
    with open(folder + "/fills-device.pdf", "wb") as out:
        out.write(page(profile, content.replace("/Cs1 cs", "/DeviceRGB cs")))
    with open(folder + "/quartz.pdf", "wb") as out:
        out.write(page(profile, quartz(rng)))


main()
