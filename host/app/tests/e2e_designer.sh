#!/usr/bin/env bash
# The designer end to end, as a user meets it in Trelvan started without arguments: a photo chosen
# through the file chooser, two elements and three actions, the frame made through FinishMake and
# its save dialog, byte for byte what vmxmk makes of the definition the page shows with the same
# photo. Then, after a restart that keeps the design, that frame file opened through the designer
# and made again: byte-identical. Then, started in batch mode, its buttons save the definition
# through the save dialog and make the frame beside the photo. Leaves a screenshot of the designer.
#
# Usage: e2e_designer.sh TRELVAN VMXMK SOURCE_DIR SCREENSHOT_DIR
TRELVAN=$1 VMXMK=$2 SOURCE_DIR=$3 SHOTS=$4
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup
file_dialogs_in_current_folder

HERE="$(cd "$(dirname "$0")" && pwd)"
unset VIMOX_SITE_BASE
# The dialogs open here, where the photo is and the frames go.
mkdir -p "$WORK/files"
cp "$SOURCE_DIR/examples/sample.jpg" "$WORK/files/photo.jpg"
cd "$WORK/files"

# answer_question: the question after a make (no photo editor here) is answered No.
answer_question() {
  local question
  question=$(wait_window '^提示$')
  press "$question" alt+n
  wait_gone '^提示$'
}

# logged NAME: the base64 text the page logged after NAME, decoded.
logged() {
  sed -n "s/.*CONSOLE LOG $1 //p" "$LOG" | tail -n1 | base64 -d
}

# The first run: design and make.
export TRELVAN_TEST_SCRIPT="$HERE/designer_make.js"
start_trelvan
MAIN=$(wait_window '^幻格制作工具 - 维墨图坊$')
wait_log 'CONSOLE LOG STEP choose photo'
answer_file_dialog '^选择照片$' photo.jpg
wait_log 'CONSOLE LOG STEP make'
answer_file_dialog '^另存为$' first
answer_question
wait_log 'Trelvan: test script (returned|failed)'
grep -q "^Trelvan: test script returned: made $WORK/files/first.vmf$" "$LOG" ||
  fail "the page did not see its frame made"
logged SHOWN > "$WORK/shown.xml"
grep -q '<name>示例幻格</name>' "$WORK/shown.xml" || fail "the shown definition: $(cat "$WORK/shown.xml")"
reference_frame "$WORK/shown.xml" "$WORK/files/photo.jpg" "$WORK/reference.vmf"
cmp "$WORK/reference.vmf" "$WORK/files/first.vmf" || fail "the frame differs from vmxmk's"

# The designer with its photo, elements and actions; retaken until the page has been painted as
# it stands now, the outcome line below the work area green with "已制作". The focus is given
# back to the window first: without a window manager it does not come back from the dialogs.
mkdir -p "$SHOTS"
SHOT="$SHOTS/trelvan-designer.png"
painted() {
  xdotool windowfocus --sync "$MAIN" &&
    import -window "$MAIN" "$SHOT" &&
    [ "$(convert "$SHOT" -crop 200x20+0+612 +repage -format '%[fx:mean.g-mean.r>0.03]' info:)" = 1 ]
}
wait_until "$E2E_PATIENCE" painted || fail "the designer was not painted (screenshot: $SHOT)"
quit_trelvan "$MAIN"

# The second run: the design is back; the frame file opened and made again.
export TRELVAN_TEST_SCRIPT="$HERE/designer_reopen.js"
start_trelvan
MAIN=$(wait_window '^幻格制作工具 - 维墨图坊$')
wait_log 'CONSOLE LOG STEP open'
[[ "$(logged RESTORED)" == "$(cat "$WORK/shown.xml")" ]] ||
  fail "the design did not survive the restart: $(logged RESTORED)"
answer_file_dialog '^打开设计$' first.vmf
wait_log 'CONSOLE LOG STEP make'
answer_file_dialog '^另存为$' second
answer_question
wait_log 'Trelvan: test script (returned|failed)'
grep -q "^Trelvan: test script returned: made $WORK/files/second.vmf$" "$LOG" ||
  fail "the page did not see its second frame made"
cmp "$WORK/files/first.vmf" "$WORK/files/second.vmf" || fail "the frame made again differs"
# The photo taken out of the frame, in the private cache.
cached=("$XDG_CACHE_HOME"/trelvan/photos/*.jpg)
[[ ${#cached[@]} -eq 1 ]] && cmp "${cached[0]}" "$WORK/files/photo.jpg" ||
  fail "the cached photo: ${cached[*]}"
[[ "$(stat -c %a "$XDG_CACHE_HOME/trelvan/photos")" == 700 ]] || fail "the photo cache is not private"
quit_trelvan "$MAIN"

# The third run, in batch mode with the same designer: "保存…", "批量制作", then "打开…" of
# the saved definition.
SITE="$(cd "$SHOTS/../site" && pwd -P)"
export TRELVAN_TEST_SCRIPT="$HERE/designer_batch.js"
start_trelvan -bat "$SITE/html/zuvuzedu_ol.html"
MAIN=$(wait_window '^zuvuzedu_ol\.html - 维墨图坊$')
wait_log 'CONSOLE LOG STEP save'
answer_file_dialog '^保存场景定义$' kept
wait_log 'CONSOLE LOG STEP open'
answer_file_dialog '^打开设计$' kept.xml
wait_log 'Trelvan: test script (returned|failed)'
logged SHOWN > "$WORK/third.xml"
PHOTOS="${cached[0]%/*}"
grep -q "^Trelvan: test script returned: 已保存：$WORK/files/kept.xml | 已制作：$PHOTOS/batch.vmf$" "$LOG" ||
  fail "the page did not see its design saved and its frame made"
cmp "$WORK/third.xml" "$WORK/files/kept.xml" || fail "the saved definition differs from the shown one"
reference_frame "$WORK/third.xml" "${cached[0]}" "$WORK/reference3.vmf"
cmp "$WORK/reference3.vmf" "$PHOTOS/batch.vmf" || fail "the batch frame differs from vmxmk's"
[[ -z "$(leftover_compilers)" ]] || fail "compile files left: $(leftover_compilers)"
quit_trelvan "$MAIN"
echo PASS
