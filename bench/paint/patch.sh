#!/usr/bin/env bash
# Patch-mesh benchmark: a US Letter page at 300 dpi covered by 48 Coons patches with curved sides and
# direct RGB colour, then 24 tensor-product patches whose colour comes from a Function, aliased (level
# 0) and anti-aliased (level 7). Ours renders through the exported context into memory and reads
# every row (bench/psrender's program); Ghostscript renders with -sDEVICE=ppmraw -o /dev/null. Time is
# processor time (user + system) of the whole process, the least of the rounds; memory is the peak
# resident set. Release build in build/release.
#   bench/paint/patch.sh [rounds (default 3)]
set -euo pipefail
cd "$(dirname "$0")/../.."
gs=/usr/bin/gs
for tool in cc "$gs"; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
rounds=${1:-3}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j3 --target psrender_bench >/dev/null
bench=build/release/bench/psrender/psrender_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work/patch.ps" <<'PY'
import sys
out = ["%!PS"]
def patch(x, y, w, h, b):
    # p00 p01 p02 p03, then p13 p23 p33 p32 p31 p30 p20 p10, with sides bowed by b.
    pts = [(x, y), (x - b, y + h / 3), (x + b, y + 2 * h / 3), (x, y + h),
           (x + w / 3, y + h + b), (x + 2 * w / 3, y + h - b), (x + w, y + h),
           (x + w + b, y + 2 * h / 3), (x + w - b, y + h / 3), (x + w, y),
           (x + 2 * w / 3, y + b), (x + w / 3, y - b)]
    return " ".join("%.2f %.2f" % p for p in pts)
for i in range(6):
    for j in range(8):
        u, v = i / 5, j / 7
        colours = [(u, v, 0.5), (1 - u, 0.2, v), (0.3, 1 - v, u), (v, 0.8, 1 - u)]
        data = "0 " + patch(i * 102, j * 99, 102, 99, 12) + " " + " ".join("%.3f %.3f %.3f" % c for c in colours)
        out.append("<< /ShadingType 6 /ColorSpace /DeviceRGB /DataSource [%s] >> shfill" % data)
out.append("/fn << /FunctionType 2 /Domain [0 1] /C0 [1 0.9 0.1] /C1 [0.1 0.2 0.9] /N 1.5 >> def")
for i in range(4):
    for j in range(6):
        x, y = i * 150 + 10, j * 130 + 10
        inner = "%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f" % (x + 30, y + 40, x + 60, y + 110, x + 120, y + 80, x + 100, y + 20)
        # Tensor data: the boundary, then p11 p12 p22 p21, then the corner values.
        out.append("<< /ShadingType 7 /ColorSpace /DeviceRGB /Function fn /DataSource [0 %s %s 0 0.35 1 0.6] >> shfill"
                   % (patch(x, y, 140, 120, 25), inner))
out.append("showpage")
open(sys.argv[1], "w").write("\n".join(out) + "\n")
PY

. bench/measure.sh

printf '%-6s %5s | %9s %8s | %9s %8s | %6s %6s\n' page level "ours ms" "ours MB" "gs ms" "gs MB" "time" "memory"
for level in 0 7; do
  bits=1
  [ "$level" = 7 ] && bits=4
  read -r ours_ms ours_mb < <(measure "$bench" "$work/patch.ps" 300 "$level" rgb)
  read -r gs_ms gs_mb < <(measure "$gs" -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r300 -dFIXEDMEDIA \
    -dDEVICEWIDTHPOINTS=612 -dDEVICEHEIGHTPOINTS=792 "-dGraphicsAlphaBits=$bits" -o /dev/null "$work/patch.ps")
  printf '%-6s %5s | %9s %8s | %9s %8s | %6s %6s\n' patch "$level" "$ours_ms" "$ours_mb" "$gs_ms" "$gs_mb" \
    "$(ratio "$ours_ms" "$gs_ms")" "$(ratio "$ours_mb" "$gs_mb")"
done
echo "time and memory: ours / gs"
