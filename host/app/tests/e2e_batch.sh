#!/usr/bin/env bash
# End to end in batch mode with the shipped sample page of the built site: a photo path typed into
# the page makes a frame file beside the photo, byte for byte what vmxmk writes itself, and the
# page says so; a bad name and a missing photo are shown as failures, with the host's reason, and
# write nothing; the window, its caption, the menu and the about box as a user meets them. Leaves
# a screenshot of the main window.
#
# Usage: e2e_batch.sh TRELVAN VMXMK SOURCE_DIR SCREENSHOT_DIR BUILD_DIR
TRELVAN=$1 VMXMK=$2 SOURCE_DIR=$3 SHOTS=$4 BUILD_DIR=$5
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

PAGE="$BUILD_DIR/site/html/zuvuzedu_ol_bat.html"
mkdir -p "$WORK/photos dir"
PHOTO="$WORK/photos dir/photo.jpg"   # a blank in the path: the page escapes nothing it need not
cp "$SOURCE_DIR/examples/sample.jpg" "$PHOTO"
# The definition the page offers as its sample, for the reference compile.
sed -n '/<script type="text\/xml" id="sample-definition">/,/<\/script>/p' "$PAGE" |
  sed '1d;$d' > "$WORK/definition.xml"
grep -q '<frame>' "$WORK/definition.xml" || fail "no sample definition found in the page"

start_trelvan -bat "$PAGE"
WID=$(wait_window '^zuvuzedu_ol_bat\.html - 维墨图坊$')
wait_log 'CONSOLE LOG page ready'

# The window stands at the top-left corner with its size.
eval "$(xdotool getwindowgeometry --shell "$WID")"
[[ "$X,$Y,$WIDTH,$HEIGHT" == "0,0,1000,650" ]] || fail "window geometry $X,$Y ${WIDTH}x$HEIGHT"

# "page ready" comes before the first paint; a shot taken then shows an empty view. Retake it
# until the page shows: below the menu bar a blank view is one colour.
mkdir -p "$SHOTS"
SHOT="$SHOTS/trelvan-main-window.png"
painted() {
  import -window "$WID" "$SHOT" &&
    [ "$(convert "$SHOT" -crop 1000x600+0+40 +repage -format %k info:)" -gt 10 ]
}
wait_until "$E2E_PATIENCE" painted || fail "the page was not painted (screenshot: $SHOT)"

# The photo field has the focus; Return submits the batch form.
on_window "$WID" type --delay 10 "$PHOTO" || fail "the window went"
press "$WID" Return
wait_log "CONSOLE LOG 已制作 $WORK/photos dir/frame01.vmf\$"

[[ -f "$WORK/photos dir/frame01.vmf" ]] || fail "no frame file beside the photo"
reference_frame "$WORK/definition.xml" "$PHOTO" "$WORK/reference.vmf"
cmp "$WORK/reference.vmf" "$WORK/photos dir/frame01.vmf" || fail "frame differs from vmxmk's"
[[ -z "$(leftover_compilers)" ]] || fail "temporary compiler left: $(leftover_compilers)"

# Failures are shown as failures, in the host's words: a name that is no file name (Tab leads from
# the photo to the name), then a photo that is not there.
press "$WID" Tab ctrl+a
on_window "$WID" type --delay 10 "a/b" || fail "the window went"
press "$WID" Return
wait_log 'CONSOLE LOG 制作失败：场景制作产生错误 5! 名称“a/b”无效'
press "$WID" shift+Tab ctrl+a
on_window "$WID" type --delay 10 "$WORK/photos dir/missing.jpg" || fail "the window went"
press "$WID" Return
wait_log "CONSOLE LOG 制作失败：场景制作产生错误 3! 找不到照片：$WORK/photos dir/missing.jpg\$"
actual=$(cd "$WORK/photos dir" && ls | tr '\n' ' ')
[[ "$actual" == "frame01.vmf photo.jpg " ]] || fail "the photo's folder holds: $actual"

# 刷新 loads the start page again.
menu_command "$WID" f Return
wait_until "$E2E_PATIENCE" bash -c "[ \$(grep -c 'CONSOLE LOG page ready' '$LOG') -ge 2 ]" ||
  fail "the page was not loaded again"

# The about box, closed by its button.
menu_command "$WID" h a
ABOUT=$(wait_window '^关于 幻格制作工具$')
press "$ABOUT" Return
wait_gone '^关于 幻格制作工具$'

# 退出 ends the program without a question.
quit_trelvan "$WID"
echo PASS
