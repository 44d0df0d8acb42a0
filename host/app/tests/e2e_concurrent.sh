#!/usr/bin/env bash
# Two windows making frames at the same moment in batch mode, each from its own definition: every
# frame file is byte for byte what vmxmk makes of its own window's definition, as no compile reads
# or replaces another's files.
#
# Usage: e2e_concurrent.sh TRELVAN VMXMK SOURCE_DIR TEST_SITE
TRELVAN=$1 VMXMK=$2 SOURCE_DIR=$3 TEST_SITE=$4
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

HERE="$(cd "$(dirname "$0")" && pwd)"
COUNT=25
"$TEST_SITE" "$WORK/port" "$WORK/release" &
E2E_PIDS+=($!)
wait_until "$E2E_PATIENCE" test -s "$WORK/port" || fail "the local site did not start"
GO="http://127.0.0.1:$(head -n1 "$WORK/port")/frame.html"

mkdir -p "$WORK/photos" "$WORK/pages"
PHOTO="$WORK/photos/photo.jpg"
cp "$SOURCE_DIR/examples/sample.jpg" "$PHOTO"
grep -v '^<?xml' "$SOURCE_DIR/examples/sample.xml" > "$WORK/a.xml"
sed 's|<name>Sample frame</name>|<name>The other window</name>|; s|<radius>2.5</radius>|<radius>4</radius>|' \
  "$WORK/a.xml" > "$WORK/b.xml"
cmp -s "$WORK/a.xml" "$WORK/b.xml" && fail "the two definitions are the same"
for window in a b; do
  make_page "$HERE/batch_loop_page.html" "$PHOTO" "$WORK/pages/$window.html" "$WORK/$window.xml"
  sed -i "s|@COUNT@|$COUNT|g; s|@GO@|$GO|" "$WORK/pages/$window.html"
  reference_frame "$WORK/$window.xml" "$PHOTO" "$WORK/reference-$window.vmf"
done
cmp -s "$WORK/reference-a.vmf" "$WORK/reference-b.vmf" && fail "the two references are the same"

declare -A PIDS
for window in a b; do
  "$TRELVAN" -bat "$WORK/pages/$window.html" > "$WORK/$window.log" 2>&1 &
  PIDS[$window]=$!
  E2E_PIDS+=($!)
done
for window in a b; do
  LOG="$WORK/$window.log" wait_log 'CHECK ready'
done
touch "$WORK/release"  # both windows start their batches now
for window in a b; do
  LOG="$WORK/$window.log" wait_log 'CHECK done' 120
done

expected=$(printf '0,%.0s' $(seq $COUNT)); expected=${expected%,}
for window in a b; do
  LOG="$WORK/$window.log"
  grep -q "CONSOLE LOG CHECK done $expected$" "$LOG" || fail "window $window: $(grep 'CHECK done' "$LOG")"
  ! grep -q '场景制作产生错误' "$LOG" || fail "window $window reported an error"
  for ((i = 0; i < COUNT; i++)); do
    cmp -s "$WORK/reference-$window.vmf" "$WORK/photos/$window-$i.vmf" ||
      fail "$window-$i.vmf is not what window $window's definition makes"
  done
done
LOG=""
[[ -z "$(leftover_compilers)" ]] || fail "compile files left: $(leftover_compilers)"
echo PASS
