#!/usr/bin/python3
"""Writes TrueType fonts as PostScript Type 42 and CIDFontType 2 font programs.

    make_type42.py type42  FONT.ttf NAME OUT.ps   a Type 42 font NAME (StandardEncoding, CharStrings
                                                  from the post names), defined with definefont
    make_type42.py glyphdirectory FONT.ttf NAME OUT.ps  the Type 42 font with a GlyphDirectory of the
                                                  glyphs A, a and g
    make_type42.py cidtype2 FONT.ttf NAME OUT.ps  a CIDFontType 2 font NAME (Registry Adobe, Ordering
                                                  Identity) whose CIDMap maps CID c to the glyph of the
                                                  Unicode value c, for c below 256, defined as a CIDFont
                                                  resource
    make_type42.py broken KIND FONT.ttf OUT.ttf   a damaged copy of a TrueType file (fontTools), KIND one
                                                  of BROKEN_KINDS, or symbol-cmap (a symbolic copy)

The sfnts strings end at table boundaries, and inside glyf at glyph boundaries, each at most 65534
bytes, as interpreters that read tables string by string need.
"""
import struct
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

MAX_STRING = 64000  # below the longest string the scanner reads (65,535 bytes)


def tables(data):
    """(tag, offset, length) of the file's tables, by offset."""
    count = struct.unpack(">H", data[4:6])[0]
    entries = []
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        entries.append((tag.decode("latin-1"), offset, length))
    return sorted(entries, key=lambda e: e[1])


def glyph_offsets(font_path):
    font = TTFont(font_path)
    return font["loca"].locations if "loca" in font else []


def split_points(data, font_path):
    """Offsets where a string may end: table starts and, inside glyf, glyph starts."""
    points = {0, len(data)}
    entries = tables(data)
    for tag, offset, length in entries:
        points.add(offset)
        if tag == "glyf":
            points.update(offset + g for g in glyph_offsets(font_path) if g <= length)
    points.add(12 + 16 * len(entries))
    return sorted(p for p in points if p <= len(data))


def sfnts_strings(data, font_path):
    strings, start, previous = [], 0, 0
    for point in split_points(data, font_path)[1:]:
        if point - start > MAX_STRING:
            if previous > start:
                strings.append(data[start:previous])
                start = previous
            while point - start > MAX_STRING:  # a single glyph or table longer than a string
                strings.append(data[start:start + MAX_STRING])
                start += MAX_STRING
        previous = point
    if start < len(data):
        strings.append(data[start:])
    return strings


def hex_string(chunk):
    # An odd-length chunk gets a pad byte, as sfnts strings do.
    if len(chunk) % 2:
        chunk += b"\0"
    text = chunk.hex()
    return "<" + "\n".join(text[i:i + 120] for i in range(0, len(text), 120)) + "00>"


def sfnts_array(font_path):
    data = open(font_path, "rb").read()
    return "[\n" + "\n".join(hex_string(s) for s in sfnts_strings(data, font_path)) + "\n]"


def type42(font_path, name):
    font = TTFont(font_path)
    head = font["head"]
    scale = 1.0 / head.unitsPerEm
    box = " ".join("%g" % (v * scale) for v in (head.xMin, head.yMin, head.xMax, head.yMax))
    order = font.getGlyphOrder()
    lines = ["%!PS-TrueTypeFont-1.0", "12 dict begin", "/FontName /%s def" % name, "/FontType 42 def",
             "/PaintType 0 def", "/FontMatrix [1 0 0 1 0 0] def", "/FontBBox [%s] def" % box,
             "/Encoding StandardEncoding def", "/CharStrings %d dict dup begin" % len(order)]
    seen = set()
    for index, glyph in enumerate(order):
        if glyph not in seen:
            seen.add(glyph)
            lines.append("/%s %d def" % (glyph, index))
    lines += ["end def", "/sfnts " + sfnts_array(font_path) + " def",
              "FontName currentdict end definefont pop"]
    return "\n".join(lines) + "\n"


def glyph_directory(font_path, glyphs):
    """A GlyphDirectory of the named glyphs' glyf data, by glyph index."""
    font = TTFont(font_path)
    order = font.getGlyphOrder()
    data = open(font_path, "rb").read()
    offset = dict((t, o) for t, o, _ in tables(data))["glyf"]
    locations = font["loca"].locations
    entries = []
    for glyph in glyphs:
        index = order.index(glyph)
        start, end = offset + locations[index], offset + locations[index + 1]
        entries.append("%d %s" % (index, hex_string(data[start:end])[:-3] + ">"))
    return "/GlyphDirectory << " + " ".join(entries) + " >> def"


