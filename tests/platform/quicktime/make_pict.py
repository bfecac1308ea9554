#!/usr/bin/python3
"""Writes version 2 PICT files of flat colour blocks, and the hostile forms the media engine must bound:

  make_pict.py OUT [--size W H] [--frame W H] [--copies N] [--jpeg FILE] [--jpeg-junk N] [--header-byte B]
               [--rows R] [--comment KIND[:TEXT]]... [--comments-after]

The picture is W x H pixels (default 48 x 32) in a DirectBitsRect opcode (32-bit pixels packed per
component with PackBits), repeated --copies times, behind a frame of --frame (default: the picture's size).
--jpeg puts FILE in a compressed picture opcode (0x8200) instead of the pixels; --header-byte fills the
512-byte file header with B (applications keep their own data there); --rows R stops after the first
R rows of the first opcode, as a cut file would (the pixel opcode still states its full size).
--jpeg-junk N puts N bytes other than 0xFF between the JPEG's start and its first marker (libjpeg passes
over them). --comment KIND writes a ShortComment (0x00A0) of that kind, KIND:TEXT a LongComment (0x00A1)
of that kind holding TEXT, before the pixels (after them with --comments-after).
"""
import argparse
import struct

END_OF_PICTURE = 0x00FF


def rect(top, left, bottom, right):
    return struct.pack(">4h", top, left, bottom, right)


def packbits(data):
    """PackBits: runs of 3 to 128 equal bytes, literals of up to 128 between them."""
    out = bytearray()
    i = 0
    literal = bytearray()

    def flush():
        while literal:
            chunk = literal[:128]
            out.append(len(chunk) - 1)
            out.extend(chunk)
            del literal[:128]

    while i < len(data):
        run = 1
        while i + run < len(data) and run < 128 and data[i + run] == data[i]:
            run += 1
        if run >= 3:
            flush()
            out.append(257 - run)
            out.append(data[i])
            i += run
        else:
            literal.extend(data[i:i + run])
            i += run
    flush()
    return bytes(out)


def block_colour(x, y, width, height):
    """Four flat blocks: the one at (x, y) as red, green, blue."""
    right, lower = x >= width // 2, y >= height // 2
    return (200 if not right else 30, 40 if not lower else 220, 120 if right == lower else 60)


def direct_bits(width, height, rows=None):
    """A DirectBitsRect opcode drawing the blocks picture at the origin."""
    row_bytes = width * 4
    pixmap = struct.pack(">H", row_bytes | 0x8000) + rect(0, 0, height, width)
    pixmap += struct.pack(">hhIIIhhhhIII", 0, 4, 0, 72 << 16, 72 << 16, 16, 32, 3, 8, 0, 0, 0)
    body = struct.pack(">HI", 0x009A, 0x000000FF) + pixmap + rect(0, 0, height, width) * 2 + struct.pack(">h", 0)
    packed_rows = {}  # the blocks' rows repeat: each packed once
    for y in range(height if rows is None else rows):
        half = y >= height // 2
        if half not in packed_rows:
            colours = [block_colour(x, y, width, height) for x in range(width)]
            planes = bytes(c[0] for c in colours) + bytes(c[1] for c in colours) + bytes(c[2] for c in colours)
            packed_rows[half] = packbits(planes)
        packed = packed_rows[half]
        body += struct.pack(">H", len(packed)) if row_bytes > 250 else bytes([len(packed)])
        body += packed
    if len(body) % 2:
        body += b"\0"
    return body


def compressed_jpeg(jpeg, width, height):
    """Opcode 0x8200: the compressed picture's header (matrix, matte, mode, source rectangle, accuracy,
    mask) and image description, then the JPEG data."""
    identity = struct.pack(">9i", 1 << 16, 0, 0, 0, 1 << 16, 0, 0, 0, 1 << 30)
    header = struct.pack(">h", 0) + identity + struct.pack(">I", 0) + rect(0, 0, 0, 0) + struct.pack(">h", 64)
    header += rect(0, 0, height, width) + struct.pack(">II", 0, 0)
    description = struct.pack(">I4sIhh", 86, b"jpeg", 0, 0, 0) + struct.pack(">hhIII", 0, 0, 0, 0, 512)
    description += struct.pack(">hhIIIh", width, height, 72 << 16, 72 << 16, len(jpeg), 1)
    description += bytes([12]) + b"Photo - JPEG".ljust(31, b"\0") + struct.pack(">hh", 24, -1)
    assert len(header) == 68 and len(description) == 86
    payload = header + description + jpeg
    body = struct.pack(">HI", 0x8200, len(payload)) + payload
    if len(body) % 2:
        body += b"\0"
    return body


def comments(specs):
    out = b""
    for spec in specs:
        kind, _, text = spec.partition(":")
        if _:
            data = text.encode("latin-1")
            out += struct.pack(">HhH", 0x00A1, int(kind), len(data)) + data
            if len(out) % 2:
                out += b"\0"
        else:
            out += struct.pack(">Hh", 0x00A0, int(kind))
    return out


def picture(width, height, frame, copies, jpeg, header_byte, rows, notes=(), notes_after=False):
    frame_width, frame_height = frame or (width, height)
    ops = struct.pack(">HH", 0x0011, 0x02FF)
    ops += struct.pack(">HhhII", 0x0C00, -2, 0, 72 << 16, 72 << 16) + rect(0, 0, frame_height, frame_width) + b"\0" * 4
    ops += struct.pack(">H", 0x001E)
    ops += struct.pack(">HH", 0x0001, 10) + rect(0, 0, frame_height, frame_width)
    if not notes_after:
        ops += comments(notes)
    if jpeg is not None:
        ops += compressed_jpeg(jpeg, width, height) * copies
    else:
        ops += direct_bits(width, height, rows)
        ops += direct_bits(width, height) * (copies - 1)
    if notes_after:
        ops += comments(notes)
    ops += struct.pack(">H", END_OF_PICTURE)
    body = rect(0, 0, frame_height, frame_width) + ops
    size = struct.pack(">H", (len(body) + 2) & 0xFFFF)
    return bytes([header_byte]) * 512 + size + body


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--size", nargs=2, type=int, default=[48, 32])
    parser.add_argument("--frame", nargs=2, type=int)
    parser.add_argument("--copies", type=int, default=1)
    parser.add_argument("--jpeg")
    parser.add_argument("--header-byte", type=int, default=0)
    parser.add_argument("--rows", type=int)
    parser.add_argument("--jpeg-junk", type=int, default=0)
    parser.add_argument("--comment", action="append", default=[])
    parser.add_argument("--comments-after", action="store_true")
    args = parser.parse_args()
    jpeg = open(args.jpeg, "rb").read() if args.jpeg else None
    if jpeg is not None and args.jpeg_junk:
        jpeg = jpeg[:2] + b"\x5A" * args.jpeg_junk + jpeg[2:]
    with open(args.out, "wb") as f:
        f.write(picture(args.size[0], args.size[1], args.frame, args.copies, jpeg, args.header_byte, args.rows,
                        args.comment, args.comments_after))


if __name__ == "__main__":
    main()
