#!/usr/bin/python3
"""Real documents page by page: makes PostScript, EPS and PDF with the tools that write them in the wild,
then renders every page through psrun and through Canvas.DrawFile (mvscript running drawpages.js) beside
Ghostscript at 150 dpi anti-aliased, and beside mutool draw for PDF.

    tests/realdocs/run.py BUILD [--subset] [--work DIR] [--jobs 4] [--timeout 120]

BUILD is a build folder with psrun, mvscript, mvreg and libMorvellan6.so. The documents: a manual page and
a report with tables and pictures (groff), a listing (enscript), plots (gnuplot, PostScript and EPS), a graph
(graphviz), the hand-written operators.ps, their PDFs (ps2pdf), those PDFs rewritten by pdftocairo (as PDF
and as PostScript) and by qpdf (object streams, linearized, RC4-encrypted with a user password). The
shared PDF corpus is left to tests/pssrc/api/pdf_corpus.py. --subset makes and renders a few small
documents only (the CTest entry "realdocs_subset").

A page passes when ours reaches 30 dB PSNR against the nearer peer or, for PDF where the two peers differ
more (glyph edges of text pages), comes within 2 dB of the PSNR they reach to each other. Prints a table (document, pages,
passes by route), then every failing page with what was seen and its cause from known-differences.txt,
then the totals. Exit status: 0 when every failing page has a known cause, nothing crashed or hung and (but
for --subset, whose documents are few) at least 95% of the pages pass on both routes; 1 otherwise; 77 when a tool that makes or draws the documents
is missing (unless MV_REQUIRE_ORACLES is set, when that is 1 too).
"""
import argparse
import concurrent.futures
import gzip
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(HERE, "..", "pssrc", "api"))
from pdf_corpus import run  # noqa: E402  the corpus script's runner: (return code, stderr), None on timeout

GS = "/usr/bin/gs"
CONVERT = "/usr/bin/convert-im6.q16"
MUTOOL = "/usr/bin/mutool"
PASSWORD = "u"
DPI = 150

GNUPLOT_PAGES = """
set terminal postscript enhanced color solid "Helvetica" 14
set output "{out}"
set title "Damped waves"
set grid
set key top right box
plot [0:20] exp(-x/8)*sin(x) title "sine" lw 3, exp(-x/8)*cos(x) title "cosine" dt 2 lw 2, \\
     exp(-x/8) title "envelope" lc rgb "#808080"
set title "Rainfall by month"
set style data histograms
set style fill solid 0.6 border -1
set boxwidth 0.8
set yrange [0:*]
plot "-" using 2:xtic(1) title "2024", "" using 2:xtic(1) title "2025" fillstyle pattern 4
Jan 80
Feb 62
Mar 55
Apr 40
May 31
e
Jan 72
Feb 70
Mar 44
Apr 39
May 20
e
unset style
set style data lines
set autoscale
set title "A surface"
set pm3d at s
set palette rgbformulae 33,13,10
set isosamples 30
splot [-3:3] [-3:3] exp(-(x*x+y*y)/2)*cos(2*x) notitle
"""

GNUPLOT_EPS = """
set terminal postscript eps enhanced color "Helvetica" 12 size 5,3
set output "{out}"
set title "Points and errors"
set xrange [0:10]
plot "-" with yerrorbars pt 7 ps 1.5 title "measured", x*x/10 title "model" lw 2
1 0.3 0.1
2 0.5 0.2
4 1.7 0.2
6 3.4 0.4
8 6.6 0.5
9 8.0 0.3
e
"""

GRAPH = """
digraph build {
  rankdir=LR; node [shape=box, style=filled, fillcolor="#dde8ff", fontname="Helvetica"];
  sources -> compile -> link -> library; headers -> compile;
  library -> tests [color=red, style=dashed]; library -> demo [label="release"];
  tests [shape=ellipse, fillcolor="#ffe0c0"]; demo [shape=diamond, fillcolor="#d0ffd0"];
  subgraph cluster_docs { label="documents"; style=rounded; readme; manual; readme -> manual [arrowhead=odot]; }
  demo -> readme;
}
"""

