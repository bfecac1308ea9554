#!/usr/bin/env bash
# A PDF page drawn by Canvas.DrawFile at width=400 and saved as PNG through the script host (whole
# process: start-up, library load, the page, the resampling, the PNG), through our interpreter
# (APSImport 1) beside the Ghostscript route (APSImport 0) on the same page: page 3 of the bash(1)
# manual (`groff -man -Tps`, `ps2pdf`). Each route runs as many rounds as asked; the table shows the
# least processor time (user + system, Ghostscript's child included) and that round's peak resident set
# (GNU time's %M). Release build in build/release; the library is registered in a temporary
# registry, so the machine's is neither read nor changed.
#   bench/pdfdraw/run.sh [rounds (default 5)]
set -euo pipefail
cd "$(dirname "$0")/../.."
for tool in cc /usr/bin/gs groff zcat ps2pdf; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

rounds=${1:-5}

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

. bench/measure.sh
route() {
  "$mvreg" set 'HKLM\SOFTWARE\Kestrelwynd\MorvellanCOM\6' APSImport dword "$1" >/dev/null
  measure build/release/mvscript "$work/draw.js" "$work/bash.pdf" "$work/$2.png"
}
ours=$(route 1 ours)
gs=$(route 0 gs)

printf 'Page 3 of the bash manual (PDF), DrawFile width=400 to PNG (least of %s rounds)\n' "$rounds"
printf '%-30s %10s %10s\n' "" "ms" "peak MB"
printf '%-30s %10s %10s\n' "our interpreter (APSImport 1)" $ours
printf '%-30s %10s %10s\n' "Ghostscript (APSImport 0)" $gs
printf 'ours/gs %s\n' "$(ratio "${ours%% *}" "${gs%% *}")"
printf 'PSNR ours to gs: %s dB\n' "$(compare-im6.q16 -metric PSNR "$work/ours.png" "$work/gs.png" null: 2>&1 || true)"
