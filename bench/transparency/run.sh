#!/usr/bin/env bash
# Transparency beside Ghostscript and MuPDF: an A4 page of 1000 rectangles in random blend modes and
# opacities, an isolated and a knockout group and a luminosity mask (generate.py), at 150 dpi RGB and
# 600 dpi CMYK. Ours renders the page's device calls in-process on the transparency device and reads
# every row (transparency_bench; the interpreter reads PDF files later) on the device a context chooses
# under the default buffer limit of 25,165,824 bytes (the 600 dpi page in bands); Ghostscript renders the
# PDF with -sDEVICE=ppmraw / tiff32nc into a file, MuPDF with mutool draw into a file (CMYK: -c cmyk).
# Time is processor time (user + system) of the whole process, the least of the rounds; memory is the
# peak resident set. Release build in build/release.
#   bench/transparency/run.sh [rounds (default 3)]
set -euo pipefail
cd "$(dirname "$0")/../.."
gs=/usr/bin/gs
mutool=/usr/bin/mutool
python=/usr/bin/python3
for tool in cc "$gs" "$mutool" "$python"; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
rounds=${1:-3}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target transparency_bench >/dev/null
bench=build/release/bench/transparency/transparency_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$python" bench/transparency/generate.py "$work"

. bench/measure.sh

printf '%-16s | %9s %8s | %9s %8s | %9s %8s | %6s %6s | %6s %6s\n' page "ours ms" "ours MB" "gs ms" "gs MB" \
  "mutool ms" "mutool MB" "/gs" "mem" "/mu" "mem"
row() {  # label dpi model gs-device mutool-options...
  local label=$1 dpi=$2 model=$3 device=$4
  shift 4
  read -r ours_ms ours_mb <<<"$(measure "$bench" "$work/page-$model.ops" "$dpi" "$model" 25165824)"
  # A file, not /dev/null: the TIFF device needs a seekable output (and fails the page without one).
  read -r gs_ms gs_mb <<<"$(measure "$gs" -q -dSAFER -dBATCH -dNOPAUSE -r"$dpi" -sDEVICE="$device" -o "$work/gs.out" \
    "$work/page-$model.pdf")"
  read -r mu_ms mu_mb <<<"$(measure "$mutool" draw -q -r "$dpi" "$@" -o "$work/mu.pam" "$work/page-$model.pdf")"
  printf '%-16s | %9s %8s | %9s %8s | %9s %8s | %6s %6s | %6s %6s\n' "$label" "$ours_ms" "$ours_mb" "$gs_ms" \
    "$gs_mb" "$mu_ms" "$mu_mb" "$(ratio "$ours_ms" "$gs_ms")" "$(ratio "$ours_mb" "$gs_mb")" \
    "$(ratio "$ours_ms" "$mu_ms")" "$(ratio "$ours_mb" "$mu_mb")"
}
row "150 dpi RGB" 150 rgb ppmraw
row "600 dpi CMYK" 600 cmyk tiff32nc -c cmyk
