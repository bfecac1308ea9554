#!/usr/bin/python3
"""Writes a Flate (zlib) stream of 1 GB of zeros in about 1 MB to OUTFILE: one fully flushed block
repeated, then a final empty block. Its check value is not right; nothing that stops at a cap reaches it.

Usage: make_flate_bomb.py OUTFILE
"""
import sys
import zlib

c = zlib.compressobj(9)
z = bytes(1 << 20)
first = c.compress(z) + c.flush(zlib.Z_FULL_FLUSH)
block = c.compress(z) + c.flush(zlib.Z_FULL_FLUSH)
with open(sys.argv[1], "wb") as f:
    f.write(first + block * 1023 + b"\x03\x00" + bytes(4))
