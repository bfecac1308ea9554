#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer), replays every
# kept regression input and seed, then fuzzes each target until the given number of seconds (default 20)
# have passed since it started. The replay is never cut short: a target whose kept inputs take longer
# runs them all and fuzzes no further.
#   scripts/fuzz.sh [seconds] [target-name ...]
# A crash, leak, time-out or over-limit allocation fails the run; the input is copied into
# fuzz/regressions/<Name>/ so it can be committed as a regression case once fixed. One input may take
# MV_FUZZ_TIMEOUT seconds (default 5; Stroke 30, JBIG2Document and FilterJBIG2 10, see below): this build
# runs about ten times slower than a release build, so an input that costs a release build more than about
# half a second is reported.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
build=build/fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/psce/*.cpp fuzz/graphics/*.cpp fuzz/quicktime/*.cpp; do
    [ -e "$source" ] && targets+=("$(basename "$source" .cpp)")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi
# The folder is scripts/test.sh's too, whose tests run from the same build.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DMV_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan-suppressions.txt"
export MORVELLAN_REGISTRY="$PWD/$build/no-registry"

# One target: replay its kept inputs, then fuzz; a failure keeps what broke it. Its report goes to
# runs/<Name>.summary, and runs/<Name>/failed marks a failure.
run_target() {
  local name=$1 program="$build/fuzz/fuzz_$1" work="$build/runs/$1"
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
  local replay=() kept
  for kept in "fuzz/corpus/$name" "fuzz/regressions/$name"; do
    [ -d "$kept" ] && [ -n "$(ls -A "$kept")" ] && replay+=("$kept")
  done
  # Decoders must refuse or finish within 5 s here (about half a second in a release build; a shared,
  # loaded machine makes this build slower still). Two targets are bounded by a work budget rather than
  # by their input's size, and spending it all is legitimate: a stroke's dash budget (dashed curves of a
  # pen far wider than the page take up to 7 s here, 18 s on a loaded machine; a job's deadline bounds
  # it in use), and the JBIG2 decoder's work limit, reached through a document or the PDF filter (the
  # whole limit the targets set takes 2 to 3 s here, more on a loaded machine, a tenth of that released).
  local limit=5
  [ "$name" = Stroke ] && limit=30
  [ "$name" = JBIG2Document ] && limit=10
  [ "$name" = FilterJBIG2 ] && limit=10
  local options=(-timeout="${MV_FUZZ_TIMEOUT:-$limit}" -rss_limit_mb=2560 -malloc_limit_mb=2048 -artifact_prefix="$work/artifacts/")
  # A target's dictionary (fuzz/dictionaries/<Name>.dict) gives the mutator the tokens that matter.
  [ -f "fuzz/dictionaries/$name.dict" ] && options+=(-dict="fuzz/dictionaries/$name.dict")
  {
    echo "== $name: replaying ${replay[*]:-no kept inputs}, then fuzzing to ${seconds}s"
    # libFuzzer runs every input of the folders it is given before it mutates any.
    if ! "$program" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 "$work/corpus" "${replay[@]}" \
           >"$work/fuzz.log" 2>&1; then
      touch "$work/failed"
      tail -n 40 "$work"/*.log
      mkdir -p "fuzz/regressions/$name"
      local found
      for found in "$work"/artifacts/*; do
        [ -e "$found" ] && cp "$found" "fuzz/regressions/$name/" && echo "kept $found in fuzz/regressions/$name/"
      done
    else
      grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$work/fuzz.log" | tr '\n' ' '
      grep -E '^#[0-9]+ +DONE ' "$work/fuzz.log" | tail -n 1 || echo
    fi
  } >"$work.summary" 2>&1
}

# The targets run side by side, one a processor (MV_FUZZ_JOBS overrides), each on one thread.
parallel=${MV_FUZZ_JOBS:-$(nproc)}
mkdir -p "$build/runs"
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_target "$name" &
done
wait

failed=0
for name in "${targets[@]}"; do
  cat "$build/runs/$name.summary"
  [ -e "$build/runs/$name/failed" ] && failed=1
done
[ $failed -eq 0 ] && echo "fuzz: ${#targets[@]} targets clean"
exit $failed
