#!/usr/bin/env bash
# A page of charts (24 clipped panels: dashed gridlines, 400 outlined bars, 144 dashed polylines) and
# a map (6000 outlined regions, one in five with a dashed border, inside an oval clip, a dashed
# graticule and 300 round markers), US Letter at 300 dpi (2550 x 3300, RGB), aliased (level 0) and
# anti-aliased (level 7). Ours renders through the exported context into memory and reads every row
# (no file written); Ghostscript renders with -sDEVICE=ppmraw -o /dev/null at -dGraphicsAlphaBits=1
# and 4, with its default banded page buffer and with the whole page held (-dMaxBitmap=1000000000).
# Time is processor time (user + system) of the whole process, the least of the rounds; memory is the
# peak resident set. Release build in build/release; the pages are written by generate.py.
#   bench/psrender/run.sh [rounds (default 3)]
set -euo pipefail
cd "$(dirname "$0")/../.."
gs=/usr/bin/gs
for tool in /usr/bin/time "$gs" python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
rounds=${1:-3}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target psrender_bench >/dev/null
bench=build/release/bench/psrender/psrender_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/psrender/generate.py "$work"

# "ms MB" of the run with the least processor time; the command's own output is discarded, a failure
# prints "failed".
measure() {
  local best_ms= best_mb=
  for _ in $(seq "$rounds"); do
    if ! /usr/bin/time -f '%U %S %M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt"; then
      echo "failed failed"
      return
    fi
    local ms mb
    ms=$(awk '{printf "%d", ($1 + $2) * 1000}' "$work/time.txt")
    mb=$(awk '{printf "%.1f", $3 / 1024}' "$work/time.txt")
    if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then best_ms=$ms best_mb=$mb; fi
  done
  echo "$best_ms $best_mb"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a ~ /^[0-9.]+$/ && b > 0) printf "%.2f", a / b; else printf "-" }'; }

printf '%-6s %5s | %9s %8s | %9s %8s | %9s %8s | %6s %6s\n' page level "ours ms" "ours MB" "gs ms" "gs MB" \
  "gs-full ms" "gs-full MB" "time" "memory"
for page in chart map; do
  for level in 0 7; do
    bits=1
    [ "$level" = 7 ] && bits=4
    gs_args=(-q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r300 -dFIXEDMEDIA -dDEVICEWIDTHPOINTS=612
             -dDEVICEHEIGHTPOINTS=792 "-dGraphicsAlphaBits=$bits" -o /dev/null)
    read -r ours_ms ours_mb < <(measure "$bench" "$work/$page.ps" 300 "$level" rgb)
    read -r gs_ms gs_mb < <(measure "$gs" "${gs_args[@]}" "$work/$page.ps")
    read -r full_ms full_mb < <(measure "$gs" "${gs_args[@]}" -dMaxBitmap=1000000000 "$work/$page.ps")
    printf '%-6s %5s | %9s %8s | %9s %8s | %10s %10s | %6s %6s\n' "$page" "$level" "$ours_ms" "$ours_mb" "$gs_ms" \
      "$gs_mb" "$full_ms" "$full_mb" "$(ratio "$ours_ms" "$gs_ms")" "$(ratio "$ours_mb" "$full_mb")"
  done
done
echo "time: ours / gs (banded default); memory: ours / gs holding the whole page"
