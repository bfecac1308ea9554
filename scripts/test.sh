#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test, then the tests that only a release build can show, then the fuzz targets briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

# Runs CTest in the build folder $1 with the options after it. When an entry fails, the failed entries
# run once more, one at a time: the run passes only if each passes alone, and says so loudly, since a
# failure that depends on what runs beside it is still a fault to find.
run_tests() {
  local build=$1
  shift
  run_ctest "$build" -j "$(nproc)" "$@" && return 0
  echo "---- the failed entries again, one at a time ----"
  run_ctest "$build" --rerun-failed -j 1 "$@" || return 1
  echo "**** WARNING: the entries above failed beside others and passed alone ****"
}

# One CTest run. Every program the tests start writes its events to one file in the build folder (a test
# that reads its own events points them elsewhere for its time). When an entry fails, what it printed
# last, every failure and sanitizer line, and any fault the event log took are printed at the end, where
# a log cut short in the middle still shows them.
run_ctest() {
  local build=$1
  shift
  local events=$PWD/$build/Testing/events.txt
  mkdir -p "$build/Testing" && rm -f "$events"
  MORVELLAN_EVENTLOG=$events MV_REQUIRE_ORACLES=1 ctest --test-dir "$build" --output-on-failure --no-tests=error "$@" && return 0
  report_failures "$build/Testing/Temporary/LastTest.log" "$events"
  return 1
}

report_failures() {
  local log=$1 events=$2
  echo "---- what failed ----"
  echo "on $(nproc) processors, $(awk '/MemAvailable/{print int($2 / 1024)}' /proc/meminfo) MB free, kernel $(uname -r)"
  # The last 40 lines each failing entry printed (CTest's log holds every entry's output whole).
  awk '/^[0-9]+\/[0-9]+ Testing: /{name = $3; n = 0; out = 0; next}
       /^Output:$/{out = 1; next}
       /^<end of output>$/{out = 0; next}
       out && !/^-+$/{line[n++ % 40] = $0}
       /^Test Fail/{print "-- the end of " name "'"'"'s output:"; for (i = (n > 40 ? n - 40 : 0); i < n; ++i) print line[i % 40]}' "$log"
  echo "-- failures and sanitizer reports:"
  grep -a -E -A8 -e ': Failure$' -e '^\[  FAILED  \]' -e '^==[0-9]+==' -e 'runtime error:' "$log" | tail -n 120 || true
  echo "-- faults the event log took:"
  grep -a -e 'System Error caught' "$events" 2>/dev/null | tail -n 20 || true
}

# What each step took: the wall time since the run started and the processor time of everything it ran
# so far (a 2-processor machine takes about half the processor time at best).
started=$(date +%s)
step_times=$(mktemp)
trap 'rm -f "$step_times"' EXIT
step_done() {
  local cpu
  times >"$step_times"  # in this shell: a subshell's children are not this shell's
  cpu=$(awk 'NR == 2 {for (i = 1; i <= 2; ++i) {split($i, t, /[ms]/); s += t[1] * 60 + t[2]}} END {printf "%d", s}' "$step_times")
  echo "==== $1 done: $(($(date +%s) - started)) s since the start, $cpu processor-seconds so far"
}

scripts/install-deps.sh
step_done "installing"
# One clang build serves the tests and the fuzz targets (scripts/fuzz.sh builds in the same folder):
# the libraries carry the fuzzers' coverage beside the sanitizers, so they are compiled once. Both builds
# here compile the libraries' sources in batches (MV_UNITY), which takes about half the compile time.
# The benchmarks are not run here and are left out of it (a full release build compiles them).
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DMV_FUZZ=ON -DMV_BUILD_TESTS=ON -DMV_BUILD_BENCH=OFF -DMV_UNITY=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/fuzz
step_done "the sanitizer build"
# Every oracle is installed here, so a test whose oracle is missing fails rather than skips.
run_tests build/fuzz
step_done "its tests"
# What optimisation changes (the exported names, a host loading the library, the example scripts and
# their pictures) is checked in the release configuration too: only the libraries, the programs these
# tests run and their small test program are built there (CTest label "release").
# This build is g++'s (the clang build above is the other compiler): its warnings fail the run, and g++
# also reads the sources only the clang build compiles (the tests, the settings program), front end only
# (scripts/gcc-check.py), so every target is warning-free with both compilers.
cmake -S . -B build/release -G Ninja -DMV_UNITY=ON -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-Werror -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build build/release --target release_checks
step_done "the release build"
scripts/gcc-check.py build/release
step_done "g++ over the other sources"
run_tests build/release -L release
step_done "the release tests"
# Every fuzz target replays its kept inputs whole, which is what finds a regression, then fuzzes until
# 5 s have passed since it started (scripts/fuzz.sh 600 for a longer run).
scripts/fuzz.sh "${MV_FUZZ_SECONDS:-5}"
step_done "the fuzz targets"
