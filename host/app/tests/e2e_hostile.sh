#!/usr/bin/env bash
# Hostile pages against the bridges: a local page in batch mode that sets traps on everything its
# script world reaches (prototype setters on arrays, objects and typed arrays; replaced
# XMLHttpRequest, TextEncoder, Reflect, Function.prototype.call and apply, dispatchEvent; listeners
# for the bridge's events) still makes its own frame, but catches no key; what it tries by hand, a
# worker, a sandboxed frame and oversized arguments are refused and write nothing; a frame of its
# own origin (also one sandboxed with allow-same-origin) is answered; a page outside the local site
# reached through "..%2F" gets no site object.
#
# Usage: e2e_hostile.sh TRELVAN VMXMK SOURCE_DIR BUILD_DIR
TRELVAN=$1 VMXMK=$2 SOURCE_DIR=$3 BUILD_DIR=$4
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

HERE="$(cd "$(dirname "$0")" && pwd)"
SITE="$(cd "$BUILD_DIR/site" && pwd -P)"
PAGES="$WORK/pages"
mkdir -p "$PAGES" "$WORK/photos"
PHOTO="$WORK/photos/photo.jpg"
cp "$SOURCE_DIR/examples/sample.jpg" "$PHOTO"
unset VIMOX_SITE_BASE

# The page outside the site, by an address that starts inside it and climbs out with escaped
# slashes, as a link could.
cp "$HERE/hostile_away.html" "$PAGES/"
ups=$(awk -F/ '{ for (i = 2; i <= NF; i++) printf "..%%2F" }' <<< "$SITE")
AWAY="file://$SITE/$ups${PAGES#/}/hostile_away.html"
make_page "$HERE/hostile_top.html" "$PHOTO" "$PAGES/hostile_top.html"
sed -i "s|@AWAY@|$AWAY|" "$PAGES/hostile_top.html"
make_page "$HERE/hostile_frame.html" "$PHOTO" "$PAGES/hostile_frame.html"
reference_frame "$WORK/definition.xml" "$PHOTO" "$WORK/reference.vmf"

start_trelvan -bat "$PAGES/hostile_top.html"
wait_log 'CHECK away-by-hand ' 120

# case: what the page saw.
declare -A EXPECTED=(
  [honest-show-dialog]=0 [honest-make]=0 [key-caught]=false [site-object]=undefined
  [by-hand]=refused [oversized]="threw RangeError" [oversized-wide]="threw RangeError"
  [sandboxed]="threw Error" [sandboxed-by-hand]=refused
  [sandboxed-same-origin]=0 [sandboxed-same-origin-by-hand]=refused
  [plain-frame]=0 [plain-frame-by-hand]=refused [worker]=refused
  [away-site-object]=undefined [away-by-hand]=refused
)
for case in "${!EXPECTED[@]}"; do
  grep -q "CONSOLE LOG CHECK $case ${EXPECTED[$case]}\$" "$LOG" ||
    fail "$case: expected '${EXPECTED[$case]}', saw '$(grep -o "CHECK $case .*" "$LOG" || true)'"
done
grep -q "Trelvan: refused trelvanSite.batchMode from null" "$LOG" ||
  fail "the site call by hand was not refused on standard error"

# Only the frames of the callers that were answered, each as vmxmk makes it.
actual=$(cd "$WORK/photos" && ls | sort | tr '\n' ' ')
[[ "$actual" == "photo.jpg plain-frame.vmf sandboxed-same-origin.vmf top.vmf " ]] ||
  fail "the photo's folder holds: $actual"
for frame in top plain-frame sandboxed-same-origin; do
  cmp "$WORK/reference.vmf" "$WORK/photos/$frame.vmf" || fail "$frame.vmf differs from vmxmk's"
done
[[ -z "$(leftover_compilers)" ]] || fail "compile files left: $(leftover_compilers)"
kill "$TRELVAN_PID"
wait_exit
grep -E "refused|CHECK" "$LOG" >&2; echo PASS
