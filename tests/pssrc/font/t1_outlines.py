#!/usr/bin/python3
"""Prints the unhinted outlines of every glyph of Type 1 font files as fontTools decodes them.

    t1_outlines.py FONT.t1 ...

Per font a line "font PATH", per glyph "glyph NAME WIDTH" and a line of path steps in character
space: "M x y", "L x y", "C x1 y1 x2 y2 x3 y3", "Z", numbers rounded to 0.01.
"""
import sys

from fontTools.pens.recordingPen import RecordingPen
from fontTools.t1Lib import T1Font


def number(value):
    value = round(value * 100) / 100
    return "%g" % (value if value != 0 else 0.0)


def main():
    for path in sys.argv[1:]:
        print("font", path)
        glyphs = T1Font(path).getGlyphSet()
        for name in sorted(glyphs.keys()):
            pen = RecordingPen()
            glyph = glyphs[name]
            glyph.draw(pen)
            steps = []
            for operator, points in pen.value:
                letter = {"moveTo": "M", "lineTo": "L", "curveTo": "C", "closePath": "Z", "endPath": ""}[operator]
                if letter:
                    steps.append(" ".join([letter] + [number(c) for point in points for c in point]))
            print("glyph", name, number(glyph.width))
            print(" ".join(steps))


if __name__ == "__main__":
    main()
