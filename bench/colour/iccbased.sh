#!/usr/bin/env bash
# PDF pages that set one ICCBased RGB space again before every colour, as Quartz writes them
# (bench/colour/make_icc_pdfs.py, with Ghostscript's a98.icc as the embedded profile): 2000 fills each
# after `/Cs1 cs` (and the same in DeviceRGB, the page's cost without colour management), and a
# word-processor page of text runs, table cells and rules, each after `/Cs1 cs`
# or `/Cs1 CS`. Rendered at 150 dpi RGB, anti-aliased, to a null sink on every side: ours through
# `psrun -d rgb -a 7 -f null`, MuPDF's `mutool draw -c rgb` without -o, and Ghostscript's
# `-sDEVICE=ppmraw -o /dev/null` with alpha bits 4. Medians of paired rounds (ours and the peer by turns)
# of each whole process's processor time and peak resident set, the one-minute load average beside
# them. Release build in build/release.
#   bench/colour/iccbased.sh [rounds (default 5)]
set -euo pipefail
cd "$(dirname "$0")/../.."
gs=/usr/bin/gs
mutool=/usr/bin/mutool
profile=/usr/share/color/icc/ghostscript/a98.icc
for tool in cc "$gs" "$mutool" /usr/bin/python3 "$profile"; do
  [ -e "$tool" ] || command -v "$tool" >/dev/null ||
    { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
rounds=${1:-5}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j3 --target psrun >/dev/null
psrun=build/release/psrun

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 bench/colour/make_icc_pdfs.py "$work" "$profile"
. bench/measure.sh

echo "one ICCBased space set before every colour, US Letter at 150 dpi RGB, anti-aliased, null sinks;"
echo "medians of $rounds paired rounds; load: 1-minute average"
paired_header "page / peer"
for page in fills fills-device quartz; do
  ours=("$psrun" -r 150 -d rgb -a 7 -f null "$work/$page.pdf")
  peer=("$mutool" draw -q -r 150 -c rgb "$work/$page.pdf")
  paired_row "$page.pdf / mutool draw" "$(paired ours peer)"
  peer=("$gs" -q -dSAFER -dBATCH -dNOPAUSE -r150 -sDEVICE=ppmraw -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -o /dev/null
    "$work/$page.pdf")
  paired_row "$page.pdf / gs alpha bits 4" "$(paired ours peer)"
done
echo "target: / mutool <= 1.5"
