#!/usr/bin/env bash
# The interpreter core beside Ghostscript: scanning a generated PostScript file of tens of megabytes into
# objects (gs: `token` in a loop over the same file), and rounds of 19 nested saves with an array and a
# dictionary changed at each level, then one restore. Each side times only its own work (gs with
# usertime). Release build in build/release.
#   bench/pscore/run.sh [megabytes (default 40)] [rounds (default 200000)]
set -euo pipefail
cd "$(dirname "$0")/../.."
megabytes=${1:-40}
rounds=${2:-200000}
command -v gs >/dev/null || { echo "missing gs (scripts/install-deps.sh installs it)" >&2; exit 1; }

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target pscore_bench >/dev/null
bench=build/release/bench/pscore/pscore_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write "$work/big.ps" "$megabytes"
echo "file: $(du -h "$work/big.ps" | cut -f1)"

ours_scan=$("$bench" --scan "$work/big.ps")
gs_scan=$(gs -q -dNODISPLAY -dNOSAFER -dBATCH -c "/f ($work/big.ps) (r) file def /n 0 def usertime
  { f token { pop /n n 1 add def } { exit } ifelse } loop
  usertime exch sub 1000 div (scan: ) print n =only ( tokens in ) print =only ( s) = quit")
ours_save=$("$bench" --save "$rounds")
gs_save=$(gs -q -dNODISPLAY -dNOSAFER -dBATCH -c "/a 100 array def /d 100 dict def usertime
  $rounds { 19 { save a 0 3 put d /k 3 put } repeat 18 { pop } repeat restore } repeat
  usertime exch sub 1000 div (save/restore: $rounds rounds of 19 levels in ) print =only ( s) = quit")

printf '%-14s %s\n' "ours" "$ours_scan" "Ghostscript" "$gs_scan" "ours" "$ours_save" "Ghostscript" "$gs_save"
