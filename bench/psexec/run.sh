#!/usr/bin/env bash
# PostScript without graphics beside Ghostscript: a sieve (array indexing, for loops), a recursive
# Fibonacci (procedure calls, comparisons) and dictionary work (get/put/known, def through the
# dictionary stack, forall). The same files run through psrun and `gs -q -dNODISPLAY`; each program
# times its own work with usertime (processor time of the running thread, in ms). Release build in
# build/release.
#   bench/psexec/run.sh [rounds (default 7)]
# The rounds alternate between the two programs, so that both meet the same load on a shared machine;
# the best (lowest) figure of each counts.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-7}
command -v gs >/dev/null || { echo "missing gs (scripts/install-deps.sh installs it)" >&2; exit 1; }

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target psrun >/dev/null

# The "N ms" figure a program prints.
milliseconds() { "$@" | sed -n 's/.*, \([0-9]*\) ms$/\1/p'; }
lower() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }

printf '%-8s %10s %14s %8s\n' program "ours (ms)" "Ghostscript" ratio
for program in sieve fib dict; do
  file=bench/psexec/$program.ps
  ours="" theirs=""
  for _ in $(seq "$rounds"); do
    ours=$(lower "$ours" "$(milliseconds build/release/psrun "$file")")
    theirs=$(lower "$theirs" "$(milliseconds gs -q -dNODISPLAY -dNOSAFER -dBATCH "$file")")
  done
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf '%-8s %10s %14s %8s\n' "$program" "$ours" "$theirs" "$ratio"
done
