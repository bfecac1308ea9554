#!/usr/bin/env bash
# What a picture costs the caller on each road that draws it, in one long-lived script host (as a server
# draws): a 1024 x 768 8-bit PNG and a 640 x 480 GIF through the GDI+ module, ImageMagick's module and the
# media engine ("modules=GDI", "IM", "QTI"), the second page of a three-page 1024 x 768 TIFF through the
# GDI+, TIFF and engine modules (ImageMagick's module leaves TIFF to the TIFF module), and a 1600 x 1200
# JPEG through the engine and the JPEG module ("QTI", "IJL"); each drawn on a new canvas (the picture's
# own size and placement on every road), rounds alternating between the roads (ROUNDS, default 9). The
# decoders of the GDI+, engine and ImageMagick roads run in worker processes started ahead; the first draw
# of each road is left out (it starts the module). The table gives the medians of each road's wall time per
# DrawFile and its ratio to the fastest road of the picture. Then the first picture of a process: a fresh
# script host draws the PNG once through the engine and once through ImageMagick (rounds alternating), the
# medians of its whole run (the engine's codec worker, started with the engine, loads FFmpeg beside the
# script). The one-minute load average is given when each part ends. Release build in build/release; the
# library is registered in a temporary registry, so the machine's is neither read nor changed.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${ROUNDS:-9}
convert=/usr/bin/convert-im6.q16
command -v "$convert" >/dev/null || { echo "missing $convert (scripts/install-deps.sh installs it)" >&2; exit 1; }

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target Morvellan6 mvgdiplus mvmagick mvquicktime mvqtcodecs mvreg mvscript >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source bench/measure.sh
export MORVELLAN_REGISTRY="$work/registry"
export MORVELLAN_QUICKTIME="$PWD/build/release/libmvquicktime.so"
build/release/mvreg register "$PWD/build/release/libMorvellan6.so" >/dev/null
"$convert" -seed 7 -size 1024x768 gradient:'#204080-#e0a040' -attenuate 0.3 +noise Gaussian -depth 8 "$work/photo.png"
"$convert" -seed 7 -size 640x480 plasma:fractal -colors 200 "$work/plasma.gif"
"$convert" -seed 7 -size 1024x768 xc:navy gradient:'#204080-#e0a040' xc:red -compress lzw "$work/pages.tif"
"$convert" -seed 7 -size 1600x1200 gradient:'#204080-#e0a040' -attenuate 0.4 +noise Gaussian -quality 90 "$work/photo.jpg"

cat > "$work/draws.js" <<'JS'
// Arguments: rounds, then a picture, its parameters and its roads (modules, comma-separated), by threes.
// Prints "road picture ms" a draw.
var rounds = parseInt(WScript.Arguments(0), 10);
for (var r = 0; r <= rounds; ++r)
  for (var p = 1; p + 2 < WScript.Arguments.length; p += 3) {
    var roads = WScript.Arguments(p + 2).split(",");
    for (var m = 0; m < roads.length; ++m) {
      var canvas = new ActiveXObject("Morvellan6.Canvas");
      var start = new Date().getTime();
      canvas.DrawFile(WScript.Arguments(p), "modules=" + roads[m] + " " + WScript.Arguments(p + 1));
      var ms = new Date().getTime() - start;
      if (canvas.Error) WScript.Echo("failed " + roads[m] + " " + WScript.Arguments(p) + ": " + canvas.Error);
      if (r > 0) WScript.Echo(roads[m] + " " + WScript.Arguments(p) + " " + ms);
    }
  }
JS
cat > "$work/first.js" <<'JS'
// One draw of a picture through one module: the first picture of a process.
var canvas = new ActiveXObject("Morvellan6.Canvas");
canvas.DrawFile(WScript.Arguments(0), "modules=" + WScript.Arguments(1));
if (canvas.Error) WScript.Echo("failed " + WScript.Arguments(1) + ": " + canvas.Error);
JS

build/release/mvscript "$work/draws.js" "$rounds" "$work/photo.png" "" GDI,IM,QTI "$work/plasma.gif" "" GDI,IM,QTI \
  "$work/pages.tif" "image=2" GDI,TIF,QTI "$work/photo.jpg" "" QTI,IJL >"$work/draws.txt"
load=$(cut -d' ' -f1 /proc/loadavg)
if grep -q '^failed' "$work/draws.txt"; then grep '^failed' "$work/draws.txt" >&2; exit 1; fi

printf 'DrawFile on each road, one script host (medians of %d alternating rounds, ms; x: to the fastest road)\n' "$rounds"
printf '%-22s %12s %12s %12s\n' "" "GDI" "IM/TIF/IJL" "QTI"
for row in "photo.png:GDI:IM:QTI" "plasma.gif:GDI:IM:QTI" "pages.tif:GDI:TIF:QTI" "photo.jpg:-:IJL:QTI"; do
  IFS=: read -r picture first second third <<<"$row"
  cells=()
  best=
  for road in "$first" "$second" "$third"; do
    if [ "$road" = - ]; then cells+=(-); continue; fi
    value=$(awk -v f="$work/$picture" -v r="$road" '$1 == r && $2 == f {print $3}' "$work/draws.txt" | median)
    cells+=("$road:$value")
    if [ -z "$best" ] || awk -v a="$value" -v b="$best" 'BEGIN {exit !(a < b)}'; then best=$value; fi
  done
  name=$picture
  [ "$picture" = pages.tif ] && name="pages.tif page 2"
  out=()
  for cell in "${cells[@]}"; do
    if [ "$cell" = - ]; then out+=("-"); continue; fi
    value=${cell#*:}
    out+=("$(awk -v a="$value" -v b="$best" 'BEGIN {printf "%d (%.2fx)", a, (b > 0 ? a / b : 1)}')")
  done
  printf '%-22s %12s %12s %12s\n' "$name" "${out[0]}" "${out[1]}" "${out[2]}"
done
printf 'load average: %s\n' "$load"

for ((r = 0; r < rounds; ++r)); do
  for road in QTI IM; do
    start=$(date +%s%N)
    build/release/mvscript "$work/first.js" "$work/photo.png" "$road" >>"$work/first.txt"
    echo "$road $(( ($(date +%s%N) - start) / 1000000 ))" >>"$work/first.times"
  done
done
load=$(cut -d' ' -f1 /proc/loadavg)
if grep -q '^failed' "$work/first.txt"; then grep '^failed' "$work/first.txt" >&2; exit 1; fi
qti=$(awk '$1 == "QTI" {print $2}' "$work/first.times" | median)
im=$(awk '$1 == "IM" {print $2}' "$work/first.times" | median)
printf '\nThe first picture of a process: a script host drawing photo.png once (medians of %d alternating rounds)\n' "$rounds"
printf '%-22s %9s %9s %9s\n' "" "QTI ms" "IM ms" "QTI/IM"
printf '%-22s %9s %9s %9s\n' "whole script run" "$qti" "$im" "$(awk -v a="$qti" -v b="$im" 'BEGIN {printf "%.2f", a / b}')"
printf 'load average: %s\n' "$load"
