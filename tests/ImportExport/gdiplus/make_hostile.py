#!/usr/bin/env python3
"""Writes the hostile pictures the GDI+ module must refuse or draw safely into hostile/ beside this script:
metafiles whose records overrun or never advance, run-length BMPs whose codes write few or no pixels, one
whose header claims 30000 x 30000 pixels, a BMP and an icon whose palette of one entry is indexed to 255,
a GIF whose table of two colours is, and an icon whose PNG image claims 30000 x 30000. With --corpus DIR,
also writes each into the fuzz corpus DIR behind the byte that picks the page (0: the first)."""
import os
import struct
import sys
import zlib


def placeable_wmf(records):
    """A placeable metafile: the 22-byte placeable header, the 18-byte header, then the records."""
    words = (18 + len(records)) // 2
    header = struct.pack("<HHHIHHH", 1, 9, 0x0300, words, 0, 0x8000, 0)
    place = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 100, 100, 1440, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", place[:20]):
        checksum ^= word
    return place + struct.pack("<H", checksum) + header + records


def emf(records):
    """An enhanced metafile: an 88-byte header record, then the records."""
    total = 88 + len(records)
    header = struct.pack("<II4i4iIIIIHHIII2i2i", 1, 88, 0, 0, 99, 99, 0, 0, 2600, 2600, 0x464D4520, 0x10000,
                         total, 3, 1, 0, 0, 0, 0, 1024, 768, 320, 240)
    return header + records


def rle8_bmp(width, height, codes):
    """An 8-bit run-length BMP with a grey palette of 256 entries."""
    palette = b"".join(struct.pack("<BBBB", i, i, i, 0) for i in range(256))
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(codes), 2835, 2835, 256, 0)
    return struct.pack("<2sIHHI", b"BM", offset + len(codes), 0, 0, offset) + info + palette + codes


def short_palette_dib(width, height):
    """An 8-bit info header declaring one palette entry (green), the entry, then rows of indices 0-255."""
    pixels = bytes(i % 256 for i in range(width * height))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, 1, 0)
    return info, struct.pack("<BBBB", 10, 200, 30, 0), pixels


def short_palette_bmp(width, height):
    info, palette, pixels = short_palette_dib(width, height)
    offset = 14 + len(info) + len(palette)
    return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + info + palette + pixels


def short_palette_ico(side):
    """A one-image icon whose 8-bit image has the short palette, with its (empty) transparency mask."""
    info, palette, pixels = short_palette_dib(side, side)
    info = info[:8] + struct.pack("<i", 2 * side) + info[12:]
    image = info + palette + pixels + bytes(((side + 31) // 32) * 4 * side)
    return struct.pack("<HHHBBBBHHII", 0, 1, 1, side, side, 0, 0, 1, 8, len(image), 22) + image


def short_table_gif(side):
    """A GIF whose colour table holds red and blue and whose pixels are 0-255, each code after a clear code
    so that every code has the 9 bits of the code size 8."""
    codes = [c for i in range(side * side) for c in (256, i % 256)] + [257]
    bits = count = 0
    data = bytearray()
    for code in codes:
        bits |= code << count
        count += 9
        while count >= 8:
            data.append(bits & 255)
            bits >>= 8
            count -= 8
    if count:
        data.append(bits)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255)) + b"\0"
    screen = struct.pack("<6sHHBBB", b"GIF89a", side, side, 0x80, 0, 0) + bytes([255, 0, 0, 0, 0, 255])
    return screen + b"," + struct.pack("<HHHHB", 0, 0, side, side, 0) + b"\x08" + blocks + b";"


def huge_png_ico(side):
    """A one-image icon whose PNG image claims side x side pixels and holds a hundred bytes of them."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(bytes(100))) + chunk(b"IEND", b""))
    return struct.pack("<HHHBBBBHHII", 0, 1, 1, 0, 0, 0, 0, 1, 32, len(png), 22) + png


FIXTURES = {
    # One META_POLYPOLYGON record claiming 32767 polygons, with the counts of two: 56 bytes.
    "polypolygon-overrun.wmf": placeable_wmf(struct.pack("<IHhhhhhh", 9, 0x0538, 32767, 3, 3, 0, 0, 0)),
    # A record of size 0 (it never advances), then the end record.
    "zero-size-record.wmf": placeable_wmf(struct.pack("<IH", 0, 0x0102) + struct.pack("<IH", 3, 0)),
    # EMR_SETBKMODE records of size 0 and of 9 bytes, then EMR_EOF.
    "zero-size-record.emf": emf(struct.pack("<III", 18, 0, 1) + struct.pack("<IIIII", 14, 20, 0, 0, 20)),
    "nine-byte-record.emf": emf(struct.pack("<III", 18, 9, 1) + struct.pack("<IIIII", 14, 20, 0, 0, 20)),
    # 64 x 64 whose codes end the picture at once: 1,080 bytes, no pixel written.
    "rle8-no-pixels.bmp": rle8_bmp(64, 64, b"\x00\x01"),
    # 64 x 64 whose codes write one run of 5 pixels, then jump past the picture's end.
    "rle8-few-pixels.bmp": rle8_bmp(64, 64, b"\x05\xC0\x00\x02\x7F\x7F\x00\x01"),
    # A header claiming 30000 x 30000.
    "rle8-30000.bmp": rle8_bmp(30000, 30000, b"\x00\x01"),
    # 64 x 64 at 8 bits with a palette of one entry: 4 KB whose indices reach 255.
    "short-palette.bmp": short_palette_bmp(64, 64),
    "short-palette.ico": short_palette_ico(32),
    "short-palette.gif": short_table_gif(16),
    "huge-png.ico": huge_png_ico(30000),
}


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hostile")
    os.makedirs(folder, exist_ok=True)
    corpus = sys.argv[2] if len(sys.argv) > 2 and sys.argv[1] == "--corpus" else None
    for name, data in FIXTURES.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        if corpus:
            with open(os.path.join(corpus, "hostile-" + name.replace(".", "-") + ".bin"), "wb") as f:
                f.write(b"\x00" + data)


if __name__ == "__main__":
    main()
