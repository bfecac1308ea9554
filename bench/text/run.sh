#!/usr/bin/env bash
# Type 1 text through psrun beside Ghostscript: the bash manual page set by groff (`zcat
# /usr/share/man/man1/bash.1.gz | groff -man -Tps`, every page, Times and Courier) and a sheet of 5000
# glyphs at 100 sizes (4 to 103 points, 50 glyphs each); 5000 Japanese characters (kana and kanji, 250
# lines of 20 at 8 to 26 points) through composefont, UniJIS-UCS2-H and the CID-keyed CFF test font set;
# a TrueType page set (Type 42 Liberation fonts, 2000 glyphs at 40 sizes); and a Type 3 page set (52206
# glyphs of running text, 900 lines at 9, 11 and 14 points, each glyph a BuildChar of an arc, a curve
# and a stroke under setcachedevice, so that a glyph cache draws each glyph once a size). Every job at
# 150 dpi gray on A4 on both sides, every page rendered and every row delivered, nothing kept (psrun -f
# null, gs -sDEVICE=pgmraw -o /dev/null). Two pairs: ours anti-aliased (-a 7) beside gs with
# -dTextAlphaBits=4 -dGraphicsAlphaBits=4, ours aliased (-a 0) beside gs's default. Each figure is the
# median of the rounds of the processor time (user + system) and the peak resident set of the whole
# process; ours and gs's rounds alternate, and the one-minute load average goes beside them. Release
# build in build/release. Then the first findfont of a job, cold and warm font information cache, beside
# Ghostscript.
#   bench/text/run.sh [rounds (default 5)] [jobs (default "bash glyphs cjk truetype type3 findfont")]
set -euo pipefail
cd "$(dirname "$0")/../.."
gs=/usr/bin/gs
for tool in cc "$gs" groff zcat; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
rounds=${1:-5}
jobs=${2:-bash glyphs cjk truetype type3 findfont}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j3 --target psrun >/dev/null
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
{
  echo '%!PS'
  echo '/T3 << /FontType 3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 700 700] /Encoding StandardEncoding'
  echo '  /BuildChar { exch pop /c exch def 600 0 0 0 700 700 setcachedevice'
  echo '    350 350 300 c 13 mul dup 220 add arc 350 350 lineto closepath fill'
  echo '    40 setlinewidth 80 600 moveto 300 c 7 mul 360 mod 100 600 600 100 curveto stroke } >> definefont pop'
  echo '/line (The quick brown fox jumps over the lazy dog; PACK MY BOX WITH) def'
  echo '/y 760 def'
  echo '0 1 899 { /i exch def /s i 3 mod 0 eq { 14 } { i 3 mod 1 eq { 11 } { 9 } ifelse } ifelse def'
  echo '  y s sub 20 lt { showpage /y 760 def } if /y y s sub 2 sub def'
  echo '  /T3 findfont s scalefont setfont 36 y moveto line i 7 mod line length i 7 mod sub getinterval show'
  echo '} for showpage'
} > "$work/type3.ps"

. bench/measure.sh
a4_gs=(-dDEVICEWIDTHPOINTS=595 -dDEVICEHEIGHTPOINTS=842 -dFIXEDMEDIA)
gs_base=("$gs" -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r150 "${a4_gs[@]}" -o /dev/null)
echo "150 dpi gray, A4; medians of $rounds paired rounds; load: 1-minute average"
paired_header "job / peer"
for job in bash glyphs cjk truetype type3; do
  [[ " $jobs " == *" $job "* ]] || continue
  label=$job
  [ "$job" = bash ] && label="bash.1 ($pages pages)"
  [ "$job" = glyphs ] && label="5000 glyphs, 100 sizes"
  [ "$job" = cjk ] && label="5000 CJK, composefont"
  [ "$job" = truetype ] && label="TrueType, 40 sizes"
  [ "$job" = type3 ] && label="Type 3 text, 3 sizes"
  ours=("$psrun" -r 150 -a 7 -d gray -p 595x842 -f null "$work/$job.ps")
  peer=("${gs_base[@]}" -dTextAlphaBits=4 -dGraphicsAlphaBits=4 "$work/$job.ps")
  paired_row "$label, anti-aliased / gs alpha bits 4" "$(paired ours peer)"
  ours=("$psrun" -r 150 -a 0 -d gray -p 595x842 -f null "$work/$job.ps")
  peer=("${gs_base[@]}" "$work/$job.ps")
  paired_row "$label, aliased / gs default" "$(paired ours peer)"
done
echo "time and memory: ours / Ghostscript's (target: aliased time <= 0.8, memory <= 1)"

# The first findfont of a job, which lists every face of the font folders: with an empty font
# information cache (cold: every face opened) and with the cache the previous run wrote (warm), beside
# Ghostscript finding the same font (gs -c '/Name findfont pop').
[[ " $jobs " == *" findfont "* ]] || exit 0
printf '\n%-34s | %9s %8s | %9s %8s | %6s | %5s\n' "first findfont (medians)" "ours ms" "ours MB" "gs ms" "gs MB" time load
for font in LiberationSerif NimbusSans-Regular; do
  read -r gs_ms gs_mb <<<"$(typical "$gs" -q -dSAFER -dBATCH -dNODISPLAY -c "/$font findfont pop")"
  for cache in cold warm; do
    folder="$work/cache-$font"
    # A cold run empties the cache folder first; a warm one finds what the run before it wrote.
    [ "$cache" = warm ] && XDG_CACHE_HOME="$folder" "$psrun" -c "/$font findfont pop" >/dev/null 2>&1 || true
    read -r ours_ms ours_mb <<<"$(typical /usr/bin/env CACHE="$cache" FOLDER="$folder" bash -c \
      '[ "$CACHE" = cold ] && rm -rf "$FOLDER"; mkdir -p "$FOLDER"; XDG_CACHE_HOME="$FOLDER" exec "$@"' \
      - "$psrun" -c "/$font findfont pop")"
    printf '%-34s | %9s %8s | %9s %8s | %6s | %5s\n' "/$font, $cache cache" "$ours_ms" "$ours_mb" "$gs_ms" "$gs_mb" \
      "$(ratio "$ours_ms" "$gs_ms")" "$(cut -d' ' -f1 /proc/loadavg)"
  done
done
echo "time: ours / Ghostscript's (target for the warm cache: <= 1)"
