#!/usr/bin/env bash
# The designer's preview end to end in Trelvan: a photo of sharp squares chosen through the file
# chooser, the stage switched with the mouse between 两者, 预览 and 轮廓, and a gaussian blur added.
# The screen must show it: where the element is, the squares' contrast drops once the blur is
# previewed and comes back when only the outlines (over the photo) are shown. Leaves the designer
# with its preview at 1280x800 as a screenshot.
#
# Usage: e2e_preview.sh TRELVAN VMXMK SOURCE_DIR SCREENSHOT_DIR
TRELVAN=$1 VMXMK=$2 SOURCE_DIR=$3 SHOTS=$4
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup
file_dialogs_in_current_folder

HERE="$(cd "$(dirname "$0")" && pwd)"
unset VIMOX_SITE_BASE
mkdir -p "$WORK/files" "$SHOTS"
cd "$WORK/files"
# Squares of 25 pixels: a blur of radius 12 leaves little of them.
convert -size 800x600 xc: -fx '(floor(i/25)+floor(j/25))%2' -quality 95 photo.jpg

# The stage's contrast in a region of the window's screenshot: the standard deviation of its
# gray levels, 0 to 1.
contrast() {  # SHOT X Y W H
  convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace gray -format '%[fx:standard_deviation]' info:
}

export TRELVAN_TEST_SCRIPT="$HERE/designer_preview.js"
start_trelvan
MAIN=$(wait_window '^幻格制作工具 - 维墨图坊$')
# The size of the README's screenshot: the whole screen.
xdotool windowmove "$MAIN" 0 0 windowsize "$MAIN" 1280 800
wait_until "$E2E_PATIENCE" bash -c "xdotool getwindowgeometry --shell $MAIN | grep -qx 'HEIGHT=800'" ||
  fail "the window did not take the screen's size"
wait_log 'CONSOLE LOG STEP choose photo'
answer_file_dialog '^选择照片$' photo.jpg

# The page's coordinates are the view's; the view fills the window below its menu bar.
view_top() {  # INNER_HEIGHT
  local height
  height=$(xdotool getwindowgeometry --shell "$MAIN" | sed -n 's/^HEIGHT=//p')
  echo $((height - $1))
}

# shows NAME: whether the stage's contrast in screenshot NAME is what its step must show. Sharp
# squares give about 0.5; blurred, far less; the outlines over the photo, the squares again.
declare -A SEEN
shows() {
  awk -v name="$1" -v v="${SEEN[$1]}" -v s="${SEEN[sharp]:-0}" 'BEGIN {
    if (name == "sharp" || name == "outline") exit !(v > 0.3)
    exit !(v < s / 3)
  }'
}
handled=0
for ((step = 0; step < 9; step++)); do
  wait_until 90 bash -c "[ \$(grep -Ec 'CONSOLE LOG (SHOT|CLICK) |test script (returned|failed)' '$LOG') -gt $handled ]" ||
    fail "the page asked for nothing more after $handled steps"
  line=$(grep -E 'CONSOLE LOG (SHOT|CLICK) |test script (returned|failed)' "$LOG" | sed -n "$((handled + 1))p")
  handled=$((handled + 1))
  case "$line" in
    *'CONSOLE LOG CLICK '*)
      read -r x y inner <<< "${line##*CONSOLE LOG CLICK }"
      on_window "$MAIN" mousemove --window "$MAIN" "$x" $(( $(view_top "$inner") + y )) click 1 ||
        fail "the window went"
      ;;
    *'CONSOLE LOG SHOT '*)
      read -r name x y w h inner <<< "${line##*CONSOLE LOG SHOT }"
      xdotool mousemove --window "$MAIN" 5 5  # no hover over the stage
      shot="$WORK/$name.png"
      # The engine paints a moment after the page has drawn: taken again until it shows what is
      # expected.
      shot_shows() {
        import -window "$MAIN" "$shot" &&
          SEEN[$name]=$(contrast "$shot" "$x" $(( $(view_top "$inner") + y )) "$w" "$h") &&
          shows "$name"
      }
      wait_until "$E2E_PATIENCE" shot_shows || true
      echo "$name: contrast ${SEEN[$name]}"
      [[ $name == both ]] && cp "$shot" "$SHOTS/designer-preview.png"
      press "$MAIN" F9
      ;;
    *) break ;;
  esac
done
grep -q '^Trelvan: test script returned: previewed$' "$LOG" || fail "the page's steps did not end well"
for name in sharp blurred outline both; do
  [[ -n "${SEEN[$name]:-}" ]] && shows "$name" ||
    fail "the stage did not show the blur: sharp ${SEEN[sharp]:-}, blurred ${SEEN[blurred]:-}, outline ${SEEN[outline]:-}, both ${SEEN[both]:-}"
done
quit_trelvan "$MAIN"
echo PASS
