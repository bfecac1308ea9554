#!/usr/bin/python3
"""Writes the pages the raster devices are compared on against Ghostscript. The pages are drawn on
216 x 144 units and scaled, per resolution, to a page of typical density for it (a raster of about
1100 x 750 pixels): at each resolution R, pages-R.ps holds every page and handful-R.ps a few, each
with its manifest (pages-R.txt, handful-R.txt): a first line "size <width> <height>" (points), then
one line per page our renderer delivers:
    <our page> <Ghostscript's page> <bw> <name>
bw is 1 for pages painted in black and white only (the one-bit comparison takes those; Ghostscript
dithers grays). A copypage delivers a page there (and erases it) but none here, where the page goes
on: the copypage page is painted only before its copypage, so that ours equals the page Ghostscript
delivers at the copypage, and Ghostscript's showpage after it delivers a blank page besides.

Usage: make_pages.py OUTDIR
"""
import os
import sys

PAGES = []  # (name, bw, body, blank pages Ghostscript delivers after this one, in the handful)


def page(name, bw, body, gs_extra=0, handful=False):
    PAGES.append((name, bw, body, gs_extra, handful))


STAR = "108 130 moveto 0 1 4 { pop 144 rotate 0 -110 rlineto } for closepath"

page("fill rules", 1, """
0 setgray
gsave 0 72 translate 0.6 0.6 scale -40 -50 translate 60 20 moveto 120 130 lineto 180 20 lineto 30 90 lineto
  190 90 lineto closepath fill grestore
gsave 72 72 translate 0.6 0.6 scale -40 -50 translate 60 20 moveto 120 130 lineto 180 20 lineto 30 90 lineto
  190 90 lineto closepath eofill grestore
144 20 moveto 206 20 lineto 206 124 lineto 144 124 lineto closepath
160 40 moveto 160 104 lineto 190 104 lineto 190 40 lineto closepath fill
20 10 moveto 60 10 lineto 60 50 lineto 20 50 lineto closepath 30 20 moveto 50 20 lineto 50 40 lineto 30 40 lineto
  closepath eofill
""", handful=True)

page("caps and joins", 1, """
0 setgray 9 setlinewidth
0 1 2 { dup setlinecap 30 mul 20 add dup 20 moveto 100 lineto stroke } for
0 1 2 { dup setlinejoin 2 setlinecap 45 mul 110 add dup 30 moveto dup 20 add 110 lineto 40 add 30 lineto stroke } for
1 setlinewidth 0 setlinejoin 0 setlinecap 100 125 moveto 200 135 lineto stroke
0.1 setlinewidth 100 115 moveto 200 120 lineto stroke
""", handful=True)

page("dashes", 1, """
0 setgray 4 setlinewidth
[12 6] 0 setdash 10 125 moveto 206 125 lineto stroke
[9 4 1 4] 5 setdash 1 setlinecap 10 105 moveto 206 105 lineto stroke
[20 10] 0 setdash 0 setlinecap 2 setlinewidth 60 50 40 0 360 arc closepath stroke
[6 3] 2 setdash 6 setlinewidth 2 setlinejoin 120 20 moveto 150 80 lineto 180 20 lineto 206 60 lineto stroke
""", handful=True)

page("nested clips", 1, """
0 setgray
10 10 120 120 rectclip 70 70 50 0 360 arc clip newpath
0 0 216 144 rectfill
1 setgray 8 setlinewidth 0 0 moveto 216 144 lineto stroke
initclip 0 setgray
gsave 140 20 moveto 206 20 lineto 206 124 lineto 140 124 lineto closepath 155 35 moveto 155 109 lineto
  191 109 lineto 191 35 lineto closepath eoclip newpath 130 0 86 144 rectfill grestore
160 60 30 30 rectfill
""", handful=True)

page("gray levels", 0, """
0 1 9 { dup 10 div setgray 20 mul 10 add 20 20 100 rectfill } for
0.5 setgray 4 setlinewidth 10 10 moveto 206 134 lineto stroke
""")

page("three colour spaces", 0, """
1 0 0 setrgbcolor 10 10 60 60 rectfill
0 0.5 1 setrgbcolor 50 40 60 60 rectfill
0.2 0.7 0.3 setrgbcolor 6 setlinewidth 10 130 moveto 100 80 lineto stroke
0 1 1 0 setcmykcolor 120 10 40 60 rectfill
0.3 0 0.6 0.2 setcmykcolor 140 50 60 60 rectfill
0 0 0 0.5 setcmykcolor 180 20 20 110 rectfill
0.25 setgray 120 120 80 14 rectfill
""", handful=True)

