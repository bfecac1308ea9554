#!/usr/bin/python3
"""Writes the CFF table of OpenType fonts to files and prints every glyph as fontTools decodes it.

    cff_outlines.py OUTDIR FONT.otf|FONT.cff ...

Per font a line "font CFFFILE" (the table's bytes, written into OUTDIR; a .cff argument is used as
it stands), per glyph "glyph GID NAME WIDTH" and a line of path steps in character space:
"M x y", "L x y", "C x1 y1 x2 y2 x3 y3", "Z", numbers rounded to 0.01. Accented characters
(endchar with four operands) are drawn from their components; subpaths without segments are left out.
"""
import os
import sys

from fontTools.cffLib import CFFFontSet
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.ttLib import TTFont


def number(value):
    value = round(value * 100) / 100
    return "%g" % (value if value != 0 else 0.0)


def steps_of(recording):
    steps = []
    for operator, points in recording:
        if operator == "moveTo":
            steps.append(["M"] + [number(c) for point in points for c in point])
        elif operator in ("lineTo", "curveTo"):
            steps.append([operator[0].upper()] + [number(c) for point in points for c in point])
        elif operator == "closePath":
            if steps and steps[-1][0] == "M":
                steps.pop()  # a subpath without segments
            else:
                steps.append(["Z"])
    if steps and steps[-1][0] == "M":
        steps.pop()
    return " ".join(" ".join(step) for step in steps)


def main():
    outdir = sys.argv[1]
    for index, path in enumerate(sys.argv[2:]):
        if path.endswith(".cff"):
            target = path
            with open(path, "rb") as handle:
                data = handle.read()
        else:
            data = TTFont(path).reader["CFF "]
            target = os.path.join(outdir, "%d.cff" % index)
            with open(target, "wb") as handle:
                handle.write(data)
        import io
        cff = CFFFontSet()
        cff.decompile(io.BytesIO(data), None)
        font = cff[cff.fontNames[0]]
        charstrings = font.CharStrings
        print("font", target)
        for gid, name in enumerate(font.charset):
            charstring = charstrings[name]
            pen = DecomposingRecordingPen(charstrings)
            charstring.draw(pen)
            print("glyph", gid, name, number(charstring.width))
            print(steps_of(pen.value))


if __name__ == "__main__":
    main()
