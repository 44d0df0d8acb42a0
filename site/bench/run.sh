#!/usr/bin/env bash
# The designer's speed in the real web engine: with 100 elements and 200 actions, the time from a
# keystroke in a field to the definition text showing it. Prints figures; judges nothing but
# that the text followed the keys. Uses the build in build/ (or $1), with its tests on:
#
#   bash site/bench/run.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" -j2 --target site site_page_runner >/dev/null
exec bash site/tests/with_xvfb.sh "$build/site_cmake/site_page_runner" \
  --inject site/tests/fake_host.js --eval site/bench/keystroke.js --timeout 200 \
  "$build/site/html/zuvuzedu_ol.html"
