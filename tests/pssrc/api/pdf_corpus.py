#!/usr/bin/python3
"""Renders every page of a folder of PDF files with psrun, Ghostscript and mutool at one resolution and
compares ours with the peers.

    tests/pssrc/api/pdf_corpus.py PSRUN FOLDER [--dpi 72] [--jobs 4] [--timeout 60] [--require FILE]
                                  [--peer-cache DIR] [--only NAME...] [--known FILE]

A page passes when ours is within 30 dB of the nearer peer (PSNR >= 30), or, where the peers themselves
differ, no more than 2 dB below the PSNR the peers reach to each other. A file that a peer cannot render
is compared with the other peer only. Encrypted files are opened with the first known password the
peers accept. Prints one line per failing page with what was seen and its known cause (from --known,
by default pdf_corpus_known.txt beside this script), then the failures counted by cause and a summary.
Exit status: 1 when psrun crashed or hung on any file (an error message and no pages is not a crash),
when a page failed of no known cause, or when --require names a file (one per line: name, or name and
first page) that failed; else 0. With --peer-cache the
peers' pages are kept in (and taken from) a folder, so that a second run renders ours alone; --only
limits the run to the named files.
"""
import argparse
import concurrent.futures
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

PASSWORDS = ["", "view", "master", "user", "owner", "asdf", "password"]
GS = "/usr/bin/gs"
MUTOOL = "/usr/bin/mutool"
COMPARE = "/usr/bin/compare-im6.q16"


def run(args, timeout):
    """(return code, stderr text); return code None on timeout."""
    try:
        done = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=timeout)
        return done.returncode, done.stderr.decode("latin-1", "replace")
    except subprocess.TimeoutExpired:
        return None, "timeout"


def page_count(path, timeout):
    """(pages, password) from mutool, trying the known passwords; (0, None) when no password opens it."""
    for password in PASSWORDS:
        args = [MUTOOL, "info"] + (["-p", password] if password else []) + [path]
        try:
            out = subprocess.run(args, capture_output=True, timeout=timeout).stdout.decode("latin-1")
        except subprocess.TimeoutExpired:
            return 0, None
        found = re.search(r"^Pages:\s*(\d+)", out, re.M)
        if found:
            return int(found.group(1)), password
    return 0, None


def read_netpbm(path):
    """An 8-bit PPM or PGM as a height x width x 3 array, or None (another format, or numpy missing)."""
    try:
        import numpy
    except ImportError:
        return None
    with open(path, "rb") as picture:
        data = picture.read()
    fields, at = [], 0
    while len(fields) < 4:
        while at < len(data) and data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.find(b"\n", at) + 1
            continue
        end = at
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] not in (b"P5", b"P6") or fields[3] != b"255":
        return None
    width, height, channels = int(fields[1]), int(fields[2]), 3 if fields[0] == b"P6" else 1
    pixels = numpy.frombuffer(data, numpy.uint8, width * height * channels, at + 1).reshape(height, width, channels)
    return pixels if channels == 3 else numpy.repeat(pixels, 3, axis=2)


def psnr(first, second, work):
    """PSNR in dB of two pictures, cropped to their common size when they differ by 2 pixels at most;
    None when they cannot be compared."""
    pictures = [read_netpbm(first), read_netpbm(second)]
    if pictures[0] is not None and pictures[1] is not None:
        (h1, w1, _), (h2, w2, _) = pictures[0].shape, pictures[1].shape
        if abs(w1 - w2) > 2 or abs(h1 - h2) > 2:
            return None
        h, w = min(h1, h2), min(w1, w2)
        error = ((pictures[0][:h, :w].astype(float) - pictures[1][:h, :w]) ** 2).mean()
        return 99.0 if error == 0 else 10 * math.log10(255.0 ** 2 / error)
    sizes = []
    for picture in (first, second):
        try:
            out = subprocess.run(["/usr/bin/identify-im6.q16", "-format", "%w %h", picture], capture_output=True,
                                 timeout=60).stdout.decode()
            sizes.append(tuple(int(v) for v in out.split()[:2]))
        except (subprocess.TimeoutExpired, ValueError):
            return None
    if len(sizes) != 2 or len(sizes[0]) != 2 or len(sizes[1]) != 2:
        return None
    (w1, h1), (w2, h2) = sizes
    if abs(w1 - w2) > 2 or abs(h1 - h2) > 2:
        return None
    w, h = min(w1, w2), min(h1, h2)
    crop = "%dx%d+0+0" % (w, h)
    a, b = os.path.join(work, "a.ppm"), os.path.join(work, "b.ppm")
    for source, target in ((first, a), (second, b)):
        subprocess.run(["/usr/bin/convert-im6.q16", source, "-alpha", "off", "-colorspace", "sRGB", "-type",
                        "TrueColor", "-crop", crop, "+repage", target], capture_output=True, timeout=60)
    out = subprocess.run([COMPARE, "-metric", "PSNR", a, b, "null:"], capture_output=True, timeout=60)
    text = out.stderr.decode().strip().split()[0] if out.stderr else ""
    if text == "inf":
        return 99.0
    try:
        return float(text)
    except ValueError:
        return None


def peer_page(args, target, cache, timeout):
    """Renders a peer's page into target, or copies it from the cache folder (an empty file there records
    that the peer drew nothing)."""
    kept = os.path.join(cache, os.path.basename(target)) if cache else None
    if kept and os.path.exists(kept):
        if os.path.getsize(kept) > 0:
            shutil.copyfile(kept, target)
        return
    run(args, timeout)
    if kept:
        if os.path.exists(target) and os.path.getsize(target) > 0:
            shutil.copyfile(target, kept)
        else:
            open(kept, "wb").close()


