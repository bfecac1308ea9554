#!/usr/bin/env bash
# Reading files beside Ghostscript: readstring over 100 MB, readline over 1M lines and token over 20 MB
# of PostScript text. The inputs are made in a temporary folder; psrun reads them through QUENNPS (the
# job's file rules apply), gs through `-q -dNODISPLAY -dNOSAFER`. Release build in build/release.
#   bench/psfiles/run.sh [rounds (default 5)]
#     Each program times its own reading with realtime (ms), the same span on both sides; the rounds
#     alternate between the two programs so that both meet the same load and a warm page cache; the
#     median of each counts, and the one-minute load average goes beside it.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v gs >/dev/null || { echo "missing gs (scripts/install-deps.sh installs it)" >&2; exit 1; }

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j3 --target psrun >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c $((100 << 20)) /dev/urandom >"$work/big.bin"
python3 - "$work" <<'PY'
import sys
folder = sys.argv[1]
with open(folder + "/lines.txt", "w") as out:
    for i in range(1_000_000):
        out.write("line %07d of the file, with some words after it\n" % i)
with open(folder + "/tokens.ps", "w") as out:
    chunk = "".join("%d /name%d (a string %d) %d.5 word [ 1 2 ] <414243>\n" % (i, i % 97, i, i) for i in range(1000))
    while out.tell() < 20 << 20:
        out.write(chunk)
PY

# One program per subject: it reads its file to the end and prints "subject, N ms".
cat >"$work/readstring.ps" <<PS
/f ($work/big.bin) (r) file def /s 65535 string def
realtime { f s readstring exch pop not { exit } if } loop
realtime exch sub (readstring, ) print 20 string cvs print ( ms\n) print
PS
cat >"$work/readline.ps" <<PS
/f ($work/lines.txt) (r) file def /s 200 string def
realtime { f s readline exch pop not { exit } if } loop
realtime exch sub (readline, ) print 20 string cvs print ( ms\n) print
PS
cat >"$work/token.ps" <<PS
/f ($work/tokens.ps) (r) file def
realtime { f token { pop } { exit } ifelse } loop
realtime exch sub (token, ) print 20 string cvs print ( ms\n) print
PS

ours=(env "QUENNPS=$work" build/release/psrun)
theirs=(gs -q -dNODISPLAY -dNOSAFER -dBATCH)
milliseconds() { "$@" | sed -n 's/.*, \([0-9]*\) ms$/\1/p'; }
median() {
  sort -n | awk '$1 !~ /^[0-9]+$/ { bad = 1 } { v[NR] = $1 }
    END { if (bad || NR == 0) print "failed"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

rounds=${1:-5}
printf '%-11s %10s %14s %8s %8s %6s\n' program "ours (ms)" "Ghostscript" ratio target load
for program in readstring readline token; do
  runs_ours=() runs_theirs=()
  for _ in $(seq "$rounds"); do
    runs_ours+=("$(milliseconds "${ours[@]}" "$work/$program.ps")")
    runs_theirs+=("$(milliseconds "${theirs[@]}" "$work/$program.ps")")
  done
  median_ours=$(printf '%s\n' "${runs_ours[@]}" | median)
  median_theirs=$(printf '%s\n' "${runs_theirs[@]}" | median)
  target=0.8
  [ "$program" = readstring ] && target=1.0
  ratio=$(awk -v a="$median_ours" -v b="$median_theirs" 'BEGIN { if (a ~ /^[0-9.]+$/ && b > 0) printf "%.2f", a / b; else printf "-" }')
  printf '%-11s %10s %14s %8s %8s %6s\n' "$program" "$median_ours" "$median_theirs" "$ratio" "$target" "$(cut -d' ' -f1 /proc/loadavg)"
done
