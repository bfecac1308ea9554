#!/usr/bin/env bash
# Colour through the ICC profiles beside Ghostscript given the same profiles (the built-in press profile
# for CMYK, sRGB for the RGB page): a US Letter page of 12000 squares in ICCBased CMYK, ICCBased gray
# and Lab at 300 dpi RGB; and, once the interpreter has `image`, a 4000 x 3000 ICCBased CMYK image on
# the same page at 300 dpi RGB. Ours renders through the exported context into memory (psrender_bench), Ghostscript with
# -sDEVICE=ppmraw -o /dev/null. Time is processor time (user + system) of the whole process, the least
# of the rounds; memory is the peak resident set. Release build in build/release; the pages and the
# image are written by make_profile_pages.py.
# Runs by itself, or after the screened half of bench/colour/run.sh (MV_BENCH_NO_HEADER=1 leaves out the
# header line).
#   bench/colour/profiles.sh [rounds (default 3)]
set -euo pipefail
cd "$(dirname "$0")/../.."
gs=/usr/bin/gs
for tool in cc "$gs" /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
rounds=${1:-3}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j3 --target psrender_bench psrun mv_icc_profiles >/dev/null
bench=build/release/bench/psrender/psrender_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 bench/colour/make_profile_pages.py "$work" build/release/generated/icc
export QUENNPS="$work"  # the job reads its image from there
export QUENNPSRC="iccfolder=$work/icc"

. bench/measure.sh
gs_profiles=(-sDefaultRGBProfile="$work/icc/srgb.icc" -sDefaultGrayProfile="$work/icc/jqxgray.icc"
  -sDefaultCMYKProfile="$work/icc/jqxcmyk.icc" -sOutputICCProfile="$work/icc/srgb.icc")
row() {
  local name=$1 page=$2 ours_ms ours_mb gs_ms gs_mb
  read -r ours_ms ours_mb <<<"$(measure "$bench" "$page" 300 0 rgb)"
  read -r gs_ms gs_mb <<<"$(measure "$gs" -q -dNOSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r300 -sPAPERSIZE=letter -dFIXEDMEDIA \
    -dGraphicsAlphaBits=1 "${gs_profiles[@]}" -o /dev/null "$page")"
  printf '%-22s | %9s %8s | %9s %8s | %6s %6s\n' "$name" "$ours_ms" "$ours_mb" "$gs_ms" "$gs_mb" \
    "$(ratio "$ours_ms" "$gs_ms")" "$(ratio "$ours_mb" "$gs_mb")"
}

[ -n "${MV_BENCH_NO_HEADER:-}" ] ||
  printf '%-22s | %9s %8s | %9s %8s | %6s %6s\n' page "ours ms" "ours MB" "gs ms" "gs MB" time memory
row "profile fills 300 dpi" "$work/fills.ps"
if build/release/psrun -c '/image where {pop (yes)} {(no)} ifelse print' 2>/dev/null | grep -q yes &&
  build/release/psrun -c '{1 1 8 [1 0 0 1 0 0] {<ff>} image} stopped {(no)} {(yes)} ifelse print' 2>/dev/null |
  grep -q yes; then
  row "CMYK image 300 dpi" "$work/image.ps"
else
  printf '%-22s | %s\n' "CMYK image 300 dpi" "not measured: the interpreter has no image operator yet"
fi
