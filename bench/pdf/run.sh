#!/usr/bin/env bash
# PDF pages beside Ghostscript and MuPDF, and the same document as PostScript beside Ghostscript: the
# bash(1) manual (`groff -man -Tps`, then `ps2pdf`), every page at 150 dpi anti-aliased, written as PPM
# (psrun -a 7 -f pnm; gs -sDEVICE=ppmraw -dTextAlphaBits=4 -dGraphicsAlphaBits=4; mutool draw -o x.ppm).
# Time is processor time (user + system) of the whole process, the least of the rounds; memory is the
# peak resident set (/usr/bin/time). Release build in build/release.
#   bench/pdf/run.sh [rounds (default 3)]
set -euo pipefail
cd "$(dirname "$0")/../.."
gs=/usr/bin/gs
mutool=/usr/bin/mutool
for tool in /usr/bin/time "$gs" "$mutool" groff zcat ps2pdf; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
rounds=${1:-3}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target psrun >/dev/null
psrun=build/release/psrun

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
zcat /usr/share/man/man1/bash.1.gz | groff -man -Tps > "$work/bash.ps"
ps2pdf "$work/bash.ps" "$work/bash.pdf"
pages=$(grep -c '^%%Page:' "$work/bash.ps")

. bench/measure.sh
# Figures from a loaded machine are not comparable with a quiet one's: the load goes beside them.
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

printf '%-26s | %9s %8s | %9s %8s | %9s %8s | %11s %11s\n' "bash manual, $pages pages" "ours ms" "ours MB" \
  "gs ms" "gs MB" "mutool ms" "mutool MB" "ours/gs" "ours/mutool"
gs_pages() {
  measure "$gs" -q -dSAFER -dBATCH -dNOPAUSE -r150 -sDEVICE=ppmraw -dTextAlphaBits=4 -dGraphicsAlphaBits=4 \
    -o "$work/gs-%d.ppm" "$1"
}
read -r ours_ms ours_mb <<<"$(measure "$psrun" -r 150 -a 7 -d rgb -f pnm -o "$work/ours" "$work/bash.pdf")"
read -r gs_ms gs_mb <<<"$(gs_pages "$work/bash.pdf")"
read -r mu_ms mu_mb <<<"$(measure "$mutool" draw -q -r 150 -o "$work/mu-%d.ppm" "$work/bash.pdf")"
printf '%-26s | %9s %8s | %9s %8s | %9s %8s | %11s %11s\n' "PDF" "$ours_ms" "$ours_mb" "$gs_ms" "$gs_mb" \
  "$mu_ms" "$mu_mb" "$(ratio "$ours_ms" "$gs_ms")" "$(ratio "$ours_ms" "$mu_ms")"
read -r ours_ms ours_mb <<<"$(measure "$psrun" -r 150 -a 7 -d rgb -f pnm -o "$work/ours" "$work/bash.ps")"
read -r gs_ms gs_mb <<<"$(gs_pages "$work/bash.ps")"
printf '%-26s | %9s %8s | %9s %8s | %9s %8s | %11s %11s\n' "PostScript" "$ours_ms" "$ours_mb" "$gs_ms" \
  "$gs_mb" "-" "-" "$(ratio "$ours_ms" "$gs_ms")" "-"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
