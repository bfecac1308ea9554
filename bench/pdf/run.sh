#!/usr/bin/env bash
# The bash(1) manual (`groff -man -Tps`, then `ps2pdf`: 87 A4 pages) at 150 dpi gray, as PDF and as
# PostScript, beside MuPDF and Ghostscript doing the same work: every page rendered and every row
# delivered, nothing kept (psrun -f null; mutool draw without -o; gs -o /dev/null), on the same page
# size. Two pairs: ours anti-aliased (-a 7) beside mutool and beside gs with -dTextAlphaBits=4
# -dGraphicsAlphaBits=4; ours aliased (-a 0) beside gs's default. Each figure is the median of the
# rounds of the processor time (user + system) and the peak resident set of the whole process; ours and
# the peer's rounds alternate, and the one-minute load average goes beside them. Release build in
# build/release.
#   bench/pdf/run.sh [rounds (default 5)]
set -euo pipefail
cd "$(dirname "$0")/../.."
gs=/usr/bin/gs
mutool=/usr/bin/mutool
for tool in cc "$gs" "$mutool" groff zcat ps2pdf; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
rounds=${1:-5}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j3 --target psrun >/dev/null
psrun=build/release/psrun

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
zcat /usr/share/man/man1/bash.1.gz | groff -man -Tps > "$work/bash.ps"
ps2pdf "$work/bash.ps" "$work/bash.pdf"
pages=$(grep -c '^%%Page:' "$work/bash.ps")
. bench/measure.sh

# The PostScript pages are A4 (groff's %%DocumentMedia) on both sides; a PDF page is its MediaBox.
a4_ours=(-p 595x842)
a4_gs=(-dDEVICEWIDTHPOINTS=595 -dDEVICEHEIGHTPOINTS=842 -dFIXEDMEDIA)
gs_base=("$gs" -q -dSAFER -dBATCH -dNOPAUSE -r150 -sDEVICE=pgmraw -o /dev/null)
alpha=(-dTextAlphaBits=4 -dGraphicsAlphaBits=4)

echo "bash manual, $pages pages, 150 dpi gray; medians of $rounds paired rounds; load: 1-minute average"
paired_header "work"
ours=("$psrun" -r 150 -d gray -a 7 -f null "$work/bash.pdf")
peer=("$mutool" draw -q -r 150 -c gray "$work/bash.pdf")
paired_row "PDF anti-aliased / mutool draw" "$(paired ours peer)"
peer=("${gs_base[@]}" "${alpha[@]}" "$work/bash.pdf")
paired_row "PDF anti-aliased / gs alpha bits 4" "$(paired ours peer)"
ours=("$psrun" -r 150 -d gray -a 0 -f null "$work/bash.pdf")
peer=("${gs_base[@]}" "$work/bash.pdf")
paired_row "PDF aliased / gs default" "$(paired ours peer)"
ours=("$psrun" -r 150 -d gray -a 7 -f null "${a4_ours[@]}" "$work/bash.ps")
peer=("${gs_base[@]}" "${alpha[@]}" "${a4_gs[@]}" "$work/bash.ps")
paired_row "PostScript anti-aliased / gs alpha bits 4" "$(paired ours peer)"
ours=("$psrun" -r 150 -d gray -a 0 -f null "${a4_ours[@]}" "$work/bash.ps")
peer=("${gs_base[@]}" "${a4_gs[@]}" "$work/bash.ps")
paired_row "PostScript aliased / gs default" "$(paired ours peer)"
echo "targets: anti-aliased / mutool <= 1.0 (memory <= 1.0); aliased / gs default <= 0.8"
