#!/usr/bin/env bash
# Frames are made where the temporary folders are mounted "noexec", as hardened systems mount
# /tmp: the private runtime folder and TMPDIR are such file systems, so a compiler written there
# could not be started. Three frames in a row in batch mode, byte for byte what vmxmk makes, and
# nothing left behind. Needs a mount namespace of its own (root, or a user namespace); skipped
# (status 77) where there is none.
#
# Usage: e2e_noexec.sh TRELVAN VMXMK SOURCE_DIR
TRELVAN=$1 VMXMK=$2 SOURCE_DIR=$3
if [[ -z "${TRELVAN_NOEXEC_NAMESPACE:-}" ]]; then
  probe=$(mktemp -d "${TMPDIR:-/tmp}/trelvan-noexec.XXXXXX")
  if ! unshare -m --propagation private mount -t tmpfs -o noexec tmpfs "$probe" 2>/dev/null; then
    rmdir "$probe"
    echo "SKIP: no mount namespace for a noexec file system here"
    exit 77
  fi
  rmdir "$probe"
  TRELVAN_NOEXEC_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "$@"
fi
source "$(dirname "$0")/e2e_lib.sh"
e2e_setup

HERE="$(cd "$(dirname "$0")" && pwd)"
mount -t tmpfs -o noexec,mode=0700 tmpfs "$XDG_RUNTIME_DIR" || fail "cannot mount $XDG_RUNTIME_DIR"
mount -t tmpfs -o noexec,mode=1777 tmpfs "$TMPDIR" || fail "cannot mount $TMPDIR"
# Unmounted before the work folder goes, which a mount point in it would keep.
trap 'umount -l "$XDG_RUNTIME_DIR" "$TMPDIR" 2>/dev/null; e2e_cleanup' EXIT
# The way compilers were started before: refused on both.
for folder in "$XDG_RUNTIME_DIR" "$TMPDIR"; do
  cp "$(type -P true)" "$folder/true"
  ! "$folder/true" 2>/dev/null || fail "$folder runs programs: the test shows nothing"
  rm "$folder/true"
done

COUNT=3
PHOTO="$WORK/photos/photo.jpg"
mkdir -p "$WORK/photos" "$WORK/pages"
cp "$SOURCE_DIR/examples/sample.jpg" "$PHOTO"
touch "$WORK/go"
make_page "$HERE/batch_loop_page.html" "$PHOTO" "$WORK/pages/a.html"
sed -i "s|@COUNT@|$COUNT|g; s|@GO@|file://$WORK/go|" "$WORK/pages/a.html"
reference_frame "$WORK/definition.xml" "$PHOTO" "$WORK/reference.vmf"

start_trelvan -bat "$WORK/pages/a.html"
MAIN=$(wait_window '^a\.html - 维墨图坊$')
wait_log 'CHECK done' 120
grep -q "CONSOLE LOG CHECK done 0,0,0$" "$LOG" || fail "the batch: $(grep 'CHECK done' "$LOG")"
! grep -q '场景制作产生错误' "$LOG" || fail "a make failed"
for ((i = 0; i < COUNT; i++)); do
  cmp "$WORK/reference.vmf" "$WORK/photos/a-$i.vmf" || fail "a-$i.vmf differs from vmxmk's"
done
[[ -z "$(leftover_compilers)" ]] || fail "compile files left: $(leftover_compilers)"
quit_trelvan "$MAIN"
echo PASS
