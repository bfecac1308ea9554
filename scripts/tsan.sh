#!/usr/bin/env bash
# Runs the interpreter's thread tests under ThreadSanitizer (build/tsan): eight contexts rendering
# different documents on eight threads while another thread stops a ninth's job, one context driven by
# threads in turn, stop requests from other threads, resource files unpacked once for every context.
# Only the interpreter library, psrun and those tests are built. With "all" the graphics library is
# built too and its concurrency test (eight threads drawing, saving and reading metadata at once) runs
# for the given number of rounds (default 4). The first data race reported ends the run with a failure.
#   scripts/tsan.sh [all [rounds]]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/tsan -G Ninja -DMV_TSAN=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
targets=(thread_tests)
[[ "${1:-}" == all ]] && targets+=(graphics_tests)
cmake --build build/tsan --target "${targets[@]}"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 allocator_may_return_null=1 suppressions=$PWD/scripts/tsan-suppressions.txt"
export MORVELLAN_REGISTRY="$PWD/build/tsan/no-registry"
MV_REQUIRE_ORACLES=1 build/tsan/tests/thread_tests
if [[ "${1:-}" == all ]]; then
  MV_CONCURRENCY_ROUNDS="${2:-4}" MV_REQUIRE_ORACLES=1 build/tsan/tests/graphics_tests --gtest_filter='Concurrency.*'
fi