def render_file(path, psrun, dpi, timeout, cache=None):
    """One result per page: (page, status, detail). status: pass, fail, skip; and a file-level crash flag."""
    name = os.path.basename(path)
    pages, password = page_count(path, timeout)
    results = []
    crashed = False
    with tempfile.TemporaryDirectory() as work:
        ours = os.path.join(work, "ours")
        args = [psrun, "-r", str(dpi), "-f", "pnm", "-o", ours] + (["--password", password] if password else []) + [path]
        code, err = run(args, timeout * max(1, pages))
        if code is None:
            crashed = True
            return name, [(0, "fail", "psrun timed out")], crashed
        if code < 0 or code >= 128:
            crashed = True
            return name, [(0, "fail", "psrun crashed (status %d)" % code)], crashed
        if pages == 0:
            return name, [(0, "skip", "no peer opens it")], crashed
        for page in range(1, pages + 1):
            ours_page = next((candidate for candidate in ("%s-%d.%s" % (ours, page, suffix) for suffix in ("ppm", "pgm", "pam"))
                              if os.path.exists(candidate)), "%s-%d.ppm" % (ours, page))
            gs_page = os.path.join(work, "%s-%d-gs-%d.ppm" % (name, dpi, page))
            mu_page = os.path.join(work, "%s-%d-mu-%d.ppm" % (name, dpi, page))
            gs_args = [GS, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r%d" % dpi,
                       "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", "-dFirstPage=%d" % page,
                       "-dLastPage=%d" % page, "-o", gs_page]
            if password:
                gs_args.append("-sPDFPassword=" + password)
            peer_page(gs_args + [path], gs_page, cache, timeout)
            mu_args = [MUTOOL, "draw", "-q", "-r", str(dpi), "-o", mu_page]
            if password:
                mu_args += ["-p", password]
            peer_page(mu_args + [path, str(page)], mu_page, cache, timeout)
            peers = [p for p in (gs_page, mu_page) if os.path.exists(p) and os.path.getsize(p) > 0]
            if not os.path.exists(ours_page):
                if peers:
                    detail = err.strip().splitlines()[-1] if err.strip() else "no page"
                    results.append((page, "fail", "ours has no page: " + detail[:100]))
                else:
                    results.append((page, "skip", "no renderer draws it"))
                continue
            if not peers:
                results.append((page, "skip", "neither peer draws it"))
                continue
            scores = [psnr(ours_page, p, work) for p in peers]
            valid = [s for s in scores if s is not None]
            if not valid:
                results.append((page, "fail", "page size differs from the peers'"))
                continue
            best = max(valid)
            if best >= 30:
                results.append((page, "pass", "%.1f dB" % best))
                continue
            between = psnr(peers[0], peers[1], work) if len(peers) == 2 else None
            if between is not None and best >= between - 2:
                results.append((page, "pass", "%.1f dB (peers %.1f dB)" % (best, between)))
            else:
                peer_text = "" if between is None else " (peers %.1f dB)" % between
                results.append((page, "fail", "%.1f dB%s" % (best, peer_text)))
    return name, results, crashed


def read_known(path):
    """{(file, page): cause} from the list of pages known to fail; page "*" stands for every page."""
    known = {}
    if path and os.path.exists(path):
        with open(path) as listing:
            for line in listing:
                if line.strip() and not line.startswith("#"):
                    name, page, cause = line.split(None, 2)
                    known[(name, page)] = cause.strip()
    return known


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("psrun")
    parser.add_argument("folder")
    parser.add_argument("--dpi", type=int, default=72)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("--require", help="a list of files whose pages must pass")
    parser.add_argument("--peer-cache", help="a folder keeping the peers' pages between runs")
    parser.add_argument("--only", nargs="+", help="file names to run, of those in the folder")
    parser.add_argument("--known", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "pdf_corpus_known.txt"),
                        help="the pages known to fail, and why")
    options = parser.parse_args()
    for tool in (GS, MUTOOL, COMPARE):
        if not shutil.which(tool):
            print("missing " + tool, file=sys.stderr)
            return 2
    files = sorted(os.path.join(options.folder, f) for f in os.listdir(options.folder)
                   if f.endswith(".pdf") and (not options.only or f in options.only))
    if options.peer_cache:
        os.makedirs(options.peer_cache, exist_ok=True)
    required = set()
    if options.require:
        with open(options.require) as listing:
            required = {line.split()[0] for line in listing if line.strip() and not line.startswith("#")}
    known = read_known(options.known)
    counts = {"pass": 0, "fail": 0, "skip": 0}
    causes = {}
    crashes, failed_required = [], []
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        futures = [pool.submit(render_file, f, options.psrun, options.dpi, options.timeout, options.peer_cache) for f in files]
        for future in futures:
            name, results, crashed = future.result()
            if crashed:
                crashes.append(name)
            for page, status, detail in results:
                counts[status] += 1
                if status == "fail":
                    cause = known.get((name, str(page)), known.get((name, "*"), "no known cause"))
                    causes[cause] = causes.get(cause, 0) + 1
                    print("%-48s page %3d  %s  [%s]" % (name, page, detail, cause))
                    if name in required:
                        failed_required.append(name)
    total = counts["pass"] + counts["fail"]
    share = 100.0 * counts["pass"] / total if total else 100.0
    print("files %d, pages compared %d: pass %d (%.1f%%), fail %d; skipped %d; crashes or hangs %d" %
          (len(files), total, counts["pass"], share, counts["fail"], counts["skip"], len(crashes)))
    for cause, count in sorted(causes.items(), key=lambda item: -item[1]):
        print("%5d failing pages: %s" % (count, cause))
    for name in crashes:
        print("crash or hang: " + name)
    return 1 if crashes or failed_required or "no known cause" in causes else 0


if __name__ == "__main__":
    sys.exit(main())
