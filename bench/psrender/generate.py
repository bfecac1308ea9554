#!/usr/bin/env python3
"""Writes the two pages the rendering benchmark draws, the same bytes on every run (a fixed seed):
chart.ps, a dashboard of 24 panels, each clipped to its frame, with gridlines, 400 outlined bars and
6 dashed line series; map.ps, 6000 outlined regions (jittered hexagons, filled and stroked, one in
five with a dashed border) inside an oval clip, with dashed graticule lines and 300 round markers.
Both are US Letter pages of device colours only.
   generate.py OUTPUT-FOLDER"""
import math
import random
import sys

PROLOGUE = """%!PS-Adobe-3.0
%%BoundingBox: 0 0 612 792
%%Pages: 1
%%EndComments
/Pg { moveto { lineto } repeat closepath } bind def
/R { setrgbcolor } bind def
/Fs { gsave fill grestore 0.2 0.2 0.2 R stroke } bind def
%%Page: 1 1
"""


def num(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def polygon(points):
    # The points after the first in reverse order, their count, then the first: Pg's operands.
    rest = " ".join(num(x) + " " + num(y) for x, y in reversed(points[1:]))
    return "%s %d %s %s Pg" % (rest, len(points) - 1, num(points[0][0]), num(points[0][1]))


def chart(rnd):
    out = [PROLOGUE]
    cols, rows = 4, 6
    w, h = 612 / cols, 792 / rows
    for r in range(rows):
        for c in range(cols):
            x0, y0 = c * w + 8, r * h + 8
            pw, ph = w - 16, h - 16
            out.append("gsave %s %s %s %s rectclip\n" % (num(x0), num(y0), num(pw), num(ph)))
            out.append("0.97 0.97 0.95 R %s %s %s %s rectfill\n" % (num(x0), num(y0), num(pw), num(ph)))
            out.append("0.25 setlinewidth [1 2] 0 setdash 0.6 0.6 0.6 R\n")
            for i in range(1, 8):
                y = y0 + ph * i / 8
                out.append("%s %s moveto %s 0 rlineto stroke\n" % (num(x0), num(y), num(pw)))
            out.append("[] 0 setdash 0.4 setlinewidth\n")
            bars = 400 // (rows * cols) + 1
            bw = pw / bars
            for b in range(bars):
                bh = rnd.uniform(0.05, 1.1) * ph  # some run past the frame: the clip cuts them
                out.append("%s %s %s R " % (num(rnd.random()), num(rnd.random()), num(rnd.random())))
                out.append("%s %s %s %s rectfill 0 0 0 R %s %s %s %s rectstroke\n" % (
                    num(x0 + b * bw), num(y0), num(bw * 0.8), num(bh), num(x0 + b * bw), num(y0), num(bw * 0.8), num(bh)))
            for s in range(6):
                out.append("%s %s %s R %s setlinewidth [%s %s] %d setdash 1 setlinejoin\n" % (
                    num(rnd.random()), num(rnd.random()), num(rnd.random()), num(rnd.uniform(0.5, 2.5)),
                    num(rnd.uniform(1, 6)), num(rnd.uniform(1, 4)), s))
                y = y0 + rnd.random() * ph
                pts = []
                for k in range(60):
                    y = min(max(y + rnd.uniform(-ph / 10, ph / 10), y0 - 10), y0 + ph + 10)
                    pts.append("%s %s %s" % (num(x0 + pw * k / 59), num(y), "moveto" if k == 0 else "lineto"))
                out.append(" ".join(pts) + " stroke\n")
            out.append("grestore\n")
    out.append("showpage\n%%EOF\n")
    return "".join(out)


def map_page(rnd):
    out = [PROLOGUE]
    out.append("matrix currentmatrix 306 396 translate 1 1.3 scale newpath 0 0 290 0 360 arc closepath setmatrix clip newpath\n")
    out.append("0.8 0.9 1 R 0 0 612 792 rectfill 0.3 setlinewidth 1 setlinejoin\n")
    size = 5.6
    count = 0
    y = 12.0
    row = 0
    while count < 6000:
        x = 12.0 + (size * 0.87 if row % 2 else 0)
        while x < 600 and count < 6000:
            pts = []
            for k in range(6):
                a = math.pi / 3 * k + math.pi / 6
                rr = size * rnd.uniform(0.85, 1.15)
                pts.append((x + rr * math.cos(a), y + rr * math.sin(a)))
            dashed = count % 5 == 0
            out.append("%s%s %s %s %s R Fs%s\n" % (
                "[1.5 1] 0 setdash " if dashed else "", polygon(pts), num(rnd.uniform(0.4, 1)),
                num(rnd.uniform(0.5, 1)), num(rnd.uniform(0.3, 0.8)), " [] 0 setdash" if dashed else ""))
            x += size * 1.74
            count += 1
        y += size * 1.5
        row += 1
    out.append("0.4 setlinewidth [6 3] 0 setdash 0 0 0.5 R\n")
    for i in range(0, 613, 36):
        out.append("%d 0 moveto %d 792 lineto stroke\n" % (i, i))
    for i in range(0, 793, 36):
        out.append("0 %d moveto 612 %d lineto stroke\n" % (i, i))
    out.append("[] 0 setdash 0.8 0.1 0.1 R\n")
    for _ in range(300):
        out.append("newpath %s %s 2.5 0 360 arc gsave fill grestore 0 0 0 R stroke 0.8 0.1 0.1 R\n" % (
            num(rnd.uniform(20, 592)), num(rnd.uniform(20, 772))))
    out.append("showpage\n%%EOF\n")
    return "".join(out)


def main():
    folder = sys.argv[1]
    with open(folder + "/chart.ps", "w") as f:
        f.write(chart(random.Random(1)))
    with open(folder + "/map.ps", "w") as f:
        f.write(map_page(random.Random(2)))


main()
