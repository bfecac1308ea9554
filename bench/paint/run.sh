#!/usr/bin/env bash
# Painting benchmarks. Images: a 6000 x 4000 RGB image (8 bits, its rows made by the page from eight
# different rows, so that no file is read) scaled onto US Letter and rotated by 30 degrees, at 300 dpi,
# aliased (level 0) and anti-aliased (level 7). Ours renders through the exported context into memory
# and reads every row (bench/psrender's program); Ghostscript renders with -sDEVICE=ppmraw -o /dev/null
# and -dNOINTERPOLATE. Time is processor time (user + system) of the whole process, the least of the
# rounds; memory is the peak resident set. Release build in build/release.
#   bench/paint/run.sh [rounds (default 3)]
set -euo pipefail
cd "$(dirname "$0")/../.."
gs=/usr/bin/gs
for tool in cc "$gs"; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
rounds=${1:-3}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target psrender_bench >/dev/null
bench=build/release/bench/psrender/psrender_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/image.ps" <<'PS'
%!PS
/w 6000 def /h 4000 def
/rows [ 0 1 7 { /k exch def w 3 mul string 0 1 w 3 mul 1 sub { /i exch def dup i i k 37 mul add 255 and put } for } for ] def
/row 0 def
306 396 translate 30 rotate -230 -153 translate 460 307 scale
w h 8 [w 0 0 h neg 0 h] { rows row 7 and get /row row 1 add def } false 3 colorimage
showpage
PS

. bench/measure.sh

printf '%-6s %5s | %9s %8s | %9s %8s | %6s %6s\n' page level "ours ms" "ours MB" "gs ms" "gs MB" "time" "memory"
for level in 0 7; do
  bits=1
  [ "$level" = 7 ] && bits=4
  read -r ours_ms ours_mb < <(measure "$bench" "$work/image.ps" 300 "$level" rgb)
  read -r gs_ms gs_mb < <(measure "$gs" -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r300 -dFIXEDMEDIA \
    -dDEVICEWIDTHPOINTS=612 -dDEVICEHEIGHTPOINTS=792 -dNOINTERPOLATE "-dGraphicsAlphaBits=$bits" -o /dev/null "$work/image.ps")
  printf '%-6s %5s | %9s %8s | %9s %8s | %6s %6s\n' image "$level" "$ours_ms" "$ours_mb" "$gs_ms" "$gs_mb" \
    "$(ratio "$ours_ms" "$gs_ms")" "$(ratio "$ours_mb" "$gs_mb")"
done
echo "time and memory: ours / gs"
