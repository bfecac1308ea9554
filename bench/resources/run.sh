#!/usr/bin/env bash
# Resources beside Ghostscript: a fresh context running a one-line job (psrun -c, which also runs the
# prolog and opens the resource map) against `gs -q -dNODISPLAY -c quit`, each timed as a whole process;
# and 10000 findresource calls of an encoding, timed inside each job with realtime. Release build in
# build/release.
#   bench/resources/run.sh [rounds (default 10)]
#     The best figure of the rounds counts. Targets: fresh context <= 0.5x, findresource <= 1.0x.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v gs >/dev/null || { echo "missing gs (scripts/install-deps.sh installs it)" >&2; exit 1; }

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j3 --target psrun >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/find.ps" <<'PS'
/StandardEncoding /Encoding findresource pop
realtime 10000 { /StandardEncoding /Encoding findresource pop } repeat
realtime exch sub (findresource, ) print 20 string cvs print ( ms\n) print
PS

# Wall time of one process in microseconds.
micros() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
milliseconds() { "$@" | sed -n 's/.*, \([0-9]*\) ms$/\1/p'; }
lower() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) b = 1; printf "%.2f", a / b }'; }

rounds=${1:-10}
best_ours="" best_theirs=""
for _ in $(seq "$rounds"); do
  best_ours=$(lower "$best_ours" "$(micros build/release/psrun -c '1 pop')")
  best_theirs=$(lower "$best_theirs" "$(micros gs -q -dNODISPLAY -c quit)")
done
printf '%-22s %10s %12s %7s %7s\n' subject ours Ghostscript ratio target
printf '%-22s %8dus %10dus %7s %7s\n' "fresh context + job" "$best_ours" "$best_theirs" "$(ratio "$best_ours" "$best_theirs")" 0.5

best_ours="" best_theirs=""
for _ in $(seq "$rounds"); do
  best_ours=$(lower "$best_ours" "$(milliseconds build/release/psrun "$work/find.ps")")
  best_theirs=$(lower "$best_theirs" "$(milliseconds gs -q -dNODISPLAY -dNOSAFER -dBATCH "$work/find.ps")")
done
printf '%-22s %8dms %10dms %7s %7s\n' "10000 findresource" "$best_ours" "$best_theirs" "$(ratio "$best_ours" "$best_theirs")" 1.0
