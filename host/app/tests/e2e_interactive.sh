#!/usr/bin/env bash
# "FinishMake" as a user meets it, once for each answer to each question: the save dialog takes a
# name typed without its extension, the compile runs, and the question after it (the editor
# registered or not) is answered Yes or No. The stand-in opener records exactly what it was given:
# the frame file, the download address, or nothing. The frame file is what vmxmk writes itself; the
# page's call returns 0 only after all of that.
#
# Usage: e2e_interactive.sh TRELVAN VMXMK SOURCE_DIR
TRELVAN=$1 VMXMK=$2 SOURCE_DIR=$3
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

HERE="$(cd "$(dirname "$0")" && pwd)"
PHOTO="$WORK/photo.jpg"
cp "$SOURCE_DIR/examples/sample.jpg" "$PHOTO"
mkdir -p "$WORK/pages" "$WORK/out" "$WORK/editor"
make_page "$HERE/interactive_page.html" "$PHOTO" "$WORK/pages/interactive.html"
reference_frame "$WORK/definition.xml" "$PHOTO" "$WORK/reference.vmf"

# make_once NAME KEY: one start of the page; types NAME into the save dialog and answers the
# question with the access key KEY (y or n).
make_once() {
  local name=$1 key=$2
  start_trelvan -bat "$WORK/pages/interactive.html"
  local main
  main=$(wait_window '^interactive\.html - 维墨图坊$')
  answer_file_dialog '^另存为$' "$name"

  QUESTION=$(wait_window '^提示$')
  ! grep -q 'CHECK make' "$LOG" || fail "$name: the call returned before the question was answered"
  press "$QUESTION" "alt+$key"
  wait_gone '^提示$'
  wait_log 'CHECK make '
  grep -q 'CONSOLE LOG CHECK make 0$' "$LOG" || fail "$name: FinishMake did not return 0"
  cmp "$WORK/reference.vmf" "$WORK/out/$name.vmf" || fail "$name: frame differs from vmxmk's"
  [[ -z "$(leftover_compilers)" ]] || fail "$name: compile files left: $(leftover_compilers)"
  quit_trelvan "$main"
}

# opened_is TEXT: the opener was started once, with exactly TEXT ("" for not at all).
opened_is() {
  # The opener runs detached; give it a moment to write what it received.
  [[ -z "$1" ]] || wait_until "$E2E_PATIENCE" test -s "$WORK/opened" || fail "nothing was opened, expected $1"
  local got=""
  [[ -e "$WORK/opened" ]] && got=$(cat "$WORK/opened")
  [[ "$got" == "$1" ]] || fail "opened '$got', expected '$1'"
  rm -f "$WORK/opened"
}

# The save dialog opens in the current folder. Typing a bare name there keeps the dialog's path
# completion out of the way of the Return that follows.
cd "$WORK/out"

# No editor registered: the question offers the download page.
make_once declined n
opened_is ""
make_once download y
opened_is "$VIMOX_SITE_BASE/download.html"

# The editor registered and present: the question offers to open the frame file with it.
mkdir -p "$XDG_CONFIG_HOME/vimox"
printf '[Software\\Vimox]\nInstall Path=%s\n' "$WORK/editor" > "$XDG_CONFIG_HOME/vimox/settings.ini"
touch "$WORK/editor/vimox.exe"
make_once kept n
opened_is ""
make_once applied y
opened_is "$WORK/out/applied.vmf"
echo PASS