MAKERS = ("groff", "enscript", "gnuplot", "dot", "ps2pdf", "pdftocairo", "qpdf")


class Document:
    def __init__(self, name, path, kind, password=None):
        self.name, self.path, self.kind, self.password = name, path, kind, password


def make(args, cwd, stdin=None, stdout=None):
    subprocess.run(args, cwd=cwd, input=stdin, stdout=stdout, stderr=subprocess.DEVNULL, check=True, timeout=300)


def make_documents(work, subset):
    """Writes the documents into work; returns them in order."""
    docs = []

    def add(name, kind, password=None):
        docs.append(Document(name, os.path.join(work, name), kind, password))

    def to_pdf(ps_name):
        pdf = os.path.splitext(ps_name)[0] + ".pdf"
        make(["ps2pdf", ps_name, pdf], work)
        add(pdf, "pdf")
        return pdf

    def encrypt(pdf, name):
        # 128-bit RC4 with a user password (qpdf calls RC4 weak and wants to be told).
        make(["qpdf", "--allow-weak-crypto", "--encrypt", PASSWORD, "owner", "128", "--use-aes=n", "--", pdf, name],
             work)
        add(name, "pdf", PASSWORD)

    shutil.copy(os.path.join(HERE, "operators.ps"), work)
    add("operators.ps", "ps")
    with open(os.path.join(work, "graph.dot"), "w") as out:
        out.write(GRAPH)
    with open(os.path.join(work, "graph.ps"), "wb") as out:
        make(["dot", "-Tps", "graph.dot"], work, stdout=out)
    add("graph.ps", "ps")
    with open(os.path.join(work, "plot.gp"), "w") as out:
        out.write(GNUPLOT_EPS.format(out="plot.eps"))
    make(["gnuplot", "plot.gp"], work)
    add("plot.eps", "eps")
    operators_pdf = to_pdf("operators.ps")
    encrypt(operators_pdf, "operators-rc4.pdf")
    if subset:
        return docs

    with gzip.open("/usr/share/man/man1/gzip.1.gz") as page, open(os.path.join(work, "gzip-man.ps"), "wb") as out:
        make(["groff", "-man", "-Tps"], work, stdin=page.read(), stdout=out)
    add("gzip-man.ps", "ps")
    with open(os.path.join(work, "report.ps"), "wb") as out:
        make(["groff", "-ms", "-t", "-p", "-Tps", os.path.join(HERE, "report.ms")], work, stdout=out)
    add("report.ps", "ps")
    make(["enscript", "-q", "-G", "-2r", "--color", "--highlight=python", "-p", "listing.ps",
          os.path.join(HERE, "run.py")], work)
    add("listing.ps", "ps")
    with open(os.path.join(work, "plots.gp"), "w") as out:
        out.write(GNUPLOT_PAGES.format(out="plots.ps"))
    make(["gnuplot", "plots.gp"], work)
    add("plots.ps", "ps")
    for ps in ("gzip-man.ps", "report.ps", "listing.ps", "plots.ps", "graph.ps", "plot.eps"):
        pdf = to_pdf(ps)
        cairo = os.path.splitext(pdf)[0] + "-cairo.pdf"
        make(["pdftocairo", "-pdf", pdf, cairo], work)
        add(cairo, "pdf")
    for pdf in ("report.pdf", "plots.pdf"):
        cairo_ps = os.path.splitext(pdf)[0] + "-cairo.ps"
        make(["pdftocairo", "-ps", pdf, cairo_ps], work)
        add(cairo_ps, "ps")
    for option, suffix in (("--object-streams=generate", "objstm"), ("--linearize", "linear")):
        make(["qpdf", option, "report.pdf", "report-%s.pdf" % suffix], work)
        add("report-%s.pdf" % suffix, "pdf")
    encrypt("report.pdf", "report-rc4.pdf")
    return docs


