#!/usr/bin/python3
"""Writes a JBIG2 file whose symbol dictionaries are Huffman-coded with refinement coding that carries
its arithmetic contexts from one dictionary to the next, and the picture it encodes:

  segment 0  symbol dictionary, Huffman, one uncompressed collective bitmap per height class;
  segment 1  symbol dictionary, Huffman, each symbol refined from one of segment 0's, contexts retained;
  segment 2  symbol dictionary, Huffman, each symbol refined from one of segment 1's, starting from the
             contexts segment 1 retained ("bitmap coding context used");
  segment 3  page information; segment 4  a Huffman text region placing every symbol of segments 1
  and 2 on the page; end of page, end of file.

Every refinement block is a separate arithmetic-coded block, but the refinement contexts run on from
symbol to symbol and, through the retained flag, from segment 1 into segment 2: decoding segment 2 with
fresh contexts gives wrong pixels.

Usage: make-huffman-context-reuse.py OUTDIR  (writes huffman-context-reuse.jbig2, huffman-context-fresh.jbig2,
the same symbols with the second dictionary coded from fresh contexts, and huffman-context.pbm; the
committed copies are in tests/SharedCodecs/jbig2/generated/)
"""
import os
import random
import struct
import sys

# Standard Huffman tables: (range low, prefix length, range length) in table order; 'oob' and 'low'
# mark the out-of-band and lower-range lines. Prefix codes follow from the lengths in table order.
TABLES = {
    1: [(0, 1, 4), (16, 2, 8), (272, 3, 16), (65808, 3, 32)],
    2: [(0, 1, 0), (1, 2, 0), (2, 3, 0), (3, 4, 3), (11, 5, 6), (75, 6, 32), (0, 6, 'oob')],
    4: [(1, 1, 0), (2, 2, 0), (3, 3, 0), (4, 4, 3), (12, 5, 6), (76, 5, 32)],
    6: [(-2048, 5, 10), (-1024, 4, 9), (-512, 4, 8), (-256, 4, 7), (-128, 5, 6), (-64, 5, 5), (-32, 4, 5),
        (0, 2, 7), (128, 3, 7), (256, 3, 8), (512, 4, 9), (1024, 4, 10), (-2049, 6, 'low'), (2048, 6, 32)],
    8: [(-15, 8, 3), (-7, 9, 1), (-5, 8, 1), (-3, 9, 0), (-2, 7, 0), (-1, 4, 0), (0, 2, 1), (2, 5, 0),
        (3, 6, 0), (4, 3, 4), (20, 6, 1), (22, 4, 4), (38, 4, 5), (70, 5, 6), (134, 5, 7), (262, 6, 7),
        (390, 7, 8), (646, 6, 10), (-16, 9, 'low'), (1670, 9, 32), (0, 2, 'oob')],
    11: [(1, 1, 0), (2, 2, 1), (4, 4, 0), (5, 4, 1), (7, 5, 1), (9, 5, 2), (13, 6, 2), (17, 7, 2),
         (21, 7, 3), (29, 7, 4), (45, 7, 5), (77, 7, 6), (141, 7, 32)],
    15: [(-24, 7, 4), (-8, 6, 2), (-4, 5, 1), (-2, 4, 0), (-1, 3, 0), (0, 1, 0), (1, 3, 0), (2, 4, 0),
         (3, 5, 1), (5, 6, 2), (9, 7, 4), (-25, 7, 'low'), (25, 7, 32)],
}


def prefix_codes(lengths):
    """Canonical prefix codes for the lengths, in order (0: no code)."""
    top = max(lengths)
    count = [0] * (top + 1)
    for length in lengths:
        if length:
            count[length] += 1
    codes = [0] * len(lengths)
    first = 0
    for length in range(1, top + 1):
        first = (first + count[length - 1]) * 2
        code = first
        for i, each in enumerate(lengths):
            if each == length:
                codes[i] = code
                code += 1
    return codes


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.byte = 0
        self.bits = 0

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            self.byte = (self.byte << 1) | ((value >> i) & 1)
            self.bits += 1
            if self.bits == 8:
                self.out.append(self.byte)
                self.byte = self.bits = 0

    def align(self):
        if self.bits:
            self.put(0, 8 - self.bits)

    def raw(self, data):
        self.align()
        self.out += data

    def huffman(self, table, value=None):
        """value None: the out-of-band line."""
        lines = TABLES[table]
        codes = prefix_codes([line[1] for line in lines])
        for (low, length, kind), code in zip(lines, codes):
            if value is None:
                if kind == 'oob':
                    self.put(code, length)
                    return
            elif kind not in ('oob', 'low') and low <= value < low + (1 << kind):
                self.put(code, length)
                self.put(value - low, kind)
                return
        raise ValueError("value %r not in table B.%d" % (value, table))


