#!/usr/bin/env python3
"""Writes the CMaps of resources/psce/cmap/: Identity-UTF16-H and -V, and small stand-ins for CMap names
that have no published file. A stand-in has its collection's character set and the Shift-JIS-like code
space of its name (two-byte codes for CIDs in Adobe-CNS1-ETenms-B5) and maps every code to CID 0, so a
document that names it shows notdef glyphs instead of failing. Run it after changing the lists:
    /usr/bin/python3 resources/psce/MakeOwnCMaps.py
"""
from pathlib import Path

folder = Path(__file__).resolve().parent / "cmap"

STAND_INS = {
    "CNS01-RKSJ-H": "CNS1", "CNS02-RKSJ-H": "CNS1", "CNS03-RKSJ-H": "CNS1", "CNS04-RKSJ-H": "CNS1",
    "CNS05-RKSJ-H": "CNS1", "CNS06-RKSJ-H": "CNS1", "CNS07-RKSJ-H": "CNS1", "CNS15-RKSJ-H": "CNS1",
    "HK-RKSJ-H": "CNS1", "GB-RKSJ-H": "GB1", "GBT-RKSJ-H": "GB1", "Hojo-RKSJ-H": "Japan2",
    "KSC-RKSJ-H": "Korea1", "KSC2-RKSJ-H": "Korea1", "TCVN-RKSJ-H": "Identity",
    "Adobe-CNS1-ETenms-B5": "Adobe_CNS1_ETenms_B5",
}

# One-byte ranges, then the lead bytes of two-byte ranges with their trail-byte range.
RKSJ_ONE = [(0x00, 0x80), (0xA0, 0xDF)]
RKSJ_LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))


def blocks(keyword, lines):
    """Lines in blocks of at most 100, as the CMap form allows."""
    out = []
    for start in range(0, len(lines), 100):
        part = lines[start:start + 100]
        out.append(f"{len(part)} begin{keyword}\n" + "".join(line + "\n" for line in part) + f"end{keyword}\n")
    return "".join(out)


def cmap(name, ordering, body, wmode=0, uses=None):
    head = ("%!PS-Adobe-3.0 Resource-CMap\n"
            "%%DocumentNeededResources: ProcSet (CIDInit)\n"
            "%%IncludeResource: ProcSet (CIDInit)\n"
            f"%%BeginResource: CMap ({name})\n"
            "/CIDInit /ProcSet findresource begin\n"
            "12 dict begin\n"
            "begincmap\n")
    if uses:
        head += f"/{uses} usecmap\n"
    head += ("/CIDSystemInfo 3 dict dup begin\n"
             f"/Registry (Adobe) def\n/Ordering ({ordering}) def\n/Supplement 0 def\n"
             "end def\n"
             f"/CMapName /{name} def\n/CMapVersion 1.0 def\n/CMapType 1 def\n/WMode {wmode} def\n")
    tail = ("endcmap\n"
            "CMapName currentdict /CMap defineresource pop\n"
            "end\nend\n"
            "%%EndResource\n%%EOF\n")
    return head + body + tail


def stand_in(name, ordering):
    if name.startswith("Adobe-"):
        space = ["<0000> <FFFF>"]
        notdef = [f"<{lead:02X}00> <{lead:02X}FF> 0" for lead in range(256)]
    else:
        space = [f"<{a:02X}> <{b:02X}>" for a, b in RKSJ_ONE] + ["<8140> <9FFC>", "<E040> <FCFC>"]
        notdef = [f"<{a:02X}> <{b:02X}> 0" for a, b in RKSJ_ONE]
        notdef += [f"<{lead:02X}40> <{lead:02X}FC> 0" for lead in RKSJ_LEADS]
    return cmap(name, ordering, blocks("codespacerange", space) + blocks("notdefrange", notdef))


def identity_utf16():
    # UTF-16 code units are CIDs; the surrogate pairs are codes of their own that map to notdef.
    space = ["<0000> <D7FF>", "<D800DC00> <DBFFDFFF>", "<E000> <FFFF>"]
    ranges = [f"<{lead:02X}00> <{lead:02X}FF> {lead * 256}" for lead in range(256) if not 0xD8 <= lead <= 0xDF]
    return cmap("Identity-UTF16-H", "Identity", blocks("codespacerange", space) + blocks("cidrange", ranges))


def main():
    folder.mkdir(exist_ok=True)
    files = {name: stand_in(name, ordering) for name, ordering in STAND_INS.items()}
    files["Identity-UTF16-H"] = identity_utf16()
    files["Identity-UTF16-V"] = cmap("Identity-UTF16-V", "Identity", "", wmode=1, uses="Identity-UTF16-H")
    for name, text in files.items():
        (folder / name).write_text(text, encoding="ascii")


main()
