#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer), replays every
# kept regression input and seed, then fuzzes each target until the given number of seconds (default 20)
# have passed since it started. The replay is never cut short: a target whose kept inputs take longer
# runs them all and fuzzes no further.
#   scripts/fuzz.sh [seconds] [target-name ...]
# A crash, leak or over-limit allocation fails the run at once. A time-out is run again alone once every
# target has finished (as scripts/test.sh runs a failed test again): it fails the run only when it times
# out again, since beside the other targets a loaded machine can slow any input past its limit. Every
# input that broke a target, time-outs that did not repeat included, is copied into
# fuzz/regressions/<Name>/, to be committed as a regression case (once fixed). One input may take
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

# The libFuzzer options of a target: its time-out (see below), its memory limits, where it keeps what breaks
# it ($2), and its dictionary.
target_options() {
  local name=$1 artifacts=$2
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
  options=(-timeout="${MV_FUZZ_TIMEOUT:-$limit}" -rss_limit_mb=2560 -malloc_limit_mb=2048 -artifact_prefix="$artifacts")
  # A target's dictionary (fuzz/dictionaries/<Name>.dict) gives the mutator the tokens that matter.
  [ -f "fuzz/dictionaries/$name.dict" ] && options+=(-dict="fuzz/dictionaries/$name.dict")
  return 0
}

# One target: replay its kept inputs, then fuzz; a failure keeps what broke it. Its report goes to
# runs/<Name>.summary; runs/<Name>/failed marks a failure, runs/<Name>/timedout one whose only findings
# are time-outs (run again alone afterwards).
run_target() {
  local name=$1 program="$build/fuzz/fuzz_$1" work="$build/runs/$1"
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
  local replay=() kept options
  for kept in "fuzz/corpus/$name" "fuzz/regressions/$name"; do
    [ -d "$kept" ] && [ -n "$(ls -A "$kept")" ] && replay+=("$kept")
  done
  target_options "$name" "$work/artifacts/"
  {
    echo "== $name: replaying ${replay[*]:-no kept inputs}, then fuzzing to ${seconds}s"
    # libFuzzer runs every input of the folders it is given before it mutates any.
    if ! "$program" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 "$work/corpus" "${replay[@]}" \
           >"$work/fuzz.log" 2>&1; then
      tail -n 40 "$work"/*.log
      mkdir -p "fuzz/regressions/$name"
      local found timeouts=0 others=0
      for found in "$work"/artifacts/*; do
        [ -e "$found" ] || continue
        cp "$found" "fuzz/regressions/$name/" && echo "kept $found in fuzz/regressions/$name/"
        case "$(basename "$found")" in
          timeout-*) timeouts=$((timeouts + 1)) ;;
          slow-unit-*) ;;
          *) others=$((others + 1)) ;;
        esac
      done
      # A crash, a leak or an allocation over the limit (or a failure that kept no input) fails at once.
      if [ $others -eq 0 ] && [ $timeouts -gt 0 ]; then touch "$work/timedout"; else touch "$work/failed"; fi
    else
      grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$work/fuzz.log" | tr '\n' ' '
      grep -E '^#[0-9]+ +DONE ' "$work/fuzz.log" | tail -n 1 || echo
    fi
  } >"$work.summary" 2>&1
}

# A target's time-outs, each run once more with nothing beside it: 0 when none times out again.
rerun_timeouts() {
  local name=$1 program="$build/fuzz/fuzz_$1" work="$build/runs/$1" found options status=0
  mkdir -p "$work/again"
  target_options "$name" "$work/again/"
  for found in "$work"/artifacts/timeout-*; do
    [ -e "$found" ] || continue
    if "$program" "${options[@]}" "$found" >"$work/again.log" 2>&1; then
      echo "**** WARNING: $name: $(basename "$found") timed out beside the other targets and ran in time alone;" \
           "kept in fuzz/regressions/$name/ ****"
    else
      echo "== $name: $(basename "$found") timed out again, alone:"
      tail -n 20 "$work/again.log"
      status=1
    fi
  done
  return $status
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
# The time-outs again, one target at a time, alone on the machine's processors.
for name in "${targets[@]}"; do
  if [ -e "$build/runs/$name/timedout" ] && ! rerun_timeouts "$name"; then failed=1; fi
done
[ $failed -eq 0 ] && echo "fuzz: ${#targets[@]} targets clean"
exit $failed
