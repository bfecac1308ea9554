#!/usr/bin/env bash
# Type 1 text through psrun beside Ghostscript in one run: the bash manual page set by groff
# (`zcat /usr/share/man/man1/bash.1.gz | groff -man -Tps`, every page, Times and Courier) and a sheet of
# 5000 glyphs at 100 sizes (4 to 103 points, 50 glyphs each); and 5000 Japanese characters (kana and
# kanji, 250 lines of 20 at 8 to 26 points) through composefont, UniJIS-UCS2-H and the CID-keyed CFF
# test font set; all at 150 dpi anti-aliased (psrun -a 7,
# gs -dTextAlphaBits=4 -dGraphicsAlphaBits=4), gray pages written to a scratch folder as uncompressed PGM
# by both (psrun -f pnm, gs -sDEVICE=pgmraw), so that the figures time the interpreting and rendering
# rather than each side's PNG deflate (about a third of the glyph sheet's time on both). Time is the
# processor time (user + system) of the whole process, the least of the rounds; memory is the peak
# resident set. A TrueType page set (Type 42 Liberation fonts, 2000 glyphs at 40 sizes) runs the same way.
# Release build in build/release. Then the first findfont of a job, cold and warm font information
# cache, beside Ghostscript.
#   bench/text/run.sh [rounds (default 3)] [jobs (default "bash glyphs cjk truetype findfont")]
set -euo pipefail
cd "$(dirname "$0")/../.."
gs=/usr/bin/gs
for tool in /usr/bin/time "$gs" groff zcat; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
rounds=${1:-3}
jobs=${2:-bash glyphs cjk truetype findfont}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target psrun >/dev/null
psrun=build/release/psrun

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
zcat /usr/share/man/man1/bash.1.gz | groff -man -Tps > "$work/bash.ps"
pages=$(grep -c '^%%Page:' "$work/bash.ps")
{
  echo '%!PS'
  echo '/fonts [/Times-Roman /Helvetica /Courier /Palatino-Roman /NewCenturySchlbk-Roman] def'
  echo '/y 760 def'
  echo '1 1 100 { /i exch def'
  echo '  /s i 3 add def'
  echo '  y s sub 20 lt { showpage /y 760 def } if /y y s sub def'
  echo '  fonts i fonts length mod get findfont s scalefont setfont'
  echo '  36 y moveto (abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX) show'
  echo '} for showpage'
} > "$work/glyphs.ps"
cff=tests/pssrc/font/cjk/MorvellanCJKTest-Regular.cff
{
  echo '%!PS'
  echo '/FontSetInit /ProcSet findresource begin'
  printf '/MorvellanCJKTest %d StartData ' "$(stat -c %s "$cff")"
  cat "$cff"
  echo
  echo '/J /UniJIS-UCS2-H [/MorvellanCJKTest-Regular] composefont pop'
  echo '/codes [ 16#3041 1 16#3093 {} for 16#30a1 1 16#30f6 {} for 16#65e5 16#672c 16#8a9e 16#6587 16#5b57 16#6771'
  echo '  16#4eac 16#5927 16#962a 16#90fd 16#6f22 16#7e26 16#66f8 16#6a2a 16#7d44 16#660e 16#671d 16#4f53 ] def'
  echo '/str 40 string def /y 760 def'
  echo '0 1 249 { /i exch def /s i 10 mod 2 mul 8 add def'
  echo '  y s sub 20 lt { showpage /y 760 def } if /y y s sub 2 sub def'
  echo '  0 1 19 { /j exch def codes i 20 mul j add 7 mul codes length mod get'
  echo '    dup -8 bitshift str exch j 2 mul exch put 255 and str exch j 2 mul 1 add exch put } for'
  echo '  /J findfont s scalefont setfont 36 y moveto str show'
  echo '} for showpage'
} > "$work/cjk.ps"
# A TrueType page set: Liberation Serif and Sans as Type 42 fonts (sfnts), 2000 glyphs at 40 sizes.
for face in Serif-Regular Sans-Regular; do
  /usr/bin/python3 tests/pssrc/font/make_type42.py type42 "/usr/share/fonts/truetype/liberation2/Liberation$face.ttf" \
    "T42$face" "$work/t42-$face.ps"
done
{
  cat "$work"/t42-*.ps
  echo '/fonts [/T42Serif-Regular /T42Sans-Regular] def /y 760 def'
  echo '1 1 40 { /i exch def /s i 5 add def'
  echo '  y s sub 20 lt { showpage /y 760 def } if /y y s sub def'
  echo '  fonts i fonts length mod get findfont s scalefont setfont'
  echo '  36 y moveto (abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX) show'
  echo '} for showpage'
} > "$work/truetype.ps"

