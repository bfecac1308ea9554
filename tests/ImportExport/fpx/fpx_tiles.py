#!/usr/bin/python3
"""Reads a FlashPix file with olefile: prints its storages and streams, the image's resolutions and the
highest resolution's layout, and writes that resolution's tiles out: uncompressed tiles assembled into a
PPM picture (the first three channels), JPEG tiles as tile<N>.jpg files.

Usage: fpx_tiles.py FILE OUTDIR
"""
import struct
import sys

import olefile


def main(path, outdir):
    ole = olefile.OleFileIO(path)
    for entry in sorted(ole.listdir(streams=True, storages=True)):
        print("entry " + "/".join(name.replace("\x05", "\\005").replace("\x01", "\\001") for name in entry))
    image = "Data Object Store 000001"
    contents = ole.getproperties([image, "\x05Image Contents"])
    count = contents[0x01000000]
    print("resolutions %d highest %dx%d" % (count, contents[0x01000002], contents[0x01000003]))
    top = "Resolution %04d" % (count - 1)
    header = ole.openstream([image, top, "Subimage 0000 Header"]).read()
    data = ole.openstream([image, top, "Subimage 0000 Data"]).read()
    (_, width, height, tiles, tile_w, tile_h, channels, table, entry_len) = struct.unpack_from("<9I", header, 0)
    print("top %dx%d tiles %d of %dx%d channels %d" % (width, height, tiles, tile_w, tile_h, channels))
    across = (width + tile_w - 1) // tile_w
    pixels = bytearray(width * height * 3)
    kinds = set()
    for index in range(tiles):
        offset, size, kind, _subtype = struct.unpack_from("<4I", header, table + index * entry_len)
        tile = data[offset:offset + size]
        kinds.add(kind)
        if kind == 2:
            with open("%s/tile%d.jpg" % (outdir, index), "wb") as out:
                out.write(tile)
            continue
        tx, ty = index % across, index // across
        for y in range(tile_h):
            for x in range(tile_w):
                px, py = tx * tile_w + x, ty * tile_h + y
                if px < width and py < height:
                    source = (y * tile_w + x) * channels
                    pixels[(py * width + px) * 3:(py * width + px) * 3 + 3] = tile[source:source + 3]
    print("compression " + ",".join(str(k) for k in sorted(kinds)))
    if kinds == {0}:
        with open(outdir + "/top.ppm", "wb") as out:
            out.write(b"P6\n%d %d\n255\n" % (width, height))
            out.write(bytes(pixels))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