page("cmyk overprint", 0, """
0 1 0 0 setcmykcolor 20 20 120 80 rectfill
true setoverprint 1 0 0 0 setcmykcolor 80 50 120 80 rectfill
false setoverprint 0 0 1 0 setcmykcolor 10 110 60 25 rectfill
""")

page("settransfer and out-of-range gray", 0, """
0 setgray 0 0 216 72 rectfill
1.5 setgray 20 20 60 30 rectfill
-0.5 setgray 100 90 60 30 rectfill
gsave { 1 exch sub } settransfer 0.2 setgray 150 10 50 50 rectfill 1 setgray 10 80 50 50 rectfill grestore
""")

page("erasepage", 1, """
0 setgray 0 0 216 144 rectfill erasepage
0 setgray 40 40 60 60 rectfill
""")

page("copypage", 1, """
0 setgray 20 20 50 50 rectfill 100 60 50 50 rectfill copypage
""", gs_extra=1)

page("PageSize request ignored", 1, """
<< /PageSize [72 72] >> setpagedevice
0 setgray 150 100 60 40 rectfill 5 5 10 10 rectfill
""")

page("page procedures", 1, """
<< /BeginPage { pop 0 setgray 200 128 16 16 rectfill } /EndPage { exch pop 2 ne } >> setpagedevice
0 setgray 20 20 80 80 rectfill
""")


# text centred and framed by charpath pathbbox (the box leaves out the advance charpath leaves as the
# current point); the glyphs are filled as outlines, since the two renderers hint shown glyphs apart
page("text centred by charpath pathbbox", 1, """
/Helvetica-Bold findfont 24 scalefont setfont 0 setgray
/box { newpath 0 0 moveto false charpath pathbbox } def
(Centred) dup box pop exch pop add 2 div 108 exch sub 90 moveto false charpath fill
2 setlinewidth newpath 20 30 moveto (Framed) false charpath gsave fill grestore pathbbox
  exch 3 index sub exch 2 index sub rectstroke
""")


# Units to points at each resolution.
SCALES = {72: 5.0, 150: 2.5, 300: 1.25}


# forms: execform under form matrices and nested forms, painting inside their BBox (Ghostscript clips a
# form to it; a grestore inside PaintProc pops Ghostscript's own state: both are left to the unit tests)
page("forms", 1, """
/Square << /FormType 1 /BBox [0 0 20 20] /Matrix [1 0 0 1 0 0] /PaintProc { pop 0 0 20 20 rectfill } >> def
/Pair << /FormType 1 /BBox [0 0 60 20] /Matrix [0.5 0 0 0.5 0 0]
  /PaintProc { pop Square execform 30 0 translate Square execform } >> def
0 setgray
gsave 10 10 translate Square execform grestore
gsave 40 10 translate << /FormType 1 /BBox [0 0 20 20] /Matrix [2 0 0 1 0 0]
  /PaintProc { pop 0 0 10 20 rectfill } >> execform grestore
gsave 110 10 translate 30 rotate Square execform grestore
gsave 150 20 translate Pair execform grestore
gsave 20 80 translate << /FormType 1 /BBox [0 0 10 10] /Matrix [3 0 0 3 0 0]
  /PaintProc { pop 0 0 10 10 rectfill } >> execform 40 0 10 10 rectfill grestore
gsave 100 70 translate << /FormType 1 /BBox [0 0 50 50] /Matrix [1 0 0 -1 0 50]
  /PaintProc { pop 0 0 moveto 50 0 lineto 0 40 lineto closepath fill } >> execform grestore
""")

def write(outdir, stem, pages, scale):
    ours = 0
    theirs = 0
    width, height = 216 * scale, 144 * scale
    with open(os.path.join(outdir, stem + ".ps"), "w") as ps, open(os.path.join(outdir, stem + ".txt"), "w") as manifest:
        ps.write("%%!PS-Adobe-3.0\n%%%%BoundingBox: 0 0 %g %g\n%%%%EndComments\n" % (width, height))
        manifest.write("size %g %g\n" % (width, height))
        for name, bw, body, gs_extra, _ in pages:
            ours += 1
            theirs += 1
            ps.write("%% " + name + "\n%g dup scale\n" % scale + body.strip() + "\nshowpage\n")
            manifest.write("%d %d %d %s\n" % (ours, theirs, bw, name))
            theirs += gs_extra


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    for dpi, scale in SCALES.items():
        write(outdir, "pages-%d" % dpi, PAGES, scale)
        write(outdir, "handful-%d" % dpi, [p for p in PAGES if p[4]], scale)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
