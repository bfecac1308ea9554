#!/usr/bin/env bash
# Colour output beside Ghostscript.
# Screened: bench/colour/screened.ps (a US Letter page of tints under a 106-line spot screen, ramps
# under the spot screen and a threshold array, a 2000 x 2000 gray image) at 600 dpi one bit deep: ours
# through the exported context into memory, every row read (psrender_bench ... mono), Ghostscript with
# -sDEVICE=pbmraw -o /dev/null. Time is processor time (user + system) of the whole process, the least
# of the rounds; memory is the peak resident set. Release build in build/release.
# Then the profile pages (bench/colour/profiles.sh) and PDF pages that set one ICCBased space before
# every colour beside mutool and gs (bench/colour/iccbased.sh).
#   bench/colour/run.sh [rounds (default 3)]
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

. bench/measure.sh

printf '%-22s | %9s %8s | %9s %8s | %6s %6s\n' page "ours ms" "ours MB" "gs ms" "gs MB" time memory
# --- screened -------------------------------------------------------------------------------------
read -r ours_ms ours_mb <<<"$(measure "$bench" bench/colour/screened.ps 600 0 mono)"
read -r gs_ms gs_mb <<<"$(measure "$gs" -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r600 -sPAPERSIZE=letter \
  -o /dev/null bench/colour/screened.ps)"
printf '%-22s | %9s %8s | %9s %8s | %6s %6s\n' "screened 600 dpi" "$ours_ms" "$ours_mb" "$gs_ms" "$gs_mb" \
  "$(ratio "$ours_ms" "$gs_ms")" "$(ratio "$ours_mb" "$gs_mb")"
# --- through the profiles -------------------------------------------------------------------------
MV_BENCH_NO_HEADER=1 bench/colour/profiles.sh "$rounds"
# --- one ICCBased space set again and again, beside mutool and gs -----------------------------------
echo
bench/colour/iccbased.sh "$(( rounds < 5 ? 5 : rounds ))"  # medians of at least 5