def cidtype2(font_path, name):
    font = TTFont(font_path)
    cmap = font.getBestCmap()
    order = {g: i for i, g in enumerate(font.getGlyphOrder())}
    cidmap = b"".join(struct.pack(">H", order.get(cmap.get(c, ".notdef"), 0)) for c in range(256))
    head = font["head"]
    scale = 1.0 / head.unitsPerEm
    box = " ".join("%g" % (v * scale) for v in (head.xMin, head.yMin, head.xMax, head.yMax))
    lines = ["%!PS-Adobe-3.0 Resource-CIDFont", "/CIDInit /ProcSet findresource begin", "20 dict begin",
             "/CIDFontName /%s def" % name, "/CIDFontType 2 def",
             "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Identity) def /Supplement 0 def end def",
             "/FontMatrix [1 0 0 1 0 0] def", "/FontBBox [%s] def" % box, "/PaintType 0 def",
             "/CIDCount 256 def", "/GDBytes 2 def", "/CIDMap %s def" % (hex_string(cidmap)[:-3] + ">"),
             "/CharStrings 1 dict dup begin /.notdef 0 def end def",
             "/sfnts " + sfnts_array(font_path) + " def",
             "CIDFontName currentdict end /CIDFont defineresource pop", "end"]
    return "\n".join(lines) + "\n"


def glyph_with_outline(font):
    glyf = font["glyf"]
    return next(g for g in font.getGlyphOrder() if glyf[g].numberOfContours > 0)


def broken(kind, font_path, out_path):
    """The damaged fonts of the hostile table."""
    font = TTFont(font_path)
    if kind == "cyclic-composite":
        # Two composite glyphs that contain each other.
        glyf = font["glyf"]
        a, b = "A", "B"
        for glyph, other in ((a, b), (b, a)):
            component = GlyphComponent()
            component.glyphName, component.x, component.y, component.flags = other, 0, 0, 0
            glyf[glyph].components = [component]
            glyf[glyph].numberOfContours = -1
            glyf[glyph].data = None
        font.save(out_path)
        return
    if kind == "symbol-cmap":
        # Not damaged: a symbolic font whose only charmap is Microsoft Symbol, A at 0xF041.
        from fontTools.ttLib.tables._c_m_a_p import cmap_format_4
        table = cmap_format_4(4)
        table.platformID, table.platEncID, table.language = 3, 0, 0
        table.cmap = {0xF041: "A", 0xF042: "B"}
        font["cmap"].tables = [table]
        font.save(out_path)
        return
    if kind == "many-glyphs":
        # 65535 glyphs: the new ones empty, the last a copy of an outline glyph.
        for tag in ("GSUB", "GPOS", "GDEF", "kern", "hdmx", "LTSH", "VDMX", "DSIG"):
            if tag in font:
                del font[tag]
        order = list(font.getGlyphOrder())
        source = font["glyf"][glyph_with_outline(font)]
        extra = ["x%05d" % i for i in range(len(order), 65535)]
        for glyph in extra:
            font["glyf"][glyph] = source if glyph == extra[-1] else Glyph()
            font["hmtx"][glyph] = (500, 0)
        font.setGlyphOrder(order + extra)
        font["glyf"].glyphOrder = order + extra
        font["maxp"].numGlyphs = 65535
        font["post"].formatType = 3.0
        font.save(out_path)
        return
    font.save(out_path)
    data = bytearray(open(out_path, "rb").read())
    entries = {tag: (offset, length) for tag, offset, length in tables(bytes(data))}
    if kind == "truncated-glyf":
        offset, length = entries["glyf"]
        data = data[:offset + length // 3]
    elif kind == "truncated-loca":
        offset, length = entries["loca"]
        # loca ends a few bytes in; glyf follows it in the directory's offsets but not in the data
        count = struct.unpack(">H", data[4:6])[0]
        for i in range(count):
            tag = data[12 + 16 * i:16 + 16 * i].decode("latin-1")
            if tag == "loca":
                struct.pack_into(">I", data, 24 + 16 * i, 6)
    elif kind == "huge-loca":
        # Glyph offsets far past the data.
        offset, length = entries["loca"]
        for p in range(offset + 8, offset + length, 4 if font["head"].indexToLocFormat else 2):
            data[p:p + 2] = b"\xff\xff"
    elif kind == "table-past-end":
        count = struct.unpack(">H", data[4:6])[0]
        for i in range(count):
            struct.pack_into(">I", data, 20 + 16 * i, 0x7FFFFFF0)
    elif kind == "garbage":
        data = data[:12] + bytes((i * 37) & 0xFF for i in range(4000))
    open(out_path, "wb").write(bytes(data))


BROKEN_KINDS = ["cyclic-composite", "many-glyphs", "truncated-glyf", "truncated-loca", "huge-loca",
                "table-past-end", "garbage"]


def main():
    if sys.argv[1] == "type42":
        open(sys.argv[4], "w").write(type42(sys.argv[2], sys.argv[3]))
    elif sys.argv[1] == "glyphdirectory":
        # The Type 42 font with a GlyphDirectory of A, a and g: FreeType then reads every glyph from it.
        text = type42(sys.argv[2], sys.argv[3]).replace(
            "/sfnts ", glyph_directory(sys.argv[2], ["A", "a", "g"]) + "\n/sfnts ", 1)
        open(sys.argv[4], "w").write(text)
    elif sys.argv[1] == "cidtype2":
        open(sys.argv[4], "w").write(cidtype2(sys.argv[2], sys.argv[3]))
    elif sys.argv[1] == "broken":
        broken(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit("usage: see the module text")


if __name__ == "__main__":
    main()
