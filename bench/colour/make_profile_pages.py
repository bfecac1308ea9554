#!/usr/bin/env python3
"""Writes the pages bench/colour/profiles.sh renders through the ICC profiles, into the folder given:
  fills.ps   a US Letter page of 12000 squares, each its own colour: ICCBased CMYK (the built-in press
             profile), ICCBased gray and Lab, in turn;
  image.ps   a 4000 x 3000 ICCBased CMYK image (8 bits, smooth gradients with noise) on 8 x 6 inches of
             a US Letter page, its samples in image.cmyk;
and the profiles under the names the interpreter looks for (icc/srgb.icc, ...), copied from the build.
  make_profile_pages.py FOLDER BUILT_PROFILES_FOLDER
"""
import os
import random
import shutil
import sys


def main():
    folder, built = sys.argv[1], sys.argv[2]
    icc = os.path.join(folder, "icc")
    os.makedirs(icc, exist_ok=True)
    for source, name in (("SRGB.icc", "srgb.icc"), ("GRAY.icc", "jqxgray.icc"), ("CMYK.icc", "jqxcmyk.icc")):
        shutil.copyfile(os.path.join(built, source), os.path.join(icc, name))
    cmyk = "[/ICCBased << /N 4 /DataSource (%s) (r) file >>]" % os.path.join(icc, "jqxcmyk.icc")
    gray = "[/ICCBased << /N 1 /DataSource (%s) (r) file >>]" % os.path.join(icc, "jqxgray.icc")
    lab = "[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-128 127 -128 127] >>]"
    rng = random.Random(7)
    lines = ["%!PS", "/c %s def /g %s def /l %s def" % (cmyk, gray, lab)]
    for i in range(12000):
        x, y = 18 + (i % 120) * 4.8, 18 + (i // 120) * 7.5
        kind = i % 3
        if kind == 0:
            colour = "c setcolorspace %.3f %.3f %.3f %.3f setcolor" % tuple(rng.random() for _ in range(4))
        elif kind == 1:
            colour = "g setcolorspace %.3f setcolor" % rng.random()
        else:
            colour = "l setcolorspace %.1f %.1f %.1f setcolor" % (rng.uniform(0, 100), rng.uniform(-80, 80),
                                                                   rng.uniform(-80, 80))
        lines.append("%s %.1f %.1f 4.5 7 rectfill" % (colour, x, y))
    lines.append("showpage")
    with open(os.path.join(folder, "fills.ps"), "w") as out:
        out.write("\n".join(lines) + "\n")

    width, height = 4000, 3000
    with open(os.path.join(folder, "image.cmyk"), "wb") as out:
        noise = bytes(rng.randrange(16) for _ in range(4096))
        for y in range(height):
            row = bytearray(width * 4)
            for x in range(width):
                n = noise[(x * 7 + y * 13) & 4095]
                row[4 * x] = (x * 255 // width + n) & 255
                row[4 * x + 1] = (y * 255 // height + n) & 255
                row[4 * x + 2] = ((x + y) * 255 // (width + height)) & 255
                row[4 * x + 3] = (abs(x - 2000) * 96 // 2000) & 255
            out.write(row)
    with open(os.path.join(folder, "image.ps"), "w") as out:
        out.write("%%!PS\n%s setcolorspace\n18 18 translate 576 432 scale\n"
                  "<< /ImageType 1 /Width %d /Height %d /BitsPerComponent 8 /Decode [0 1 0 1 0 1 0 1]\n"
                  "   /ImageMatrix [%d 0 0 -%d 0 %d] /DataSource (%s) (r) file >> image\nshowpage\n"
                  % (cmyk, width, height, width, height, height, os.path.join(folder, "image.cmyk")))


main()
