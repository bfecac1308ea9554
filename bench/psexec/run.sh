#!/usr/bin/env bash
# PostScript without graphics beside Ghostscript: a sieve (array indexing, for loops), a recursive
# Fibonacci (procedure calls, comparisons) and dictionary work (get/put/known, def through the
# dictionary stack, forall). The same files run through psrun and `gs -q -dNODISPLAY`; each program
# times its own work with usertime (processor time of the running thread, in ms). Release build in
# build/release.
#   bench/psexec/run.sh [rounds (default 5; the best of them counts)]
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-5}
command -v gs >/dev/null || { echo "missing gs (scripts/install-deps.sh installs it)" >&2; exit 1; }

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target psrun >/dev/null

# The best (lowest) "N ms" figure of a program over the rounds.
best() {
  local lowest=""
  for _ in $(seq "$rounds"); do
    local ms
    ms=$("$@" | sed -n 's/.*, \([0-9]*\) ms$/\1/p')
    if [ -z "$lowest" ] || [ "$ms" -lt "$lowest" ]; then lowest=$ms; fi
  done
  echo "$lowest"
}

printf '%-8s %10s %14s %8s\n' program "ours (ms)" "Ghostscript" ratio
for program in sieve fib dict; do
  file=bench/psexec/$program.ps
  ours=$(best build/release/psrun "$file")
  theirs=$(best gs -q -dNODISPLAY -dNOSAFER -dBATCH "$file")
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf '%-8s %10s %14s %8s\n' "$program" "$ours" "$theirs" "$ratio"
done
