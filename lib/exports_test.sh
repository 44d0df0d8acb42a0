#!/usr/bin/env bash
# libvimox exports the C interface and nothing else, each name under the version node VIMOX_1,
# and carries its soname.
set -euo pipefail
library=${1:?usage: exports_test.sh LIBRARY}
status=0
defined=$(nm -D --defined-only "$library" | awk '{print $3}' | grep -v '^VIMOX_1$' || true)
stray=$(grep -v '^vimox_[a-z_]*@@VIMOX_1$' <<<"$defined" || true)
if [ -n "$stray" ]; then
  echo "exported beside the vimox_ functions:"
  echo "$stray"
  status=1
fi
grep -q '^vimox_compile@@VIMOX_1$' <<<"$defined" || { echo "vimox_compile is not exported"; status=1; }
soname=$(objdump -p "$library" | awk '/SONAME/ {print $2}')
[[ $soname == libvimox.so.[0-9]* ]] || { echo "soname: '$soname'"; status=1; }
exit $status
