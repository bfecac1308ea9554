#!/usr/bin/python3
"""Function dictionaries evaluated from their published definitions, on grids in and outside Domain.

Prints one block per case:
    case NAME TOLERANCE KIND            (KIND: abs, or rel: relative to the value, at least 1)
    ps POSTSCRIPT                       (the function: a dictionary, or a procedure with its Domain/Range)
    at X1 .. Xm : Y1 .. Yn              (inputs, expected outputs)
    listed X1 .. Xm : Y1 .. Yn          (a point where this system answers otherwise on purpose)
"""
import math
import random
import struct


def f32(values):
    """Numbers as the interpreter keeps them in PostScript objects: single precision."""
    return [struct.unpack("f", struct.pack("f", v))[0] for v in values]


def clip(x, lo, hi):
    lo, hi = min(lo, hi), max(lo, hi)
    return max(lo, min(hi, x))


def interpolate(x, x0, x1, y0, y1):
    return y0 if x1 == x0 else y0 + (x - x0) * (y1 - y0) / (x1 - x0)


def ps_numbers(values):
    return "[" + " ".join("%.9g" % v for v in values) + "]"


def fmt(values):
    return " ".join("%.17g" % v for v in values)


# --- sampled functions (FunctionType 0) ---------------------------------------------------------------

def pack_samples(samples, bits):
    """Samples (integers) as bits, most significant first, without alignment, as a hex string."""
    acc, count, out = 0, 0, bytearray()
    for s in samples:
        acc = (acc << bits) | s
        count += bits
        while count >= 8:
            count -= 8
            out.append((acc >> count) & 0xFF)
    if count:
        out.append((acc << (8 - count)) & 0xFF)
    return "<" + out.hex() + ">"


def bspline_controls(s, d, last):
    """Bezier control values of the uniform cubic B-spline segment from sample d to d + 1 along one
    input: the knot value at each end (the sample itself at the first and the last), thirds between."""
    def knot(j):
        if j == 0 or j == last:
            return s(j)
        return (s(j - 1) + 4 * s(j) + s(j + 1)) / 6
    return [knot(d), (2 * s(d) + s(d + 1)) / 3, (s(d) + 2 * s(d + 1)) / 3, knot(d + 1)]


def de_casteljau(p, t):
    p = list(p)
    for r in range(3, 0, -1):
        p = [(1 - t) * p[i] + t * p[i + 1] for i in range(r)]
    return p[0]


def sampled_eval(f, xs):
    m, n = len(f["Size"]), len(f["Range"]) // 2
    size, dom, enc = f["Size"], f["Domain"], f["Encode"]
    dec, rng, bits = f["Decode"], f["Range"], f["BitsPerSample"]
    es = []
    for i in range(m):
        x = clip(xs[i], dom[2 * i], dom[2 * i + 1])
        e = interpolate(x, dom[2 * i], dom[2 * i + 1], enc[2 * i], enc[2 * i + 1])
        es.append(clip(e, 0, size[i] - 1))

    def sample(idx, j):
        offset, stride = 0, 1
        for i in range(m):
            offset += idx[i] * stride
            stride *= size[i]
        return f["samples"][offset * n + j]

    def value(i, idx, j):
        """Interpolates along inputs i down to 0, the inputs above i fixed at idx."""
        if i < 0:
            return sample(idx, j)
        last = size[i] - 1
        d = min(int(math.floor(es[i])), last)
        t = es[i] - d
        if d == last:
            return value(i - 1, idx[:i] + [d] + idx[i + 1:], j)
        at = lambda k: value(i - 1, idx[:i] + [k] + idx[i + 1:], j)
        if f["Order"] == 1:
            return (1 - t) * at(d) + t * at(d + 1)
        return de_casteljau(bspline_controls(at, d, last), t)

    out = []
    top = (1 << bits) - 1
    for j in range(n):
        v = value(m - 1, [0] * m, j)
        out.append(clip(interpolate(v, 0, top, dec[2 * j], dec[2 * j + 1]), rng[2 * j], rng[2 * j + 1]))
    return out


def sampled_case(name, rnd, size, n, bits, order=1, encode=None, decode=None, domain=None, size_as_number=False):
    m = len(size)
    domain = f32(domain or [v for _ in range(m) for v in (0, 1)])
    rng = [v for j in range(n) for v in ((0, 1) if j % 2 == 0 else (-1, 2))]
    encode, decode = encode and f32(encode), decode and f32(decode)
    count = 1
    for s in size:
        count *= s
    samples = [rnd.randrange(1 << bits) for _ in range(count * n)]
    f = {"Size": size, "Domain": domain, "Encode": encode or [v for s in size for v in (0, s - 1)],
         "Decode": decode or rng, "Range": rng, "BitsPerSample": bits, "Order": order, "samples": samples}
    ps = "<< /FunctionType 0 /Domain %s /Range %s /Size %s /BitsPerSample %d /Order %d" % (
        ps_numbers(domain), ps_numbers(rng), size[0] if size_as_number else ps_numbers(size), bits, order)
    if encode:
        ps += " /Encode " + ps_numbers(encode)
    if decode:
        ps += " /Decode " + ps_numbers(decode)
    ps += " /DataSource " + pack_samples(samples, bits) + " >>"
    return name, ps, lambda xs: sampled_eval(f, xs), m


