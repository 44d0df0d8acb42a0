#!/usr/bin/env bash
# Fuzzing: builds every libFuzzer target of fuzz/ with clang under ASan and UBSan (build-fuzz/)
# and runs each for SECONDS (default 60), starting from its seeds in fuzz/corpus/<name>/ and
# growing build-fuzz/corpus/<name>/. Then runs a bounded part of that corpus under valgrind
# against an uninstrumented build (build-fuzz/plain/, or the build tree VMX_PLAIN_BUILD names):
# valgrind sees what the sanitizers cannot, reads past a buffer inside TinyXML, which is not
# instrumented. Targets run side by side, one per core (VMX_JOBS at once, the number of cores by
# default), each fuzzer and each valgrind run using one.
#
#   bash scripts/fuzz.sh [SECONDS]
#
# A failing input is left in build-fuzz/crashers/<name>/ and fails the script. Once mended, it
# goes into fuzz/crashers/<name>/, where CTest replays it in every build from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
jobs="${VMX_JOBS:-$(nproc)}"
valgrind_inputs="${VMX_VALGRIND_INPUTS:-300}"
# Frame files are synced to disk when complete; in memory the sync costs nothing.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVMX_FUZZ=ON -DVMX_BUILD_DESKTOP=OFF \
  -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$jobs"
# The uninstrumented replays: those of an optimised build tree already there (VMX_PLAIN_BUILD;
# scripts/test.sh names its normal build), or of a tree of their own.
plain="${VMX_PLAIN_BUILD:-build-fuzz/plain}"
if [ -z "${VMX_PLAIN_BUILD:-}" ]; then
  cmake -S . -B "$plain" -DVMX_BUILD_DESKTOP=OFF -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if ! [ -f "$plain/CMakeCache.txt" ] || grep -q '^VMX_SANITIZE:BOOL=ON$' "$plain/CMakeCache.txt"; then
  echo "fuzz.sh: $plain is no plain build tree, which valgrind needs" >&2
  exit 2
fi
targets="$(cd build-fuzz/fuzz && ls -- *_fuzzer | sed 's/_fuzzer$//')"
# shellcheck disable=SC2046
cmake --build "$plain" -j"$jobs" --target $(printf '%s_replay ' $targets)

# fuzz_one TARGET / valgrind_one TARGET: one target's run, its report in build-fuzz/TARGET.report
# and its status in build-fuzz/TARGET.status, so that several run at once and are reported in
# order afterwards.
fuzz_one() {
  local t=$1 status=0
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/crashers/$t"
  {
    echo "== fuzzing $t for $seconds s"
    if ! ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
      UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "build-fuzz/fuzz/${t}_fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -max_len=8192 -print_final_stats=1 -artifact_prefix="build-fuzz/crashers/$t/" \
      "build-fuzz/corpus/$t" "fuzz/corpus/$t" 2>"build-fuzz/$t.log"; then
      tail -n 40 "build-fuzz/$t.log"
      echo "== $t FAILED: input in build-fuzz/crashers/$t/"
      status=1
    else
      grep -E "stat::(number_of_executed_units|new_units_added)" "build-fuzz/$t.log" || true
    fi
  } >"build-fuzz/$t.report" 2>&1
  echo $status >"build-fuzz/$t.status"
}

valgrind_one() {
  local t=$1 status=0 inputs
  {
    echo "== valgrind: $t over the seeds and up to $valgrind_inputs corpus inputs"
    mapfile -t inputs < <(find "build-fuzz/corpus/$t" -type f | sort | head -n "$valgrind_inputs")
    # The image library loads its format modules from $VIPSHOME/lib, and one of them probes the
    # processor with an instruction valgrind cannot run, so none is loaded here; and it compiles
    # vector code at run time, which valgrind cannot follow either, so that is off (the library's
    # frame target renders, with the formats built in and the plain code paths).
    if ! VIPSHOME=/nonexistent VIPS_NOVECTOR=1 valgrind -q --error-exitcode=1 --leak-check=no \
      "$plain/fuzz/${t}_replay" "fuzz/corpus/$t" "fuzz/crashers/$t" "${inputs[@]}"; then
      echo "== valgrind found errors in $t"
      status=1
    fi
  } >"build-fuzz/$t.report" 2>&1
  echo $status >"build-fuzz/$t.status"
}

# each STEP TARGET...: runs STEP for every target, at most $jobs at once (one per core: each
# fuzzer and each valgrind run uses one), then prints their reports in order; status 1 when one
# failed.
each() {
  local step=$1 t failed=0 running=0
  shift
  for t in "$@"; do
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
    rm -f "build-fuzz/$t.status"
    "$step" "$t" &
    running=$((running + 1))
  done
  wait
  for t in "$@"; do
    cat "build-fuzz/$t.report"
    [ "$(cat "build-fuzz/$t.status" 2>/dev/null)" = 0 ] || failed=1
  done
  return $failed
}

status=0
# shellcheck disable=SC2086
each fuzz_one $targets || status=1
# The renderer's image library loads its format modules at start, and one of them probes the
# processor with an instruction valgrind cannot run; its target has the sanitizers alone.
echo "== valgrind: render skipped"
# shellcheck disable=SC2046
each valgrind_one $(printf '%s\n' $targets | grep -vx render) || status=1
exit $status
