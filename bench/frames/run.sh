#!/usr/bin/env bash
# Files of many images, drawn one image at a time: a 717 KB GIF of 201 frames of 1900 x 1900 through the
# GDI+ module and by default with "image=2", and a 4.5 MB PBM of 10 images of 1900 x 1900 through
# ImageMagick's module ("image=2"), each drawn by a fresh script host (one DrawFile), beside ImageMagick
# decoding the same image ("convert FILE[N] ppm:-"). With the default MaxSize (2000) GDI+ would decode all
# 201 frames, and ImageMagick's module the images up to the one drawn: where those together pass twice
# the limit (three images of 1900 x 1900) the draw is refused from the headers before any is decoded;
# two are drawn. ImageMagick's figure is what decoding up to the image costs it. Each row: the medians of the processor time
# (ms) and peak resident set (MB) of ROUNDS (default 5) paired runs, and the load average. Release build
# in build/release; the library is registered in a temporary registry.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${ROUNDS:-5}
convert=/usr/bin/convert-im6.q16
command -v "$convert" >/dev/null || { echo "missing $convert (scripts/install-deps.sh installs it)" >&2; exit 1; }

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target Morvellan6 mvgdiplus mvreg mvscript mvquicktime mvquicktimecodecs >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source bench/measure.sh
export MORVELLAN_REGISTRY="$work/registry"
build/release/mvreg register "$PWD/build/release/libMorvellan6.so" >/dev/null
python3 tests/ImportExport/make_images.py "$work/frames.gif" gif 201 1900 1900
python3 tests/ImportExport/make_images.py "$work/images.pbm" pbm 10 1900 1900

cat > "$work/draw.js" <<'JS'
// Arguments: a picture and its parameters. Prints the error, if any (a refusal is a result here).
var canvas = new ActiveXObject("Morvellan6.Canvas");
try {
  canvas.DrawFile(WScript.Arguments(0), WScript.Arguments(1));
} catch (e) {
  WScript.Echo(e.message);
}
JS

paired_header "one image of a file of many"
for row in "frames.gif|modules=GDI image=2" "frames.gif|image=2" "frames.gif|image=3" "images.pbm|modules=IM image=2" \
  "images.pbm|modules=IM image=3"; do
  file=${row%%|*} params=${row#*|}
  ours=(build/release/mvscript "$work/draw.js" "$work/$file" "$params")
  image=${params##*image=}
  peer=("$convert" "$work/$file[$((image - 1))]" ppm:-)
  paired_row "$file ($params)" "$(paired ours peer)"
done
