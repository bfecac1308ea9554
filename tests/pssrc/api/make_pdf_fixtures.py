#!/usr/bin/python3
"""Writes the PDF files the document reader's structure and rendering tests read, into OUTDIR.

pages.pdf is written here with a classic cross-reference table: five pages under a two-level page tree
(an inherited MediaBox and Rotate -90, a CropBox, Rotate 450, a page without Contents, a Contents
array), and its variants: made by qpdf (object and cross-reference streams, linearized, RC4 40 and 128
bits with user and owner passwords) or written here (an incremental update that replaces the catalog,
a hybrid file whose pages are listed only in a cross-reference stream named by XRefStm beside Prev, a
Prev chain that loops, offsets that lie, junk before the header, annotations drawn through their
appearance forms) and hostile ones (a Kids cycle, a
Count of 2147483647, an XRefStm that points at itself).

manifest.txt lists one line per file: name, user password ('-' for none), expected outcome ("ok",
"error" for files that must fail cleanly, or "scaled" for a page whose UserUnit pdfinfo does not apply).

Usage: make_pdf_fixtures.py OUTDIR
"""
import os
import subprocess
import sys

CONTENT_A = b"q 0 0 1 rg 50 50 200 100 re f Q 1 0 0 RG 4 w 40 300 m 400 500 l S\n"
CONTENT_B = b"0.2 0.6 0.2 rg 20 20 m 180 20 l 100 250 l h f\n"


