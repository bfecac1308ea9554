#!/usr/bin/python3
"""Writes the transparency sheet: the sixteen blend modes as swatches over four backdrops and two
sources; plain, isolated, knockout and isolated-knockout groups, a group under an opacity and under a
mask; luminosity masks with black, grey and white backdrop colours, an alpha mask and an inverting
transfer. For each colour model ("rgb", "cmyk") it writes sheet-<model>.pdf for the peer renderers and
sheet-<model>.ops, the same cases as device calls for ours, one per line (pixels, rows top down):

    fill x0 y0 x1 y1 opacity mode c...     a rectangle in a colour of the model
    push flags opacity mode                a transparency group of the page's space, composited so
    pop opacity mode
    maskpush L|A bc [page]                 a soft-mask group (luminosity with its backdrop gray, or alpha), gray
                                           and isolated, or with "page" of the page's space and not isolated
    maskpop identity|invert                ends it; the mask is in force from here
    maskoff
    probe x y reason                       a swatch centre; reason "-" when ours must agree with both peers,
                                           "gs-only:<why>" or "mu-only:<why>" when with one peer alone,
                                           else why it differs

usage: make_transparency_sheet.py <folder>"""
import os
import sys

MODES = ["Normal", "Multiply", "Screen", "Overlay", "Darken", "Lighten", "ColorDodge", "ColorBurn", "HardLight",
         "SoftLight", "Difference", "Exclusion", "Hue", "Saturation", "Color", "Luminosity"]
WIDTH, HEIGHT = 384, 288
CELL = 24

BACKDROPS = {
    "rgb": [(0.2, 0.4, 0.8), (0.9, 0.5, 0.1), (0.5, 0.5, 0.5), (1, 1, 1)],
    "cmyk": [(0.8, 0.4, 0.1, 0), (0.1, 0.5, 0.9, 0.1), (0, 0, 0, 0.5), (0, 0, 0, 0)],
}
SOURCES = {
    "rgb": [(0.3, 0.2, 0.45), (0.8, 0.3, 0.6)],
    "cmyk": [(0.3, 0.2, 0.45, 0), (0.7, 0.1, 0.6, 0.2)],
}
WHITE = {"rgb": (1, 1, 1), "cmyk": (0, 0, 0, 0)}
GRAY = {"rgb": (0.5, 0.5, 0.5), "cmyk": (0, 0, 0, 0.5)}
RED = {"rgb": (1, 0, 0), "cmyk": (0, 1, 1, 0)}
BLUE = {"rgb": (0, 0, 1), "cmyk": (1, 1, 0, 0)}
BLACK = {"rgb": (0, 0, 0), "cmyk": (0, 0, 0, 1)}


def fill(x0, y0, x1, y1, colour, opacity=1, mode=0):
    return ("fill", x0, y0, x1, y1, opacity, mode, colour)


def probe(x, y, reason="-"):
    return ("probe", x, y, reason)


