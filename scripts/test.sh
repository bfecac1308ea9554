#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test, then the tests that only a release build can show, then the fuzz targets briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

# Runs CTest in the build folder $1 with the options after it. When a test fails, its failures are
# printed again at the very end, where a log cut short in the middle still shows them.
run_tests() {
  local build=$1
  shift
  MV_REQUIRE_ORACLES=1 ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)" "$@" && return 0
  echo "---- what failed ----"
  grep -E -A8 -e ': Failure$' -e '^\[  FAILED  \]' -e 'ERROR: (Address|Leak|UndefinedBehavior)Sanitizer' \
    -e 'runtime error:' "$build/Testing/Temporary/LastTest.log" | tail -n 120 || true
  return 1
}

scripts/install-deps.sh
# One clang build serves the tests and the fuzz targets (scripts/fuzz.sh builds in the same folder):
# the libraries carry the fuzzers' coverage beside the sanitizers, so they are compiled once. Both builds
# here compile the libraries' sources in batches (MV_UNITY), which takes about half the compile time.
# The benchmarks are not run here and are left out of it (a full release build compiles them).
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DMV_FUZZ=ON -DMV_BUILD_TESTS=ON -DMV_BUILD_BENCH=OFF -DMV_UNITY=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/fuzz
# Every oracle is installed here, so a test whose oracle is missing fails rather than skips.
run_tests build/fuzz
# What optimisation changes (the exported names, a host loading the library, the example scripts and
# their pictures) is checked in the release configuration too: only the libraries, the programs these
# tests run and their small test program are built there (CTest label "release").
cmake -S . -B build/release -G Ninja -DMV_UNITY=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target release_checks
run_tests build/release -L release
# Every fuzz target replays its kept inputs whole, which is what finds a regression, then fuzzes until
# 5 s have passed since it started (scripts/fuzz.sh 600 for a longer run).
scripts/fuzz.sh "${MV_FUZZ_SECONDS:-5}"
