#!/usr/bin/env bash
# The installed library as a program outside the project uses it: pkg-config finds it, the
# README's C example builds with what pkg-config says and compiles the sample to vmxmk's bytes,
# and the installed Python module does the same.
#   library_check.sh ROOT SOURCE_DIR VMXMK
# ROOT is where the files were installed (a staging folder or an empty root): the system's own
# prefix lies below it.
set -euo pipefail
root=$(realpath "$1")
source=$(realpath "$2")
vmxmk=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/vimox-library.XXXXXX")
trap 'rm -rf "$work"' EXIT

pc=$(find "$root" -name vimox.pc -path '*/pkgconfig/*' -print -quit)
[[ -n $pc ]] || { echo "no vimox.pc under $root"; exit 1; }
flags=$(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$(dirname "$pc") \
  pkg-config --cflags --libs vimox)
# The library beside its pkgconfig folder; the loader does not know the root.
export LD_LIBRARY_PATH=$(dirname "$(dirname "$pc")")
# A library built under the sanitizers (VMX_SANITIZE=1) needs their runtime in the program, and
# first in an interpreter that is not built with it.
cflags=() preload=()
if [[ ${VMX_SANITIZE:-0} == 1 ]]; then
  cflags=(-fsanitize=address,undefined)
  preload=(env "LD_PRELOAD=$(cc -print-file-name=libasan.so)" ASAN_OPTIONS=detect_leaks=0)
fi

sed -n '/^```c$/,/^```$/p' "$source/README.md" | sed '1d;$d' > "$work/demo.c"
# shellcheck disable=SC2086
cc "${cflags[@]}" -Wall -Wextra -Werror "$work/demo.c" -o "$work/demo" $flags
(cd "$source" && "$work/demo" examples/sample.xml examples/sample.jpg "$work/library.vmf") \
  > "$work/demo.out"
[[ $(cat "$work/demo.out") == "result code 0" ]] || { cat "$work/demo.out"; exit 1; }
"$vmxmk" -if "$source/examples/sample.xml" -ii "$source/examples/sample.jpg" \
  -o "$work/vmxmk.vmf" > /dev/null
cmp "$work/library.vmf" "$work/vmxmk.vmf"

module=$(find "$root" -name __init__.py -path '*/vimox/*' -print -quit)
[[ -n $module ]] || { echo "no Python module vimox under $root"; exit 1; }
PYTHONPATH=$(dirname "$(dirname "$module")") "${preload[@]}" /usr/bin/python3 -c '
import importlib.metadata, sys, vimox
assert importlib.metadata.version("vimox") == vimox.__version__, "no dist-info for vimox"
frame = vimox.compile(open(sys.argv[1], "rb").read(), sys.argv[2])
assert frame == open(sys.argv[3], "rb").read(), "the module made another frame"
assert vimox.__file__.startswith(sys.argv[4]), vimox.__file__
' "$source/examples/sample.xml" "$source/examples/sample.jpg" "$work/vmxmk.vmf" "$root"
echo "library: pkg-config, the C example and the Python module work from $root"
