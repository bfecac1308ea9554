#!/usr/bin/python3
"""Writes the IPTC character set fixtures into tests/COM_Object/iptc-charsets/ (or the folder given): an
8 x 8 JPEG (cjpeg) whose IPTC caption and keyword exiftool writes in a character set, with or without a
coded character set dataset (1:90) declaring it.

  latin1-declared.jpg    1:90 ESC . A (ISO 8859-1); Caption "Crème", Keyword "Zürich"
  latin2-declared.jpg    1:90 ESC - B (ISO 8859-2); Caption "Łódź", Keyword "Kraków"
  cyrillic-declared.jpg  1:90 ESC - L (ISO 8859-5); Caption "Крем", Keyword "Москва"
  utf8-declared.jpg      1:90 ESC % G (UTF-8); Caption "Crème", Keyword "東京"
  latin-undeclared.jpg   no 1:90, Windows-1252; Caption "Crème", Keyword "Zürich"
  unknown-declared.jpg   1:90 ESC $ B (JIS X 0208, a set the reader does not convert); Caption "Cream",
                         Keyword "Tokyo"

exiftool encodes IPTC texts only in its own (Windows) character sets, so the ISO 8859 bytes are handed to
it as Windows-1252 text to be written as Windows-1252: they reach the file unchanged.
"""
import os
import subprocess
import sys
import tempfile

EXIFTOOL = "/usr/bin/exiftool"
CJPEG = "/usr/bin/cjpeg"

FIXTURES = [
    ("latin1-declared.jpg", "ESC . A", "iso8859-1", "Crème", "Zürich"),
    ("latin2-declared.jpg", "ESC - B", "iso8859-2", "Łódź", "Kraków"),
    ("cyrillic-declared.jpg", "ESC - L", "iso8859-5", "Крем", "Москва"),
    ("utf8-declared.jpg", "UTF8", "utf-8", "Crème", "東京"),
    ("latin-undeclared.jpg", None, "cp1252", "Crème", "Zürich"),
    ("unknown-declared.jpg", "ESC $ B", "ascii", "Cream", "Tokyo"),
]


def base_jpeg(folder):
    ppm = os.path.join(folder, "base.ppm")
    with open(ppm, "wb") as out:
        out.write(b"P6\n8 8\n255\n" + b"".join(bytes((x * 32, y * 32, 128)) for y in range(8) for x in range(8)))
    return subprocess.run([CJPEG, "-quality", "90", ppm], check=True, capture_output=True).stdout


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "iptc-charsets")
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        jpeg = base_jpeg(work)
        for name, declaration, encoding, caption, keyword in FIXTURES:
            path = os.path.join(folder, name)
            with open(path, "wb") as out:
                out.write(jpeg)
            arguments = [EXIFTOOL, "-q", "-overwrite_original"]
            if encoding == "utf-8":
                arguments += [b"-IPTC:Caption-Abstract=" + caption.encode(), b"-IPTC:Keywords=" + keyword.encode()]
            else:
                # The bytes of the set, passed and written as Windows-1252.
                arguments += ["-charset", "Latin", "-charset", "iptc=Latin",
                              b"-IPTC:Caption-Abstract=" + caption.encode(encoding),
                              b"-IPTC:Keywords=" + keyword.encode(encoding)]
            if declaration:
                arguments.append("-IPTC:CodedCharacterSet=" + declaration)
            subprocess.run(arguments + [path], check=True)


main()
