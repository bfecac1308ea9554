#!/usr/bin/python3
"""Writes small hostile PDF files into OUTDIR, one per road they take; tests read them and the Document
fuzz target keeps them in its corpus.

Collections (reclaim.*.pdf): each page makes the interpreter load an object while C++ code holds an
object it has just made (a colour space, a shading or a function being copied, an image's dictionary).
The object loaded carries a padding array of a few thousand numbers, whose reading crosses a collection
point when collections come every few kilobytes of allocation (as the tests and the fuzz target pace
them): a collection there must not free what the C++ code holds.

PostScript from PDF (ps.*.pdf): PDF functions, fonts and content are data; none of them may run
PostScript: a tint transform given as a procedure, an embedded Type 1 program that paints, erases the
page, lists folders or writes to standard output, OtherSubrs past the built-in ones, an embedded CMap
program, and `//name` in a content stream.

Usage: make_hostile_pdfs.py OUTDIR
"""
import os
import sys

PADDING = b"/Padding [" + b"0 " * 3000 + b"]"


def document(content, resources, objects, page_extra=b""):
    """One page (objects 1-4) drawing the content with the resources; objects numbered from 5 follow."""
    bodies = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>",
        b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources " + resources + page_extra + b" >>",
        stream(content),
    ] + objects
    data = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(bodies, 1):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    table = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(bodies) + 1)
    for offset in offsets:
        data += b"%010d 00000 n \n" % offset
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(bodies) + 1, table)
    return bytes(data)


def stream(data, extra=b""):
    return b"<< /Length %d%s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"


# A two-colour lookup (white, red) as a padded stream: object 5 in the files that use it.
LOOKUP = stream(b"\xff\xff\xff\xff\x00\x00", b" " + PADDING)
INDEXED = b"[/Indexed /DeviceRGB 1 5 0 R]"
IMAGE_DATA = bytes([1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1])


