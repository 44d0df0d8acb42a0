#!/usr/bin/env bash
# A design file handed to Trelvan, as a file manager's "open with" does: "Trelvan FILE.vmf" opens
# the frame in the designer, its elements, actions and photo shown, and "Trelvan FILE.xml" the
# definition; a restored design with unsaved changes is replaced only when the user says so; then
# the installed desktop file takes a frame file through "gio open". A file of another kind keeps
# the old start.
#
# Usage: e2e_open_file.sh TRELVAN VMXMK SOURCE_DIR
TRELVAN=$1 VMXMK=$2 SOURCE_DIR=$3
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

HERE="$(cd "$(dirname "$0")" && pwd)"
unset VIMOX_SITE_BASE
export TRELVAN_TEST_SCRIPT="$HERE/designer_pending.js"
mkdir -p "$WORK/files"
cd "$WORK/files"
cp "$SOURCE_DIR/examples/sample.xml" "$WORK/files/sample.xml"
reference_frame "$SOURCE_DIR/examples/sample.xml" "$SOURCE_DIR/examples/sample.jpg" \
  "$WORK/files/sample.vmf"

# opened_in_designer ARGUMENT TITLE EXPECTED: starts Trelvan with ARGUMENT and checks what the
# designer shows once ready.
opened_in_designer() {
  start_trelvan "$1"
  local main
  main=$(wait_window "$2")
  wait_log 'Trelvan: test script (returned|failed)'
  grep -qF -- "$3" "$LOG" ||
    fail "$1: $(grep 'Trelvan: test script' "$LOG")"
  quit_trelvan "$main"
}
# Another kind of file is the document it always was: the designer starts with a new design.
: > notes.txt
opened_in_designer notes.txt '^notes\.txt - 维墨图坊$' '| 0 elements, 0 actions | no photo'
! grep -q '已打开' "$LOG" || fail "notes.txt was opened in the designer"

opened_in_designer sample.vmf '^sample\.vmf - 维墨图坊$' \
  'returned: 已打开 sample.vmf | Sample frame | 2 elements, 4 actions | 64x48'
# (The photo of the last run stays: a definition brings none.)
opened_in_designer "$WORK/files/sample.xml" '^sample\.xml - 维墨图坊$' \
  'returned: 已打开 sample.xml | Sample frame | 2 elements, 4 actions'

# A restored design with unsaved changes is not replaced unasked: a run without a file renames
# the design and quits without saving; then a file handed over asks first, Return taking the
# focused 取消 (the design with its change stays, the file is not opened), and in the next run
# Shift+Tab and Return take 放弃改动 (the file's design is shown).
printf '%s\n' "if (!(await window.VmxDesigner.ready)) throw new Error('no designer');" \
  "window.VmxDesigner.setHeader('name', 'Unsaved draft');" \
  "return window.VmxDesigner.isDirty() ? 'edited' : 'not edited';" > "$WORK/edit.js"
TRELVAN_TEST_SCRIPT="$WORK/edit.js" start_trelvan
MAIN=$(wait_window '^幻格制作工具 - 维墨图坊$')
wait_log 'Trelvan: test script (returned|failed)'
grep -q '^Trelvan: test script returned: edited$' "$LOG" ||
  fail "the edit: $(grep 'Trelvan: test script' "$LOG")"
quit_trelvan "$MAIN"
# answered_with EXPECTED KEYS...: starts Trelvan with sample.vmf, answers its question with KEYS
# and checks what the designer shows then.
answered_with() {
  local expected=$1 main; shift
  start_trelvan sample.vmf
  main=$(wait_window '^sample\.vmf - 维墨图坊$')
  wait_log 'CONSOLE LOG STEP asked'
  grep -qF 'STEP asked 当前设计有未保存的改动。打开“sample.vmf”会替换它。 [取消]' "$LOG" ||
    fail "the question: $(grep 'STEP asked' "$LOG")"
  press "$main" "$@"
  wait_log 'Trelvan: test script (returned|failed)'
  grep -qF -- "$expected" "$LOG" || fail "answered $*: $(grep 'Trelvan: test script' "$LOG")"
  quit_trelvan "$main"
}
answered_with '| Unsaved draft | 2 elements, 4 actions | 64x48 | unsaved' Return
answered_with 'returned: 已打开 sample.vmf | Sample frame | 2 elements, 4 actions | 64x48 | saved' \
  shift+Tab Return

# "Open with" through the desktop's own machinery: the desktop file and the frame type installed
# into the test's data folder, Trelvan found on the PATH under its own name.
if ! command -v gio >/dev/null || ! command -v update-desktop-database >/dev/null ||
   ! command -v update-mime-database >/dev/null; then
  echo "gio or the desktop databases' tools are missing: \"open with\" not checked"
  echo PASS
  exit 0
fi
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_DATA_HOME/mime/packages"
cp "$SOURCE_DIR/host/resources/org.vimox.Trelvan.desktop" "$XDG_DATA_HOME/applications/"
cp "$SOURCE_DIR/dist/vimox-frames.xml" "$XDG_DATA_HOME/mime/packages/"
update-mime-database "$XDG_DATA_HOME/mime"
update-desktop-database "$XDG_DATA_HOME/applications"
printf '[Default Applications]\napplication/x-vimox-frame=org.vimox.Trelvan.desktop\n' \
  > "$XDG_CONFIG_HOME/mimeapps.list"
ln -s "$TRELVAN" "$WORK/bin/Trelvan"
export XDG_DATA_DIRS="$XDG_DATA_HOME:/usr/share"
type=$(gio info -a standard::content-type sample.vmf | sed -n 's/.*standard::content-type: //p')
[[ $type == application/x-vimox-frame ]] || fail "sample.vmf is of type '$type'"

: > "$LOG"
gio open "$WORK/files/sample.vmf" >>"$LOG" 2>&1 || fail "gio open failed: $(cat "$LOG")"
MAIN=$(wait_window '^sample\.vmf - 维墨图坊$')
TRELVAN_PID=$(xdotool getwindowpid "$MAIN")
E2E_PIDS+=("$TRELVAN_PID")
wait_log 'Trelvan: test script (returned|failed)'
grep -qF 'Trelvan: test script returned: 已打开 sample.vmf | Sample frame | 2 elements, 4 actions | 64x48' \
  "$LOG" || fail "gio open: $(grep 'Trelvan: test script' "$LOG")"
menu_command "$MAIN" f x
wait_until "$E2E_PATIENCE" bash -c "! kill -0 $TRELVAN_PID" || fail "Trelvan did not end"
! grep -Eq '(GLib|GLib-GObject|Gtk|Gdk)-CRITICAL' "$LOG" || fail "GLib or GTK reported a fault"
echo PASS
