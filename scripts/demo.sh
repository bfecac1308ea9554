#!/usr/bin/env bash
# The demo: installs what is missing, builds a release, registers the library in the machine registry
# and runs every example script through the script host; the pictures they save go to build/demo
# (the thumbnail example draws build/demo/photo.jpg, made here, to a 400-pixel-wide JPEG).
#
# The registry is the folder MORVELLAN_REGISTRY names, by default /var/lib/morvellan/registry, or
# ~/.local/share/morvellan/registry where that folder cannot be written.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The release build as CI makes it with g++ (the sources in batches, scripts/test.sh), so the build a
# reader of the README makes is the one CI has seen warning-free.
cmake -S . -B build/release -G Ninja -DMV_UNITY=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
# Everything the README shows: the libraries with the media engine, the registry tool, the script host,
# psrun and the settings program.
cmake --build build/release --target Morvellan6 mvquicktime mvreg mvscript psrun MVSettingsCOM
build/release/mvreg register "$PWD/build/release/libMorvellan6.so"
mkdir -p build/demo
# The picture the thumbnail example draws: a 3000 x 2000 photo-like JPEG made here.
[ -f build/demo/photo.jpg ] || convert-im6.q16 -seed 7 -size 3000x2000 gradient:'#204080-#e0a040' \
  -attenuate 0.4 +noise Gaussian -swirl 60 -quality 92 build/demo/photo.jpg
for script in examples/*.js; do
  echo "== $script"
  build/release/mvscript "$script" build/demo
done
