#!/usr/bin/env bash
# A compile that never ends (its photo is a FIFO nobody writes to) does not freeze the window: the
# wait panel says a frame is being made and the window repaints, the about box still opens, 刷新
# is off, and after two seconds the panel offers Cancel. Cancelling ends the compiler, counts as
# message 5, and leaves nothing at the output path and no temporary files; the page's call
# returns then.
#
# Usage: e2e_cancel.sh TRELVAN VMXMK SOURCE_DIR
TRELVAN=$1 VMXMK=$2 SOURCE_DIR=$3
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

HERE="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$WORK/photos" "$WORK/pages"
PHOTO="$WORK/photos/photo.jpg"
OUTPUT="$WORK/photos/cancel-0.vmf"
mkfifo "$PHOTO"
make_page "$HERE/batch_loop_page.html" "$PHOTO" "$WORK/pages/cancel.html"
sed -i 's|@COUNT@|1|g; s|@GO@|about:blank|' "$WORK/pages/cancel.html"

# A compiler that refuses a FIFO photo at once ends by itself; then the compile is made to block
# where such a compiler still writes in place: at an output path that is a FIFO, with a photo
# larger than the pipe holds, so that the write of the frame waits for a reader that never comes.
status=0
(cd "$WORK" && timeout 3 "$VMXMK" -if definition.xml -ii "$PHOTO" -o probe.vmf >/dev/null) || status=$?
BLOCKED_BY=photo
[[ $status -eq 124 ]] || BLOCKED_BY=output
rm -f "$WORK/probe.vmf"
if [[ $BLOCKED_BY == output ]]; then
  rm "$PHOTO"
  cp "$SOURCE_DIR/examples/sample.jpg" "$PHOTO"
  truncate -s 256K "$PHOTO"
  mkfifo "$OUTPUT"
fi

start_trelvan -bat "$WORK/pages/cancel.html"
WID=$(wait_window '^cancel\.html - 维墨图坊$')
wait_log 'CHECK ready'

# The top of the view, where the panel stands: blank until the compile's panel shows.
strip() { import -window "$WID" png:- 2>/dev/null | convert png:- -crop 600x60+200+0 +repage "$1"; }
white() { [[ "$(convert "$1" -colorspace gray -threshold 50% -format '%[fx:mean]' info:)" == "1" ]]; }
panel_shown() { strip "$WORK/panel.png" && ! white "$WORK/panel.png"; }
wait_until "$E2E_PATIENCE" panel_shown || fail "no panel while the compiler runs"

# The window answers meanwhile: the about box opens and closes.
menu_command "$WID" h a
ABOUT=$(wait_window '^关于 幻格制作工具$')
press "$ABOUT" Return
wait_gone '^关于 幻格制作工具$'

# 刷新, the first item of the file menu, is off: a click on it leaves the page where it is.
before=$(xdotool search --onlyvisible --name '' 2>/dev/null | sort)
press "$WID" alt+f
wait_until "$E2E_PATIENCE" bash -c "[ \"\$(xdotool search --onlyvisible --name '' 2>/dev/null | sort)\" != '$before' ]" ||
  fail "the file menu did not open"
MENU=$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --name '' 2>/dev/null | sort) | head -n1)
eval "$(xdotool getwindowgeometry --shell "$MENU")"
# The X server hands the click and the Escape to the program in that order: the click is handled
# (or refused) before the menu closes.
xdotool mousemove $((X + 20)) $((Y + 12)) click 1 key --clearmodifiers Escape
wait_until "$E2E_PATIENCE" bash -c "[ \"\$(xdotool search --onlyvisible --name '' 2>/dev/null | sort)\" == '$before' ]" ||
  fail "the file menu did not close"

# The button comes after two seconds and has the focus, so Return cancels. A loaded machine can
# bring it later than that (a screenshot of the panel alone may take longer than two seconds), so
# no width is compared against an earlier picture: Return is pressed until the call returns, each
# time after a longer wait for the last one to take.
! grep -q 'CHECK done' "$LOG" || fail "the call returned before the compile was cancelled"
returned() { grep -q 'CONSOLE LOG CHECK done' "$LOG"; }
patience=1
until returned; do
  ((patience <= E2E_PATIENCE)) || fail "no Cancel offered"
  press "$WID" Return
  wait_until "$patience" returned || true
  patience=$((patience * 2))
done
grep -q 'CONSOLE LOG CHECK done 0$' "$LOG" || fail "FinishMakeBat did not return 0"
grep -q '^场景制作产生错误 5!$' "$LOG" || fail "no message 5"
grep -q '^制作已取消$' "$LOG" || fail "the message does not say the compile was cancelled"
[[ $(grep -c 'CONSOLE LOG CHECK ready' "$LOG") -eq 1 ]] || fail "刷新 reloaded the page during the compile"
if [[ $BLOCKED_BY == photo ]]; then
  [[ ! -e "$OUTPUT" && ! -L "$OUTPUT" ]] || fail "the cancelled compile left $OUTPUT"
else
  [[ -p "$OUTPUT" ]] || fail "the FIFO at the output path was replaced"
fi
[[ -z "$(leftover_compilers)" ]] || fail "compile files left: $(leftover_compilers)"
panel_gone() { strip "$WORK/after.png" && white "$WORK/after.png"; }
wait_until "$E2E_PATIENCE" panel_gone || fail "the panel stayed after the compile"
echo PASS
