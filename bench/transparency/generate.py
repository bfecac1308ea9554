#!/usr/bin/python3
"""Writes the transparency benchmark page, A4: 1000 rectangles in random colours, blend modes and
opacities, part of them inside an isolated group, part inside a knockout group and part under a
luminosity mask, for one colour model ("rgb" or "cmyk"), as page-<model>.pdf for the peers and as
page-<model>.ops (the device calls, in points, rows top down) for ours.

usage: generate.py <folder>"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "pssrc", "device"))
import make_transparency_sheet as sheet  # noqa: E402

sheet.WIDTH, sheet.HEIGHT = 595, 842


def rects(rng, model, count):
    items = []
    n = 3 if model == "rgb" else 4
    for _ in range(count):
        x0, y0 = rng.randrange(0, 540), rng.randrange(0, 790)
        x1, y1 = min(x0 + rng.randrange(8, 160), 595), min(y0 + rng.randrange(8, 160), 842)
        colour = tuple(round(rng.random(), 3) for _ in range(n))
        items.append(sheet.fill(x0, y0, x1, y1, colour, round(rng.uniform(0.3, 1), 3), rng.randrange(16)))
    return items


def page(model):
    rng = random.Random(45)
    items = rects(rng, model, 700)
    items.append(("group", 0x5, 0.8, 0, rects(rng, model, 100)))
    items.append(("group", 0x3, 1, 0, rects(rng, model, 100)))
    mask = [("gfill", x, 0, x + 40, 842, 1, (x % 200) / 200) for x in range(0, 595, 40)]
    items.append(("masked", "L", 0, "identity", mask, rects(rng, model, 100)))
    return items


def main():
    folder = sys.argv[1]
    for model in ("rgb", "cmyk"):
        items = page(model)
        sheet.PDF(model).write(items, os.path.join(folder, "page-%s.pdf" % model))
        ops = []
        sheet.write_ops(model, items, ops)
        with open(os.path.join(folder, "page-%s.ops" % model), "w") as f:
            f.write("\n".join(ops) + "\n")


if __name__ == "__main__":
    main()
