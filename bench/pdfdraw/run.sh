#!/usr/bin/env bash
# A PDF page drawn by Canvas.DrawFile at width=400 and saved as PNG through the script host (whole
# process: start-up, library load, the page, the resampling, the PNG), through our interpreter
# (APSImport 1) beside the Ghostscript route (APSImport 0) on the same page: page 3 of the bash(1)
# manual (`groff -man -Tps`, `ps2pdf`). Each route runs five times; the table shows the best wall time
# and the largest peak resident memory (GNU time's %e and %M; Ghostscript's child is part of the
# wall time but not of the resident set). Release build in build/release; the library is registered in
# a temporary registry, so the machine's is neither read nor changed.
#   bench/pdfdraw/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
for tool in /usr/bin/time /usr/bin/gs groff zcat ps2pdf; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target Morvellan6 mvreg mvscript >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MORVELLAN_REGISTRY="$work/registry"
mvreg=build/release/mvreg
"$mvreg" register "$PWD/build/release/libMorvellan6.so" >/dev/null
zcat /usr/share/man/man1/bash.1.gz | groff -man -Tps > "$work/bash.ps"
ps2pdf "$work/bash.ps" "$work/bash.pdf"
cat > "$work/draw.js" <<'JS'
var canvas = new ActiveXObject("Morvellan6.Canvas");
canvas.DrawFile(WScript.Arguments(0), "image=3 width=400");
canvas.SaveAs(WScript.Arguments(1), "");
JS

# "best-seconds peak-kilobytes" of five runs of the command.
measure() {
  local best="" peak=0
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
    read -r seconds kb < "$work/time.txt"
    if [ -z "$best" ] || awk "BEGIN {exit !($seconds < $best)}"; then best=$seconds; fi
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  echo "$best $peak"
}
route() {
  "$mvreg" set 'HKLM\SOFTWARE\Kestrelwynd\MorvellanCOM\6' APSImport dword "$1" >/dev/null
  measure build/release/mvscript "$work/draw.js" "$work/bash.pdf" "$work/$2.png"
}
ours=$(route 1 ours)
gs=$(route 0 gs)

printf 'Page 3 of the bash manual (PDF), DrawFile width=400 to PNG (best of 5)\n'
printf '%-30s %10s %10s\n' "" "wall s" "peak MB"
for row in "our interpreter (APSImport 1):$ours" "Ghostscript (APSImport 0):$gs"; do
  name=${row%%:*}
  read -r seconds kb <<<"${row#*:}"
  printf '%-30s %10s %10s\n' "$name" "$seconds" "$(awk "BEGIN {printf \"%.1f\", $kb / 1024}")"
done
printf 'ours/gs %s\n' "$(awk -v a="${ours%% *}" -v b="${gs%% *}" 'BEGIN {printf "%.2f", a / b}')"
printf 'PSNR ours to gs: %s dB\n' "$(compare-im6.q16 -metric PSNR "$work/ours.png" "$work/gs.png" null: 2>&1 || true)"
