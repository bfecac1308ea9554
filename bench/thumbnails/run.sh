#!/usr/bin/env bash
# Thumbnail throughput: 400-pixel-wide JPEG thumbnails of a 12-megapixel JPEG (4000 x 3000), made by
# 1, 2, 4 and 8 workers at once. Ours runs the workers as threads of one process (thumbnail_bench: a
# canvas per picture, DrawFile "width=400", SaveAs); the peers run them as parallel processes of
# `vipsthumbnail -s 400x` and `convert-im6.q16 -thumbnail 400x`. Each worker makes PICTURES pictures
# (default 12). The table shows pictures per second over the wall time, the peak resident memory (of
# the one process for ours, the sum of the workers' peaks for the peers: GNU time's %M) and the processor
# time per picture (user + system). Processor time per picture that stays flat as workers are added means
# the workers do not hold each other up; where pictures per second then grows less than the workers, the
# machine's processors are what is shared.
# Release build in build/release.
set -euo pipefail
cd "$(dirname "$0")/../.."
pictures=${PICTURES:-12}
convert=/usr/bin/convert-im6.q16
vips=/usr/bin/vipsthumbnail
for tool in /usr/bin/time "$convert" "$vips"; do
  [ -x "$tool" ] || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target thumbnail_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MORVELLAN_REGISTRY="$work/registry"
"$convert" -seed 7 -size 4000x3000 gradient:'#204080-#e0a040' -attenuate 0.4 +noise Gaussian \
  -quality 92 "$work/photo.jpg"

# "pictures-per-second peak-megabytes cpu-ms-per-picture" of ours with n threads.
ours() {
  local n=$1 out="$work/ours$1"
  mkdir -p "$out"
  /usr/bin/time -f '%M %U %S' -o "$work/mem.txt" build/release/bench/thumbnails/thumbnail_bench "$n" "$pictures" "$work/photo.jpg" "$out" \
    > "$work/result.txt"
  read -r made seconds < "$work/result.txt"
  read -r kb user sys < "$work/mem.txt"
  awk -v made="$made" -v s="$seconds" -v kb="$kb" -v user="$user" -v sys="$sys" \
    'BEGIN {printf "%.1f %.0f %.0f", made / s, kb / 1024, (user + sys) * 1000 / made}'
}

# The same for n parallel processes of a peer; each worker runs its command once per picture.
# The command's words, with @IN and @OUT for the input and output paths.
peer() {
  local n=$1 name=$2
  shift 2
  local out="$work/$name$n"
  mkdir -p "$out"
  local start end
  start=$(date +%s.%N)
  for ((w = 0; w < n; w++)); do
    (
      peak=0
      for ((i = 0; i < pictures; i++)); do
        args=()
        for word in "$@"; do
          word=${word//@IN/$work/photo.jpg}
          args+=("${word//@OUT/$out/t$w-$i.jpg}")
        done
        /usr/bin/time -f '%M %U %S' -o "$out/mem$w.txt" "${args[@]}" >/dev/null 2>&1
        read -r kb user sys < "$out/mem$w.txt"
        [ "$kb" -gt "$peak" ] && peak=$kb
        echo "$user + $sys" >> "$out/cpu$w.txt"
      done
      echo "$peak" > "$out/peak$w.txt"
    ) &
  done
  wait
  end=$(date +%s.%N)
  awk -v made=$((n * pictures)) -v s="$(echo "$end - $start" | bc)" -v kb="$(cat "$out"/peak*.txt | paste -sd+ | bc)" \
    -v cpu="$(cat "$out"/cpu*.txt | paste -sd+ | bc)" 'BEGIN {printf "%.1f %.0f %.0f", made / s, kb / 1024, cpu * 1000 / made}'
}

printf '4000 x 3000 JPEG to 400-pixel-wide JPEG thumbnails, %d per worker:\n' "$pictures"
printf 'pictures/s (peak MB, processor ms per picture)\n'
printf '%-8s %24s %24s %24s\n' workers "Morvellan6 threads" "vipsthumbnail procs" "convert procs"
for n in 1 2 4 8; do
  read -r o_rate o_mem o_cpu <<<"$(ours "$n")"
  read -r v_rate v_mem v_cpu <<<"$(peer "$n" vips "$vips" @IN -s 400x -o @OUT)"
  read -r c_rate c_mem c_cpu <<<"$(peer "$n" convert "$convert" @IN -thumbnail 400x @OUT)"
  printf '%-8s %24s %24s %24s\n' "$n" "$o_rate ($o_mem, $o_cpu)" "$v_rate ($v_mem, $v_cpu)" "$c_rate ($c_mem, $c_cpu)"
done
