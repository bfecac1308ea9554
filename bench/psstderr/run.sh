#!/usr/bin/env bash
# A job writing a million short lines to %stderr, psrun beside Ghostscript (`gs -q -dNODISPLAY`):
# the standard error goes to a file, then through a pipe to cat. Release build in build/release.
#   bench/psstderr/run.sh [rounds (default 5)]
#     The rounds alternate between the two programs so that both meet the same load; each figure is
#     the median processor time (user + system, of the shell and the programs it ran) and peak
#     resident set, with the one-minute load average beside them.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v gs >/dev/null || { echo "missing gs (scripts/install-deps.sh installs it)" >&2; exit 1; }

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j3 --target psrun >/dev/null
rounds=${1:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source bench/measure.sh

# Each line is two writes, as == and print make it: the text, then its line end.
printf '%s\n' '/e (%stderr) (w) file def 1000000 { e (a short line) writestring e 10 write } repeat' >"$work/lines.ps"
psrun=$PWD/build/release/psrun

paired_header "a million lines to %stderr"
for target in file pipe; do
  if [ "$target" = file ]; then sink='2>"$0.out" >/dev/null'; else sink='2>&1 >/dev/null | cat >/dev/null'; fi
  ours=(sh -c "\"$psrun\" -t 600 \"\$0\" $sink" "$work/lines.ps")
  theirs=(sh -c "gs -q -dNODISPLAY -dBATCH -dNOPAUSE \"\$0\" $sink" "$work/lines.ps")
  paired_row "to a $target" "$(paired ours theirs)"
done
