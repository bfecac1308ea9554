#!/usr/bin/env bash
# What a picture drawn through the GDI+ module costs beside the same picture drawn through another road,
# in one long-lived script host (as a server draws): a 1024 x 768 8-bit PNG and a 640 x 480 GIF beside
# ImageMagick's module ("modules=IM"), and the second page of a three-page 1024 x 768 TIFF beside the
# TIFF module ("modules=TIF"; ImageMagick's module leaves TIFF to it), each drawn on a new canvas with
# "modules=GDI" and with the other (the picture's own size and placement on both sides), rounds
# alternating between the two (ROUNDS, default 9). The first draw of each module is left out (it starts
# the module). The table gives the medians of each side's wall time per DrawFile, their ratio and the
# one-minute load average when the rounds end. Release build in build/release; the library is
# registered in a temporary registry, so the machine's is neither read nor changed.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${ROUNDS:-9}
convert=/usr/bin/convert-im6.q16
command -v "$convert" >/dev/null || { echo "missing $convert (scripts/install-deps.sh installs it)" >&2; exit 1; }

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target Morvellan6 mvgdiplus mvreg mvscript >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source bench/measure.sh
export MORVELLAN_REGISTRY="$work/registry"
build/release/mvreg register "$PWD/build/release/libMorvellan6.so" >/dev/null
"$convert" -seed 7 -size 1024x768 gradient:'#204080-#e0a040' -attenuate 0.3 +noise Gaussian -depth 8 "$work/photo.png"
"$convert" -seed 7 -size 640x480 plasma:fractal -colors 200 "$work/plasma.gif"
"$convert" -seed 7 -size 1024x768 xc:navy gradient:'#204080-#e0a040' xc:red -compress lzw "$work/pages.tif"

cat > "$work/draws.js" <<'JS'
// Arguments: rounds, then a picture, its parameters and the other road's module, by threes. Prints
// "GDI|peer picture ms" a draw.
var rounds = parseInt(WScript.Arguments(0), 10);
for (var r = 0; r <= rounds; ++r)
  for (var p = 1; p + 2 < WScript.Arguments.length; p += 3) {
    var roads = [["GDI", "GDI"], ["peer", WScript.Arguments(p + 2)]];
    for (var m = 0; m < roads.length; ++m) {
      var canvas = new ActiveXObject("Morvellan6.Canvas");
      var start = new Date().getTime();
      canvas.DrawFile(WScript.Arguments(p), "modules=" + roads[m][1] + " " + WScript.Arguments(p + 1));
      var ms = new Date().getTime() - start;
      if (canvas.Error) WScript.Echo("failed " + roads[m][1] + " " + WScript.Arguments(p) + ": " + canvas.Error);
      if (r > 0) WScript.Echo(roads[m][0] + " " + WScript.Arguments(p) + " " + ms);
    }
  }
JS
build/release/mvscript "$work/draws.js" "$rounds" "$work/photo.png" "" IM "$work/plasma.gif" "" IM \
  "$work/pages.tif" "image=2" TIF >"$work/draws.txt"
load=$(cut -d' ' -f1 /proc/loadavg)
if grep -q '^failed' "$work/draws.txt"; then grep '^failed' "$work/draws.txt" >&2; exit 1; fi

printf 'DrawFile through GDI+ beside another road, one script host (medians of %d alternating rounds)\n' "$rounds"
printf '%-28s %9s %9s %9s\n' "" "GDI ms" "other ms" "GDI/other"
for row in "photo.png:IM" "plasma.gif:IM" "pages.tif:TIF"; do
  picture=${row%%:*}
  gdi=$(awk -v f="$work/$picture" '$1 == "GDI" && $2 == f {print $3}' "$work/draws.txt" | median)
  peer=$(awk -v f="$work/$picture" '$1 == "peer" && $2 == f {print $3}' "$work/draws.txt" | median)
  name="$picture (${row#*:})"
  [ "$picture" = pages.tif ] && name="pages.tif page 2 (TIF)"
  printf '%-28s %9s %9s %9s\n' "$name" "$gdi" "$peer" "$(awk -v a="$gdi" -v b="$peer" 'BEGIN {printf "%.2f", a / b}')"
done
printf 'load average: %s\n' "$load"
