#!/usr/bin/python3
"""Builds the corner-case Type 1 fonts from a URW font.

    make_corner_fonts.py OUTPUT_FOLDER [URW_FONT.t1]

Disassembles the font with t1disasm, renames it CornerCase, makes its charstrings plain (lenIV -1),
adds Subrs (a procedure Subr among them), a custom OtherSubr and glyphs that use seac, flex,
dotsection, sbw, div, the procedure Subr and the custom OtherSubr, plus a glyph procedure that calls
setcachedevice; then t1asm writes CornerCase.pfa (hex eexec), CornerCase.pfb and CornerCase.t1
(binary eexec, the .pfb's segments joined). The glyphs and what each shows are listed in GLYPHS.
"""
import os
import subprocess
import sys

# name: charstring (NimbusSans-Regular's A is 17 667 hsbw; its acute 92 333 hsbw at StandardEncoding 194)
GLYPHS = {
    # seac: A with its acute moved 100 right and 50 up
    "Aseac": "17 667 hsbw 92 100 50 65 194 seac",
    # flex through Subrs 0-2: a bump 30 units deep on the bottom of a square
    "flexbox": "50 600 hsbw 100 100 rmoveto 0 1 callsubr 100 0 rmoveto 2 callsubr -80 0 rmoveto 2 callsubr "
               "20 -30 rmoveto 2 callsubr 60 0 rmoveto 2 callsubr 60 0 rmoveto 2 callsubr 20 30 rmoveto "
               "2 callsubr 80 0 rmoveto 2 callsubr 50 410 100 0 callsubr 0 200 rlineto -200 0 rlineto "
               "closepath endchar",
    # dotsection around the dot of an i-like glyph
    "dotted": "60 300 hsbw 100 0 rmoveto 80 hlineto 400 vlineto -80 hlineto closepath dotsection "
              "0 100 rmoveto 80 hlineto 80 vlineto -80 hlineto closepath dotsection endchar",
    # sbw with a vertical side bearing
    "sbwbox": "40 30 500 0 sbw 0 0 rmoveto 300 hlineto 300 vlineto -300 hlineto closepath endchar",
    # div: coordinates as quotients (whole ones: the oracle rounds fractional coordinates)
    "divided": "30 500 hsbw 1000 8 div 0 rmoveto 900 4 div hlineto 1400 4 div vlineto -225 0 rlineto "
               "closepath endchar",
    # Subr 5 is a procedure: it runs, and the charstring goes on
    "procsubr": "30 500 hsbw 5 callsubr 0 0 rmoveto 200 hlineto 200 vlineto closepath endchar",
    # Subrs 6 and 7 nest; 7 uses its caller's operands
    "nested": "30 500 hsbw 0 0 rmoveto 6 callsubr 0 150 7 callsubr closepath endchar",
    # OtherSubr 4 is the font's own: it turns its two arguments into 200 100
    "othersubr": "30 500 hsbw 30 12 2 4 callothersubr pop pop rmoveto 100 hlineto 100 vlineto closepath endchar",
    # OtherSubr 9 is missing: pop gives the arguments back
    "nothersubr": "30 500 hsbw 30 12 2 9 callothersubr pop pop rmoveto 100 hlineto 100 vlineto closepath endchar",
}
SUBRS = {
    6: "150 0 rlineto return",
    7: "rlineto return",
}
# PostScript lines added to Private and the font: the procedure Subr, the custom OtherSubr, the glyph
# procedure.
PROCEDURE_SUBR = "Subrs 5 { } put"
OTHER_SUBR = "{ pop pop 200 100 }"
GLYPH_PROCEDURE = ("/procglyph { 500 0 0 0 500 700 setcachedevice 0 0 moveto 500 0 lineto 250 700 lineto "
                   "closepath fill }")


def build(folder, source):
    text = subprocess.run(["t1disasm", source], check=True, capture_output=True, text=True).stdout
    text = text.replace("/FontName /NimbusSans-Regular def", "/FontName /CornerCase def")
    text = text.replace("/FullName (Nimbus Sans) readonly def", "/FullName (Corner Case) readonly def")
    text = text.replace("/RD {string currentfile exch readstring pop} executeonly def",
                        "/RD {string currentfile exch readstring pop} executeonly def\n/lenIV -1 def", 1)
    text = text.replace("/ND {noaccess def} executeonly def", "/ND {def} executeonly def", 1)
    text = text.replace("/NP {noaccess put} executeonly def", "/NP {put} executeonly def", 1)
    text = text.replace("} executeonly\n] noaccess def", "} executeonly\n" + OTHER_SUBR + "\n] def", 1)
    text = text.replace("/Subrs 5 array", "/Subrs 8 array", 1)
    subrs = "".join("dup %d {\n\t%s\n\t}NP\n" % (index, body) for index, body in SUBRS.items())
    text = text.replace("\tcallsubr\n\treturn\n\t}NP\nND\n", "\tcallsubr\n\treturn\n\t}NP\n" + subrs + "ND\n", 1)
    count = text.count("\n/", text.index("/CharStrings"))
    text = text.replace("/CharStrings 855 dict", "/CharStrings %d dict" % (855 + len(GLYPHS) + 1), 1)
    glyphs = "".join("/%s {\n\t%s\n\t}ND\n" % (name, body) for name, body in GLYPHS.items())
    text = text.replace("end\nend\nreadonly put\nnoaccess put\n",
                        glyphs + "end\n" + PROCEDURE_SUBR + "\nend\nput\nput\n"
                        "dup /CharStrings get " + GLYPH_PROCEDURE + " put\n", 1)
    assert count > 800
    disassembly = os.path.join(folder, "CornerCase.txt")
    with open(disassembly, "w") as out:
        out.write(text)
    pfa = os.path.join(folder, "CornerCase.pfa")
    pfb = os.path.join(folder, "CornerCase.pfb")
    subprocess.run(["t1asm", "-a", disassembly, pfa], check=True)
    subprocess.run(["t1asm", "-b", disassembly, pfb], check=True)
    # The binary form: the .pfb's segment bodies one after another.
    data = open(pfb, "rb").read()
    binary = bytearray()
    at = 0
    while at + 2 <= len(data) and data[at] == 0x80 and data[at + 1] in (1, 2):
        length = int.from_bytes(data[at + 2:at + 6], "little")
        binary += data[at + 6:at + 6 + length]
        at += 6 + length
    with open(os.path.join(folder, "CornerCase.t1"), "wb") as out:
        out.write(binary)


if __name__ == "__main__":
    build(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else
          "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1")
