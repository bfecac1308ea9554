#!/usr/bin/env bash
# PDF pages per second with 1, 2, 4 and 8 contexts on as many threads, each rendering the bash(1) manual
# (`groff -man -Tps`, `ps2pdf`; a new context each time a thread has drawn all its pages) at 150 dpi
# anti-aliased into memory, the round's pages taken one at a time from one shared count. Several
# rounds, the machine's load average beside each, and each speed-up with the machine's ceiling beside
# it (arithmetic alone on as many threads): on a loaded machine the speed-up is read against the
# ceiling. Release build in build/release.
#   bench/pdfthreads/run.sh [pages per thread (default 100)] [rounds (default 3)]
set -euo pipefail
cd "$(dirname "$0")/../.."
for tool in groff zcat ps2pdf; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
pages=${1:-100}
rounds=${2:-3}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target pdfthreads_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
zcat /usr/share/man/man1/bash.1.gz | groff -man -Tps > "$work/bash.ps"
ps2pdf "$work/bash.ps" "$work/bash.pdf"
printf 'bash manual (PDF), %s pages per thread at 150 dpi; %s cores\n' "$pages" "$(nproc)"
for ((round = 1; round <= rounds; ++round)); do
  printf 'round %s, load average before: %s\n' "$round" "$(cut -d' ' -f1-3 /proc/loadavg)"
  build/release/bench/pdfthreads/pdfthreads_bench "$work/bash.pdf" 150 "$pages"
done
printf 'load average after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
