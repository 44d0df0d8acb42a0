#!/usr/bin/env bash
# Checks that includes between the folders of one tree run one way only.
#
#   check_layers.sh ROOT FOLDER...
#   check_layers.sh --top ROOT FOLDER...
#
# FOLDERs are listed lowest first. A file in a FOLDER may include its own folder and those listed
# before it, never one listed after it. ROOT/testing holds test helpers: only tests (*_test.cc,
# *_testing.h and the helpers themselves) may include them. Lists every include that runs
# backwards, and fails when there is one.
#
# Includes are spelt from the tree's own name ("compiler/format/build.h" inside compiler/). With
# --top, ROOT is the project and the FOLDERs its top-level folders (compiler, render, tool, ...),
# whose includes are spelt from the project: the same rule between the trees. Only files in the
# listed folders are read, and only includes of listed folders are judged.
set -euo pipefail
top=0
if [ "${1:-}" = --top ]; then
  top=1
  shift
fi
root=${1:?usage: check_layers.sh [--top] ROOT FOLDER...}
shift
prefix=$(basename "$root")
pattern="^#include \"$prefix/"
search=("$root")
if [ $top = 1 ]; then
  pattern="^#include \"($(IFS='|'; echo "$*"))/"
  search=()
  for folder in "$@"; do search+=("$root/$folder"); done
fi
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
  [ $top = 0 ] && case $relative in testing/* | *_test.cc | *_testing.h) is_test=1 ;; esac
  while IFS= read -r line; do
    if [ $top = 1 ]; then
      target=${line#*\"}
    else
      target=${line#*\"$prefix/}
    fi
    target=${target%%/*}
    if [ $top = 0 ] && [ "$target" = testing ]; then
      if [ $is_test = 0 ]; then
        echo "$relative: test helper in non-test code: $line"
        status=1
      fi
      continue
    fi
    [ $top = 0 ] && [ "$folder" = testing ] && continue
    if [ -z "${rank[$folder]+x}" ] || [ -z "${rank[$target]+x}" ]; then
      echo "$relative: folder not in the layer list: $line"
      status=1
    elif [ "${rank[$target]}" -gt "${rank[$folder]}" ]; then
      echo "$relative: $folder includes $target, which sits above it: $line"
      status=1
    fi
  done < <(grep -E "$pattern" "$file" || true)
done < <(find "${search[@]}" -type f \( -name '*.h' -o -name '*.cc' \) -print0)
exit $status
