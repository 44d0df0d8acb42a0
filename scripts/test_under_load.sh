#!/usr/bin/env bash
# The test suite beside a CPU hog: shows that the tests wait on conditions, not on time, and hold
# on a machine busy with other work. The hogs are busy processes at the tests' own priority (a
# stress-ng worker each where stress-ng is installed, else a shell loop), ended when the script
# ends, however it ends.
#
#   bash scripts/test_under_load.sh [--hogs N] [--tree DIR]... [-R REGEX] [--repeat N]
#
# Without --tree: the whole of scripts/test.sh (set-up, builds, tests, fuzzing) beside the hogs.
# With --tree: only the tests of the build trees given, as they are built (a tree configured with
# VMX_SANITIZE gets the sanitizers' options as scripts/test.sh gives them), each --repeat times.
# -R keeps the tests whose names match REGEX (ctest's -R). --hogs is the number of busy processes,
# three per core by default: with the tests' own, a load of about four times the cores.
# Prints PASS or FAIL with the load average seen at the end; the status is the tests'.
set -euo pipefail
cd "$(dirname "$0")/.."

cores="$(nproc)"
hogs=$((3 * cores))
trees=()
regex=""
repeat=1
while [ $# -gt 0 ]; do
  case "$1" in
    --hogs) hogs="$2"; shift 2 ;;
    --tree) trees+=("$2"); shift 2 ;;
    -R) regex="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) echo "test_under_load.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
for tree in "${trees[@]}"; do
  [ -f "$tree/CTestTestfile.cmake" ] || { echo "test_under_load.sh: $tree is no build tree" >&2; exit 2; }
done

hog_pids=()
stop_hogs() {
  local pid
  for pid in "${hog_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${hog_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  hog_pids=()
}
trap stop_hogs EXIT
trap 'exit 130' INT TERM

if command -v stress-ng >/dev/null; then
  # One stress-ng process with its workers; ended by its own pid, it ends them.
  stress-ng --cpu "$hogs" --cpu-method int64 --quiet &
  hog_pids+=($!)
else
  for ((i = 0; i < hogs; i++)); do
    bash -c 'while :; do :; done' &
    hog_pids+=($!)
  done
fi
echo "== $hogs CPU hogs on $cores cores"

status=0
if [ ${#trees[@]} -eq 0 ]; then
  bash scripts/test.sh || status=$?
else
  for ((run = 1; run <= repeat; run++)); do
    for tree in "${trees[@]}"; do
      echo "== $tree, run $run of $repeat"
      env=()
      if grep -q '^VMX_SANITIZE:BOOL=ON$' "$tree/CMakeCache.txt"; then
        env=(ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
             UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
      fi
      env "${env[@]}" ctest --test-dir "$tree" --output-on-failure -j"$cores" ${regex:+-R "$regex"} ||
        status=1
    done
  done
fi
load="$(cut -d' ' -f1-3 /proc/loadavg)"
stop_hogs
if [ $status = 0 ]; then
  echo "== PASS beside $hogs CPU hogs (load average $load)"
else
  echo "== FAIL beside $hogs CPU hogs (load average $load)"
fi
exit $status