# MQ coder: Qe, next state after MPS, after LPS, MPS switch.
QE = [(0x5601, 1, 1, 1), (0x3401, 2, 6, 0), (0x1801, 3, 9, 0), (0x0AC1, 4, 12, 0), (0x0521, 5, 29, 0),
      (0x0221, 38, 33, 0), (0x5601, 7, 6, 1), (0x5401, 8, 14, 0), (0x4801, 9, 14, 0), (0x3801, 10, 14, 0),
      (0x3001, 11, 17, 0), (0x2401, 12, 18, 0), (0x1C01, 13, 20, 0), (0x1601, 29, 21, 0), (0x5601, 15, 14, 1),
      (0x5401, 16, 14, 0), (0x5101, 17, 15, 0), (0x4801, 18, 16, 0), (0x3801, 19, 17, 0), (0x3401, 20, 18, 0),
      (0x3001, 21, 19, 0), (0x2801, 22, 19, 0), (0x2401, 23, 20, 0), (0x2201, 24, 21, 0), (0x1C01, 25, 22, 0),
      (0x1801, 26, 23, 0), (0x1601, 27, 24, 0), (0x1401, 28, 25, 0), (0x1201, 29, 26, 0), (0x1101, 30, 27, 0),
      (0x0AC1, 31, 28, 0), (0x09C1, 32, 29, 0), (0x08A1, 33, 30, 0), (0x0521, 34, 31, 0), (0x0441, 35, 32, 0),
      (0x02A1, 36, 33, 0), (0x0221, 37, 34, 0), (0x0141, 38, 35, 0), (0x0111, 39, 36, 0), (0x0085, 40, 37, 0),
      (0x0049, 41, 38, 0), (0x0025, 42, 39, 0), (0x0015, 43, 40, 0), (0x0009, 44, 41, 0), (0x0005, 45, 42, 0),
      (0x0001, 45, 43, 0), (0x5601, 46, 46, 0)]


class MQEncoder:
    """The MQ encoder; contexts are a dict from context value to [state index, MPS] kept by the caller."""

    def __init__(self, contexts):
        self.contexts = contexts
        self.a = 0x8000
        self.c = 0
        self.ct = 12
        self.b = 0  # the byte being built; before the first, one that is not written
        self.written = False
        self.out = bytearray()

    def encode(self, cx, bit):
        state = self.contexts.setdefault(cx, [0, 0])
        qe, nmps, nlps, switch = QE[state[0]]
        if bit == state[1]:
            self.a -= qe
            if self.a & 0x8000 == 0:
                if self.a < qe:
                    self.a = qe
                else:
                    self.c += qe
                state[0] = nmps
                self.renormalise()
            else:
                self.c += qe
        else:
            self.a -= qe
            if self.a < qe:
                self.c += qe
            else:
                self.a = qe
            if switch:
                state[1] = 1 - state[1]
            state[0] = nlps
            self.renormalise()

    def renormalise(self):
        while True:
            self.a <<= 1
            self.c <<= 1
            self.ct -= 1
            if self.ct == 0:
                self.byte_out()
            if self.a & 0x8000:
                break

    def emit(self, shift, mask, ct):
        if self.written:
            self.out.append(self.b)
        self.written = True
        self.b = (self.c >> shift) & 0xFF  # a carry out of the byte went into the one before
        self.c &= mask
        self.ct = ct

    def byte_out(self):
        if self.b == 0xFF:
            self.emit(20, 0xFFFFF, 7)
        elif self.c < 0x8000000:
            self.emit(19, 0x7FFFF, 8)
        else:
            self.b += 1
            if self.b == 0xFF:
                self.c &= 0x7FFFFFF
                self.emit(20, 0xFFFFF, 7)
            else:
                self.emit(19, 0x7FFFF, 8)

    def flush(self):
        temp = self.c + self.a
        self.c |= 0xFFFF
        if self.c >= temp:
            self.c -= 0x8000
        self.c <<= self.ct
        self.byte_out()
        self.c <<= self.ct
        self.byte_out()
        self.out.append(self.b)
        if self.b != 0xFF:
            self.out.append(0xFF)
        self.out.append(0xAC)
        return bytes(self.out)


