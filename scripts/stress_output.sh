#!/usr/bin/env bash
# Many vmxmk processes compiling the same output at once, round after round: no compile may fail,
# the output must never be missing, and at the end it must be the frame one compile alone makes,
# with no temporary file left beside it. Prints the figures; fails when any is off. Not part of
# the test suite (it takes minutes); the suite runs a short version of the same
# (ReplacingFile.ConcurrentCompilesOfOneOutputAllSucceed).
#
#   scripts/stress_output.sh [PROCESSES [ROUNDS [VMXMK]]]
#
# PROCESSES defaults to 8, ROUNDS (compiles per process) to 1000, VMXMK to build/compiler/vmxmk.
set -euo pipefail
cd "$(dirname "$0")/.."
processes=${1:-8}
rounds=${2:-1000}
vmxmk=$(realpath "${3:-build/compiler/vmxmk}")
[ -x "$vmxmk" ] || { echo "no vmxmk at $vmxmk; build it first" >&2; exit 2; }

dir=$(mktemp -d)
watcher=
cleanup() {
  [ -n "$watcher" ] && kill "$watcher" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
cp examples/sample.xml examples/sample.jpg "$dir"
"$vmxmk" -if "$dir/sample.xml" -o "$dir/expected.vmf" >/dev/null
cp "$dir/expected.vmf" "$dir/out.vmf"

# Looks at the output until told to stop, counting the looks that found nothing there.
(
  looks=0 missing=0
  while [ ! -e "$dir/stop" ]; do
    looks=$((looks + 1))
    [ -e "$dir/out.vmf" ] || missing=$((missing + 1))
  done
  echo "$looks $missing" >"$dir/watched"
) &
watcher=$!

start=$(date +%s.%N)
workers=()
for ((p = 0; p < processes; p++)); do
  (
    failed=0
    for ((r = 0; r < rounds; r++)); do
      "$vmxmk" -if "$dir/sample.xml" -o "$dir/out.vmf" >/dev/null || failed=$((failed + 1))
    done
    echo "$failed" >"$dir/failed.$p"
  ) &
  workers+=($!)
done
wait "${workers[@]}"
end=$(date +%s.%N)
touch "$dir/stop"
wait "$watcher"
watcher=

failed=$(awk '{ n += $1 } END { print n }' "$dir"/failed.*)
read -r looks missing <"$dir/watched"
left=$(find "$dir" -name 'out.vmf.vmxmk-*' | wc -l)
same=yes
cmp -s "$dir/out.vmf" "$dir/expected.vmf" || same=no
printf '%d processes x %d rounds = %d compiles in %.1f s\n' "$processes" "$rounds" \
  $((processes * rounds)) "$(awk "BEGIN { print $end - $start }")"
echo "failed compiles: $failed"
echo "looks at the output: $looks, of which found it missing: $missing"
echo "output the same as one compile's: $same; temporary files left: $left"
[ "$failed" = 0 ] && [ "$missing" = 0 ] && [ "$same" = yes ] && [ "$left" = 0 ]
