#!/usr/bin/env bash
# Sets up, builds, and compiles the bundled example definition and photo into a frame file, then
# draws the frame as the preview shows it.
set -euo pipefail
cd "$(dirname "$0")/.."
# The main job needs only the compiler; VMX_WITH_HOST=1 sets up the desktop program as well.
export VMX_WITH_HOST="${VMX_WITH_HOST:-0}" VMX_WITH_CHECKS="${VMX_WITH_CHECKS:-0}"
export VMX_WITH_FUZZ="${VMX_WITH_FUZZ:-0}" VMX_WITH_BENCH="${VMX_WITH_BENCH:-0}"
bash scripts/setup.sh
desktop=OFF
[ "$VMX_WITH_HOST" = 1 ] && desktop=ON
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVMX_BUILD_DESKTOP=$desktop
cmake --build build -j"$(nproc)" --target vmxmk vmftool
mkdir -p out
set +e
./build/compiler/vmxmk -if examples/sample.xml -ii examples/sample.jpg -o out/sample.vmf
status=$?
set -e
if [ $status -ne 0 ]; then
  echo "vmxmk failed with result code $status" >&2
  exit $status
fi
echo "Frame file written to $(pwd)/out/sample.vmf"
./build/tool/vmftool render out/sample.vmf -o out/sample.png
echo "Its preview written to $(pwd)/out/sample.png"
