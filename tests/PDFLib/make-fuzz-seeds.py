#!/usr/bin/env python3
"""Writes the seed inputs of the PDFOpen fuzz target into fuzz/corpus/PDFOpen/: a small hand-made
document (page tree with inherited boxes and rotation, outlines, an annotation, a form field) and the
forms qpdf makes of it (object streams, linearized, RC4 40 and 128 bit), plus a
copy with a damaged cross-reference table. Run from the repository root; needs qpdf."""
import os
import subprocess
import tempfile

OBJECTS = [
    b"<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R /AcroForm << /Fields [10 0 R] >> >>",
    b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] /Rotate 90 >>",
    b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [6 0 R 10 0 R] >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /CropBox [10 10 290 390] /Rotate 0 /Contents 5 0 R >>",
    b"<< /Length 18 >>\nstream\n0 0 m 100 100 l S\nendstream",
    b"<< /Type /Annot /Subtype /Text /Rect [10 10 50 50] /Contents (Note \\(one\\)) >>",
    b"<< /Type /Outlines /First 8 0 R /Last 9 0 R /Count 2 >>",
    b"<< /Title (First) /Parent 7 0 R /Next 9 0 R /Dest [3 0 R /Fit] >>",
    b"<< /Title <FEFF03A9> /Parent 7 0 R /Prev 8 0 R /Dest [4 0 R /Fit] >>",
    b"<< /FT /Tx /T (name) /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /P 3 0 R >>",
]


def base_pdf():
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(OBJECTS, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(OBJECTS) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(OBJECTS) + 1, xref)
    return bytes(out)


def main():
    target = os.path.join("fuzz", "corpus", "PDFOpen")
    os.makedirs(target, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        base = os.path.join(work, "base.pdf")
        with open(base, "wb") as f:
            f.write(base_pdf())
        variants = {
            "plain.pdf": None,
            "object-streams.pdf": ["--object-streams=generate"],
            "linearized.pdf": ["--linearize"],
            "rc4-40.pdf": ["--allow-weak-crypto", "--encrypt", "user", "owner", "40", "--"],
            "rc4-128.pdf": ["--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--"],
        }
        for name, options in variants.items():
            out = os.path.join(target, name)
            if options is None:
                with open(out, "wb") as f:
                    f.write(base_pdf())
            else:
                subprocess.run(["qpdf", *options, base, out], check=True)
        data = bytearray(base_pdf())
        start = data.index(b"xref\n") + 5
        data[start + 30:start + 40] = b"00000x0000"
        with open(os.path.join(target, "damaged-xref.pdf"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
