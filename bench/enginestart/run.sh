#!/usr/bin/env bash
# What the media engine costs a script that reads no movie: a 400-pixel-wide JPEG thumbnail of a 1600 x
# 1200 JPEG (a canvas, DrawFile "width=400", SaveAs) run by the script host with the engine beside the
# library, and the same script with MORVELLAN_QUICKTIME empty (no engine). Rounds alternate between the
# two (ROUNDS, default 5); the table gives the medians of each side's wall time, processor time (user +
# system) and peak resident memory, with the one-minute load average when the rounds end.
# ENGINE names another engine library to measure (an older build, say) in place of build/release's.
# Release build in build/release; the library is registered in a temporary registry, so the machine's is
# neither read nor changed.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${ROUNDS:-5}
convert=/usr/bin/convert-im6.q16
for tool in cc "$convert"; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target Morvellan6 mvquicktime mvreg mvscript >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source bench/measure.sh
export MORVELLAN_REGISTRY="$work/registry"
build/release/mvreg register "$PWD/build/release/libMorvellan6.so" >/dev/null
"$convert" -seed 7 -size 1600x1200 gradient:'#204080-#e0a040' -attenuate 0.4 +noise Gaussian -quality 90 \
  "$work/photo.jpg"
cat > "$work/thumb.js" <<'JS'
var canvas = new ActiveXObject("Morvellan6.Canvas");
canvas.DrawFile(WScript.Arguments(0), "width=400");
canvas.SaveAs(WScript.Arguments(1), "");
JS
script=(build/release/mvscript "$work/thumb.js" "$work/photo.jpg" "$work/thumb.jpg")

# "wall-ms cpu-ms peak-MB" of one run of the script, with the engine named by $1 ("" for none): the
# processor time and peak of measure.sh's once, and the wall time read in nanoseconds around the run.
run_script() {
  local start end ms mb
  start=$(date +%s%N)
  read -r ms mb <<<"$(MORVELLAN_QUICKTIME=$1 once "${script[@]}")"
  end=$(date +%s%N)
  if [ "$ms" = failed ]; then
    cat "$work/err.txt" >&2
    exit 1
  fi
  awk -v wall=$(((end - start) / 1000)) -v ms="$ms" -v mb="$mb" 'BEGIN {printf "%.1f %.0f %.1f\n", wall / 1000, ms, mb}'
}

engine=${ENGINE:-"$PWD/build/release/libmvquicktime.so"}
with_runs=() without_runs=()
for _ in $(seq "$rounds"); do
  with_runs+=("$(run_script "$engine")")
  without_runs+=("$(run_script "")")
done
load=$(cut -d' ' -f1 /proc/loadavg)
column() { printf '%s\n' "${@:2}" | cut -d' ' -f"$1" | median; }

printf 'A 400-pixel JPEG thumbnail script (medians of %d paired rounds)\n' "$rounds"
printf '%-24s %9s %9s %9s\n' "" "wall ms" "cpu ms" "peak MB"
for side in with without; do
  declare -n runs="${side}_runs"
  printf '%-24s %9s %9s %9s\n' "$side the media engine" "$(column 1 "${runs[@]}")" "$(column 2 "${runs[@]}")" \
    "$(column 3 "${runs[@]}")"
done
awk -v w="$(column 1 "${with_runs[@]}")" -v o="$(column 1 "${without_runs[@]}")" \
  -v wm="$(column 3 "${with_runs[@]}")" -v om="$(column 3 "${without_runs[@]}")" -v load="$load" \
  'BEGIN {printf "with / without (wall): %.2f   memory: %+.1f MB   load average: %s\n", w / o, wm - om, load}'
