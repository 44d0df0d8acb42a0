#!/usr/bin/env bash
# The designer's preview survives its worker: Trelvan is started with a worker allowed 2 s of
# processor time per preview; a design of many wide medians needs far more, and the worker is ended.
# Trelvan must stay up, the page must say why, the next change must be drawn by a new worker, and
# Trelvan must quit normally.
#
# Usage: e2e_preview_worker.sh TRELVAN VMXMK SOURCE_DIR
TRELVAN=$1 VMXMK=$2 SOURCE_DIR=$3
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup
file_dialogs_in_current_folder

HERE="$(cd "$(dirname "$0")" && pwd)"
unset VIMOX_SITE_BASE
mkdir -p "$WORK/files"
cd "$WORK/files"
convert -size 800x600 xc: -fx '(floor(i/25)+floor(j/25))%2' -quality 95 photo.jpg

# Processor time, unlike wall time, is not stretched by a loaded machine: the light design takes
# a small part of it, the heavy one many times more.
export TRELVAN_PREVIEW_LIMITS=cpu=2
export TRELVAN_TEST_SCRIPT="$HERE/designer_worker.js"
start_trelvan
MAIN=$(wait_window '^幻格制作工具 - 维墨图坊$')
# The whole screen: the preview is drawn near the photo's own size, where the medians cost most.
xdotool windowmove "$MAIN" 0 0 windowsize "$MAIN" 1280 800
wait_until 10 bash -c "xdotool getwindowgeometry --shell $MAIN | grep -qx 'HEIGHT=800'" ||
  fail "the window did not take the screen's size"
wait_log 'CONSOLE LOG STEP choose photo'
answer_file_dialog '^选择照片$' photo.jpg

worker() { pgrep -P "$TRELVAN_PID" -x trelvan-preview; }
wait_log 'CONSOLE LOG STEP drawn' 120
first=$(worker) || fail "no preview worker beside Trelvan"
press "$MAIN" F9
wait_log 'Trelvan: test script (returned|failed)' 240
grep -q '^Trelvan: test script returned: drawn again$' "$LOG" ||
  fail "the page's steps did not end well: $(grep -E 'test script|STEP' "$LOG")"
grep -q "CONSOLE LOG STEP failed .*processor time" "$LOG" || fail "the page did not say why"
kill -0 "$TRELVAN_PID" || fail "Trelvan ended"
second=$(worker) || fail "no preview worker after the first ended"
[[ $second != "$first" ]] || fail "the worker that drew the next preview is the one that ran out"
quit_trelvan "$MAIN"
# The worker ends with Trelvan.
wait_until 10 bash -c "! kill -0 $second" || fail "the preview worker outlived Trelvan"
echo PASS
