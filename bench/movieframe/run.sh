#!/usr/bin/env bash
# A movie frame as a thumbnail: the frame at 10 s of a 30 s 1080p H.264 movie (ffmpeg's test pattern at
# 25 frames a second, a key frame every 250 frames) drawn 400 pixels wide through the media engine's movie
# module (DrawFile "time=10 width=400" in the script host: start-up, library load, seek to the key frame
# before 10 s, decoding forward to the frame shown at 10 s, scaling), beside
# `ffmpeg -ss 10 -i movie -frames:v 1 -vf scale=400:-1 -f null -` on the same file. Rounds alternate
# between the two (ROUNDS, default 5); the table gives the medians of each side's wall time and processor
# time (user + system) and peak resident memory, with the one-minute load average when the rounds end.
# Release build in build/release; the library is registered in a temporary registry, so the machine's is
# neither read nor changed.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${ROUNDS:-5}
ffmpeg=/usr/bin/ffmpeg
for tool in /usr/bin/time "$ffmpeg"; do
  [ -x "$tool" ] || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target Morvellan6 mvquicktime mvreg mvscript >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MORVELLAN_REGISTRY="$work/registry"
build/release/mvreg register "$PWD/build/release/libMorvellan6.so" >/dev/null
build/release/mvreg set 'HKLM\SOFTWARE\Kestrelwynd\MorvellanCOM\6' QTImportMovies dword 1
"$ffmpeg" -v error -f lavfi -i testsrc=duration=30:size=1920x1080:rate=25 -pix_fmt yuv420p -c:v libx264 \
  -g 250 -y "$work/movie.mp4"
cat > "$work/frame.js" <<'JS'
var canvas = new ActiveXObject("Morvellan6.Canvas");
canvas.DrawFile(WScript.Arguments(0), "time=10 width=400");
JS
ours=(build/release/mvscript "$work/frame.js" "$work/movie.mp4")
peer=("$ffmpeg" -v error -ss 10 -i "$work/movie.mp4" -frames:v 1 -vf scale=400:-1 -f null -)

# "wall-ms cpu-ms peak-MB" of one run.
once() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || {
    cat "$work/err.txt" >&2
    exit 1
  }
  awk '{printf "%.0f %.0f %.1f\n", $1 * 1000, ($2 + $3) * 1000, $4 / 1024}' "$work/time.txt"
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

ours_runs=() peer_runs=()
for _ in $(seq "$rounds"); do
  ours_runs+=("$(once "${ours[@]}")")
  peer_runs+=("$(once "${peer[@]}")")
done
load=$(cut -d' ' -f1 /proc/loadavg)
column() { printf '%s\n' "${@:2}" | cut -d' ' -f"$1" | median; }

printf 'The frame at 10 s of a 30 s 1080p H.264 movie, 400 pixels wide (medians of %d paired rounds)\n' "$rounds"
printf '%-36s %9s %9s %9s\n' "" "wall ms" "cpu ms" "peak MB"
printf '%-36s %9s %9s %9s\n' "Morvellan6 DrawFile (movie module)" "$(column 1 "${ours_runs[@]}")" \
  "$(column 2 "${ours_runs[@]}")" "$(column 3 "${ours_runs[@]}")"
printf '%-36s %9s %9s %9s\n' "ffmpeg -ss 10 ... scale=400:-1" "$(column 1 "${peer_runs[@]}")" \
  "$(column 2 "${peer_runs[@]}")" "$(column 3 "${peer_runs[@]}")"
awk -v o="$(column 1 "${ours_runs[@]}")" -v p="$(column 1 "${peer_runs[@]}")" -v load="$load" \
  'BEGIN {printf "ours / ffmpeg (wall): %.2f   load average: %s\n", o / p, load}'
