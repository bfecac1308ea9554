#!/usr/bin/python3
"""Writes small PDF files with the flaws found in files as they come, each of which the peers draw (mutool
gives up the content of stray-operators.pdf at its "{"), into OUTDIR, for tests/pssrc/api/pdf_corpus.py to
render beside them:

icc-rgb-image.pdf, icc-gray-image.pdf   a 2 x 2 image in an ICC-based colour space (the profiles Debian
                                        ships), with a square painted after it
stray-operators.pdf                     ID, ET, Q, EMC, Tj and d0 out of place, PostScript and unknown operators
                                        between paints
stray-control-byte.pdf                  a control byte joining an operator and the number after it into one
                                        unknown operator, whose operands go with it (the square after it is
                                        not drawn); then keywords unknown inside and outside BX ... EX
split-contents.pdf                      a string and a number split across the streams of /Contents
name-escapes.pdf                        /Im#1, /Im# and #00 in names of resources
startxref-before.pdf                    startxref three bytes before its cross-reference stream
damaged-object-stream.pdf               an object stream whose last member cannot be read
no-contents.pdf                         a page without /Contents between two drawn pages
unmade-image-filters.pdf                images whose filters cannot be made (DecodeParms a filter refuses,
                                        a Filter that is no name, a soft mask's), skipped with the page
                                        drawn on after them; on the second page, drawn last, one whose PNG
                                        predictor has 3 bits a component (mutool ends the content there)

Usage: make_pdf_flaws.py OUTDIR
"""
import os
import sys
import zlib

sys.dont_write_bytecode = True  # nothing written into the source tree
from make_pdf_fixtures import Writer  # noqa: E402

PROFILES = "/usr/share/color/icc/ghostscript"
FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
SQUARE = b"0 0 1 rg 300 300 100 100 re f\n"


def stream(data, extra=b""):
    return b"<< /Length %d%s >>" % (len(data), extra), data


