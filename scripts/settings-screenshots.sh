#!/usr/bin/env bash
# Writes a picture of each tab of the settings program MVSettingsCOM to FOLDER (default
# build/screenshots): tab1.png "Last Image" ... tab7.png "Advanced". It runs on a virtual X display, with
# a private registry whose log folder holds a few sample log lines and a saved picture.
#   scripts/settings-screenshots.sh [FOLDER]
# MV_BUILD names the build folder (default build/release, configured as a release build when new).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MV_BUILD:-build/release}
out=$(realpath -m "${1:-build/screenshots}")
scripts/install-deps.sh
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target MVSettingsCOM mvreg

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MORVELLAN_REGISTRY="$work/registry"
export LSAN_OPTIONS="detect_leaks=0"   # a sanitizer build reports the display libraries' memory at exit
logs="$work/logs"
mkdir -p "$logs"
key='HKLM\SOFTWARE\Kestrelwynd\MorvellanCOM\6'
"$build/mvreg" set "$key" LogDirectory text "$logs/"
"$build/mvreg" set "$key" LogOperations dword 1

convert-im6.q16 -size 640x400 gradient:steelblue-gold "$logs/saved.png"
now=$(LC_ALL=C date '+%b %d %H:%M:%S %Y')
header='Version\tID\tStartTime\tDuration(ms)\tType\tCanvasID\tPath\r\n'
printf "$header"'1\t2b4c1f07\t%s\t1250\tDrawFile\t3\t\r\n1\t2b4c1f09\t%s\t1310\tSaveAs\t3\t%s\r\n' \
  "$now" "$now" "$logs/saved.png" > "$logs/Operation.log"
printf "$header"'1\t2b4c1f09\t%s\t1310\tSaveAs\t3\t%s\r\n' "$now" "$logs/saved.png" > "$logs/SaveAs.log"
printf 'Version\tID\tStartTime\tDuration(ms)\tMemory(KB)\r\n1\t2b4c1f05\t%s\t4020\t5120\r\n' "$now" > "$logs/Canvas.log"

xvfb-run -a "$build/MVSettingsCOM" --screenshots "$out"
