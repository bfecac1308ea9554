#!/usr/bin/env bash
# A page of charts (24 clipped panels: dashed gridlines, 400 outlined bars, 144 dashed polylines) and
# a map (6000 outlined regions, one in five with a dashed border, inside an oval clip, a dashed
# graticule and 300 round markers), US Letter at 300 dpi RGB on both sides, every row delivered and
# nothing kept (psrun -f null with its default banded page buffer; gs -sDEVICE=ppmraw -o /dev/null,
# banded by default). Pairs: ours aliased (-a 0) beside gs's default; ours anti-aliased (-a 7) beside
# gs's default and beside gs with -dTextAlphaBits=4 -dGraphicsAlphaBits=4. Each figure is the median
# of the rounds of the processor time (user + system) and the peak resident set of the whole process;
# ours and gs's rounds alternate, and the one-minute load average goes beside them. Then both pages
# at 600 dpi CMYK on A4, for the memory of a banded page. Release build in build/release; the pages are
# written by generate.py.
#   bench/psrender/run.sh [rounds (default 5)]
set -euo pipefail
cd "$(dirname "$0")/../.."
gs=/usr/bin/gs
for tool in cc "$gs" python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
rounds=${1:-5}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j3 --target psrun >/dev/null
psrun=build/release/psrun

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/psrender/generate.py "$work"
. bench/measure.sh

gs_base=("$gs" -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r300 -dFIXEDMEDIA -dDEVICEWIDTHPOINTS=612
         -dDEVICEHEIGHTPOINTS=792 -o /dev/null)
echo "300 dpi RGB, Letter; medians of $rounds paired rounds; load: 1-minute average"
paired_header "page / peer"
for page in chart map; do
  ours=("$psrun" -r 300 -d rgb -p 612x792 -a 0 -f null "$work/$page.ps")
  peer=("${gs_base[@]}" "$work/$page.ps")
  paired_row "$page, aliased / gs default" "$(paired ours peer)"
  ours=("$psrun" -r 300 -d rgb -p 612x792 -a 7 -f null "$work/$page.ps")
  paired_row "$page, anti-aliased / gs default" "$(paired ours peer)"
  peer=("${gs_base[@]}" -dTextAlphaBits=4 -dGraphicsAlphaBits=4 "$work/$page.ps")
  paired_row "$page, anti-aliased / gs alpha bits 4" "$(paired ours peer)"
done
echo "targets: aliased / gs default <= 0.8; anti-aliased / gs default <= 1.0"
echo
echo "600 dpi CMYK, A4, banded by default on both sides (gs -sDEVICE=pamcmyk32 -o /dev/null)"
paired_header "page / peer"
for page in chart map; do
  for level in 7 0; do
    ours=("$psrun" -r 600 -d cmyk -p 595x842 -a "$level" -f null "$work/$page.ps")
    peer=("$gs" -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pamcmyk32 -r600 -dFIXEDMEDIA -dDEVICEWIDTHPOINTS=595
          -dDEVICEHEIGHTPOINTS=842 -o /dev/null "$work/$page.ps")
    paired_row "$page, level $level / gs default" "$(paired ours peer)"
  done
done
echo "target: memory <= 1.0"
