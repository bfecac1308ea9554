# Shared by the page benchmarks: sourced after they set $rounds and $work.

# "ms MB" of the run with the least processor time (user + system) and its peak resident set; a failure
# prints "failed failed".
measure() {
  local best_ms= best_mb=
  for _ in $(seq "$rounds"); do
    if ! /usr/bin/time -f '%U %S %M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt"; then
      echo "failed failed"
      return
    fi
    local ms mb
    ms=$(awk '{printf "%d", ($1 + $2) * 1000}' "$work/time.txt")
    mb=$(awk '{printf "%.1f", $3 / 1024}' "$work/time.txt")
    if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then best_ms=$ms best_mb=$mb; fi
  done
  echo "$best_ms $best_mb"
}
# a / b to two places, "-" when either is not a figure.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a ~ /^[0-9.]+$/ && b > 0) printf "%.2f", a / b; else printf "-" }'; }
