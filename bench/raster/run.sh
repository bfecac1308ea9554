#!/usr/bin/env bash
# Filling a 300 dpi letter page (2550 x 3300) with 5000 random polygons and curves, aliased and
# anti-aliased: our scan converter (in-process, best of five, into an 8-bit gray page) beside
# Ghostscript rendering the same page from PostScript with -sDEVICE=pgmraw (-dGraphicsAlphaBits=1 and
# 4, best of three runs, whole process). Ghostscript's time for an empty page of the same size is shown
# so that its start-up and page set-up can be subtracted. Release build in build/release.
set -euo pipefail
cd "$(dirname "$0")/../.."
gs=/usr/bin/gs
[ -x "$gs" ] || { echo "missing $gs (scripts/install-deps.sh installs it)" >&2; exit 1; }
count=${1:-5000}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target raster_bench >/dev/null
bench=build/release/bench/raster/raster_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-ps "$work/page.ps" "$count"
printf '%%!PS\n<< /PageSize [612 792] >> setpagedevice showpage\n' > "$work/empty.ps"

# Best wall time in milliseconds of three runs of a command.
best_ms() {
  local best=
  for _ in 1 2 3; do
    local start end ms
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}
gs_run() { "$gs" -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r300 "-dGraphicsAlphaBits=$1" -sOutputFile="$work/gs.pgm" "$2"; }

ours=$("$bench" --time "$count")
ours_aliased=$(awk '/^aliased/ {print $2}' <<<"$ours")
ours_aa=$(awk '/^anti-aliased/ {print $2}' <<<"$ours")
gs_aliased=$(best_ms gs_run 1 "$work/page.ps")
gs_aa=$(best_ms gs_run 4 "$work/page.ps")
gs_empty=$(best_ms gs_run 1 "$work/empty.ps")

printf '%s random paths on 2550 x 3300\n' "$count"
printf '%-14s %14s %16s %18s\n' "" "ours (ms)" "Ghostscript (ms)" "Ghostscript - empty"
printf '%-14s %14s %16s %18s\n' "aliased" "$ours_aliased" "$gs_aliased" "$((gs_aliased - gs_empty))"
printf '%-14s %14s %16s %18s\n' "anti-aliased" "$ours_aa" "$gs_aa" "$((gs_aa - gs_empty))"
printf '%-14s %14s %16s\n' "empty page" "" "$gs_empty"