def read_ppm(path):
    """The RGB samples of a binary PPM (8 bits; comments only before the width) as an array of rows;
    None when it is not one."""
    with open(path, "rb") as picture:
        data = picture.read()
    fields = re.match(rb"P6(?:\s+|#[^\n]*\n)+(\d+)\s+(\d+)\s+255\s", data)
    if not fields:
        return None
    width, height = int(fields.group(1)), int(fields.group(2))
    samples = numpy.frombuffer(data, numpy.uint8, width * height * 3, fields.end())
    return samples.reshape(height, width, 3)


def bounding_box(path):
    """The %%BoundingBox of a PostScript file's comments (the trailer's when the header defers to it), in
    points; None without one."""
    box = None
    with open(path, "rb") as document:
        for line in document:
            found = re.match(rb"%%BoundingBox:\s*(-?[\d.]+)\s+(-?[\d.]+)\s+(-?[\d.]+)\s+(-?[\d.]+)", line)
            if found:
                box = [float(v) for v in found.groups()]
    return box


def medium(path):
    """The medium a PostScript file's header names (%%DocumentMedia:, the one %%PageMedia: names, else the
    first) as a box in points; None without one."""
    media, chosen, listing = {}, None, False
    with open(path, "rb") as document:
        for line in document:
            if line.startswith(b"%%Page:"):
                break
            found = re.match(rb"%%(?:DocumentMedia:|\+)\s*(\S+)\s+([\d.]+)\s+([\d.]+)", line)
            if found and (listing or line.startswith(b"%%DocumentMedia:")):
                listing = True
                size = [float(found.group(2)), float(found.group(3))]
                if size[0] > 0 and size[1] > 0:
                    media.setdefault(found.group(1), size)
                    chosen = chosen or found.group(1)
                continue
            listing = False
            found = re.match(rb"%%PageMedia:\s*(\S+)", line)
            if found and found.group(1) in media:
                chosen = found.group(1)
    return [0.0, 0.0] + media[chosen] if chosen else None


def asks_page_size(path):
    """Whether a PostScript file asks for a page size (setpagedevice's PageSize) before its first page."""
    with open(path, "rb") as document:
        for line in document:
            if line.startswith(b"%%Page:"):
                return False
            if b"/PageSize" in line:
                return True
    return False


def psnr(first, second):
    """PSNR in dB of two PPM pages, cropped to their common size when they differ by 2 pixels at most;
    None when they cannot be compared."""
    a, b = read_ppm(first), read_ppm(second)
    if a is None or b is None or abs(a.shape[0] - b.shape[0]) > 2 or abs(a.shape[1] - b.shape[1]) > 2:
        return None
    height, width = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
    error = numpy.mean((a[:height, :width].astype(numpy.float64) - b[:height, :width]) ** 2)
    return 99.0 if error == 0 else 10 * numpy.log10(255.0 ** 2 / error)