def sheet(model):
    items = []
    # Blend modes: one cell per mode, backdrop and source.
    for s, source in enumerate(SOURCES[model]):
        for b, back in enumerate(BACKDROPS[model]):
            row = s * 4 + b
            for m in range(16):
                x, y = m * CELL, row * CELL
                items.append(fill(x, y, x + CELL, y + CELL, back))
                items.append(fill(x + 4, y + 4, x + CELL - 4, y + CELL - 4, source, 1, m))
                reason = "-"
                # SoftLight over Cs > 0.5 is the polynomial form here (in CMYK Cs is the complement of the ink).
                if m == 9 and (model == "cmyk" or max(source) > 0.5):
                    reason = "softlight-polynomial"
                if m >= 12 and model == "cmyk":
                    reason = "cmyk-nonseparable"  # computed on the reduced additive form here
                items.append(probe(x + CELL // 2, y + CELL // 2, reason))
    # Groups over a gray cell: red at one half, then blue at one half overlapping it.
    y = 8 * CELL
    # Ghostscript does not knock out within a non-isolated knockout group; with a blend mode there the
    # peers disagree with each other as well.
    groups = [(0x1, 1, 0, "-"), (0x5, 1, 0, "-"), (0x3, 1, 0, "mu-only:gs-non-isolated-knockout"), (0x7, 1, 0, "-"),
              (0x5, 0.5, 0, "-"), (0x1, 0.5, 1, "-"), (0x3, 1, 1, "knockout-blend-peers-disagree")]
    for g, (flags, opacity, mode, reason) in enumerate(groups):
        x = g * 48
        items.append(fill(x, y, x + 48, y + 48, GRAY[model]))
        inner_mode = 1 if reason.startswith("knockout-blend") else 0
        items.append(("group", flags, opacity, mode,
                      [fill(x + 4, y + 8, x + 30, y + 40, RED[model], 0.5, inner_mode),
                       fill(x + 18, y + 8, x + 44, y + 40, BLUE[model], 0.5, inner_mode)]))
        for px in (x + 10, x + 24, x + 38):
            items.append(probe(px, y + 24, reason))
    # Soft masks over a white cell: the mask group paints the cell's left half; a black fill through it.
    y = 10 * CELL
    masks = [("L", 0, (1, 1), "identity"), ("L", 0.5, (1, 1), "identity"), ("L", 1, (0, 1), "identity"),
             ("L", 0, (1, 1), "invert"), ("A", 0, (0, 0.5), "identity"), ("A", 0, (0, 0.5), "invert")]
    for k, (kind, bc, (gray, alpha), transfer) in enumerate(masks):
        x = k * 48
        items.append(fill(x, y, x + 48, y + 48, WHITE[model]))
        mask_paint = [("gfill", x, y, x + 24, y + 48, alpha, gray)]
        items.append(("masked", kind, bc, transfer, mask_paint, [fill(x, y + 4, x + 48, y + 44, BLACK[model])]))
        # One peer leaves the mask's transfer function out: ours is held to the other.
        reason = "gs-only:mutool-ignores-mask-transfer" if transfer == "invert" else "-"
        items.append(probe(x + 12, y + 24, reason))
        items.append(probe(x + 36, y + 24, reason))
    # A group under a mask: a luminosity mask showing the left half, over an isolated group at one half.
    x = 6 * 48
    items.append(fill(x, y, x + 48, y + 48, GRAY[model]))
    items.append(("masked", "L", 0, "identity", [("gfill", x, y, x + 24, y + 48, 1, 1)],
                  [("group", 0x5, 0.5, 0, [fill(x + 4, y + 8, x + 44, y + 40, RED[model])])]))
    # One peer applies the group's opacity twice under the mask: ours is held to the other.
    items.append(probe(x + 12, y + 24, "gs-only:mutool-differs-group-under-mask"))
    items.append(probe(x + 36, y + 24))
    # A mask group of the page's space, not isolated, painting two corners of a red cell: its backdrop
    # is BC, not the page, so the black fill stays out of the red between the corners.
    x = 7 * 48
    items.append(fill(x, y, x + 48, y + 48, RED[model]))
    corners = [("gfill", x + 4, y + 4, x + 16, y + 16, 1, 1), ("gfill", x + 32, y + 32, x + 44, y + 44, 1, 1)]
    items.append(("masked", "L", 0, "identity", corners, [fill(x, y, x + 48, y + 48, BLACK[model])], "page"))
    items.append(probe(x + 10, y + 10))
    items.append(probe(x + 24, y + 24))
    return items


def fmt(v):
    return ("%.6f" % v).rstrip("0").rstrip(".") if isinstance(v, float) else str(v)


def write_ops(model, items, out):
    for item in items:
        kind = item[0]
        if kind == "fill":
            _, x0, y0, x1, y1, opacity, mode, colour = item
            out.append(" ".join(["fill", *map(fmt, (x0, y0, x1, y1, opacity, mode)), *map(fmt, colour)]))
        elif kind == "gfill":  # a gray paint of a mask group (masks are made in gray)
            _, x0, y0, x1, y1, opacity, gray = item
            out.append(" ".join(["gfill", *map(fmt, (x0, y0, x1, y1, opacity, gray))]))
        elif kind == "probe":
            out.append(" ".join(["probe", *map(fmt, item[1:])]))
        elif kind == "group":
            _, flags, opacity, mode, children = item
            out.append("push %d %s %d" % (flags, fmt(opacity), mode))
            write_ops(model, children, out)
            out.append("pop %s %d" % (fmt(opacity), mode))
        elif kind == "masked":
            _, mkind, bc, transfer, mask_paint, children, *space = item
            out.append("maskpush %s %s%s" % (mkind, fmt(bc), " page" if space == ["page"] else ""))
            write_ops(model, mask_paint, out)
            out.append("maskpop %s" % transfer)
            write_ops(model, children, out)
            out.append("maskoff")


class PDF:
    def __init__(self, model):
        self.model = model
        self.objects = []  # bodies; object n is objects[n - 1]
        self.states = {}
        self.xobjects = {}

    def add(self, body):
        self.objects.append(body)
        return len(self.objects)

    def colour_op(self, colour, stroke=False):
        values = " ".join(fmt(float(c)) for c in colour)
        if self.model == "rgb":
            return values + (" RG" if stroke else " rg")
        return values + (" K" if stroke else " k")

    def state(self, opacity, mode, smask=None):
        key = (opacity, mode, smask)
        if key not in self.states:
            body = "<< /Type /ExtGState /ca %s /CA %s /BM /%s" % (fmt(float(opacity)), fmt(float(opacity)), MODES[mode])
            if smask is not None:
                body += " /SMask %d 0 R" % smask
            self.states[key] = ("GS%d" % len(self.states), self.add(body + " >>"))
        return self.states[key][0]

    def rect(self, x0, y0, x1, y1):
        return "%d %d %d %d re f" % (x0, HEIGHT - y1, x1 - x0, y1 - y0)

    def form(self, content, group):
        name = "Fm%d" % len(self.xobjects)
        resources = self.resources_placeholder(name)
        data = content.encode()
        obj = self.add(("<< /Type /XObject /Subtype /Form /BBox [0 0 %d %d] /Group %s /Resources %s /Length %d >>\nstream\n"
                        % (WIDTH, HEIGHT, group, resources, len(data))) + content + "\nendstream")
        self.xobjects[name] = obj
        return name, obj

    def resources_placeholder(self, name):
        return "@RES@"

    def content(self, items):
        ops = []
        for item in items:
            kind = item[0]
            if kind == "fill":
                _, x0, y0, x1, y1, opacity, mode, colour = item
                ops.append("q /%s gs %s %s Q" % (self.state(opacity, mode), self.colour_op(colour), self.rect(x0, y0, x1, y1)))
            elif kind == "gfill":
                _, x0, y0, x1, y1, opacity, gray = item
                ops.append("q /%s gs %s g %s Q" % (self.state(opacity, 0), fmt(float(gray)), self.rect(x0, y0, x1, y1)))
            elif kind == "group":
                _, flags, opacity, mode, children = item
                group = "<< /S /Transparency /I %s /K %s >>" % ("true" if flags & 4 else "false",
                                                                "true" if flags & 2 else "false")
                name, _ = self.form(self.content(children), group)
                ops.append("q /%s gs /%s Do Q" % (self.state(opacity, mode), name))
            elif kind == "masked":
                _, mkind, bc, transfer, mask_paint, children, *space = item
                if space == ["page"]:
                    group = "<< /S /Transparency >>"
                    bc_values = (bc,) * 3 if self.model == "rgb" else (0, 0, 0, 1 - bc)
                else:
                    group, bc_values = "<< /S /Transparency /CS /DeviceGray >>", (bc,)
                _, form = self.form(self.content(mask_paint), group)
                smask = "<< /Type /Mask /S /%s /G %d 0 R /BC [%s]" % ("Luminosity" if mkind == "L" else "Alpha", form,
                                                                      " ".join(fmt(float(v)) for v in bc_values))
                if transfer == "invert":
                    smask += " /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"
                smask_obj = self.add(smask + " >>")
                ops.append("q /%s gs %s Q" % (self.state(1, 0, smask_obj), self.content(children)))
        return "\n".join(ops)

    def write(self, items, path):
        page_content = self.content(items)
        xobjects = " ".join("/%s %d 0 R" % (n, o) for n, o in self.xobjects.items())
        states = " ".join("/%s %d 0 R" % (n, o) for n, o in self.states.values())
        resources = "<< /ExtGState << %s >> /XObject << %s >> >>" % (states, xobjects)
        data = page_content.encode()
        content_obj = self.add("<< /Length %d >>\nstream\n%s\nendstream" % (len(data), page_content))
        pages_obj = len(self.objects) + 2
        page_obj = self.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] /Resources %s /Contents %d 0 R >>"
                            % (pages_obj, WIDTH, HEIGHT, resources, content_obj))
        self.add("<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % page_obj)
        catalog = self.add("<< /Type /Catalog /Pages %d 0 R >>" % pages_obj)
        out = bytearray(b"%PDF-1.4\n")
        offsets = []
        for i, body in enumerate(self.objects, 1):
            offsets.append(len(out))
            out += ("%d 0 obj\n%s\nendobj\n" % (i, body.replace("@RES@", resources))).encode()
        xref = len(out)
        out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(self.objects) + 1)).encode()
        for o in offsets:
            out += ("%010d 00000 n \n" % o).encode()
        out += ("trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(self.objects) + 1, catalog, xref)).encode()
        with open(path, "wb") as f:
            f.write(out)


def main():
    folder = sys.argv[1]
    for model in ("rgb", "cmyk"):
        items = sheet(model)
        PDF(model).write(items, os.path.join(folder, "sheet-%s.pdf" % model))
        ops = []
        write_ops(model, items, ops)
        with open(os.path.join(folder, "sheet-%s.ops" % model), "w") as f:
            f.write("\n".join(ops) + "\n")


if __name__ == "__main__":
    main()
