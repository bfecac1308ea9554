#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test, then the fuzz targets briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/asan -G Ninja -DMV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/asan
# Every oracle is installed here, so a test whose oracle is missing fails rather than skips.
MV_REQUIRE_ORACLES=1 ctest --test-dir build/asan --output-on-failure --no-tests=error -j "$(nproc)"
# Every fuzz target replays its kept inputs and fuzzes briefly (scripts/fuzz.sh 600 for a longer run).
scripts/fuzz.sh "${MV_FUZZ_SECONDS:-15}"
