#!/usr/bin/env bash
# CCITT G4 decoding beside Ghostscript and libtiff: a 100-page A4 300 dpi text-like document (2480 x
# 350800 pixels, coded by tiffcp -c g4 as one strip) read to its end through CCITTFaxDecode with one
# readstring loop in psrun and in gs; tiffcp -c none on the same TIFF is the floor. Release build in
# build/release.
#   bench/filters/g4.sh [rounds (default 3)]
#     psrun and gs time their own reading with realtime (ms) and print the bytes they read, which must
#     agree; the rounds alternate between the programs; the best figure of each counts.
set -euo pipefail
cd "$(dirname "$0")/../.."
for tool in gs tiffcp python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j3 --target psrun >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The pages: text lines of glyph-like slices (one set of 64 row patterns, chosen afresh for each line),
# rules and margins, as a one-strip uncompressed bilevel TIFF; then its G4 strip on its own.
python3 - "$work" <<'PY'
import random, struct, sys
folder = sys.argv[1]
width, page_rows, pages = 2480, 3508, 100
row_bytes = width // 8
random.seed(28)

def pattern():
    bits = bytearray(row_bytes)
    x = 150
    while x < width - 150:
        word = random.randint(20, 140)
        for _ in range(word // 6):
            stroke = random.randint(1, 4)
            for p in range(x, min(x + stroke, width - 150)):
                bits[p // 8] |= 0x80 >> (p % 8)
            x += stroke + random.randint(1, 5)
        x += random.randint(12, 30)
    return bytes(bits)

patterns = [pattern() for _ in range(64)]
blank = bytes(row_bytes)
rule = bytes(18) + b"\xff" * (row_bytes - 36) + bytes(18)
rows = []
for page in range(pages):
    y = 0
    while y < page_rows:
        if y < 150 or y >= page_rows - 150:
            rows.append(blank); y += 1; continue
        if y % 700 == 0:
            rows.extend([rule] * 3); y += 3; continue
        line = random.sample(patterns, 8)
        for r in range(32):
            if y >= page_rows - 150: break
            rows.append(line[(r * 8) // 32]); y += 1
        for _ in range(18):
            if y >= page_rows - 150: break
            rows.append(blank); y += 1
data = b"".join(rows)
height = len(rows)
entries = [(256, 4, width), (257, 4, height), (258, 3, 1), (259, 3, 1), (262, 3, 0), (273, 4, 0),
           (277, 3, 1), (278, 4, height), (279, 4, len(data))]
offset = 8 + 2 + 12 * len(entries) + 4
with open(folder + "/pages.tif", "wb") as out:
    out.write(b"II*\0" + struct.pack("<IH", 8, len(entries)))
    for tag, kind, value in entries:
        value = offset if tag == 273 else value
        out.write(struct.pack("<HHI", tag, kind, 1) + (struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value)))
    out.write(struct.pack("<I", 0))
    out.write(data)
with open(folder + "/height", "w") as out:
    out.write(str(height))
PY
tiffcp -c g4 -r 1000000 "$work/pages.tif" "$work/pages-g4.tif"
python3 - "$work" <<'PY'
import struct, sys
folder = sys.argv[1]
tiff = open(folder + "/pages-g4.tif", "rb").read()
ifd = struct.unpack_from("<I", tiff, 4)[0]
fields = {}
for i in range(struct.unpack_from("<H", tiff, ifd)[0]):
    tag, kind, count, value = struct.unpack_from("<HHII", tiff, ifd + 2 + 12 * i)
    fields[tag] = value & 0xFFFF if kind == 3 else value
open(folder + "/pages.g4", "wb").write(tiff[fields[273]:fields[273] + fields[279]])
PY
height=$(cat "$work/height")

cat >"$work/g4.ps" <<PS
/f ($work/pages.g4) (r) file << /K -1 /Columns 2480 /Rows $height /BlackIs1 true >> /CCITTFaxDecode filter def
/s 65535 string def /n 0 def
realtime { f s readstring exch length n add /n exch def not { exit } if } loop
realtime exch sub (g4, ) print 20 string cvs print ( ms, ) print n 20 string cvs print ( bytes\n) print
PS

ours=(env "QUENNPS=$work" build/release/psrun)
theirs=(gs -q -dNODISPLAY -dNOSAFER -dBATCH)
lower() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }
field() { sed -n "s/^g4, \([0-9]*\) ms, \([0-9]*\) bytes$/\\$1/p"; }
libtiff_ms() {
  local start end
  start=$(date +%s%N)
  tiffcp -c none "$work/pages-g4.tif" "$work/plain.tif"
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

rounds=${1:-3}
best_ours="" best_theirs="" best_tiff=""
for _ in $(seq "$rounds"); do
  out_ours=$("${ours[@]}" "$work/g4.ps")
  out_theirs=$("${theirs[@]}" "$work/g4.ps")
  bytes_ours=$(field 2 <<<"$out_ours")
  bytes_theirs=$(field 2 <<<"$out_theirs")
  if [ "$bytes_ours" != "$bytes_theirs" ]; then
    echo "the programs read different amounts: ours $bytes_ours, Ghostscript $bytes_theirs" >&2
    exit 1
  fi
  best_ours=$(lower "$best_ours" "$(field 1 <<<"$out_ours")")
  best_theirs=$(lower "$best_theirs" "$(field 1 <<<"$out_theirs")")
  best_tiff=$(lower "$best_tiff" "$(libtiff_ms)")
done
printf '%-8s %10s %14s %8s %14s\n' program "ours (ms)" "Ghostscript" ratio "tiffcp (ms)"
printf '%-8s %10s %14s %8s %14s\n' g4 "$best_ours" "$best_theirs" \
  "$(awk -v a="$best_ours" -v b="$best_theirs" 'BEGIN { printf "%.2f", a / b }')" "$best_tiff"
