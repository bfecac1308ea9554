#!/usr/bin/env python3
"""Writes the halftone sheets: for each case a page of five tint bands (10 % to 90 % gray, {} settransfer)
screened one way, as ours.ps for psrun and as gs.ps for Ghostscript, which has no HalftoneType 100 (its
ordered cell is given as a threshold array) nor names as spot functions (given as procedures).

Usage: make_halftone_sheets.py folder
Writes folder/NAME-ours.ps, folder/NAME-gs.ps and folder/sheets.txt, one line per case:
    NAME DPI PERIOD_X PERIOD_Y GS_DEVICE
the period of the screen's tile on the device in pixels (0: the screen is turned, any window will do),
so that a window of whole cells can be counted.
"""
import math
import os
import sys

WIDTH_IN, BAND_IN = 1.0, 0.4
TINTS = [0.1, 0.3, 0.5, 0.7, 0.9]

SIMPLE_DOT = b'{dup mul exch dup mul add 1 exch sub}'
LINE = b'{exch pop abs 2 mul 1 exch sub}'
ELLIPSE_A = b'{dup mul 0.9 mul exch dup mul add 1 exch sub}'


def bayer():
    cell = bytearray()
    for i in range(16):
        for j in range(16):
            v = 0
            for b in range(4):
                ib, jb = (i >> b) & 1, (j >> b) & 1
                v |= ((ib ^ jb) << (7 - 2 * b)) | (ib << (6 - 2 * b))
            cell.append(v)
    return bytes(cell)


def ramp(count, seed):
    """Thresholds 1..255 spread over count cells in a scrambled order."""
    order = sorted(range(count), key=lambda i: (i * seed) % count)
    values = [0] * count
    for rank, i in enumerate(order):
        values[i] = 1 + rank * 255 // count
    return values


def hexstring(data):
    return b'<' + data.hex().encode() + b'>'


def page(setup):
    body = [b'{} settransfer\n', setup]
    band = BAND_IN * 72
    for k, tint in enumerate(TINTS):
        body.append(b'%.2f setgray 0 %.2f %.2f %.2f rectfill\n' % (tint, k * band, WIDTH_IN * 72, band))
    body.append(b'showpage\n')
    return b''.join(body)


def spot_period(dpi, frequency):
    f = max(1, int(math.floor(dpi / frequency + 0.5)))
    g = f
    while g < 12:
        g *= 2
    return g


def cases():
    out = []
    for name, dpi, freq, angle, ours, theirs in [
        ('spot-simpledot-150', 150, 15, 0, SIMPLE_DOT, SIMPLE_DOT),
        ('spot-round-name-300', 300, 30, 0, b'/SimpleDot', SIMPLE_DOT),
        ('spot-line-600', 600, 75, 0, LINE, LINE),
        ('spot-ellipse-45-300', 300, 30, 45, ELLIPSE_A, ELLIPSE_A),
        ('spot-simpledot-15-600', 600, 100, 15, SIMPLE_DOT, SIMPLE_DOT),
        # A sampled function of x and y: -xy through its corners.
        ('spot-function-300', 300, 30, 0,
         b'<< /FunctionType 0 /Domain [-1 1 -1 1] /Range [-1 1] /Size [2 2] /BitsPerSample 8 '
         b'/DataSource <00ffff00> >>', b'{mul neg}'),
    ]:
        period = spot_period(dpi, freq) if angle == 0 else 0
        if ours.startswith(b'/') or ours.startswith(b'<<'):
            ours_setup = b'<< /HalftoneType 1 /Frequency %d /Angle %d /SpotFunction %s >> sethalftone\n' % (freq, angle, ours)
        else:
            ours_setup = b'%d %d %s setscreen\n' % (freq, angle, ours)
        out.append((name, dpi, period, period, 'pngmono', ours_setup, b'%d %d %s setscreen\n' % (freq, angle, theirs)))

    t3 = bytes(ramp(8 * 6, 7))
    setup = b'<< /HalftoneType 3 /Width 8 /Height 6 /Thresholds %s >> sethalftone\n' % hexstring(t3)
    out.append(('thresholds-3-150', 150, 8, 6, 'pngmono', setup, setup))

    t6 = bytes(ramp(10 * 10, 13))
    setup = b'<< /HalftoneType 6 /Width 10 /Height 10 /Thresholds currentfile >> sethalftone\n' + t6 + b'\n'
    out.append(('thresholds-6-300', 300, 10, 10, 'pngmono', setup, setup))

    # Cells of over 100 thresholds, so that Ghostscript's own mapping of levels, which may ink one
    # threshold more or less, stays within the tolerance. Two squares of 9 and 7: 130 thresholds, each
    # row of 130 pixels holds every one once.
    t10 = bytes(ramp(9 * 9 + 7 * 7, 11))
    setup = b'<< /HalftoneType 10 /Xsquare 9 /Ysquare 7 /Thresholds %s >> sethalftone\n' % hexstring(t10)
    out.append(('thresholds-10-150', 150, 130, 1, 'pngmono', setup, setup))

    # Rectangles 12 x 8 and 8 x 4, sixteen bits each: 128 thresholds, the heights' gcd 4, rows of 32.
    t16 = b''.join(((v << 8) | 0x80).to_bytes(2, 'big') for v in ramp(12 * 8 + 8 * 4, 5))
    setup = (b'<< /HalftoneType 16 /Width 12 /Height 8 /Width2 8 /Height2 4 /Thresholds currentfile >> sethalftone\n'
             + t16 + b'\n')
    out.append(('thresholds-16-600', 600, 32, 4, 'pngmono', setup, setup))

    theirs = b'<< /HalftoneType 3 /Width 16 /Height 16 /Thresholds %s >> sethalftone\n' % hexstring(bayer())
    out.append(('bayer-300', 300, 16, 16, 'pngmono', b'<< /HalftoneType 100 /Subtype 1 >> sethalftone\n', theirs))

    out.append(('diffusion-150', 150, 0, 0, 'pngmonod', b'<< /HalftoneType 100 /Subtype 0 >> sethalftone\n', b''))
    return out


def main():
    folder = sys.argv[1]
    lines = []
    for name, dpi, px, py, device, ours, theirs in cases():
        with open(os.path.join(folder, name + '-ours.ps'), 'wb') as f:
            f.write(page(ours))
        with open(os.path.join(folder, name + '-gs.ps'), 'wb') as f:
            f.write(page(theirs))
        lines.append('%s %d %d %d %s\n' % (name, dpi, px, py, device))
    with open(os.path.join(folder, 'sheets.txt'), 'w') as f:
        f.write(''.join(lines))


if __name__ == '__main__':
    main()