class Bitmap:
    def __init__(self, width, height, rows=None):
        self.width, self.height = width, height
        self.rows = rows or [[0] * width for _ in range(height)]

    def get(self, x, y):
        return self.rows[y][x] if 0 <= x < self.width and 0 <= y < self.height else 0

    def packed(self):
        data = bytearray()
        for row in self.rows:
            for start in range(0, self.width, 8):
                byte = 0
                for i in range(8):
                    byte = (byte << 1) | (row[start + i] if start + i < self.width else 0)
                data.append(byte)
        return bytes(data)


# Refinement template 0 with its adaptive pixels at their nominal places: the reference pixels around
# (x - dx, y - dy), then the pixels already coded in the new bitmap.
REFERENCE_PIXELS = [(-1, -1), (0, -1), (1, -1), (-1, 0), (0, 0), (1, 0), (-1, 1), (0, 1), (1, 1)]
NEW_PIXELS = [(-1, -1), (0, -1), (1, -1), (-1, 0)]


def refinement_block(bitmap, reference, dx, dy, contexts):
    encoder = MQEncoder(contexts)
    for y in range(bitmap.height):
        for x in range(bitmap.width):
            cx = 0
            for px, py in REFERENCE_PIXELS:
                cx = (cx << 1) | reference.get(x - dx + px, y - dy + py)
            for px, py in NEW_PIXELS:
                cx = (cx << 1) | bitmap.get(x + px, y + py)
            encoder.encode(cx, bitmap.rows[y][x])
    return encoder.flush()


def code_length(count):
    length = 0
    while (1 << length) < count:
        length += 1
    return length


def segment(number, kind, referred, page, data):
    header = struct.pack(">IBB", number, kind, len(referred) << 5) + bytes(referred) + bytes([page])
    return header + struct.pack(">I", len(data)) + data


def export_runs(bits, inputs, new):
    bits.huffman(1, inputs)  # the input symbols are not exported
    bits.huffman(1, new)


def collective_dictionary(classes):
    """classes: [(height, [bitmaps])], heights increasing."""
    bits = BitWriter()
    height = 0
    count = 0
    for class_height, symbols in classes:
        bits.huffman(4, class_height - height)
        height = class_height
        previous = 0
        for symbol in symbols:
            bits.huffman(2, symbol.width - previous)
            previous = symbol.width
        bits.huffman(2, None)
        bits.huffman(1, 0)  # BMSIZE 0: uncompressed
        collective = Bitmap(sum(s.width for s in symbols), class_height)
        x = 0
        for symbol in symbols:
            for y in range(class_height):
                collective.rows[y][x:x + symbol.width] = symbol.rows[y]
            x += symbol.width
        bits.raw(collective.packed())
        count += len(symbols)
    export_runs(bits, 0, count)
    bits.align()
    flags = 0x0001  # SDHUFF; DH B.4, DW B.2, BMSIZE and aggregate counts B.1
    return struct.pack(">HII", flags, count, count) + bytes(bits.out)


def refined_dictionary(inputs, classes, contexts, used, retained):
    """classes: [(height, [(bitmap, reference index, dx, dy)])], heights increasing."""
    count = sum(len(symbols) for _, symbols in classes)
    id_bits = code_length(len(inputs) + count)
    bits = BitWriter()
    height = 0
    for class_height, symbols in classes:
        bits.huffman(4, class_height - height)
        height = class_height
        previous = 0
        for bitmap, index, dx, dy in symbols:
            bits.huffman(2, bitmap.width - previous)
            previous = bitmap.width
            bits.huffman(1, 1)  # one instance: a refinement of a known symbol
            bits.put(index, id_bits)
            bits.huffman(15, dx)
            bits.huffman(15, dy)
            block = refinement_block(bitmap, inputs[index], dx, dy, contexts)
            bits.huffman(1, len(block))
            bits.raw(block)
        bits.huffman(2, None)
    export_runs(bits, len(inputs), count)
    bits.align()
    # SDHUFF, SDREFAGG, contexts used / retained, SDRTEMPLATE 0 with its adaptive pixels at (-1, -1).
    flags = 0x0003 | (used << 8) | (retained << 9)
    return struct.pack(">H", flags) + bytes([0xFF, 0xFF, 0xFF, 0xFF]) + struct.pack(">II", count, count) + \
        bytes(bits.out)