# "ms MB" of the run with the least processor time; a failure prints "failed".
measure() {
  local best_ms= best_mb=
  for _ in $(seq "$rounds"); do
    rm -f "$work"/out-*
    if ! /usr/bin/time -f '%U %S %M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt"; then
      echo "failed failed"
      return
    fi
    local ms mb
    ms=$(awk '{printf "%d", ($1 + $2) * 1000}' "$work/time.txt")
    mb=$(awk '{printf "%.1f", $3 / 1024}' "$work/time.txt")
    if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then best_ms=$ms best_mb=$mb; fi
  done
  echo "$best_ms $best_mb"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a ~ /^[0-9.]+$/ && b > 0) printf "%.2f", a / b; else printf "-" }'; }
# The smaller of two "ms MB" figures (by time); "failed" stays.
least() {
  local a_ms a_mb b_ms b_mb
  read -r a_ms a_mb <<<"$1"
  read -r b_ms b_mb <<<"$2"
  if [ -z "$a_ms" ] || [ "$a_ms" = failed ] || { [ "$b_ms" != failed ] && [ "$b_ms" -lt "$a_ms" ]; }; then
    echo "$b_ms $b_mb"
  else
    echo "$a_ms $a_mb"
  fi
}

# The rounds of ours and of Ghostscript alternate, so that a change of the machine's load falls on both;
# the last column is the one-minute load average when the job's rounds end.
printf '%-22s | %9s %8s | %9s %8s | %6s %6s | %5s\n' job "ours ms" "ours MB" "gs ms" "gs MB" time memory load
for job in bash glyphs cjk truetype; do
  [[ " $jobs " == *" $job "* ]] || continue
  ours= theirs=
  for _ in $(seq "$rounds"); do
    ours=$(least "$ours" "$(rounds=1 measure "$psrun" -r 150 -a 7 -d gray -f pnm -o "$work/out-ours" "$work/$job.ps")")
    theirs=$(least "$theirs" "$(rounds=1 measure "$gs" -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r150 \
      -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -dDEVICEWIDTHPOINTS=612 -dDEVICEHEIGHTPOINTS=792 -dFIXEDMEDIA \
      -sOutputFile="$work/out-gs-%d.pgm" "$work/$job.ps")")
  done
  rm -f "$work"/out-*
  read -r ours_ms ours_mb <<<"$ours"
  read -r gs_ms gs_mb <<<"$theirs"
  label=$job
  [ "$job" = bash ] && label="bash.1 ($pages pages)"
  [ "$job" = glyphs ] && label="5000 glyphs, 100 sizes"
  [ "$job" = cjk ] && label="5000 CJK, composefont"
  [ "$job" = truetype ] && label="TrueType, 40 sizes"
  printf '%-22s | %9s %8s | %9s %8s | %6s %6s | %5s\n' "$label" "$ours_ms" "$ours_mb" "$gs_ms" "$gs_mb" \
    "$(ratio "$ours_ms" "$gs_ms")" "$(ratio "$ours_mb" "$gs_mb")" "$(cut -d' ' -f1 /proc/loadavg)"
done
echo "time and memory: ours / Ghostscript's (target: time <= 0.8, memory <= 1)"

# The first findfont of a job, which lists every face of the font folders: with an empty font
# information cache (cold: every face opened) and with the cache the previous run wrote (warm), beside
# Ghostscript finding the same font (gs -c '/Name findfont pop').
[[ " $jobs " == *" findfont "* ]] || exit 0
printf '\n%-34s | %9s %8s | %9s %8s | %6s\n' "first findfont" "ours ms" "ours MB" "gs ms" "gs MB" time
for font in LiberationSerif NimbusSans-Regular; do
  read -r gs_ms gs_mb <<<"$(measure "$gs" -q -dSAFER -dBATCH -dNODISPLAY -c "/$font findfont pop")"
  for cache in cold warm; do
    folder="$work/cache-$font"
    # A cold run empties the cache folder first; a warm one finds what the run before it wrote.
    [ "$cache" = warm ] && XDG_CACHE_HOME="$folder" "$psrun" -c "/$font findfont pop" >/dev/null 2>&1 || true
    read -r ours_ms ours_mb <<<"$(measure /usr/bin/env CACHE="$cache" FOLDER="$folder" bash -c \
      '[ "$CACHE" = cold ] && rm -rf "$FOLDER"; mkdir -p "$FOLDER"; XDG_CACHE_HOME="$FOLDER" exec "$@"' \
      - "$psrun" -c "/$font findfont pop")"
    printf '%-34s | %9s %8s | %9s %8s | %6s\n' "/$font, $cache cache" "$ours_ms" "$ours_mb" "$gs_ms" "$gs_mb" \
      "$(ratio "$ours_ms" "$gs_ms")"
  done
done
echo "time: ours / Ghostscript's (target for the warm cache: <= 1)"