# --- exponential (FunctionType 2) and stitching (FunctionType 3) --------------------------------------

def exp_f32(f):
    return {key: (f32(value) if isinstance(value, list) else f32([value])[0]) for key, value in f.items()}


def exp_eval(f, xs):
    x = clip(xs[0], *f["Domain"])
    out = [c0 + x ** f["N"] * (c1 - c0) for c0, c1 in zip(f["C0"], f["C1"])]
    if "Range" in f:
        out = [clip(v, f["Range"][2 * j], f["Range"][2 * j + 1]) for j, v in enumerate(out)]
    return out


def exp_ps(f):
    ps = "<< /FunctionType 2 /Domain %s /N %r /C0 %s /C1 %s" % (
        ps_numbers(f["Domain"]), float(f["N"]), ps_numbers(f["C0"]), ps_numbers(f["C1"]))
    if "Range" in f:
        ps += " /Range " + ps_numbers(f["Range"])
    return ps + " >>"


def stitch_eval(f, xs, upper_at_bounds=True):
    """The published rule puts an inner bound in the interval above it; upper_at_bounds False gives the
    interval below, as this system does."""
    dom, bounds, enc = f["Domain"], f["Bounds"], f["Encode"]
    x = clip(xs[0], *dom)
    k = len(f["Functions"])
    edges = [dom[0]] + bounds + [dom[1]]
    i = 0
    while i < k - 1 and (x >= edges[i + 1] if upper_at_bounds else x > edges[i + 1]):
        i += 1
    t = interpolate(x, edges[i], edges[i + 1], enc[2 * i], enc[2 * i + 1])
    return exp_eval(f["Functions"][i], [t])


def stitch_ps(f):
    return "<< /FunctionType 3 /Domain %s /Bounds %s /Encode %s /Functions [%s] >>" % (
        ps_numbers(f["Domain"]), ps_numbers(f["Bounds"]), ps_numbers(f["Encode"]),
        " ".join(exp_ps(g) for g in f["Functions"]))


# --- calculator (FunctionType 4) and procedures -------------------------------------------------------

def calculator_case(name, program, domain, rng, fn, procedure=False):
    m = len(domain) // 2

    def evaluate(xs):
        xs = [clip(x, domain[2 * i], domain[2 * i + 1]) for i, x in enumerate(xs)]
        return [clip(v, rng[2 * j], rng[2 * j + 1]) for j, v in enumerate(fn(*xs))]
    if procedure:
        ps = "%s %s {%s}" % (ps_numbers(domain), ps_numbers(rng), program)
    else:
        ps = "<< /FunctionType 4 /Domain %s /Range %s /DataSource ({%s}) >>" % (
            ps_numbers(domain), ps_numbers(rng), program)
    return name, ps, evaluate, m


def grid(domain, m, steps):
    """Points over each input's Domain widened by a quarter on both sides."""
    axes = []
    for i in range(m):
        lo, hi = domain[2 * i], domain[2 * i + 1]
        pad = (hi - lo) / 4
        axes.append([lo - pad + (hi - lo + 2 * pad) * k / steps for k in range(steps + 1)])
    points = [[]]
    for axis in axes:
        points = [p + [v] for p in points for v in axis]
    return points


