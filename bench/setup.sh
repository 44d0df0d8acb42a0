# Sourced by the benchmark scripts. bench_setup NAME TARGET...: builds the targets in
# build-bench/ (optimised, without the desktop program or the tests), makes a fresh work folder
# build-bench/NAME on the disk the project lives on, removed when the script ends, and enters it.
# Sets project, build (its path), bin (the benchmark helpers), vmxmk, vmftool and work.
bench_setup() {
  local name=$1
  shift
  cd "$(dirname "${BASH_SOURCE[0]}")/.."
  project="$PWD"
  build=build-bench
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVMX_BUILD_DESKTOP=OFF \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j2 --target "$@" >/dev/null
  bin="$PWD/$build/bench"
  vmxmk="$PWD/$build/compiler/vmxmk"
  vmftool="$PWD/$build/tool/vmftool"
  work="$PWD/$build/$name"
  rm -rf "$work"
  mkdir -p "$work"
  trap 'rm -rf "$work"' EXIT
  cd "$work"
}

measure() { "$bin/measure" "$@"; }
