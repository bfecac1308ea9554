#!/usr/bin/python3
"""Writes the transparency benchmark's page as page-rgb.pdf and page-cmyk.pdf (A4): 1000 rectangles in
random colours, blend modes and opacities (a fixed seed), of which 100 inside an isolated group and 100
inside a knockout group, and 100 under a luminosity mask whose group is a ramp of grays.

usage: generate.py <folder>"""
import os
import random
import sys

MODES = ["Normal", "Multiply", "Screen", "Overlay", "Darken", "Lighten", "ColorDodge", "ColorBurn", "HardLight",
         "SoftLight", "Difference", "Exclusion", "Hue", "Saturation", "Color", "Luminosity"]
WIDTH, HEIGHT = 595, 842


def write_pdf(path, objects):
    """objects: bodies of objects 1..n, object 1 the catalog."""
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def stream(dictionary, content):
    data = content.encode()
    return b"<< " + dictionary.encode() + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def page(model, rng):
    states = {}

    def state(opacity, mode):
        key = (opacity, mode)
        if key not in states:
            states[key] = "S%d" % len(states)
        return states[key]

    def rect():
        x, y = rng.uniform(0, WIDTH - 60), rng.uniform(0, HEIGHT - 60)
        w, h = rng.uniform(10, 200), rng.uniform(10, 200)
        colour = " ".join("%.3f" % rng.random() for _ in range(3 if model == "rgb" else 4))
        op = "rg" if model == "rgb" else "k"
        return "/%s gs %s %s %.2f %.2f %.2f %.2f re f" % (state(round(rng.uniform(0.2, 1), 2), rng.randrange(16)),
                                                         colour, op, x, y, w, h)

    body = [rect() for _ in range(700)]
    groups = ["\n".join(rect() for _ in range(100)) for _ in range(3)]
    ramp = "\n".join("%.3f g %d 0 %d %d re f" % (i / 20, i * WIDTH // 20, WIDTH // 20 + 1, HEIGHT) for i in range(20))
    # Objects: 1 catalog, 2 pages, 3 page, 4 content, 5 isolated group, 6 knockout group, 7 masked
    # group, 8 mask group, 9 resources, 10 the mask's state, 11.. the states.
    resources = "9 0 R"
    bbox = "/BBox [0 0 %d %d]" % (WIDTH, HEIGHT)
    content = "\n".join(body) + "\nq /Iso Do Q\nq /Knock Do Q\nq /Masked gs /Plain Do Q\n"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources 9 0 R /Contents 4 0 R >>" % (WIDTH, HEIGHT),
        stream("", content),
        stream("/Type /XObject /Subtype /Form %s /Group << /S /Transparency /I true >> /Resources %s" % (bbox, resources),
               groups[0]),
        stream("/Type /XObject /Subtype /Form %s /Group << /S /Transparency /K true >> /Resources %s" % (bbox, resources),
               groups[1]),
        stream("/Type /XObject /Subtype /Form %s /Group << /S /Transparency >> /Resources %s" % (bbox, resources),
               groups[2]),
        stream("/Type /XObject /Subtype /Form %s /Group << /S /Transparency /CS /DeviceGray >>" % bbox, ramp),
    ]
    names = sorted(states.items(), key=lambda item: item[1])
    state_refs = " ".join("/%s %d 0 R" % (name, 11 + i) for i, (_, name) in enumerate(names))
    objects.append(("<< /ExtGState << /Masked 10 0 R %s >> /XObject << /Iso 5 0 R /Knock 6 0 R /Plain 7 0 R >> >>"
                    % state_refs).encode())
    objects.append(b"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 8 0 R >> >>")
    for (opacity, mode), _ in names:
        objects.append(("<< /Type /ExtGState /ca %.2f /BM /%s >>" % (opacity, MODES[mode])).encode())
    return objects


def main():
    folder = sys.argv[1]
    for model in ("rgb", "cmyk"):
        write_pdf(os.path.join(folder, "page-%s.pdf" % model), page(model, random.Random(45)))


if __name__ == "__main__":
    main()
