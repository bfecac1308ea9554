#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test, then the tests that only a release build can show, then the fuzz targets briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/asan -G Ninja -DMV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/asan
# Every oracle is installed here, so a test whose oracle is missing fails rather than skips.
MV_REQUIRE_ORACLES=1 ctest --test-dir build/asan --output-on-failure --no-tests=error -j "$(nproc)"
# What optimisation changes (the exported names, a host loading the library, the example scripts and
# their pictures) is checked in the release configuration too: only the libraries, the programs these
# tests run and their small test program are built there (CTest label "release").
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target release_checks
MV_REQUIRE_ORACLES=1 ctest --test-dir build/release -L release --output-on-failure --no-tests=error -j "$(nproc)"
# Every fuzz target replays its kept inputs and fuzzes briefly (scripts/fuzz.sh 600 for a longer run).
scripts/fuzz.sh "${MV_FUZZ_SECONDS:-15}"
