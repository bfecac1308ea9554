#!/usr/bin/env bash
# Builds the graphics and interpreter tests with ThreadSanitizer in build/tsan, runs the graphics
# concurrency test (eight threads drawing, saving and reading metadata at once) for the given number of
# rounds (default 4), then the interpreter's tests (contexts shared by threads in turns, stop requests
# from another thread). The first data race reported ends the run with a failure.
#   scripts/tsan.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/tsan -G Ninja -DMV_TSAN=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/tsan --target graphics_tests psce_tests
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 allocator_may_return_null=1 suppressions=$PWD/scripts/tsan-suppressions.txt"
export MORVELLAN_REGISTRY="$PWD/build/tsan/no-registry"
MV_CONCURRENCY_ROUNDS="${1:-4}" MV_REQUIRE_ORACLES=1 build/tsan/tests/graphics_tests --gtest_filter='Concurrency.*'
# The exported symbols differ in this build (the export list is checked by the other builds).
MV_REQUIRE_ORACLES=1 build/tsan/tests/psce_tests --gtest_filter='-ExportList.*'
