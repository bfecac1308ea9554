#!/usr/bin/env bash
# Colour reduction of a 2000 x 2000 photo-like picture to 256 colours: our adaptive reduction beside
# ImageMagick's (convert-im6.q16 -colors 256), dithered (Floyd-Steinberg) and not, each as a whole
# process under /usr/bin/time -v (wall time, peak RSS) with the PSNR of its result; then the
# in-process timings of palette_bench. Release build in build/release.
set -euo pipefail
cd "$(dirname "$0")/../.."
convert=/usr/bin/convert-im6.q16
for tool in /usr/bin/time "$convert"; do
  [ -x "$tool" ] || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target palette_bench >/dev/null
bench=build/release/bench/palettes/palette_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-ppm "$work/in.ppm"

# Runs a command under /usr/bin/time -v and prints one row: label, wall seconds, peak RSS, PSNR.
measure() {
  local label=$1 out=$2; shift 2
  /usr/bin/time -v -o "$work/time.txt" "$@"
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  printf '%-34s %10s %12s %8s\n' "$label" "$wall" "$rss" "$("$bench" --psnr "$work/in.ppm" "$out")"
}

printf '%-34s %10s %12s %8s\n' "2000 x 2000 to 256 colours" "wall" "peak KiB" "PSNR dB"
measure "ours, Floyd-Steinberg" "$work/ours.ppm" "$bench" --reduce "$work/in.ppm" "$work/ours.ppm"
measure "ImageMagick, Floyd-Steinberg" "$work/im.ppm" \
  "$convert" "$work/in.ppm" -dither FloydSteinberg -colors 256 "$work/im.ppm"
measure "ours, no dither" "$work/ours-plain.ppm" "$bench" --reduce "$work/in.ppm" "$work/ours-plain.ppm" --no-dither
measure "ImageMagick, no dither" "$work/im-plain.ppm" "$convert" "$work/in.ppm" +dither -colors 256 "$work/im-plain.ppm"
echo
"$bench" --benchmark_counters_tabular=true
