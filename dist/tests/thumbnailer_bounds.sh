#!/usr/bin/env bash
# The thumbnailer bounds the renderer it runs: a stand-in for vmftool sees the bounds on its
# address space and processor time, and one that hangs or spins is ended, the thumbnail left
# unwritten.
#
# Usage: thumbnailer_bounds.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/thumbnailer-bounds.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

sed 's|@VMX_BINDIR@|/nonexistent|' "$source_dir/dist/thumbnailer/vmf-thumbnailer.in" \
  > "$work/vmf-thumbnailer"
chmod +x "$work/vmf-thumbnailer"
stand_in() {  # NAME BODY: a vmftool that runs BODY (its last argument, the output, is $out)
  printf '#!/bin/sh\nfor out; do :; done\n%s\n' "$2" > "$work/$1"
  chmod +x "$work/$1"
}
stand_in bounds "{ ulimit -v; ulimit -t; } > '$work/seen'; printf 'png' > \"\$out\""
stand_in hang 'exec sleep 600'
stand_in spin 'while :; do :; done'

VMFTOOL=$work/bounds "$work/vmf-thumbnailer" 32 frame.vmf "$work/thumb.png" ||
  fail "the thumbnailer failed with a vmftool that works"
[[ $(cat "$work/thumb.png") == png ]] || fail "no thumbnail written"
[[ $(tr '\n' ' ' < "$work/seen") == "2097152 20 " ]] ||
  fail "the bounds the renderer saw: $(cat "$work/seen")"
VMF_THUMBNAILER_LIMITS=address=0,cpu=3 VMFTOOL=$work/bounds \
  "$work/vmf-thumbnailer" 32 frame.vmf "$work/thumb.png" || fail "limits not taken"
[[ $(tr '\n' ' ' < "$work/seen") == "unlimited 3 " ]] ||
  fail "the bounds the renderer saw with VMF_THUMBNAILER_LIMITS: $(cat "$work/seen")"

for case in "hang wall=1" "spin cpu=1"; do
  read -r name limits <<< "$case"
  rm -f "$work/out.png"
  if VMF_THUMBNAILER_LIMITS=$limits VMFTOOL=$work/$name \
    "$work/vmf-thumbnailer" 32 frame.vmf "$work/out.png" 2> /dev/null; then
    fail "a renderer that does not end ($name) made a thumbnail"
  fi
  [[ ! -s $work/out.png ]] || fail "$name: a thumbnail was written"
done

for limits in cpu=0 wall=x disk=1 address; do
  if VMF_THUMBNAILER_LIMITS=$limits VMFTOOL=$work/bounds \
    "$work/vmf-thumbnailer" 32 frame.vmf "$work/out.png" 2> /dev/null; then
    fail "VMF_THUMBNAILER_LIMITS=$limits was taken"
  fi
done
echo PASS
