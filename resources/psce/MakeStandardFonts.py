#!/usr/bin/env python3
"""Writes pssrc/core/StandardFontTables.cpp: the widths of the fourteen standard fonts.

The widths come from the metrics of their metric-compatible clones in Debian's fonts-urw-base35
(the AFM files). The ten text fonts carry the 315 glyphs of the standard Latin set listed below; Symbol
and ZapfDingbats every glyph of their metrics but .notdef. A glyph the metrics lack is shown as .notdef,
so it takes .notdef's width. Glyphs are named by system name index (resources/psce/SystemNames.txt) and
sorted by it. Run it after changing the list or the fonts:
    python3 resources/psce/MakeStandardFonts.py [AFM folder]
"""
import re
import sys
import textwrap
from pathlib import Path

here = Path(__file__).resolve().parent
afm_folder = Path(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/fonts/type1/urw-base35")
out = here.parent.parent / "pssrc" / "core" / "StandardFontTables.cpp"

FONTS = [
    ("Courier-Bold", "NimbusMonoPS-Bold"),
    ("Courier-BoldOblique", "NimbusMonoPS-BoldItalic"),
    ("Courier-Oblique", "NimbusMonoPS-Italic"),
    ("Courier", "NimbusMonoPS-Regular"),
    ("Helvetica-Bold", "NimbusSans-Bold"),
    ("Helvetica-BoldOblique", "NimbusSans-BoldItalic"),
    ("Helvetica-Oblique", "NimbusSans-Italic"),
    ("Helvetica", "NimbusSans-Regular"),
    ("Symbol", "StandardSymbolsPS"),
    ("Times-Bold", "NimbusRoman-Bold"),
    ("Times-BoldItalic", "NimbusRoman-BoldItalic"),
    ("Times-Italic", "NimbusRoman-Italic"),
    ("Times-Roman", "NimbusRoman-Regular"),
    ("ZapfDingbats", "D050000L"),
]

# The standard Latin set: the printable ASCII glyphs and the rest of StandardEncoding and
# ISOLatin1Encoding, the Central European letters with their accents and a few mathematical signs.
LATIN = """
space exclam quotedbl numbersign dollar percent ampersand quoteright parenleft parenright asterisk plus
comma hyphen period slash zero one two three four five six seven eight nine colon semicolon less equal
greater question at A B C D E F G H I J K L M N O P Q R S T U V W X Y Z bracketleft backslash
bracketright asciicircum underscore quoteleft a b c d e f g h i j k l m n o p q r s t u v w x y z
braceleft bar braceright asciitilde exclamdown cent sterling fraction yen florin section currency
quotesingle quotedblleft guillemotleft guilsinglleft guilsinglright fi fl endash dagger daggerdbl
periodcentered paragraph bullet quotesinglbase quotedblbase quotedblright guillemotright ellipsis
perthousand questiondown grave acute circumflex tilde macron breve dotaccent dieresis ring cedilla
hungarumlaut ogonek caron emdash AE ordfeminine Lslash Oslash OE ordmasculine ae dotlessi lslash oslash
oe germandbls
minus brokenbar onesuperior twosuperior threesuperior onequarter onehalf threequarters copyright
registered trademark logicalnot plusminus multiply divide degree mu Eth eth Thorn thorn
Aacute Acircumflex Adieresis Agrave Aring Atilde Ccedilla Eacute Ecircumflex Edieresis Egrave Iacute
Icircumflex Idieresis Igrave Ntilde Oacute Ocircumflex Odieresis Ograve Otilde Scaron Uacute
Ucircumflex Udieresis Ugrave Yacute Ydieresis Zcaron aacute acircumflex adieresis agrave aring atilde
ccedilla eacute ecircumflex edieresis egrave iacute icircumflex idieresis igrave ntilde oacute
ocircumflex odieresis ograve otilde scaron uacute ucircumflex udieresis ugrave yacute ydieresis zcaron
Abreve abreve Amacron amacron Aogonek aogonek Cacute cacute Ccaron ccaron Dcaron dcaron Dcroat dcroat
Ecaron ecaron Edotaccent edotaccent Emacron emacron Eogonek eogonek Gbreve gbreve Gcommaaccent
gcommaaccent Idotaccent Imacron imacron Iogonek iogonek Kcommaaccent kcommaaccent Lacute lacute Lcaron
lcaron Lcommaaccent lcommaaccent Nacute nacute Ncaron ncaron Ncommaaccent ncommaaccent Ohungarumlaut
ohungarumlaut Omacron omacron Racute racute Rcaron rcaron Rcommaaccent rcommaaccent Sacute sacute
Scedilla scedilla Scommaaccent scommaaccent Tcaron tcaron Tcommaaccent tcommaaccent Uhungarumlaut
uhungarumlaut Umacron umacron Uogonek uogonek Uring uring Zacute zacute Zdotaccent zdotaccent
commaaccent Delta lozenge notequal lessequal greaterequal partialdiff summation radical Euro
""".split()

names = (here / "SystemNames.txt").read_text(encoding="ascii").split("\n")[:-1]
index_of = {name: i for i, name in enumerate(names) if name}


def metrics(font):
    widths = {}
    for line in (afm_folder / f"{font}.afm").read_text(encoding="latin-1").splitlines():
        found = re.match(r"C\s+-?\d+\s*;\s*WX\s+(\d+)\s*;\s*N\s+(\S+)", line)
        if found:
            widths[found.group(2)] = int(found.group(1))
    return widths


def table(font, latin):
    widths = metrics(font)
    glyphs = LATIN if latin else [name for name in widths if name != ".notdef"]
    missing = [name for name in glyphs if name not in index_of]
    if missing:
        sys.exit(f"{font}: no system name for {missing}")
    return sorted((index_of[name], widths.get(name, widths[".notdef"])) for name in glyphs)


assert len(LATIN) == len(set(LATIN)) == 315, len(set(LATIN))
rows = []
entries = []
for number, (name, font) in enumerate(FONTS):
    glyphs = table(font, name not in ("Symbol", "ZapfDingbats"))
    ident = f"k{number}"
    rows.append(f"// {name} ({font})")
    for kind, values in (("Glyphs", [g for g, _ in glyphs]), ("Widths", [w for _, w in glyphs])):
        rows.append(f"const uint16_t {ident}{kind}[] = {{")
        rows += textwrap.wrap(", ".join(str(v) for v in values), 100, initial_indent="    ", subsequent_indent="    ")
        rows.append("};")
    entries.append(f'    {{"{name}", {ident}Glyphs, {ident}Widths, {len(glyphs)}}},')

out.write_text(
    "// Generated by resources/psce/MakeStandardFonts.py from the fonts-urw-base35 metrics: do not edit.\n"
    "// clang-format off\n"
    '#include "pssrc/core/StandardFonts.h"\n\n'
    "namespace {\n\n" + "\n".join(rows) + "\n\n}  // namespace\n\n"
    "const StandardFont kStandardFonts[kStandardFontCount] = {\n" + "\n".join(entries) + "\n};\n",
    encoding="ascii",
)
