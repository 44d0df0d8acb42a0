# Shared steps of the desktop program's end-to-end tests: a private X server, a private home and
# temporary folders, bounded waits, and cleanup of everything the test started.
#
# A test sources this file after setting TRELVAN, VMXMK and SOURCE_DIR, then calls e2e_setup.

set -euo pipefail

E2E_PIDS=()

fail() {
  echo "FAIL: $*" >&2
  if [[ -n "${LOG:-}" && -f "$LOG" ]]; then
    echo "---- Trelvan's standard error ----" >&2
    cat "$LOG" >&2
  fi
  exit 1
}

e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${E2E_PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  # WebKit's helper processes end shortly after the program and may still write their caches.
  if [[ -n "${WORK:-}" ]]; then
    wait_until 10 rm -rf "$WORK" || rm -rf "$WORK" || true
  fi
}

# A fresh folder holding the test's home, settings, temporary folders and files; an X server of
# its own on a display number it picks itself; a stand-in for "xdg-open" that only records.
e2e_setup() {
  WORK="$(mktemp -d "${TMPDIR:-/tmp}/trelvan-e2e.XXXXXX")"
  trap e2e_cleanup EXIT
  mkdir -p "$WORK/home" "$WORK/config" "$WORK/tmp" "$WORK/bin" "$WORK/site/html"
  mkdir -m 0700 "$WORK/run"
  export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/run"
  export XDG_CACHE_HOME="$WORK/home/.cache" XDG_DATA_HOME="$WORK/home/.local/share"
  export TMPDIR="$WORK/tmp" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 MESA_SHADER_CACHE_DISABLE=true
  # The online page is a local file too: a test never reaches outside the machine.
  export VIMOX_SITE_BASE="file://$WORK/site"
  printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s/opened"\n' "$WORK" > "$WORK/bin/xdg-open"
  chmod +x "$WORK/bin/xdg-open"
  export PATH="$WORK/bin:$PATH"
  unset DBUS_SESSION_BUS_ADDRESS

  # -noreset: by default the server starts over when its last client leaves, and a program
  # started at that moment (the next run of a test) finds no display.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$WORK/display" \
    2>"$WORK/xvfb.log" &
  E2E_PIDS+=($!)
  wait_until 20 test -s "$WORK/display" || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
  export DISPLAY=":$(head -n1 "$WORK/display")"
  LOG="$WORK/trelvan.log"
}

# How long, in seconds, a step waits by default for the window system: a window to show, to take
# the focus or to go. An idle machine takes milliseconds; one loaded with other builds and a
# sanitizer's Trelvan can take many seconds.
E2E_PATIENCE=${E2E_PATIENCE:-60}

# wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; fails after SECONDS.
wait_until() {
  local limit=$(($1 * 10)); shift
  local i
  for ((i = 0; i < limit; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Starts Trelvan with the given arguments, its output going to $LOG; sets TRELVAN_PID.
start_trelvan() {
  : > "$LOG"
  "$TRELVAN" "$@" >>"$LOG" 2>&1 &
  TRELVAN_PID=$!
  E2E_PIDS+=("$TRELVAN_PID")
}

# wait_log PATTERN [SECONDS]: waits until $LOG has a line matching the extended regex PATTERN.
wait_log() {
  wait_until "${2:-$E2E_PATIENCE}" grep -Eq -- "$1" "$LOG" || fail "no line matching '$1' in the output"
}

# wait_window TITLE_REGEX [SECONDS]: prints the id of a visible window whose title matches.
wait_window() {
  local limit=$(( ${2:-$E2E_PATIENCE} * 10 )) i wid
  for ((i = 0; i < limit; i++)); do
    wid="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)"
    if [[ -n "$wid" ]]; then echo "$wid"; return 0; fi
    sleep 0.1
  done
  fail "no window titled '$1'"
}

# wait_gone TITLE_REGEX [SECONDS]: waits until no visible window has a matching title.
wait_gone() {
  wait_until "${2:-$E2E_PATIENCE}" bash -c "! xdotool search --onlyvisible --name '$1'" ||
    fail "window '$1' did not close"
}

# title_pattern TEXT: an anchored regular expression matching the title TEXT and no other.
title_pattern() {
  printf '^%s$' "$(printf '%s' "$1" | sed 's/[][\\.*^$(){}?+|]/\\&/g')"
}

# shown_as WID TITLE: prints WID while it is shown; else the id of a shown window titled exactly
# TITLE (a dialog or window made anew under the same title), or nothing.
shown_as() {
  local ids
  ids=$({ xdotool search --onlyvisible --name "$(title_pattern "$2")" 2>/dev/null || true; })
  if grep -qx -- "$1" <<<"$ids"; then echo "$1"; else head -n1 <<<"$ids"; fi
}

# on_window WID COMMAND...: gives WID the focus and runs the xdotool COMMAND chain (key, type)
# there. Under load the focus is refused for a while when the window is still being mapped or
# raised, and a window may be replaced by a new one of the same title: so this asks again until
# the window answers, finding it again by its title, for at most E2E_PATIENCE seconds. Status 1
# at once when no window of that title is shown any more (a dialog that has taken its answer).
on_window() {
  local wid=$1 title now deadline=$((SECONDS + E2E_PATIENCE))
  shift
  title=$(xdotool getwindowname "$wid" 2>/dev/null) || return 1
  while :; do
    # --sync waits for the focus itself; the bound keeps a window that never takes it from
    # holding the test past its own limit.
    if timeout 10 xdotool windowfocus --sync "$wid" "$@" 2>>"$WORK/xdotool.log"; then
      return 0
    fi
    now=$(shown_as "$wid" "$title")
    [[ -n "$now" ]] || return 1
    wid=$now
    ((SECONDS < deadline)) ||
      fail "xdotool could not send $* to window $wid ($title): $(tail -n 3 "$WORK/xdotool.log")"
    sleep 0.1
  done
}

# press WID KEYS...: focuses the window and sends the keys to it; fails the test when the window
# has gone or does not take the focus in time.
press() {
  local wid=$1 title
  shift
  title=$(xdotool getwindowname "$wid" 2>/dev/null) || title="gone already"
  on_window "$wid" key --clearmodifiers "$@" || fail "window $wid ($title) had gone before $* was sent"
}

# wait_exit [SECONDS]: waits for Trelvan to end and sets TRELVAN_STATUS. A sanitizer's report or
# a critical of GLib or GTK (an object used after its end, say) in its output fails the test,
# whatever the test expects of the status.
wait_exit() {
  wait_until "${1:-$E2E_PATIENCE}" bash -c "! kill -0 $TRELVAN_PID" || fail "Trelvan did not end"
  TRELVAN_STATUS=0
  wait "$TRELVAN_PID" || TRELVAN_STATUS=$?
  ! grep -Eq 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$LOG" || fail "a sanitizer found a fault"
  ! grep -Eq '(GLib|GLib-GObject|Gtk|Gdk)-CRITICAL|GLib-GObject-WARNING' "$LOG" ||
    fail "GLib or GTK reported a fault"
}

# quit_trelvan WID: ends Trelvan with its menu's 退出, as a user does (a sanitizer build then
# also checks for leaks), and expects exit status 0.
quit_trelvan() {
  menu_command "$1" f x
  wait_exit
  [[ $TRELVAN_STATUS -eq 0 ]] || fail "exit status $TRELVAN_STATUS"
}

# The frame file the compiler itself writes for a definition and a photo.
reference_frame() {  # DEFINITION PHOTO OUTPUT
  (cd "$WORK" && "$VMXMK" -if "$1" -ii "$2" -o "$3" >/dev/null) || fail "vmxmk failed on $1"
}

# What compiles left behind: their private folders, or temporary compilers anywhere.
leftover_compilers() {
  find "$XDG_RUNTIME_DIR" "$TMPDIR" \( -name 'vimox-*' -o -name 'vmxmk*.exe' \) 2>/dev/null
}

visible_windows() {
  # A window that goes away while xdotool walks the tree ends its search with an error: counted
  # as what it found, rather than ending the test without a word (set -e, pipefail).
  { xdotool search --onlyvisible --name '' 2>/dev/null || true; } | wc -l
}

# answer_file_dialog TITLE_REGEX NAME: types NAME (a file in the dialog's current folder) into the
# file dialog titled TITLE_REGEX and confirms it. The dialog completes or searches names in the
# background, and a Return that comes while it does is lost; so Return is given again while the
# dialog stays and nothing else has come up, each time after a longer wait for the last one to
# take, so that a slow machine is not flooded with Returns.
answer_file_dialog() {
  local title=$1 name=$2 wid patience=1 deadline=$((SECONDS + E2E_PATIENCE))
  wid=$(wait_window "$title")
  on_window "$wid" type --delay 10 "$name" || fail "the dialog '$title' went before $name was typed"
  until dialog_answered "$title"; do
    ((SECONDS < deadline)) || fail "the dialog '$title' did not take $name"
    # A dialog that goes between the look and the Return has taken an earlier one.
    on_window "$wid" key --clearmodifiers Return || break
    wait_until "$patience" dialog_answered "$title" || true
    patience=$((patience * 2))
  done
  wait_gone "$title"
}

# dialog_answered TITLE_REGEX: the dialog is gone, or the question that follows it has come.
dialog_answered() {
  ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 ||
    xdotool search --onlyvisible --name '^提示$' >/dev/null 2>&1
}

# File dialogs open in the current folder (a setting of the toolkit's own, kept in the test's
# private settings file), where a test puts the files it names.
file_dialogs_in_current_folder() {
  mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
  printf "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n" \
    > "$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
  export GSETTINGS_BACKEND=keyfile
}

# menu_command WID MENU_KEY ITEM_KEY: opens a menu of the main window by its access key, waits
# for it to appear, and picks an item by its key (Return takes the first item).
menu_command() {
  local before
  before=$(visible_windows)
  press "$1" "alt+$2"
  wait_until "$E2E_PATIENCE" bash -c "[ \$(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l) -gt $before ]" ||
    fail "menu $2 did not open"
  xdotool key --clearmodifiers "$3"
}

# make_page TEMPLATE PHOTO OUT [DEFINITION]: a test page from TEMPLATE with the photo path (as
# the text of a JavaScript string in single quotes) and a definition filled in: DEFINITION, or the
# repository's sample, which is then also left in $WORK/definition.xml.
make_page() {
  local definition=${4:-$WORK/definition.xml}
  [[ -n "${4:-}" ]] || grep -v '^<?xml' "$SOURCE_DIR/examples/sample.xml" > "$definition"
  local photo=${2//\\/\\\\}
  photo=${photo//\'/\\\'}
  PAGE_PHOTO="$photo" PAGE_DEFINITION="$definition" awk '
    /@DEFINITION@/ { while ((getline line < ENVIRON["PAGE_DEFINITION"]) > 0) print line; next }
    { at = index($0, "@PHOTO@")
      if (at) $0 = substr($0, 1, at - 1) ENVIRON["PAGE_PHOTO"] substr($0, at + 7)
      print }' "$1" > "$3"
}
