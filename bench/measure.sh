# Shared by the page benchmarks: sourced after they set $rounds and $work.

cc -O2 -Wall -o "$work/rusage" "${BASH_SOURCE[0]%/*}/rusage.c"

# "ms MB" of one run: its processor time (user + system, to the microsecond) and peak resident set;
# a failure prints "failed failed".
once() {
  if ! "$work/rusage" "$work/err.txt" "$@" >"$work/time.txt"; then
    echo "failed failed"
    return
  fi
  cat "$work/time.txt"
}

# "ms MB" of the run with the least processor time and its peak resident set; a failure prints
# "failed failed".
measure() {
  local best_ms= best_mb=
  for _ in $(seq "$rounds"); do
    local ms mb
    read -r ms mb <<<"$(once "$@")"
    if [ "$ms" = failed ]; then
      echo "failed failed"
      return
    fi
    if [ -z "$best_ms" ] || awk -v a="$ms" -v b="$best_ms" 'BEGIN { exit !(a < b) }'; then best_ms=$ms best_mb=$mb; fi
  done
  echo "$best_ms $best_mb"
}

# The median of the numbers on standard input, one a line; "failed" when one of them is.
median() {
  sort -n | awk '$1 !~ /^[0-9.]+$/ { bad = 1 } { v[NR] = $1 }
    END { if (bad || NR == 0) print "failed"; else if (NR % 2) print v[(NR + 1) / 2];
          else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# "ms MB" of one command: the medians of $rounds runs.
typical() {
  local runs=()
  for _ in $(seq "$rounds"); do runs+=("$(once "$@")"); done
  local column
  for column in 1 2; do printf '%s\n' "${runs[@]}" | cut -d' ' -f"$column" | median; done | tr '\n' ' ' | sed 's/ $//'
  echo
}

# Paired runs: the command lines in the arrays named $1 (ours) and $2 (the peer's) run by turns,
# $rounds times each, so that a change of the machine's load falls on both. Prints "ours_ms ours_mb
# peer_ms peer_mb load": the medians of the processor time and peak resident set of each side, and the
# one-minute load average when the rounds end.
paired() {
  local -n paired_first=$1 paired_second=$2
  local first_runs=() second_runs=()
  for _ in $(seq "$rounds"); do
    first_runs+=("$(once "${paired_first[@]}")")
    second_runs+=("$(once "${paired_second[@]}")")
  done
  local column
  for column in 1 2; do
    printf '%s\n' "${first_runs[@]}" | cut -d' ' -f"$column" | median
  done | tr '\n' ' '
  for column in 1 2; do
    printf '%s\n' "${second_runs[@]}" | cut -d' ' -f"$column" | median
  done | tr '\n' ' '
  cut -d' ' -f1 /proc/loadavg
}

# a / b to two places, "-" when either is not a figure.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a ~ /^[0-9.]+$/ && b > 0) printf "%.2f", a / b; else printf "-" }'; }

# One line of a paired table: label, the paired figures, then the two ratios (time, memory).
paired_row() {
  local label=$1 ours_ms ours_mb peer_ms peer_mb load
  read -r ours_ms ours_mb peer_ms peer_mb load <<<"$2"
  printf '%-56s | %8s %7s | %8s %7s | %5s %6s | %5s\n' "$label" "$ours_ms" "$ours_mb" "$peer_ms" "$peer_mb" \
    "$(ratio "$ours_ms" "$peer_ms")" "$(ratio "$ours_mb" "$peer_mb")" "$load"
}
paired_header() {
  printf '%-56s | %8s %7s | %8s %7s | %5s %6s | %5s\n' "$1" "ours ms" "ours MB" "peer ms" "peer MB" time memory load
}
