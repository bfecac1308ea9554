#!/usr/bin/env bash
# Transparency beside Ghostscript and MuPDF: generate.py's page (1000 rectangles in blend modes and
# opacities, an isolated and a knockout group, a luminosity mask) read from its PDF by psrun, at 150 dpi
# RGB and, with "all", at 600 dpi A4 CMYK (rendered in bands under the 24 MiB limit; MuPDF takes minutes
# there). Time is processor time (user + system), the least of the rounds; memory is the peak resident
# set (/usr/bin/time). Release build in build/release.
#   bench/transparency/run.sh [rounds (default 3)] [all]
set -euo pipefail
cd "$(dirname "$0")/../.."
gs=/usr/bin/gs
mutool=/usr/bin/mutool
python=/usr/bin/python3
for tool in /usr/bin/time "$gs" "$mutool" "$python"; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
rounds=${1:-3}
sizes=("150 rgb")
[ "${2:-}" = all ] && sizes+=("600 cmyk")

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target psrun >/dev/null
psrun=build/release/psrun
export MORVELLAN_REGISTRY=${MORVELLAN_REGISTRY:-build/release/no-registry}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$python" bench/transparency/generate.py "$work"

. bench/measure.sh

printf '%-16s | %9s %8s | %9s %8s | %9s %8s | %7s %7s\n' "page" "ours ms" "ours MB" "gs ms" "gs MB" "mutool ms" \
  "mutool MB" "/gs" "/mutool"
for size in "${sizes[@]}"; do
  read -r dpi model <<<"$size"
  pdf="$work/page-$model.pdf"
  if [ "$model" = rgb ]; then
    gs_device=ppmraw mu_colour=rgb
  else
    gs_device=tiff32nc mu_colour=cmyk
  fi
  read -r ms mb <<<"$(measure "$psrun" -r "$dpi" -d "$model" -f pnm -o "$work/ours" "$pdf")"
  read -r gs_ms gs_mb <<<"$(measure "$gs" -q -dSAFER -dBATCH -dNOPAUSE -r"$dpi" -sDEVICE=$gs_device \
    -o "$work/gs.out" "$pdf")"
  read -r mu_ms mu_mb <<<"$(measure "$mutool" draw -q -r "$dpi" -c "$mu_colour" -o "$work/mu.pnm" "$pdf")"
  printf '%-16s | %9s %8s | %9s %8s | %9s %8s | %7s %7s\n' "$dpi dpi $model" "$ms" "$mb" "$gs_ms" "$gs_mb" "$mu_ms" \
    "$mu_mb" "$(ratio "$ms" "$gs_ms")" "$(ratio "$ms" "$mu_ms")"
done
