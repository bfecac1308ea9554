#!/usr/bin/python3
"""Writes files of many images, each cheap to store and costly to decode:

  make_images.py OUT FORMAT COUNT WIDTH HEIGHT

FORMAT gif: COUNT frames of WIDTH x HEIGHT of one colour (ImageMagick's frame, repeated);
       pbm: COUNT binary PBM images one after another;
       tif: COUNT pages of 1-bit PackBits rows, every page's strip the same bytes.
A 201-frame GIF of 1900 x 1900 is some 700 KB; a 10-image PBM of 1900 x 1900 4.5 MB; a 201-page TIFF of
1900 x 1900 some 25 KB.
"""
import struct
import subprocess
import sys


def gif(count, width, height):
    """One frame of one colour written by ImageMagick, its image descriptor and data repeated."""
    one = subprocess.run(["/usr/bin/convert-im6.q16", "-size", "%dx%d" % (width, height), "xc:black", "gif:-"],
                         check=True, stdout=subprocess.PIPE).stdout
    at = 13 + (3 << ((one[10] & 7) + 1) if one[10] & 0x80 else 0)
    while one[at] == 0x21:  # extensions before the frame
        at += 2
        while one[at]:
            at += one[at] + 1
        at += 1
    assert one[at] == 0x2C
    start = at
    packed = one[at + 9]
    at += 10 + (3 << ((packed & 7) + 1) if packed & 0x80 else 0) + 1
    while one[at]:
        at += one[at] + 1
    at += 1
    return one[:start] + one[start:at] * count + b"\x3b"


def pbm(count, width, height):
    return (b"P4\n%d %d\n" % (width, height) + bytes((width + 7) // 8 * height)) * count


def packbits_zeros(count):
    out = bytearray()
    while count > 0:
        run = min(count, 128)
        out += bytes([257 - run, 0]) if run > 1 else bytes([0, 0])
        count -= run
    return bytes(out)


def tif(count, width, height):
    strip = packbits_zeros((width + 7) // 8) * height
    header = b"II" + struct.pack("<HI", 42, 8 + len(strip) + (len(strip) % 2))
    body = bytearray(header + strip + b"\0" * (len(strip) % 2))
    tags = [(256, 4, width), (257, 4, height), (258, 3, 1), (259, 3, 32773), (262, 3, 0), (273, 4, 8),
            (277, 3, 1), (278, 4, height), (279, 4, len(strip))]
    for page in range(count):
        at = len(body)
        following = at + 2 + 12 * len(tags) + 4 if page + 1 < count else 0
        body += struct.pack("<H", len(tags))
        for tag, kind, value in tags:
            body += struct.pack("<HHI", tag, kind, 1) + (struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value))
        body += struct.pack("<I", following)
    return bytes(body)


def main():
    out, kind, count, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    data = {"gif": gif, "pbm": pbm, "tif": tif}[kind](count, width, height)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
