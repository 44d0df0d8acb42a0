#!/usr/bin/env bash
# Checks that includes between the folders of one tree run one way only.
#
#   check_layers.sh ROOT FOLDER...
#
# FOLDERs are listed lowest first. A file in a FOLDER may include its own folder and those listed
# before it, never one listed after it. ROOT/testing holds test helpers: only tests (*_test.cc,
# *_testing.h and the helpers themselves) may include them. Lists every include that runs
# backwards, and fails when there is one.
set -euo pipefail
root=${1:?usage: check_layers.sh ROOT FOLDER...}
shift
prefix=$(basename "$root")
declare -A rank
i=0
for folder in "$@"; do
  rank[$folder]=$i
  i=$((i + 1))
done

status=0
while IFS= read -r -d '' file; do
  relative=${file#"$root"/}
  folder=${relative%%/*}
  [ "$folder" = "$relative" ] && continue  # a file at the root, e.g. CMakeLists.txt
  is_test=0
  case $relative in testing/* | *_test.cc | *_testing.h) is_test=1 ;; esac
  while IFS= read -r line; do
    target=${line#*\"$prefix/}
    target=${target%%/*}
    if [ "$target" = testing ]; then
      if [ $is_test = 0 ]; then
        echo "$relative: test helper in non-test code: $line"
        status=1
      fi
      continue
    fi
    [ "$folder" = testing ] && continue
    if [ -z "${rank[$folder]+x}" ] || [ -z "${rank[$target]+x}" ]; then
      echo "$relative: folder not in the layer list: $line"
      status=1
    elif [ "${rank[$target]}" -gt "${rank[$folder]}" ]; then
      echo "$relative: $folder includes $target, which sits above it: $line"
      status=1
    fi
  done < <(grep -E "^#include \"$prefix/" "$file" || true)
done < <(find "$root" -type f \( -name '*.h' -o -name '*.cc' \) -print0)
exit $status