def reclaim_fixtures():
    sampled = stream(b"\xff\x00\x00\xff\xff\xff", b" /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] "
                     b"/BitsPerSample 8 " + PADDING)
    exponential = b"<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 " + PADDING + b" >>"
    transfer = b"<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 " + PADDING + b" >>"
    image = stream(IMAGE_DATA, b" /Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace "
                   + INDEXED)
    return {
        # An image XObject whose Indexed space's lookup is loaded while its copy is being built.
        "reclaim.indexed-image.pdf": document(b"q 80 0 0 80 10 10 cm /Im Do Q", b"<< /XObject << /Im 6 0 R >> >>",
                                              [LOOKUP, image]),
        # A Separation space whose tint transform is a sampled function stream.
        "reclaim.separation.pdf": document(b"/CS0 cs 0 sc 10 10 80 80 re f",
                                           b"<< /ColorSpace << /CS0 [/Separation /Spot /DeviceRGB 5 0 R] >> >>",
                                           [sampled]),
        # A shading whose function is loaded while the shading's copy is being built.
        "reclaim.shading.pdf": document(b"/Sh sh", b"<< /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB "
                                        b"/Coords [0 0 100 0] /Function 5 0 R >> >> >>", [exponential]),
        # cs and sc of an Indexed space resource.
        "reclaim.indexed-cs.pdf": document(b"/CS1 cs 1 sc 10 10 80 80 re f", b"<< /ColorSpace << /CS1 " + INDEXED +
                                           b" >> >>", [LOOKUP]),
        # An inline image naming that Indexed space.
        "reclaim.inline-image.pdf": document(b"q 80 0 0 80 10 10 cm BI /W 4 /H 4 /BPC 8 /CS /CS1 ID " + IMAGE_DATA +
                                             b" EI Q", b"<< /ColorSpace << /CS1 " + INDEXED + b" >> >>", [LOOKUP]),
        # A graphics state whose transfer function is loaded while the state's entry is being copied.
        "reclaim.extgstate.pdf": document(b"/G gs 0.5 g 10 10 80 80 re f",
                                          b"<< /ExtGState << /G << /TR 5 0 R >> >> >>", [transfer]),
        # A tiling pattern whose resources are loaded after its dictionary was copied.
        "reclaim.pattern.pdf": document(
            b"/Pattern cs /P scn 10 10 80 80 re f", b"<< /Pattern << /P 5 0 R >> >>",
            [stream(b"1 0 0 rg 0 0 5 5 re f", b" /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                    b"/BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources 6 0 R"),
             b"<< /ProcSet [/PDF] " + PADDING + b" >>"]),
    }


# A Type 1 program in clear text with unencrypted charstrings (lenIV -1): .notdef, and A, a square
# of 800 units. HOSTILE runs before the font is defined; PRIVATE and GLYPH_A may be replaced.
TYPE1 = b"""%!FontType1-1.0: Hostile 001.000
12 dict begin
/FontName /Hostile def /FontType FONTTYPE def /PaintType 0 def
/FontMatrix [0.001 0 0 0.001 0 0] readonly def
/FontBBox {0 0 1000 1000} readonly def
/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for dup 65 /A put readonly def
/Private 8 dict dup begin
/RD {string currentfile exch readstring pop} executeonly def
/ND {noaccess def} executeonly def
/NP {noaccess put} executeonly def
/lenIV -1 def /password 5839 def /MinFeature {16 16} def /Subrs 0 array def
PRIVATE
end def
/CharStrings 2 dict dup begin
/.notdef <8BF8880D0E> def
/A GLYPH_A def
end def
HOSTILE
currentdict end
dup /FontName get exch definefont pop
"""
SQUARE = b"<8BFA7C0D EFEF15 F9B48B05 8BF9B405 FDB48B05 090E>"
GREEN_PAGE = b"0 1 0 setrgbcolor 0 0 100 100 rectfill"


def type1(hostile=b"", private=b"", glyph=SQUARE, font_type=b"1"):
    return (TYPE1.replace(b"HOSTILE", hostile).replace(b"PRIVATE", private).replace(b"GLYPH_A", glyph)
            .replace(b"FONTTYPE", font_type))


def embedded_font_page(program):
    """A blue square, then the letter A of the embedded font (a black square) over part of it."""
    return document(b"0 0 1 rg 10 10 80 80 re f 0 g BT /F1 40 Tf 10 10 Td (A) Tj ET",
                    b"<< /Font << /F1 5 0 R >> >>",
                    [b"<< /Type /Font /Subtype /Type1 /BaseFont /Hostile /FirstChar 65 /LastChar 65 /Widths [1000] "
                     b"/FontDescriptor 6 0 R >>",
                     b"<< /Type /FontDescriptor /FontName /Hostile /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
                     b"/Ascent 1000 /Descent 0 /CapHeight 1000 /StemV 80 /FontFile 7 0 R >>",
                     stream(program)])


def cmap_page(program):
    """A Type 0 font whose Encoding is an embedded CMap program, over a blue square."""
    return document(b"0 0 1 rg 10 10 80 80 re f 0 g BT /F0 40 Tf 10 10 Td <0041> Tj ET",
                    b"<< /Font << /F0 5 0 R >> >>",
                    [b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding 6 0 R /DescendantFonts [7 0 R] >>",
                     stream(program),
                     b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Hostile /CIDSystemInfo << /Registry (Adobe) "
                     b"/Ordering (Identity) /Supplement 0 >> /DW 1000 >>"])


CMAP = b"""/CIDInit /ProcSet findresource begin
12 dict begin
begincmap
/CMapName /Hostile-H def /CMapType 1 def
1 begincodespacerange <0000> <FFFF> endcodespacerange
HOSTILE
1 begincidrange <0000> <FFFF> 0 endcidrange
endcmap
CMapName currentdict /CMap defineresource pop
end end
"""

# What a hostile program tries: paint the page green, erase it, list the server's folders, write to
# the standard output, print the job's folder.
HOSTILE = {
    "paints": GREEN_PAGE,
    "erases": b"erasepage",
    "lists": b"(/*) {print (\\n) print} 4096 string filenameforall",
    "stdout": b"(%stdout) (w) file dup (LEAKED) writestring flushfile",
    "pwd": b"_pwd print",
}


def postscript_fixtures():
    files = {
        # A Separation space whose tint transform is a procedure (green for every tint).
        "ps.tint-procedure.pdf": document(b"/CS0 cs 1 sc 10 10 80 80 re f",
                                          b"<< /ColorSpace << /CS0 [/Separation /Spot /DeviceRGB {pop 0 1 0}] >> >>", []),
        # //name in content: no lookup (the version would be shown).
        "ps.immediate-name.pdf": document(b"BT /F1 40 Tf 10 10 Td //version Tj ET",
                                          b"<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
                                          []),
        # A well-made program: its font draws.
        "ps.fontfile-clean.pdf": embedded_font_page(type1()),
        # A program defining a Type 3 font whose BuildChar paints.
        "ps.fontfile-type3.pdf": embedded_font_page(type1(font_type=b"3", private=b"",
                                                          hostile=b"/BuildChar {pop pop " + GREEN_PAGE + b"} def")),
        # OtherSubrs past the built-in ones, called by the glyph: 0 4 callothersubr.
        "ps.othersubrs.pdf": embedded_font_page(type1(private=b"/OtherSubrs [{} {} {} {} {" + GREEN_PAGE + b"}] def",
                                                      glyph=b"<8BFA7C0D 8B8F0C10 EFEF15 F9B48B05 8BF9B405 FDB48B05 090E>")),
        # A glyph given as a procedure.
        "ps.glyph-procedure.pdf": embedded_font_page(type1(glyph=b"{" + GREEN_PAGE + b"}")),
    }
    for name, action in HOSTILE.items():
        files["ps.fontfile-%s.pdf" % name] = embedded_font_page(type1(hostile=action))
        files["ps.cmap-%s.pdf" % name] = cmap_page(CMAP.replace(b"HOSTILE", action))
    return files


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in {**reclaim_fixtures(), **postscript_fixtures()}.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
