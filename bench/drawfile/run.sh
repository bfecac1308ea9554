#!/usr/bin/env bash
# A 400-pixel-wide JPEG thumbnail of a 24-megapixel JPEG (6000 x 4000): DrawFile("width=400") and
# SaveAs through the script host (whole process: start-up, library load, decoding at a reduced scale,
# resampling, writing) beside `convert-im6.q16 -thumbnail 400x` and `vipsthumbnail -s 400x` on the
# same file. Each tool runs five times; the table shows the best wall time and the largest peak
# resident memory (GNU time's %e and %M). Release build in build/release; the library is registered in
# a temporary registry, so the machine's is neither read nor changed.
set -euo pipefail
cd "$(dirname "$0")/../.."
convert=/usr/bin/convert-im6.q16
vips=/usr/bin/vipsthumbnail
for tool in /usr/bin/time "$convert" "$vips"; do
  [ -x "$tool" ] || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target Morvellan6 mvreg mvscript >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MORVELLAN_REGISTRY="$work/registry"
build/release/mvreg register "$PWD/build/release/libMorvellan6.so" >/dev/null
"$convert" -seed 7 -size 6000x4000 gradient:'#204080-#e0a040' -attenuate 0.4 +noise Gaussian \
  -quality 92 "$work/photo.jpg"
cat > "$work/thumb.js" <<'JS'
var canvas = new ActiveXObject("Morvellan6.Canvas");
canvas.DrawFile(WScript.Arguments(0), "width=400");
canvas.SaveAs(WScript.Arguments(1), "");
JS

# "best-seconds peak-kilobytes" of five runs of the command.
measure() {
  local best="" peak=0
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>&1
    read -r seconds kb < "$work/time.txt"
    if [ -z "$best" ] || awk "BEGIN {exit !($seconds < $best)}"; then best=$seconds; fi
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  echo "$best $peak"
}

ours=$(measure build/release/mvscript "$work/thumb.js" "$work/photo.jpg" "$work/ours.jpg")
im=$(measure "$convert" "$work/photo.jpg" -thumbnail 400x "$work/im.jpg")
vt=$(measure "$vips" "$work/photo.jpg" -s 400x -o "$work/vips.jpg")

printf '6000 x 4000 JPEG to a 400-pixel-wide JPEG thumbnail (best of 5)\n'
printf '%-28s %10s %14s\n' "" "wall s" "peak MB"
for row in "Morvellan6 DrawFile:$ours" "convert-im6.q16 -thumbnail:$im" "vipsthumbnail:$vt"; do
  name=${row%%:*}
  read -r seconds kb <<<"${row#*:}"
  printf '%-28s %10s %14s\n' "$name" "$seconds" "$(awk "BEGIN {printf \"%.1f\", $kb / 1024}")"
done
for f in ours im vips; do
  printf '%-6s %s\n' "$f" "$("$convert" "$work/$f.jpg" -format '%wx%h' info:)"
done
