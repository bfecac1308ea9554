#!/usr/bin/env bash
# The band device's memory beside Ghostscript and MuPDF: an A4 page at 600 dpi CMYK, whose whole raster
# (139 MB at four bytes a pixel) passes the 24 MiB buffer limit, so ours renders it in bands.
#   opaque: page.ps (text, tints, strokes, an image, a shading) by psrun -r 600 -d cmyk -p 595x842, at
#     the default limit and, for comparison, with a limit the whole page fits (-B 2047); Ghostscript
#     renders the PostScript with -sDEVICE=tiff32nc (to a file: the device seeks), MuPDF the same page
#     as PDF (written by Ghostscript) with mutool draw -c cmyk.
#   transparent: bench/transparency's page (1000 rectangles in blend modes and opacities, groups, a
#     luminosity mask) by its in-process bench through the device the context would choose under the
#     24 MiB limit; Ghostscript and MuPDF render its PDF.
# Time is processor time (user + system), the least of the rounds; memory is the peak resident set
# (bench/rusage.c). Release build in build/release.
#   bench/band/run.sh [rounds (default 3)]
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
cmake --build build/release --target psrun transparency_bench >/dev/null
psrun=build/release/psrun
bench=build/release/bench/transparency/transparency_bench
export MORVELLAN_REGISTRY=${MORVELLAN_REGISTRY:-build/release/no-registry}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$gs" -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=595 -dDEVICEHEIGHTPOINTS=842 \
  -dFIXEDMEDIA -o "$work/page.pdf" bench/band/page.ps
"$python" bench/transparency/generate.py "$work"

. bench/measure.sh

printf '%-22s | %9s %8s | %9s %8s | %9s %8s\n' "600 dpi A4 CMYK" "ours ms" "ours MB" "gs ms" "gs MB" "mutool ms" \
  "mutool MB"
peers() {  # pdf [ps]
  local source=${2:-$1}
  read -r gs_ms gs_mb <<<"$(measure "$gs" -q -dSAFER -dBATCH -dNOPAUSE -r600 -dDEVICEWIDTHPOINTS=595 \
    -dDEVICEHEIGHTPOINTS=842 -dFIXEDMEDIA -sDEVICE=tiff32nc -o "$work/gs.tif" "$source")"
  read -r mu_ms mu_mb <<<"$(measure "$mutool" draw -q -r 600 -c cmyk -o "$work/mu.pam" "$1")"
}
row() {  # label ours-ms ours-mb
  printf '%-22s | %9s %8s | %9s %8s | %9s %8s\n' "$1" "$2" "$3" "$gs_ms" "$gs_mb" "$mu_ms" "$mu_mb"
}
peers "$work/page.pdf" bench/band/page.ps
read -r ms mb <<<"$(measure "$psrun" -r 600 -d cmyk -p 595x842 -o "$work/ours" bench/band/page.ps)"
row "opaque, in bands" "$ms" "$mb"
read -r ms mb <<<"$(measure "$psrun" -r 600 -d cmyk -p 595x842 -B 2047 -o "$work/ours" bench/band/page.ps)"
row "opaque, whole page" "$ms" "$mb"
peers "$work/page-cmyk.pdf"
read -r ms mb <<<"$(measure "$bench" "$work/page-cmyk.ops" 600 cmyk 25165824)"
row "transparent, in bands" "$ms" "$mb"
