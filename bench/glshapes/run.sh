#!/usr/bin/env bash
# The cost of one anti-aliased (OpenGL) shape on a new 40 x 30 canvas, and on a canvas of a size not
# drawn before. Release build in build/release.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target glshape_bench >/dev/null
export MORVELLAN_REGISTRY=$(mktemp -d)
trap 'rm -rf "$MORVELLAN_REGISTRY"' EXIT
build/release/bench/glshapes/glshape_bench "$@"
