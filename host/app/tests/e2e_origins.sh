#!/usr/bin/env bash
# Who may drive the bridge in batch mode: the local page and its own frames, and the configured
# site's pages, make their frame files; a frame of another origin, a sandboxed and a data: frame,
# a worker and a page of another origin the view was navigated to are refused, with an exception
# in the page and a line on standard error, and write nothing.
#
# Usage: e2e_origins.sh TRELVAN VMXMK SOURCE_DIR TEST_SITE
TRELVAN=$1 VMXMK=$2 SOURCE_DIR=$3 TEST_SITE=$4
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

HERE="$(cd "$(dirname "$0")" && pwd)"
PAGES="$WORK/pages"
mkdir -p "$PAGES" "$WORK/photos"
PHOTO="$WORK/photos/photo.jpg"
cp "$SOURCE_DIR/examples/sample.jpg" "$PHOTO"

# The site and "another origin": the same pages on two ports of the local site.
"$TEST_SITE" "$WORK/port" "$WORK/release" "$PAGES" &
E2E_PIDS+=($!)
wait_until "$E2E_PATIENCE" test -s "$WORK/port" || fail "the local site did not start"
SITE="http://127.0.0.1:$(sed -n 1p "$WORK/port")"
OTHER="http://127.0.0.1:$(sed -n 2p "$WORK/port")"
export VIMOX_SITE_BASE="$SITE"

make_page "$HERE/origin_top.html" "$PHOTO" "$PAGES/origin_top.html"
sed -i "s|@SITE@|$SITE|; s|@OTHER@|$OTHER|" "$PAGES/origin_top.html"
make_page "$HERE/origin_frame.html" "$PHOTO" "$PAGES/origin_frame.html"
cp "$HERE/origin_worker.js" "$PAGES/"
reference_frame "$WORK/definition.xml" "$PHOTO" "$WORK/reference.vmf"

start_trelvan -bat "$PAGES/origin_top.html"
wait_log 'CHECK away '

# caller: what its call returned, or how it was refused.
declare -A EXPECTED=(
  [top]=0 [file-frame]=0 [site-frame]=0
  [other-frame]="threw Error" [sandboxed]="threw Error" [data]="threw Error"
  [worker]=refused [away]="threw Error"
)
for caller in "${!EXPECTED[@]}"; do
  grep -q "CONSOLE LOG CHECK $caller ${EXPECTED[$caller]}\$" "$LOG" ||
    fail "$caller: expected '${EXPECTED[$caller]}', saw '$(grep -o "CHECK $caller .*" "$LOG")'"
done
refusals=$(grep -c '^Trelvan: refused window.external.FinishMakeBat' "$LOG" || true)
[[ $refusals -eq 5 ]] || fail "$refusals refusals on standard error, expected 5"

# Exactly the frames of the callers that were answered, each as vmxmk makes it.
actual=$(cd "$WORK/photos" && ls | sort | tr '\n' ' ')
[[ "$actual" == "file-frame.vmf photo.jpg site-frame.vmf top.vmf " ]] ||
  fail "the photo's folder holds: $actual"
for frame in top file-frame site-frame; do
  cmp "$WORK/reference.vmf" "$WORK/photos/$frame.vmf" || fail "$frame.vmf differs from vmxmk's"
done
[[ -z "$(leftover_compilers)" ]] || fail "compile files left: $(leftover_compilers)"
grep -E "refused|CHECK" "$LOG" | sed "s|data:text[^ ]*|data:...|" >&2; echo PASS
