#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer), replays every
# kept regression input and seed, then fuzzes each target for the given number of seconds (default 20).
#   scripts/fuzz.sh [seconds] [target-name ...]
# A crash, leak, time-out or over-limit allocation fails the run; the input is copied into
# fuzz/regressions/<Name>/ so it can be committed as a regression case once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
build=build/fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/psce/*.cpp fuzz/graphics/*.cpp; do
    [ -e "$source" ] && targets+=("$(basename "$source" .cpp)")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DMV_FUZZ=ON -DMV_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export MORVELLAN_REGISTRY="$PWD/$build/no-registry"

failed=0
for name in "${targets[@]}"; do
  program="$build/fuzz/fuzz_$name"
  work="$build/runs/$name"
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
  replay=()
  for kept in "fuzz/corpus/$name" "fuzz/regressions/$name"; do
    [ -d "$kept" ] && [ -n "$(ls -A "$kept")" ] && replay+=("$kept")
  done
  options=(-timeout=10 -rss_limit_mb=2560 -malloc_limit_mb=2048 -artifact_prefix="$work/artifacts/")
  echo "== $name: replaying ${replay[*]:-no kept inputs}, then fuzzing ${seconds}s"
  if ! "$program" "${options[@]}" -runs=0 "${replay[@]}" >"$work/replay.log" 2>&1 ||
     ! "$program" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 "$work/corpus" "${replay[@]}" \
         >"$work/fuzz.log" 2>&1; then
    failed=1
    tail -n 40 "$work"/*.log
    mkdir -p "fuzz/regressions/$name"
    for found in "$work"/artifacts/*; do
      [ -e "$found" ] && cp "$found" "fuzz/regressions/$name/" && echo "kept $found in fuzz/regressions/$name/"
    done
  else
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$work/fuzz.log" | tr '\n' ' '
    echo
  fi
done
[ $failed -eq 0 ] && echo "fuzz: ${#targets[@]} targets clean"
exit $failed
