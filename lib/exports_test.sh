#!/usr/bin/env bash
# libvimox exports the C interface and nothing else, each name under the version node VIMOX_1,
# and carries its soname. With the Debian symbols file: the library exports exactly the symbols it
# records, so a symbol that disappears (an ABI break for every program linked to it) or one added
# without being recorded fails here.
set -euo pipefail
library=${1:?usage: exports_test.sh LIBRARY [SYMBOLS_FILE]}
symbols_file=${2:-}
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

if [ -n "$symbols_file" ]; then
  [[ $(head -n 1 "$symbols_file") == "$soname "* ]] ||
    { echo "$symbols_file is not for $soname"; status=1; }
  recorded=$(awk 'NR > 1 && $1 != "VIMOX_1@VIMOX_1" {sub(/@/, "@@", $1); print $1}' "$symbols_file" |
             sort)
  exported=$(sort <<<"$defined")
  missing=$(comm -23 <(echo "$recorded") <(echo "$exported"))
  unrecorded=$(comm -13 <(echo "$recorded") <(echo "$exported"))
  [ -z "$missing" ] || { echo "recorded in $symbols_file but no longer exported:"; echo "$missing"; status=1; }
  [ -z "$unrecorded" ] || { echo "exported but not recorded in $symbols_file:"; echo "$unrecorded"; status=1; }
fi
exit $status
