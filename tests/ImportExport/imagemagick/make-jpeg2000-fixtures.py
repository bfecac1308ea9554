#!/usr/bin/python3
"""Writes the JPEG 2000 fixtures of the ImageMagick read bounds into tests/ImportExport/imagemagick/jpeg2000/
(or the folder given) and the draw fuzz corpus: valid JP2 files of one tile whose packets are all empty
(every sample 0), so that a file of a few hundred bytes states any size.

  small-rgb.jp2       16 x 16, three 8-bit components: drawn (black)
  many-components.jp2 1999 x 1999, 128 8-bit components (675 bytes): within the pixel limit by its pixels,
                      far beyond it by its samples
  deep-samples.jp2    16 x 16, three 24-bit components
  five-components.jp2 190 x 190, five 8-bit components: within a limit of 200 x 200 by the bytes its
                      samples take (twice a picture of the largest size at four components): drawn
"""
import os
import struct
import sys


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def codestream(width, height, components, bits):
    siz = struct.pack(">HHIIIIIIIIH", 38 + 3 * components, 0, width, height, 0, 0, width, height, 0, 0, components)
    siz += bytes([bits - 1, 1, 1]) * components
    # One layer, no decomposition, 64 x 64 code blocks, the reversible transform; no quantisation.
    cod = struct.pack(">HBBHBBBBBB", 12, 0, 0, 1, 0, 0, 4, 4, 0, 1)
    qcd = struct.pack(">HBB", 4, 0x40, 0x40)
    packets = bytes(components)  # one empty packet a component
    sot = struct.pack(">HHIBB", 10, 0, 12 + 2 + len(packets), 0, 1)
    return (b"\xff\x4f" + b"\xff\x51" + siz + b"\xff\x52" + cod + b"\xff\x5c" + qcd + b"\xff\x90" + sot + b"\xff\x93"
            + packets + b"\xff\xd9")


def jp2(width, height, components, bits):
    signature = box(b"jP  ", b"\r\n\x87\n")
    ftyp = box(b"ftyp", b"jp2 " + struct.pack(">I", 0) + b"jp2 ")
    ihdr = box(b"ihdr", struct.pack(">IIHBBBB", height, width, components, bits - 1, 7, 0, 0))
    colr = box(b"colr", struct.pack(">BBBI", 1, 0, 0, 16 if components >= 3 else 17))
    return signature + ftyp + box(b"jp2h", ihdr + colr) + box(b"jp2c", codestream(width, height, components, bits))


here = os.path.dirname(os.path.abspath(__file__))
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "jpeg2000")
corpus = os.path.join(here, "..", "..", "..", "fuzz", "corpus", "DrawData")
os.makedirs(out, exist_ok=True)
files = {
    "small-rgb.jp2": jp2(16, 16, 3, 8),
    "many-components.jp2": jp2(1999, 1999, 128, 8),
    "deep-samples.jp2": jp2(16, 16, 3, 24),
    "five-components.jp2": jp2(190, 190, 5, 8),
}
for name, data in files.items():
    open(os.path.join(out, name), "wb").write(data)
for name in ("many-components.jp2", "deep-samples.jp2"):
    open(os.path.join(corpus, "jpeg2000-" + name), "wb").write(files[name])
