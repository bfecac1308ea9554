#!/usr/bin/env bash
# Filling a 300 dpi letter page (2550 x 3300) with 5000 random polygons and curves, aliased and
# anti-aliased, stroking the same paths (widths 1-12, every cap and join, half dashed) and filling them
# each through a clip of its own (5000 clips): our scan converter (in-process, into an 8-bit gray page, best of five) beside
# Ghostscript rendering the same page from PostScript with -sDEVICE=pgmraw (-dGraphicsAlphaBits=1 and
# 4, whole process, best of three). Times are processor time (user + system) so that other programs on
# a busy machine do not count; on an idle machine they equal the wall time of these single-threaded
# runs. Ghostscript's time for an empty page of the same size is shown so that its start-up and page
# set-up can be subtracted. Release build in build/release.
set -euo pipefail
cd "$(dirname "$0")/../.."
gs=/usr/bin/gs
for tool in /usr/bin/time "$gs"; do
  [ -x "$tool" ] || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
count=${1:-5000}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target raster_bench >/dev/null
bench=build/release/bench/raster/raster_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-ps "$work/page.ps" "$count"
"$bench" --write-stroke-ps "$work/stroke.ps" "$count"
"$bench" --write-clip-ps "$work/clip.ps" "$count"
printf '%%!PS\n<< /PageSize [612 792] >> setpagedevice showpage\n' > "$work/empty.ps"

# The least processor time in milliseconds of three runs of Ghostscript on a file.
gs_ms() {
  local best=
  for _ in 1 2 3; do
    /usr/bin/time -f '%U %S' -o "$work/time.txt" "$gs" -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r300 \
      "-dGraphicsAlphaBits=$1" -sOutputFile="$work/gs.pgm" "$2" >/dev/null 2>&1
    local ms
    ms=$(awk '{printf "%d", ($1 + $2) * 1000}' "$work/time.txt")
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

ours=$("$bench" --time "$count")
ours_aliased=$(awk '/^aliased/ {printf "%d", $2}' <<<"$ours")
ours_aa=$(awk '/^anti-aliased/ {printf "%d", $2}' <<<"$ours")
ours_stroke=$(awk '/^stroked-aliased/ {printf "%d", $2}' <<<"$ours")
ours_stroke_aa=$(awk '/^stroked-anti-aliased/ {printf "%d", $2}' <<<"$ours")
ours_clip=$(awk '/^clipped-aliased/ {printf "%d", $2}' <<<"$ours")
ours_clip_aa=$(awk '/^clipped-anti-aliased/ {printf "%d", $2}' <<<"$ours")
gs_aliased=$(gs_ms 1 "$work/page.ps")
gs_aa=$(gs_ms 4 "$work/page.ps")
gs_empty=$(gs_ms 1 "$work/empty.ps")
gs_stroke=$(gs_ms 1 "$work/stroke.ps")
gs_stroke_aa=$(gs_ms 4 "$work/stroke.ps")
gs_clip=$(gs_ms 1 "$work/clip.ps")
gs_clip_aa=$(gs_ms 4 "$work/clip.ps")

printf '%s random paths on 2550 x 3300, processor ms\n' "$count"
printf '%-14s %10s %14s %22s\n' "" "ours" "Ghostscript" "Ghostscript - empty"
printf '%-14s %10s %14s %22s\n' "aliased" "$ours_aliased" "$gs_aliased" "$((gs_aliased - gs_empty))"
printf '%-14s %10s %14s %22s\n' "anti-aliased" "$ours_aa" "$gs_aa" "$((gs_aa - gs_empty))"
printf '%-14s %10s %14s %22s\n' "stroked" "$ours_stroke" "$gs_stroke" "$((gs_stroke - gs_empty))"
printf '%-14s %10s %14s %22s\n' "stroked AA" "$ours_stroke_aa" "$gs_stroke_aa" "$((gs_stroke_aa - gs_empty))"
printf '%-14s %10s %14s %22s\n' "clipped" "$ours_clip" "$gs_clip" "$((gs_clip - gs_empty))"
printf '%-14s %10s %14s %22s\n' "clipped AA" "$ours_clip_aa" "$gs_clip_aa" "$((gs_clip_aa - gs_empty))"
printf '%-14s %10s %14s\n' "empty page" "" "$gs_empty"