class Writer:
    """A PDF body of numbered objects; keeps each object's offset."""

    def __init__(self, header=b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"):
        self.data = bytearray(header)
        self.offsets = {}

    def obj(self, num, body, stream=None):
        self.offsets[num] = len(self.data)
        self.data += b"%d 0 obj\n" % num
        if stream is None:
            self.data += body + b"\nendobj\n"
        else:
            self.data += body + b"\nstream\n" + stream + b"\nendstream\nendobj\n"

    def classic_xref(self, entries, trailer):
        """entries: list of (first, [offset or None]); writes the table and the trailer; answers its offset."""
        start = len(self.data)
        self.data += b"xref\n"
        for first, offsets in entries:
            self.data += b"%d %d\n" % (first, len(offsets))
            for off in offsets:
                if off is None:
                    self.data += b"0000000000 65535 f \n"
                else:
                    self.data += b"%010d 00000 n \n" % off
        self.data += b"trailer\n" + trailer + b"\n"
        return start

    def end(self, xref_offset):
        self.data += b"startxref\n%d\n%%%%EOF\n" % xref_offset


def page_objects(w):
    w.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    w.obj(2, b"<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 5 /MediaBox [0 0 612 792] >>")
    w.obj(3, b"<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /Rotate -90 >>")
    w.obj(4, b"<< /Type /Page /Parent 3 0 R /Contents 7 0 R /CropBox [10 20 300 400] >>")
    w.obj(5, b"<< /Type /Page /Parent 3 0 R /Rotate 450 /MediaBox [0 0 200 300] /Contents 8 0 R >>")
    w.obj(6, b"<< /Type /Pages /Parent 2 0 R /Kids [9 0 R 10 0 R 11 0 R] /Count 3 >>")
    w.obj(7, b"<< /Length %d >>" % len(CONTENT_A), CONTENT_A)
    w.obj(8, b"<< /Length %d >>" % len(CONTENT_B), CONTENT_B)
    w.obj(9, b"<< /Type /Page /Parent 6 0 R >>")
    w.obj(10, b"<< /Type /Page /Parent 6 0 R /Contents [8 0 R 7 0 R] /Rotate 180 >>")
    w.obj(11, b"<< /Type /Page /Parent 6 0 R /Contents 7 0 R /MediaBox [0 0 400 300] >>")
    return 12  # the next free object number


def all_offsets(w, size):
    return [None] + [w.offsets[i] for i in range(1, size)]


def pages_pdf():
    w = Writer()
    size = page_objects(w)
    x = w.classic_xref([(0, all_offsets(w, size))], b"<< /Size %d /Root 1 0 R >>" % size)
    w.end(x)
    return w, size, x


def update_pdf():
    """An incremental update: a new catalog whose page tree holds the last page only."""
    w, size, x = pages_pdf()
    w.obj(12, b"<< /Type /Catalog /Pages 13 0 R >>")
    w.obj(13, b"<< /Type /Pages /Kids [11 0 R] /Count 1 >>")
    x2 = w.classic_xref([(12, [w.offsets[12], w.offsets[13]])], b"<< /Size 14 /Root 12 0 R /Prev %d >>" % x)
    w.end(x2)
    return bytes(w.data)


def xref_stream(w, num, entries, index, size, extra=b""):
    """An uncompressed cross-reference stream of type-1 entries (W [1 4 2]) as object num."""
    rows = bytearray()
    for off in entries:
        if off is None:
            rows += b"\x00" + (0).to_bytes(4, "big") + (0xFFFF).to_bytes(2, "big")
        else:
            rows += b"\x01" + off.to_bytes(4, "big") + (0).to_bytes(2, "big")
    idx = b" ".join(b"%d %d" % p for p in index)
    w.obj(num, b"<< /Type /XRef /W [1 4 2] /Index [%s] /Size %d /Length %d%s >>" % (idx, size, len(rows), extra),
          bytes(rows))


def hybrid_pdf():
    """The oldest section lists the catalog and the root only; the pages are in a cross-reference
    stream that only the newest trailer's XRefStm names, beside its Prev."""
    w = Writer()
    size = page_objects(w)
    old = w.classic_xref([(0, [None, w.offsets[1], w.offsets[2]])], b"<< /Size %d /Root 1 0 R >>" % size)
    stm_num = size
    w.offsets[stm_num] = len(w.data)  # written next
    entries = [w.offsets[i] for i in range(3, size)] + [w.offsets[stm_num]]
    xref_stream(w, stm_num, entries, [(3, size - 2)], size + 1)
    new = w.classic_xref([(0, [None])], b"<< /Size %d /Root 1 0 R /Prev %d /XRefStm %d >>" % (
        size + 1, old, w.offsets[stm_num]))
    w.end(new)
    return bytes(w.data)


def loop_pdf():
    """An update section whose Prev names the update itself."""
    w, size, x = pages_pdf()
    x2 = len(w.data)
    w.classic_xref([(0, [None])], b"<< /Size %d /Root 1 0 R /Prev %d >>" % (size, x2))
    w.end(x2)
    return bytes(w.data)


def xrefstm_loop_pdf():
    """A trailer whose XRefStm is the table's own offset, and whose Prev is the older one."""
    w, size, x = pages_pdf()
    x2 = len(w.data)
    w.classic_xref([(0, [None])], b"<< /Size %d /Root 1 0 R /Prev %d /XRefStm %d >>" % (size, x, x2))
    w.end(x2)
    return bytes(w.data)


def broken_offsets_pdf():
    """Bytes inserted after the catalog: every later offset, startxref's included, lies."""
    w, size, x = pages_pdf()
    data = bytes(w.data)
    cut = w.offsets[2]
    return data[:cut] + b"% inserted after the table was written\n" + data[cut:]


def junk_pdf():
    """100 bytes before the header; the offsets count from the header."""
    w, size, x = pages_pdf()
    return b"J" * 99 + b"\n" + bytes(w.data)


def cycle_pdf():
    w = Writer()
    w.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    w.obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 2 /MediaBox [0 0 100 100] >>")
    w.obj(3, b"<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 3 0 R] /Count 2 >>")
    x = w.classic_xref([(0, all_offsets(w, 4))], b"<< /Size 4 /Root 1 0 R >>")
    w.end(x)
    return bytes(w.data)


def big_count_pdf():
    w = Writer()
    w.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    w.obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 2147483647 /MediaBox [0 0 100 100] >>")
    w.obj(3, b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>")
    w.obj(4, b"<< /Length %d >>" % len(CONTENT_B), CONTENT_B)
    x = w.classic_xref([(0, all_offsets(w, 5))], b"<< /Size 5 /Root 1 0 R >>")
    w.end(x)
    return bytes(w.data)


def annotations_pdf():
    """A page with two annotations whose appearances are forms placed by Rect (one scaled, one chosen
    by AS among states), and a hidden one that must not be drawn."""
    w = Writer()
    form = b"0 0 1 rg 0 0 10 10 re f\n"
    hidden = b"0 g 0 0 100 100 re f\n"
    w.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    w.obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 200] >>")
    w.obj(3, b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [5 0 R 6 0 R 7 0 R] >>")
    w.obj(4, b"<< /Length %d >>" % len(CONTENT_B), CONTENT_B)
    w.obj(5, b"<< /Type /Annot /Subtype /Square /F 4 /Rect [200 100 280 180] /AP << /N 8 0 R >> >>")
    w.obj(6, b"<< /Type /Annot /Subtype /Square /F 4 /Rect [20 150 60 190] /AS /On /AP << /N << /On 8 0 R /Off 9 0 R >> >> >>")
    w.obj(7, b"<< /Type /Annot /Subtype /Square /F 6 /Rect [0 0 300 200] /AP << /N 9 0 R >> >>")
    w.obj(8, b"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length %d >>" % len(form), form)
    w.obj(9, b"<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length %d >>" % len(hidden), hidden)
    x = w.classic_xref([(0, all_offsets(w, 10))], b"<< /Size 10 /Root 1 0 R >>")
    w.end(x)
    return bytes(w.data)


def appearances_pdf():
    """Annotations whose appearances the peers draw in ways easily got wrong: forms without Subtype, a
    Matrix undone by the fit onto Rect, text in a font of the form's resources, and the flags: only
    those printed and not hidden are drawn (F 0 and NoView alone are not; Print with NoView is)."""
    w = Writer()
    square = b"0 0 1 rg 2 2 16 16 re f 1 0 0 rg 2 2 6 6 re f\n"
    text = b"BT /F1 12 Tf 0 0 0.5 rg 2 3 Td (Ab) Tj ET\n"
    w.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    w.obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 200] >>")
    w.obj(3, b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] >>")
    w.obj(4, b"<< /Length %d >>" % len(CONTENT_B), CONTENT_B)
    w.obj(5, b"<< /Type /Annot /Subtype /Square /F 4 /Rect [200 20 280 100] /AP << /N 11 0 R >> >>")
    w.obj(6, b"<< /Type /Annot /Subtype /Square /F 36 /Rect [200 120 240 160] /AP << /N 12 0 R >> >>")
    w.obj(7, b"<< /Type /Annot /Subtype /Square /F 0 /Rect [0 0 300 200] /AP << /N 11 0 R >> >>")
    w.obj(8, b"<< /Type /Annot /Subtype /Square /F 32 /Rect [0 0 300 200] /AP << /N 11 0 R >> >>")
    w.obj(9, b"<< /Type /Annot /Subtype /FreeText /F 4 /Rect [100 150 160 180] /AP << /N 13 0 R >> >>")
    w.obj(10, b"<< /Type /Annot /Subtype /Square /F 6 /Rect [0 0 300 200] /AP << /N 11 0 R >> >>")
    w.obj(11, b"<< /BBox [0 0 20 20] /Length %d >>" % len(square), square)
    w.obj(12, b"<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Matrix [2 0 0 1 7 3] /Length %d >>"
          % len(square), square)
    w.obj(13, b"<< /BBox [0 0 30 15] /Resources << /Font << /F1 14 0 R >> >> /Length %d >>" % len(text), text)
    w.obj(14, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    x = w.classic_xref([(0, all_offsets(w, 15))], b"<< /Size 15 /Root 1 0 R >>")
    w.end(x)
    return bytes(w.data)


def user_unit_pdf():
    """A page whose UserUnit is 2: the peers draw it twice as large in each direction."""
    w = Writer()
    w.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    w.obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    w.obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 150 100] /UserUnit 2 /Contents 4 0 R >>")
    w.obj(4, b"<< /Length %d >>" % len(CONTENT_B), CONTENT_B)
    x = w.classic_xref([(0, all_offsets(w, 5))], b"<< /Size 5 /Root 1 0 R >>")
    w.end(x)
    return bytes(w.data)


def qpdf(args, out_dir):
    subprocess.run(["qpdf"] + args, check=False, cwd=out_dir)  # qpdf exits 3 on warnings


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    manifest = []

    def put(name, data, password="-", outcome="ok"):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        manifest.append((name, password, outcome))

    w, _, _ = pages_pdf()
    put("pages.pdf", bytes(w.data))
    put("update.pdf", update_pdf())
    put("hybrid.pdf", hybrid_pdf())
    put("xref-loop.pdf", loop_pdf())
    put("xrefstm-loop.pdf", xrefstm_loop_pdf())
    put("broken-offsets.pdf", broken_offsets_pdf())
    put("junk-header.pdf", junk_pdf())
    put("annotations.pdf", annotations_pdf())
    put("appearances.pdf", appearances_pdf())
    put("user-unit.pdf", user_unit_pdf(), outcome="scaled")
    put("pages-cycle.pdf", cycle_pdf(), outcome="error")
    put("count-max.pdf", big_count_pdf(), outcome="error")

    made = [
        ("objstm.pdf", ["--object-streams=generate"], "-"),
        ("linearized.pdf", ["--linearize"], "-"),
        ("rc4-40.pdf", ["--encrypt", "user40", "owner40", "40", "--print=n", "--"], "user40"),
        ("rc4-128.pdf", ["--encrypt", "user128", "owner128", "128", "--use-aes=n", "--extract=n", "--"], "user128"),
        ("rc4-open.pdf", ["--encrypt", "", "owneronly", "128", "--use-aes=n", "--print=none", "--"], "-"),
        # AES-128 through crypt filters (revision 4), one with metadata left clear (which changes the key).
        ("aes-128.pdf", ["--encrypt", "useraes", "owneraes", "128", "--use-aes=y", "--"], "useraes"),
        ("aes-128-clearmeta.pdf", ["--encrypt", "", "owneraes", "128", "--use-aes=y", "--cleartext-metadata", "--"], "-"),
        # AES-256: revision 6, revision 5, and revision 6 with the page tree inside encrypted object streams
        # (which opens only once its password is given).
        ("aes-256.pdf", ["--encrypt", "user256", "owner256", "256", "--"], "user256"),
        ("aes-256-r5.pdf", ["--encrypt", "user5", "owner5", "256", "--force-R5", "--"], "user5"),
        ("aes-256-objstm.pdf", ["--object-streams=generate", "--encrypt", "userobjstm", "owner256", "256", "--"], "userobjstm"),
    ]
    for name, args, password in made:
        qpdf(["--allow-weak-crypto"] + args + ["pages.pdf", name], out)
        manifest.append((name, password, "ok"))

    with open(os.path.join(out, "manifest.txt"), "w") as f:
        for name, password, outcome in manifest:
            f.write("%s %s %s\n" % (name, password, outcome))


if __name__ == "__main__":
    main()