def peer_pages(doc, box, folder, timeout):
    """Renders every page with Ghostscript (and mutool for PDF); returns {page: [peer pictures]}. A
    PostScript page with a box (the medium its header names, else its bounding box) is drawn as our
    routes draw it: the box's corner at the origin of a raster of the box's size in whole pixels, at the
    resolution asked for."""
    # /Interpolate is a hint that our routes leave to the device's own image smoothing: Ghostscript is
    # told to take it as such too.
    gs_args = [GS, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOINTERPOLATE", "-sDEVICE=ppmraw",
               "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", "-o", os.path.join(folder, "gs-%d.ppm")]
    if doc.kind == "eps":
        gs_args += ["-r%d" % DPI, "-dEPSCrop"]
    elif box:
        # A box of 237.5 pixels is drawn on 238 rows: Ghostscript gets the same raster.
        size = [math.floor((box[2 + i] - box[i]) * DPI / 72.0 + 0.5) for i in (0, 1)]
        gs_args += ["-r%d" % DPI, "-g%dx%d" % tuple(size), "-dFIXEDMEDIA", "-c",
                    "<< /BeginPage { pop %.9g %.9g translate } >> setpagedevice" % (-box[0], -box[1]), "-f"]
    else:
        gs_args.append("-r%d" % DPI)
    if doc.password:
        gs_args.append("-sPDFPassword=" + doc.password)
    run(gs_args + [doc.path], timeout)
    if doc.kind == "pdf":
        mu_args = [MUTOOL, "draw", "-q", "-r", str(DPI), "-o", os.path.join(folder, "mu-%d.ppm")]
        if doc.password:
            mu_args += ["-p", doc.password]
        run(mu_args + [doc.path], timeout)
    pages = {}
    for entry in os.listdir(folder):
        found = re.fullmatch(r"(gs|mu)-(\d+)\.ppm", entry)
        if found and os.path.getsize(os.path.join(folder, entry)) > 0:
            pages.setdefault(int(found.group(2)), []).append(os.path.join(folder, entry))
    return pages


def failure(code, err, what):
    """The text of a run that failed, or None."""
    if code is None:
        return what + " timed out"
    if code < 0 or code >= 128:
        return "%s crashed (status %d)" % (what, code)
    return None


def render_document(doc, build, timeout):
    """(doc, page count, {route: {page: (passed, detail)}}, [crashes])."""
    with tempfile.TemporaryDirectory() as folder:
        # Both routes size a document's page as its job asks, as Ghostscript does; else by the medium its
        # header names, else by its bounding box.
        box = None
        if doc.kind == "ps" and not asks_page_size(doc.path):
            box = medium(doc.path) or bounding_box(doc.path)
        peers = peer_pages(doc, box, folder, timeout)
        count = max(peers) if peers else 0
        ours = os.path.join(folder, "ours")
        args = [os.path.join(build, "psrun"), "-r", str(DPI), "-a", "7", "-f", "pnm", "-o", ours]
        if doc.password:
            args += ["--password", doc.password]
        code, psrun_err = run(args + [doc.path], timeout * max(1, count))
        crashes = [c for c in [failure(code, psrun_err, "psrun")] if c]
        drawn = os.path.join(folder, "drawn")
        script = [os.path.join(build, "mvscript"), os.path.join(HERE, "drawpages.js"), doc.path, "1", str(count),
                  drawn] + ([doc.password] if doc.password else [])
        try:
            done = subprocess.run(script, capture_output=True, timeout=timeout * max(1, count))
            code, draw_out = done.returncode, (done.stdout + done.stderr).decode("latin-1", "replace")
        except subprocess.TimeoutExpired:
            code, draw_out = None, ""
        crashes += [c for c in [failure(code, draw_out, "DrawFile")] if c]
        results = {"psrun": {}, "DrawFile": {}}
        for page in range(1, count + 1):
            for route, picture, log in (("psrun", "%s-%d.ppm" % (ours, page), psrun_err),
                                        ("DrawFile", "%s-%d.png" % (drawn, page), draw_out)):
                if route == "DrawFile" and os.path.exists(picture):
                    # The canvas saves PNG; the comparison reads PPM.
                    run([CONVERT, picture, "-alpha", "off", "-type", "TrueColor", "-depth", "8", picture[:-4] + ".ppm"], timeout)
                    picture = picture[:-4] + ".ppm"
                if not os.path.exists(picture):
                    said = [line for line in log.strip().splitlines() if line.strip()]
                    mine = [line for line in said if line.startswith("page %d:" % page)]
                    text = (mine or said or ["no page"])[-1]
                    results[route][page] = (False, "no page: " + text[:110])
                    continue
                page_peers = peers.get(page, [])
                scores = [s for s in (psnr(picture, p) for p in page_peers) if s is not None]
                if not scores:
                    results[route][page] = (False, "page size differs from the peers'")
                    continue
                best = max(scores)
                between = psnr(page_peers[0], page_peers[1]) if best < 30 and len(page_peers) == 2 else None
                if between is None:
                    results[route][page] = (best >= 30, "%.1f dB" % best)
                else:
                    results[route][page] = (best >= between - 2, "%.1f dB (peers %.1f dB)" % (best, between))
        return doc, count, results, crashes