def text_region(width, height, symbols, placements):
    """placements: [(symbol index, x, y)] in one strip, by increasing x, y the top row."""
    bits = BitWriter()
    # Symbol ID code: every symbol the same length, coded through a one-line run-code table.
    length = max(1, code_length(len(symbols)))
    for run in range(35):
        bits.put(1 if run == length else 0, 4)
    for _ in symbols:
        bits.put(0, 1)
    bits.align()
    bits.huffman(11, 1)  # initial STRIPT = -1
    bits.huffman(11, 1)  # the strip at T = 0
    s = None
    for index, x, y in placements:
        if s is None:
            bits.huffman(6, x)
        else:
            bits.huffman(8, x - s)
        bits.put(index, length)
        s = x + symbols[index].width - 1
    bits.huffman(8, None)
    bits.align()
    region = struct.pack(">IIIIB", width, height, 0, 0, 0)
    flags = 0x0001 | (1 << 4)  # SBHUFF, REFCORNER top-left, one strip, OR, no refinement
    return region + struct.pack(">HHI", flags, 0, len(placements)) + bytes(bits.out)


def random_glyph(rng, width, height):
    bitmap = Bitmap(width, height)
    for y in range(height):
        for x in range(width):
            near_edge = min(x, y, width - 1 - x, height - 1 - y)
            bitmap.rows[y][x] = 1 if rng.random() < (0.75 if near_edge < 2 else 0.25) else 0
    return bitmap


def varied(rng, bitmap, width, flips):
    """A copy widened or narrowed to width, with a few pixels flipped."""
    rows = [row[:width] + [0] * (width - len(row[:width])) for row in bitmap.rows]
    for _ in range(flips):
        rows[rng.randrange(bitmap.height)][rng.randrange(width)] ^= 1
    return Bitmap(width, bitmap.height, rows)


def main(outdir):
    rng = random.Random(20261214)
    base = [(9, [random_glyph(rng, w, 9) for w in (7, 8, 8, 10)]),
            (12, [random_glyph(rng, w, 12) for w in (9, 11, 12)])]
    base_symbols = [s for _, symbols in base for s in symbols]

    contexts = {}
    first_classes = [(9, [(varied(rng, base_symbols[i], base_symbols[i].width + i // 2, 6), i, 0, 0)
                          for i in range(4)]),
                     (12, [(varied(rng, base_symbols[i], base_symbols[i].width, 8), i, i - 5, 0)
                           for i in range(4, 7)])]
    first = [bitmap for _, symbols in first_classes for bitmap, _, _, _ in symbols]
    first_data = refined_dictionary(base_symbols, first_classes, contexts, used=0, retained=1)
    second_classes = [(9, [(varied(rng, first[i], first[i].width, 5), i, 0, 1 if i == 2 else 0) for i in range(4)]),
                      (12, [(varied(rng, first[i], first[i].width + 1, 7), i, 0, 0) for i in range(4, 7)])]
    second = [bitmap for _, symbols in second_classes for bitmap, _, _, _ in symbols]
    # The same symbols coded again from fresh contexts: a file that decoders without context reuse read.
    fresh_data = refined_dictionary(first, second_classes, {}, used=0, retained=0)
    second_data = refined_dictionary(first, second_classes, contexts, used=1, retained=0)

    symbols = first + second
    placements = []
    x = 2
    for index, symbol in enumerate(symbols):
        placements.append((index, x, 0))
        x += symbol.width + 1
    width, height = x + 1, 12
    page = Bitmap(width, height)
    for index, px, py in placements:
        symbol = symbols[index]
        for y in range(symbol.height):
            for xx in range(symbol.width):
                if symbol.rows[y][xx]:
                    page.rows[py + y][px + xx] = 1

    for name, second_dictionary in (("reuse", second_data), ("fresh", fresh_data)):
        data = b"\x97JB2\r\n\x1a\n\x01" + struct.pack(">I", 1)
        data += segment(0, 0, [], 1, collective_dictionary(base))
        data += segment(1, 0, [0], 1, first_data)
        data += segment(2, 0, [1], 1, second_dictionary)
        data += segment(3, 48, [], 1, struct.pack(">IIIIBH", width, height, 0, 0, 0, 0))
        data += segment(4, 6, [1, 2], 1, text_region(width, height, symbols, placements))
        data += segment(5, 49, [], 1, b"")
        data += segment(6, 51, [], 0, b"")
        with open(os.path.join(outdir, "huffman-context-%s.jbig2" % name), "wb") as out:
            out.write(data)
    with open(os.path.join(outdir, "huffman-context.pbm"), "wb") as out:
        out.write(b"P4\n%d %d\n" % (width, height) + page.packed())


if __name__ == "__main__":
    main(sys.argv[1])
