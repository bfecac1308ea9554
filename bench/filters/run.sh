#!/usr/bin/env bash
# Decoding filters beside Ghostscript: one readstring loop over FlateDecode (100 MB of text-like and
# 100 MB of image-like data, generated), over LZWDecode (the same text) and over DCTDecode (a generated
# 24-megapixel JPEG, 6000 x 4000), with zlib-flate's own inflate and djpeg's decoding of the same files
# as the floors. psrun reads through QUENNPS (the job's file rules apply), gs
# through `-q -dNODISPLAY -dNOSAFER`. Release build in build/release.
#   bench/filters/run.sh [rounds (default 3)]
#     Each program times its own reading with realtime (ms); the rounds alternate between the two
#     programs so that both meet the same load and a warm page cache; the best figure of each counts.
set -euo pipefail
cd "$(dirname "$0")/../.."
for tool in gs zlib-flate python3 djpeg /usr/bin/convert-im6.q16; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j3 --target psrun >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import random, sys, zlib
folder = sys.argv[1]
size = 100 << 20
rng = random.Random(5)
words = [b"the ", b"data ", b"of ", b"page ", b"stream ", b"/Type ", b"/Font ", b"12 0 R ", b"BT ", b"ET\n",
         b"0.5 0 0 0.5 72 720 cm ", b"(Hello, world) Tj ", b"endobj\n", b"1 0 obj << >>\n"]
chunk = b"".join(rng.choice(words) for _ in range(200000))
text = (chunk * (size // len(chunk) + 1))[:size]
# Image-like: smooth rows with a little noise, as scanned or rendered pictures compress.
row = bytes((x // 7 + (x * x) % 5) & 255 for x in range(3000))
noise = bytes(rng.getrandbits(2) for _ in range(1 << 20))
image = bytearray()
while len(image) < size:
    start = len(image) % len(noise)
    image += bytes((a + b) & 255 for a, b in zip(row, noise[start:start + len(row)]))
image = bytes(image[:size])
open(folder + "/text.z", "wb").write(zlib.compress(text, 6))
open(folder + "/image.z", "wb").write(zlib.compress(image, 6))
open(folder + "/text.bin", "wb").write(text)
PY
# LZW data from Ghostscript's encoder.
gs -q -dNODISPLAY -dNOSAFER -dBATCH -c "/i ($work/text.bin) (r) file def /o ($work/text.lzw) (w) file def
  /e o /LZWEncode filter def /s 65536 string def
  { i s readstring exch e exch writestring not { exit } if } loop e closefile o closefile"
rm "$work/text.bin"
# A photograph-like JPEG: a gradient with noise, at the quality cameras use.
/usr/bin/convert-im6.q16 -seed 7 -size 6000x4000 gradient:'#204080-#e0a040' -attenuate 0.4 +noise Gaussian \
  -quality 92 "$work/photo.jpg"

# One program per subject: it decodes its file to the end and prints "subject, N ms".
subjects=(text.z:FlateDecode image.z:FlateDecode text.lzw:LZWDecode photo.jpg:DCTDecode)
for subject in "${subjects[@]}"; do
  file=${subject%%:*}
  cat >"$work/$file.ps" <<PS
/f ($work/$file) (r) file /${subject##*:} filter def /s 65535 string def
realtime { f s readstring exch pop not { exit } if } loop
realtime exch sub ($file, ) print 20 string cvs print ( ms\n) print
PS
done

ours=(env "QUENNPS=$work" build/release/psrun)
theirs=(gs -q -dNODISPLAY -dNOSAFER -dBATCH)
milliseconds() { "$@" | sed -n 's/.*, \([0-9]*\) ms$/\1/p'; }
# The floor of a filter: the library's own tool decoding the same file.
floor() {
  local start end
  start=$(date +%s%N)
  case $2 in
    FlateDecode) zlib-flate -uncompress <"$1" >/dev/null ;;
    DCTDecode) djpeg -ppm -outfile /dev/null "$1" ;;
  esac
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
lower() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }

rounds=${1:-3}
printf '%-10s %-12s %10s %14s %8s %8s %16s\n' file filter "ours (ms)" "Ghostscript" ratio target "floor (ms)"
for subject in "${subjects[@]}"; do
  file=${subject%%:*}
  best_ours="" best_theirs="" best_floor=""
  for _ in $(seq "$rounds"); do
    best_ours=$(lower "$best_ours" "$(milliseconds "${ours[@]}" "$work/$file.ps")")
    best_theirs=$(lower "$best_theirs" "$(milliseconds "${theirs[@]}" "$work/$file.ps")")
    [ "${subject##*:}" != LZWDecode ] && best_floor=$(lower "$best_floor" "$(floor "$work/$file" "${subject##*:}")")
  done
  target=1.0
  [ "${subject##*:}" = LZWDecode ] && target=-
  ratio=$(awk -v a="$best_ours" -v b="$best_theirs" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf '%-10s %-12s %10s %14s %8s %8s %16s\n' "$file" "${subject##*:}" "$best_ours" "$best_theirs" "$ratio" "$target" "${best_floor:--}"
done

# CCITT G4: a 100-page document, with tiffcp as the floor.
bench/filters/g4.sh "$rounds"
