#!/usr/bin/env bash
# An install works under any prefix: installed into a temporary one and started from a folder
# unrelated to it, "Trelvan -bat" shows the installed batch page; the desktop file names no
# folder of the build's prefix. Started from its build folder, the program shows the page of the
# site built with it. Started without arguments, the installed program shows the installed
# designer, which gets the local site's object although the prefix's name holds a blank.
#
# Usage: e2e_install.sh TRELVAN VMXMK SOURCE_DIR BUILD_DIR
TRELVAN=$1 VMXMK=$2 SOURCE_DIR=$3 BUILD_DIR=$4
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

PREFIX="$WORK/prefix with blank"
cmake --install "$BUILD_DIR" --prefix "$PREFIX" > "$WORK/install.log" 2>&1 ||
  fail "install failed: $(cat "$WORK/install.log")"
DESKTOP="$PREFIX/share/applications/org.vimox.Trelvan.desktop"
grep -q '^Exec=Trelvan -bat$' "$DESKTOP" || fail "desktop action: $(grep '^Exec=' "$DESKTOP")"
! grep -q '/usr/local' "$DESKTOP" || fail "the desktop file names /usr/local"

# page_shown PROGRAM PAGE: PROGRAM started with "-bat" alone from a folder of its own shows PAGE.
page_shown() {
  mkdir -p "$WORK/elsewhere/a/b/c"
  cd "$WORK/elsewhere/a/b/c"
  local built=$TRELVAN
  TRELVAN=$1
  start_trelvan -bat
  TRELVAN=$built
  cd "$WORK"
  wait_log 'CONSOLE LOG page ready'
  local uri
  uri=$(printf '%s' "$2" | sed 's/ /%20/g')
  grep -qF "file://$uri:" "$LOG" || fail "expected $2, saw: $(grep 'page ready' "$LOG")"
  kill "$TRELVAN_PID"
  wait_exit
}
page_shown "$PREFIX/bin/Trelvan" "$PREFIX/share/trelvan/site/html/zuvuzedu_ol_bat.html"
page_shown "$TRELVAN" "$BUILD_DIR/site/html/zuvuzedu_ol_bat.html"

unset VIMOX_SITE_BASE
built=$TRELVAN
TRELVAN="$PREFIX/bin/Trelvan"
TRELVAN_TEST_SCRIPT="$(cd "$(dirname "$0")" && pwd)/site_probe.js" start_trelvan
TRELVAN=$built
wait_log 'Trelvan: test script (returned|failed)'
designer="file://${PREFIX// /%20}/share/trelvan/site/html/zuvuzedu_ol.html"
grep -qF "test script returned: {\"href\":\"$designer\",\"title\":\"幻格设计\",\"site\":\"object\"" \
  "$LOG" || fail "the installed designer: $(grep 'test script' "$LOG")"
grep -qF '"ready":true,"actions":59' "$LOG" || fail "the installed designer did not start"
kill "$TRELVAN_PID"
wait_exit
echo PASS