def main():
    rnd = random.Random(43)
    blocks = []

    def emit(name, ps, evaluate, m, domain, steps, tol=1e-9, kind="abs", listed=()):
        lines = ["case %s %g %s" % (name, tol, kind), "ps " + ps]
        for xs in grid(domain, m, steps) + [list(p) for p in listed]:
            lines.append("at %s : %s" % (fmt(xs), fmt(evaluate(xs))))
        blocks.append("\n".join(lines))

    for args, kw in [
        (("sampled-1in-linear-8bit", [7], 3, 8), {}),
        (("sampled-1in-linear-size-as-number", [5], 2, 8), {"size_as_number": True}),
        (("sampled-1in-cubic-8bit", [9], 2, 8), {"order": 3}),
        (("sampled-1in-cubic-two-samples", [2], 1, 8), {"order": 3}),
        (("sampled-1in-cubic-three-samples", [3], 1, 16), {"order": 3}),
        (("sampled-1in-12bit-encode-decode", [6], 2, 12), {"encode": [1, 4.5], "decode": [1, 0, -1, 2]}),
        (("sampled-1in-encode-outside-samples", [4], 1, 8), {"encode": [-2, 6]}),
        (("sampled-1in-1bit", [11], 1, 1), {}),
        (("sampled-1in-32bit-wide-domain", [5], 2, 32), {"domain": [-3, 7]}),
        (("sampled-2in-linear-4bit", [4, 3], 3, 4), {}),
        (("sampled-2in-cubic-16bit", [5, 4], 2, 16), {"order": 3}),
        (("sampled-3in-linear-2bit", [3, 2, 4], 1, 2), {}),
        (("sampled-3in-cubic-8bit", [4, 3, 5], 2, 8), {"order": 3}),
        (("sampled-2in-reversed-domain-24bit", [3, 3], 1, 24), {"domain": [1, 0, 0, 2]}),
    ]:
        name, ps, evaluate, m = sampled_case(*args[:1], rnd, *args[1:], **kw)
        domain = kw.get("domain") or [v for _ in range(m) for v in (0, 1)]
        emit(name, ps, evaluate, m, domain, 24 if m == 1 else (8 if m == 2 else 4))

    for name, f in [
        ("exponential-linear", {"Domain": [0, 1], "N": 1, "C0": [0.2, 1], "C1": [0.8, 0]}),
        ("exponential-power", {"Domain": [0, 2], "N": 2.37, "C0": [0, 0.5, 1], "C1": [1, 0.3, -1],
                               "Range": [0, 1, 0, 1, 0, 1]}),
        ("exponential-integer-power-negative-domain", {"Domain": [-1, 1], "N": 3, "C0": [0], "C1": [1]}),
    ]:
        f = exp_f32(f)
        emit(name, exp_ps(f), lambda xs, f=f: exp_eval(f, xs), 1, f["Domain"], 20)

    g = [exp_f32(h) for h in ({"Domain": [0, 1], "N": 1, "C0": [0, 0], "C1": [1, 0.7]},
                              {"Domain": [0, 1], "N": 2, "C0": [1, 0], "C1": [0, 1]},
                              {"Domain": [0, 1], "N": 1, "C0": [0.5, 0.3], "C1": [0.1, 1]})]
    f = {"Domain": [0, 3], "Bounds": [1, 2], "Encode": f32([0, 1, 1, 0, 0.2, 0.9]), "Functions": g}
    # Off the grid, so that the inner bounds (1 and 2) come up only as the listed points.
    emit("stitching", stitch_ps(f), lambda xs: stitch_eval(f, xs), 1, [0.05, 2.95], 28)
    blocks[-1] += "\n" + "\n".join("listed %s : %s" % (fmt([b]), fmt(stitch_eval(f, [b], upper_at_bounds=False)))
                                   for b in (1, 2))

    def ps_round(x):
        return math.floor(x + 0.5)

    for case in [
        calculator_case("calculator-arithmetic", "2 copy mul 3 1 roll add 0.5 mul exch sqrt",
                        [0, 1, 0, 1], [0, 1, 0, 1], lambda x, y: [(x + y) * 0.5, math.sqrt(x * y)]),
        calculator_case("calculator-branches", "dup 0.5 gt {1 exch sub 2 mul} {dup 0.25 lt {pop 0} if} ifelse",
                        [0, 1], [0, 1], lambda x: [(1 - x) * 2 if x > 0.5 else (0 if x < 0.25 else x)]),
        calculator_case("calculator-trigonometry", "dup 360 mul sin exch dup 360 mul cos exch 1 add ln 2 index 2 index atan 360 div",
                        [0, 1], [-1, 1, -1, 1, 0, 1, 0, 1],
                        lambda x: [math.sin(math.radians(x * 360)), math.cos(math.radians(x * 360)), math.log(x + 1),
                                   (math.degrees(math.atan2(math.sin(math.radians(x * 360)),
                                                            math.cos(math.radians(x * 360)))) % 360) / 360]),
        calculator_case("calculator-integers", "10 mul cvi dup 3 idiv 1 bitshift exch 3 mod 2 copy add 10 div exch 10 div",
                        [0, 1], [0, 2, 0, 2], lambda x: [(int(x * 10) // 3 * 2 + int(x * 10) % 3) / 10, int(x * 10) % 3 / 10]),
        calculator_case("calculator-rounding", "100 mul dup round exch dup floor exch ceiling exch 3 -1 roll add add 300 div",
                        [-1, 1], [-1, 1], lambda x: [(ps_round(x * 100) + math.floor(x * 100) + math.ceil(x * 100)) / 300]),
        calculator_case("calculator-logic", "dup 0.3 ge exch 0.7 le and {1} {0} ifelse",
                        [0, 1], [0, 1], lambda x: [1 if 0.3 <= x <= 0.7 else 0]),
        calculator_case("procedure-three-inputs", "3 copy mul mul 4 1 roll add add 3 div",
                        [0, 1, 0, 1, 0, 1], [0, 1, 0, 1], lambda x, y, z: [x * y * z, (x + y + z) / 3], procedure=True),
        calculator_case("procedure-one-input", "dup mul 1 exch sub", [0, 2], [-3, 1], lambda x: [1 - x * x], procedure=True),
    ]:
        name, ps, evaluate, m = case
        domain = [float(v) for v in ps.split("/Domain [")[1].split("]")[0].split()] if "/Domain" in ps else \
            [float(v) for v in ps.split("]")[0].strip("[").split()]
        emit(name, ps, evaluate, m, domain, 20 if m == 1 else 4, tol=1e-6, kind="rel")

    print("\n".join(blocks))


if __name__ == "__main__":
    main()
