#!/usr/bin/env bash
# Where Trelvan starts without arguments, and who gets the local site's object: the designer of
# the site built with it, offline; an online site when VIMOX_SITE_BASE names one; the site's error
# page, in place of the engine's own line, when the page cannot be loaded (missing, wrong address,
# nothing listening). Only the local site's own top-level pages get `window.trelvanSite`: neither
# an online page, nor a local page outside the site, nor a frame; a call made by hand is refused.
#
# Usage: e2e_site.sh TRELVAN VMXMK SOURCE_DIR BUILD_DIR TEST_SITE
TRELVAN=$1 VMXMK=$2 SOURCE_DIR=$3 BUILD_DIR=$4 TEST_SITE=$5
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

HERE="$(cd "$(dirname "$0")" && pwd)"
SITE="$(cd "$BUILD_DIR/site" && pwd -P)"
export TRELVAN_TEST_SCRIPT="$HERE/site_probe.js"
unset VIMOX_SITE_BASE

# probe [ARGUMENT]...: starts Trelvan, waits for the probe's verdict on the page it shows (after
# the error page, where there is one) and ends it from its menu; PROBE holds the verdict.
probe() {
  start_trelvan "$@"
  local main
  main=$(wait_window ' - 维墨图坊$')
  wait_log 'Trelvan: test script (returned|failed)'
  PROBE=$(sed -n 's/^Trelvan: test script returned: //p' "$LOG" | tail -n1)
  [[ -n "$PROBE" ]] || fail "the probe failed"
  quit_trelvan "$main"
}

# has TEXT...: the verdict holds each TEXT.
has() {
  local text
  for text in "$@"; do
    [[ "$PROBE" == *"$text"* ]] || fail "expected $text in $PROBE"
  done
}

# The designer of the built site, with the generated catalogue, and the object answering.
probe
has "\"href\":\"file://$SITE/html/zuvuzedu_ol.html\"" '"site":"object"' '"outcome":"none"' \
    '"ready":true' '"actions":59' '"frame":"undefined"' '"byHand":403'
grep -q '^Trelvan: refused trelvanSite.batchMode from null: the call did not come through' "$LOG" ||
  fail "the call made by hand was not refused on standard error"

# An online site: its page, without the object.
mkdir -p "$WORK/online/html"
printf '<!DOCTYPE html><title>online</title><p>online</p>\n' > "$WORK/online/html/zuvuzedu_ol.html"
"$TEST_SITE" "$WORK/port" "$WORK/release" "$WORK/online" &
E2E_PIDS+=($!)
wait_until "$E2E_PATIENCE" test -s "$WORK/port" || fail "the local site did not start"
ONLINE="http://127.0.0.1:$(head -n1 "$WORK/port")"
VIMOX_SITE_BASE="$ONLINE" probe
has "\"href\":\"$ONLINE/html/zuvuzedu_ol.html\"" '"title":"online"' '"site":"undefined"' \
    '"byHand":403'

# A local page outside the site gets no object either.
cp "$WORK/online/html/zuvuzedu_ol.html" "$WORK/page.html"
probe -bat "$WORK/page.html"
has "\"href\":\"file://$WORK/page.html\"" '"site":"undefined"'

# Pages that cannot be loaded: the error page names the address and the error.
"$TEST_SITE" "$WORK/closed" "$WORK/release" &
closed_pid=$!
wait_until "$E2E_PATIENCE" test -s "$WORK/closed" || fail "the second site did not start"
kill "$closed_pid"
wait "$closed_pid" 2>/dev/null || true
CLOSED="http://127.0.0.1:$(head -n1 "$WORK/closed")"
for base in "file://$WORK/missing" "$CLOSED"; do
  VIMOX_SITE_BASE="$base" probe
  has "\"href\":\"file://$SITE/error.html?url=" '"title":"页面无法打开"' '"retry":"重试"' \
      "\"address\":\"$base/html/zuvuzedu_ol.html\"" "\"designer\":\"file://$SITE/html/zuvuzedu_ol.html\""
  grep -q "^Trelvan: cannot load $base/html/zuvuzedu_ol.html: " "$LOG" ||
    fail "$base: the failure was not reported on standard error"
done
has '"error":"Could not connect'
echo PASS