def document(pages, objects, header=b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"):
    """pages: page dictionaries' extra entries; objects: {number: body or (body, stream)} from 10 on.
    Objects 1 and 2 are the catalog and the page tree, 3 on the pages; a classic cross-reference table."""
    w = Writer(header)
    kids = b" ".join(b"%d 0 R" % (3 + i) for i in range(len(pages)))
    w.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    w.obj(2, b"<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 500 500] >>" % (kids, len(pages)))
    for i, entries in enumerate(pages):
        w.obj(3 + i, b"<< /Type /Page /Parent 2 0 R %s >>" % entries)
    for num in sorted(objects):
        body = objects[num]
        w.obj(num, *body) if isinstance(body, tuple) else w.obj(num, body)
    size = max(w.offsets) + 1
    x = w.classic_xref([(0, [w.offsets.get(i) for i in range(size)])], b"<< /Size %d /Root 1 0 R >>" % size)
    w.end(x)
    return bytes(w.data)


def icc_image(profile, components):
    with open(os.path.join(PROFILES, profile), "rb") as f:
        icc = f.read()
    pixels = bytes([200, 30, 30, 30, 200, 30, 30, 30, 200, 230, 230, 40][:4 * components] if components == 3
                   else [40, 120, 200, 250])
    return document([b"/Resources << /XObject << /Im1 11 0 R >> >> /Contents 10 0 R"], {
        10: stream(b"q 200 0 0 200 50 50 cm /Im1 Do Q " + SQUARE),
        11: stream(pixels, b" /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/ICCBased 12 0 R]"),
        12: stream(icc, b" /N %d" % components),
    })


def stray_operators():
    content = (b"ID ET Q EMC 0 0 1 rg 1 2 add pop 20 20 200 200 re f (Outside) Tj T* { } loop 300 string pop foo bar "
               b"BT /F1 36 Tf 50 300 Td (Stray) Tj ET 1000 0 d0 _pwd 1 0 0 rg 250 250 200 200 re f\n")
    return document([b"/Resources << /Font << /F1 10 0 R >> >> /Contents 11 0 R"], {10: FONT, 11: stream(content)})


def stray_control_byte():
    content = (b"0 0 1 rg\x01300 300 100 100 re f "
               b"0 0.5 0 rg 5 5 frob 50 50 100 100 re f BX 1 0 0 rg 7 7 frob EX 250 50 100 100 re f\n")
    return document([b"/Resources << >> /Contents 10 0 R"], {10: stream(content)})


def split_contents():
    return document([b"/Resources << /Font << /F1 10 0 R >> >> /Contents [11 0 R 12 0 R 13 0 R]"], {
        10: FONT,
        11: stream(b"BT /F1 36 Tf 50 300 Td (Split acr"),
        12: stream(b"oss streams) Tj ET 0 0 1 rg 50 5"),
        13: stream(b"0 200 100 re f\n"),
    })


def name_escapes():
    content = (b"q 100 0 0 100 50 50 cm /Im#1 Do Q q 100 0 0 100 200 50 cm /Im# Do Q "
               b"BT /F#001 36 Tf 50 300 Td (Escapes) Tj ET\n")
    gray = stream(b"\x20\xc0\xc0\x20", b" /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                      b"/ColorSpace /DeviceGray")
    return document([b"/Resources << /XObject << /Im#1 11 0 R /Im# 12 0 R >> /Font << /F#001 10 0 R >> >> "
                     b"/Contents 13 0 R"], {10: FONT, 11: gray, 12: gray, 13: stream(content)})


def startxref_before():
    """A file with a cross-reference stream only; startxref names a point three bytes before it."""
    w = Writer(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    w.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    w.obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 500 500] >>")
    w.obj(3, b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>")
    w.obj(4, *stream(b"0 0.5 0 rg 100 100 300 200 re f\n"))
    w.data += b"\n\n\n"
    offset = len(w.data)
    rows = b"\x00\x00\x00\x00" + b"".join(b"\x01" + w.offsets[i].to_bytes(2, "big") + b"\x00" for i in range(1, 5))
    rows += b"\x01" + offset.to_bytes(2, "big") + b"\x00"
    w.obj(5, b"<< /Type /XRef /W [1 2 1] /Size 6 /Root 1 0 R /Length %d >>" % len(rows), rows)
    w.end(offset - 3)
    return bytes(w.data)


def damaged_object_stream():
    """Catalog, page tree, page and an unreadable dictionary in one object stream; the content outside."""
    members = [(1, b"<< /Type /Catalog /Pages 2 0 R >>"),
               (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 500 500] >>"),
               (3, b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"), (6, b"<< /Producer (x) >> >> ]")]
    body, pairs = b"", []
    for num, text in members:
        pairs.append(b"%d %d" % (num, len(body)))
        body += text + b"\n"
    head = b" ".join(pairs) + b"\n"
    data = zlib.compress(head + body)
    w = Writer(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    w.obj(4, *stream(b"0.6 0 0.6 rg 100 100 300 200 re f\n"))
    w.obj(5, *stream(data, b" /Type /ObjStm /N 4 /First %d /Filter /FlateDecode" % len(head)))
    offset = len(w.data)
    rows = b"\x00\x00\x00\x00"
    kinds = {1: (2, 5, 0), 2: (2, 5, 1), 3: (2, 5, 2), 4: (1, w.offsets[4], 0), 5: (1, w.offsets[5], 0),
             6: (2, 5, 3), 7: (1, offset, 0)}
    for num in range(1, 8):
        kind, field, index = kinds[num]
        rows += bytes([kind]) + field.to_bytes(2, "big") + bytes([index])
    w.obj(7, b"<< /Type /XRef /W [1 2 1] /Size 8 /Root 1 0 R /Length %d >>" % len(rows), rows)
    w.end(offset)
    return bytes(w.data)


def no_contents():
    drawn = b"/Resources << >> /Contents 10 0 R"
    return document([drawn, b"", drawn], {10: stream(SQUARE)})


def unmade_image_filters():
    """Small images before a square, so that a peer that draws them as padding stays near: a good one,
    then ones whose filters cannot be made."""
    pixels = zlib.compress(bytes([200, 30, 30, 30, 200, 30, 30, 30, 200, 230, 230, 40]))
    image = b" /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB"
    flate = image + b" /Filter /FlateDecode"
    draws = b"".join(b"q 6 0 0 6 %d 420 cm /Im%d Do Q " % (40 * i, i) for i in range(1, 5))
    first = b"/Resources << /XObject << /Im1 11 0 R /Im2 12 0 R /Im3 13 0 R /Im4 14 0 R >> >> /Contents 10 0 R"
    second = b"/Resources << /XObject << /Im1 11 0 R /Im5 17 0 R >> >> /Contents 16 0 R"
    return document([first, second], {
        10: stream(draws + SQUARE),
        11: stream(pixels, flate),
        12: stream(pixels, image + b" /Filter /CCITTFaxDecode /DecodeParms << /K /Bad >>"),
        13: stream(pixels, image + b" /Filter 5"),
        14: stream(pixels, flate + b" /SMask 15 0 R"),
        15: stream(zlib.compress(b"\xff\x80\x00\xff"), b" /Type /XObject /Subtype /Image /Width 2 /Height 2 "
                                                        b"/BitsPerComponent 8 /ColorSpace /DeviceGray /Filter [/FlateDecode 7]"),
        16: stream(SQUARE + b"q 6 0 0 6 40 420 cm /Im1 Do Q q 6 0 0 6 80 420 cm /Im5 Do Q"),
        17: stream(pixels, flate + b" /DecodeParms << /Predictor 12 /BitsPerComponent 3 >>"),
    })


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {
        "icc-rgb-image.pdf": icc_image("srgb.icc", 3),
        "icc-gray-image.pdf": icc_image("sgray.icc", 1),
        "stray-operators.pdf": stray_operators(),
        "stray-control-byte.pdf": stray_control_byte(),
        "split-contents.pdf": split_contents(),
        "name-escapes.pdf": name_escapes(),
        "startxref-before.pdf": startxref_before(),
        "damaged-object-stream.pdf": damaged_object_stream(),
        "no-contents.pdf": no_contents(),
        "unmade-image-filters.pdf": unmade_image_filters(),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
