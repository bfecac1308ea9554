#!/usr/bin/env bash
# Shading benchmark: a US Letter page at 300 dpi covered by axial and radial shadings (extended and not,
# a rotated axial, nested and non-nested radial pairs), aliased (level 0) and anti-aliased (level 7).
# Ours renders through the exported context into memory and reads every row (bench/psrender's program);
# Ghostscript renders with -sDEVICE=ppmraw -o /dev/null. Time is processor time (user + system) of the
# whole process, the least of the rounds; memory is the peak resident set. Release build in build/release.
#   bench/paint/shading.sh [rounds (default 3)]
set -euo pipefail
cd "$(dirname "$0")/../.."
gs=/usr/bin/gs
for tool in cc "$gs"; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
rounds=${1:-3}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target psrender_bench >/dev/null
bench=build/release/bench/psrender/psrender_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/shading.ps" <<'PS'
%!PS
/ramp { /c1 exch def /c0 exch def << /FunctionType 2 /Domain [0 1] /C0 c0 /C1 c1 /N 1 >> } def
% The page's lower half: axial shadings, the last rotated.
gsave 0 0 306 396 rectclip
<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 306 396] /Extend [true true] /Function [1 0 0] [0 0 1] ramp >> shfill
grestore
gsave 306 0 306 396 rectclip
<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [320 100 600 300] /Function [1 1 0] [0 0.5 0] ramp >> shfill
459 198 translate 30 rotate
<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [-80 0 80 0] /Extend [false true] /Function [0 1 0 0] [1 0 0 0.2] ramp >> shfill
grestore
% The upper half: radial shadings, nested (extended) and non-nested.
gsave 0 396 306 396 rectclip
<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [153 594 150 120 620 10] /Extend [true true] /Function [0 0 1] [1 1 1] ramp >> shfill
grestore
gsave 306 396 306 396 rectclip
<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [350 500 30 560 700 90] /Extend [true true] /Function [1 0 1] [0 1 0] ramp >> shfill
<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [459 594 0 459 594 60] /Function [0] [1] ramp >> shfill
grestore
showpage
PS

. bench/measure.sh

printf '%-8s %5s | %9s %8s | %9s %8s | %6s %6s\n' page level "ours ms" "ours MB" "gs ms" "gs MB" "time" "memory"
for level in 0 7; do
  bits=1
  [ "$level" = 7 ] && bits=4
  read -r ours_ms ours_mb < <(measure "$bench" "$work/shading.ps" 300 "$level" rgb)
  read -r gs_ms gs_mb < <(measure "$gs" -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r300 -dFIXEDMEDIA \
    -dDEVICEWIDTHPOINTS=612 -dDEVICEHEIGHTPOINTS=792 "-dGraphicsAlphaBits=$bits" -o /dev/null "$work/shading.ps")
  printf '%-8s %5s | %9s %8s | %9s %8s | %6s %6s\n' shading "$level" "$ours_ms" "$ours_mb" "$gs_ms" "$gs_mb" \
    "$(ratio "$ours_ms" "$gs_ms")" "$(ratio "$ours_mb" "$gs_mb")"
done
echo "time and memory: ours / gs"
