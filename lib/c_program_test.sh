#!/usr/bin/env bash
# Builds lib/c_program_test.c as a user would, with `pkg-config --cflags --libs vimox` against the
# build tree and the strictest C99 flags, runs it on the sample and checks what it prints and the
# PNG it writes. VIMOX_CFLAGS adds flags (the sanitizers' build).
set -euo pipefail
cc=${1:?usage: c_program_test.sh CC PKGCONFIG_DIR SOURCE EXAMPLES_DIR}
pkgconfig_dir=$2 source=$3 examples=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

flags=$(PKG_CONFIG_PATH=$pkgconfig_dir pkg-config --cflags --libs vimox)
# shellcheck disable=SC2086  # the flags are words
"$cc" -std=c99 -pedantic -Wall -Wextra -Werror ${VIMOX_CFLAGS:-} "$source" -o "$work/program" $flags
"$work/program" "$examples/sample.xml" "$examples/sample.jpg" "$work/out.png" > "$work/printed"

expected_compile="compile: 14: no header"
grep -qxF "$expected_compile" "$work/printed" || {
  echo "expected '$expected_compile' in:"; cat "$work/printed"; exit 1; }
grep -qx 'render: [1-9][0-9]* x [1-9][0-9]*, 1 frame(s)' "$work/printed" || {
  echo "no render line in:"; cat "$work/printed"; exit 1; }
[[ $(head -c 8 "$work/out.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || {
  echo "the output is no PNG"; exit 1; }
