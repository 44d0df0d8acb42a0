#!/usr/bin/env bash
# Sets up, builds and runs every test twice: a normal build, then one under AddressSanitizer and
# UndefinedBehaviorSanitizer; then runs each fuzz target for a while and the fuzz corpus under
# valgrind (scripts/fuzz.sh; VMX_FUZZ_SECONDS per target, 30 by default; VMX_WITH_FUZZ=0 skips it).
# At the end, also when a stage fails, it prints how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
desktop=ON
[ "${VMX_WITH_HOST:-1}" = 1 ] || desktop=OFF

durations=()
report() {
  local status=$?
  if [ ${#durations[@]} -gt 0 ]; then
    echo "== stage durations"
    printf '%s\n' "${durations[@]}"
  fi
  return $status
}
trap report EXIT
# stage NAME COMMAND...: runs the command and records its wall time under NAME.
stage() {
  local name=$1 start=$SECONDS
  shift
  local status=0
  "$@" || status=$?
  local took=$((SECONDS - start))
  durations+=("$(printf '%-24s %3d min %02d s%s' "$name" $((took / 60)) $((took % 60)) \
    "$([ $status = 0 ] || echo "  (failed: $status)")")")
  return $status
}

# Each stage's commands are chained with && : errexit does not reach inside a function that
# runs on the left of ||, as stage runs them.
normal_build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DVMX_BUILD_DESKTOP=$desktop && cmake --build build -j"$jobs"
}
sanitizer_build() {
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVMX_SANITIZE=ON \
    -DVMX_BUILD_DESKTOP=$desktop && cmake --build build-sanitize -j"$jobs"
}
sanitizer_tests() {
  # The desktop tests run here too, against the instrumented Trelvan (it is what they start).
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
}

stage "set-up" bash scripts/setup.sh
stage "build" normal_build
stage "tests" ctest --test-dir build --output-on-failure -j"$jobs"
stage "sanitizer build" sanitizer_build
stage "sanitizer tests" sanitizer_tests
if [ "${VMX_WITH_FUZZ:-1}" = 1 ]; then
  # valgrind replays the corpus with the normal build's replay programs.
  stage "fuzzing and valgrind" env VMX_PLAIN_BUILD=build bash scripts/fuzz.sh "${VMX_FUZZ_SECONDS:-30}"
fi
