#!/usr/bin/env bash
# PostScript beside Ghostscript: a sieve (array indexing, for loops), a recursive Fibonacci
# (procedure calls, comparisons), dictionary work (get/put/known, def through the dictionary stack,
# forall), graphics-state churn (gsave, setlinewidth, grestore), point mapping (transform,
# itransform), paths of 10^6 segments built (pathbuild) and walked by pathforall (pathforall). The
# same files run through psrun and `gs -q -dNODISPLAY`. Release build
# in build/release.
#   bench/psexec/run.sh [rounds (default 7)]
#     Each program times its own work with usertime, in ms: Ghostscript's is processor time, ours the
#     job's monotonic clock (elapsed time, as the operator is defined), so a loaded machine weighs on our
#     figure more. The rounds alternate between the two programs, so that both meet the same load; the
#     best (lowest) figure of each counts.
#   bench/psexec/run.sh --instructions
#     Instructions executed (millions, under valgrind), less those of an empty program: figures that
#     load does not move.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v gs >/dev/null || { echo "missing gs (scripts/install-deps.sh installs it)" >&2; exit 1; }

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target psrun >/dev/null
ours=(build/release/psrun)
theirs=(gs -q -dNODISPLAY -dNOSAFER -dBATCH)

# The "N ms" figure a program prints.
milliseconds() { "$@" | sed -n 's/.*, \([0-9]*\) ms$/\1/p'; }
lower() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }
# Instructions of a run.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

if [ "${1:-}" = "--instructions" ]; then
  command -v valgrind >/dev/null || { echo "missing valgrind" >&2; exit 1; }
  # No time limit: under valgrind a program may run past psrun's default one, which would cut it short.
  ours=(build/release/psrun -t 0)
  empty=$(mktemp --suffix=.ps)
  trap 'rm -f "$empty"' EXIT
  ours_base=$(instructions "${ours[@]}" "$empty")
  theirs_base=$(instructions "${theirs[@]}" "$empty")
  printf '%-8s %12s %14s %8s\n' program "ours (M)" "Ghostscript" ratio
  for program in sieve fib dict gsave transform pathbuild pathforall; do
    file=bench/psexec/$program.ps
    a=$(( ($(instructions "${ours[@]}" "$file") - ours_base) / 1000000 ))
    b=$(( ($(instructions "${theirs[@]}" "$file") - theirs_base) / 1000000 ))
    printf '%-8s %12s %14s %8s\n' "$program" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
  done
  exit 0
fi

rounds=${1:-7}
printf '%-8s %10s %14s %8s\n' program "ours (ms)" "Ghostscript" ratio
for program in sieve fib dict gsave transform pathbuild pathforall; do
  file=bench/psexec/$program.ps
  best_ours="" best_theirs=""
  for _ in $(seq "$rounds"); do
    best_ours=$(lower "$best_ours" "$(milliseconds "${ours[@]}" "$file")")
    best_theirs=$(lower "$best_theirs" "$(milliseconds "${theirs[@]}" "$file")")
  done
  ratio=$(awk -v a="$best_ours" -v b="$best_theirs" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf '%-8s %10s %14s %8s\n' "$program" "$best_ours" "$best_theirs" "$ratio"
done