def read_known(path):
    """{(document, page, route): cause} from the list of pages known to differ and why; "*" as the page
    or the route stands for every one."""
    known = {}
    with open(path) as listing:
        for line in listing:
            if line.strip() and not line.startswith("#"):
                name, page, route, cause = line.split(None, 3)
                known[(name, page, route)] = cause.strip()
    return known


def known_cause(known, name, page, route):
    """The cause listed for a page, the most particular entry first; None when there is none."""
    for key in ((name, str(page), route), (name, str(page), "*"), (name, "*", route), (name, "*", "*")):
        if key in known:
            return known[key]
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--subset", action="store_true")
    parser.add_argument("--work", help="keep the documents in this folder")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--timeout", type=int, default=120, help="seconds a page")
    options = parser.parse_args()
    needed = [GS, MUTOOL, CONVERT] + [shutil.which(m) or m for m in MAKERS]
    missing = [tool for tool in needed if not shutil.which(tool)]
    if missing:
        print("missing " + " ".join(missing) + " (scripts/install-deps.sh installs them)", file=sys.stderr)
        return 1 if os.environ.get("MV_REQUIRE_ORACLES") else 77
    build = os.path.abspath(options.build)
    with tempfile.TemporaryDirectory() as scratch:
        work = os.path.abspath(options.work) if options.work else os.path.join(scratch, "documents")
        os.makedirs(work, exist_ok=True)
        # The script host finds the library through a registry of its own.
        os.environ["MORVELLAN_REGISTRY"] = os.path.join(scratch, "registry")
        subprocess.run([os.path.join(build, "mvreg"), "register", os.path.join(build, "libMorvellan6.so")],
                       check=True, stdout=subprocess.DEVNULL)
        docs = make_documents(work, options.subset)
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            outcomes = list(pool.map(lambda d: render_document(d, build, options.timeout), docs))
    print("%-24s %5s %7s %9s" % ("document", "pages", "psrun", "DrawFile"))
    totals = {"pages": 0, "psrun": 0, "DrawFile": 0}
    failures, crashes, unknown = [], [], 0
    known = read_known(os.path.join(HERE, "known-differences.txt"))
    for doc, count, results, doc_crashes in outcomes:
        passes = {route: sum(1 for ok, _ in results[route].values() if ok) for route in results}
        print("%-24s %5d %7d %9d" % (doc.name, count, passes["psrun"], passes["DrawFile"]))
        totals["pages"] += count
        for route in results:
            totals[route] += passes[route]
            for page, (ok, detail) in sorted(results[route].items()):
                cause = known_cause(known, doc.name, page, route)
                if not ok:
                    failures.append("%-24s page %3d  %-8s %-34s %s" % (doc.name, page, route, detail,
                                                                      cause or "UNKNOWN CAUSE"))
                    if not cause:
                        unknown += 1
        crashes += ["%s: %s" % (doc.name, text) for text in doc_crashes]
        if count == 0:
            crashes.append("%s: no peer drew a page" % doc.name)
    print("\n".join(failures + crashes))
    pages = totals["pages"]
    shares = [100.0 * totals[route] / pages if pages else 0.0 for route in ("psrun", "DrawFile")]
    print("documents %d, pages %d: psrun passes %d (%.1f%%), DrawFile passes %d (%.1f%%); failures of no known "
          "cause %d; crashes or hangs %d" % (len(outcomes), pages, totals["psrun"], shares[0], totals["DrawFile"],
                                             shares[1], unknown, len(crashes)))
    return 0 if not crashes and not unknown and (options.subset or min(shares) >= 95.0) else 1


if __name__ == "__main__":
    sys.exit(main())
