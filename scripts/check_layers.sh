#!/usr/bin/env bash
# Checks that includes between the folders of one tree, or the files of one folder, run one way
# only.
#
#   check_layers.sh ROOT FOLDER...
#   check_layers.sh --top ROOT FOLDER...
#   check_layers.sh --files DIR NAME...
#
# FOLDERs are listed lowest first. A file in a FOLDER may include its own folder and those listed
# before it, never one listed after it. Folders joined by commas ("tool,host") stand side by side:
# each may include what lies below them, never one another (programs that share nothing but the
# layers beneath). ROOT/testing holds test helpers: only tests (*_test.cc, *_testing.h and the
# helpers themselves) may include them. Lists every include that runs backwards, and fails when
# there is one.
#
# Includes are spelt from the tree's own name ("compiler/format/build.h" inside compiler/). With
# --top, ROOT is the project and the FOLDERs its top-level folders (compiler, render, tool, ...),
# whose includes are spelt from the project: the same rule between the trees. Every top-level
# folder that holds C or C++ must be listed, so a new one cannot escape the rule.
#
# With --files, DIR is one folder without subfolders (render, tool) and the NAMEs its files'
# stems, lowest first: NAME.h, NAME.cc and NAME_test.cc may include the files of their own NAME
# and those listed before it. Every C++ file of DIR must belong to a NAME, but for tests of no
# one file, which may include any.
set -euo pipefail
mode=tree
case "${1:-}" in
  --top) mode=top; shift ;;
  --files) mode=files; shift ;;
esac
root=${1:?usage: check_layers.sh [--top|--files] ROOT NAME...}
[ $mode = tree ] && [ "${root#-}" != "$root" ] && { echo "unknown option: $root" >&2; exit 2; }
shift
declare -A rank
i=0
for group in "$@"; do
  IFS=, read -ra members <<<"$group"
  for name in "${members[@]}"; do rank[$name]=$i; done
  i=$((i + 1))
done
status=0

if [ $mode = files ]; then
  folder=$(basename "$root")
  top_name=${*: -1}
  while IFS= read -r -d '' file; do
    name=$(basename "$file")
    stem=${name%.*}
    case $name in
      *_test.cc)
        stem=${stem%_test}
        # A test of no one file (of the whole program, say) stands above them all.
        [ -z "${rank[$stem]+x}" ] && stem=$top_name ;;
    esac
    if [ -z "${rank[$stem]+x}" ]; then
      echo "$folder/$name: file not in the layer list"
      status=1
      continue
    fi
    while IFS= read -r line; do
      target=${line#*\"$folder/}
      target=${target%%\"*}
      target=${target%.*}
      if [ -z "${rank[$target]+x}" ]; then
        echo "$folder/$name: file not in the layer list: $line"
        status=1
      elif [ "${rank[$target]}" -gt "${rank[$stem]}" ]; then
        echo "$folder/$name: $stem includes $target, which sits above it: $line"
        status=1
      fi
    done < <(grep -E "^#include \"$folder/" "$file" || true)
  done < <(find "$root" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cc' -o -name '*.c' \) -print0)
  exit $status
fi

prefix=$(basename "$root")
pattern="^#include \"$prefix/"
search=("$root")
if [ $mode = top ]; then
  pattern="^#include \"($(IFS='|'; echo "${!rank[*]}"))/"
  search=()
  for folder in "${!rank[@]}"; do search+=("$root/$folder"); done
  # Every folder with C or C++ in it takes part: the files git tracks, or without git every
  # folder but build trees.
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    sources=$(git -C "$root" ls-files --cached --others --exclude-standard -- '*.h' '*.cc' '*.c')
  else
    sources=$(cd "$root" && find . -path './build*' -prune -o -type f \
      \( -name '*.h' -o -name '*.cc' -o -name '*.c' \) -print | sed 's|^\./||')
  fi
  for folder in $(echo "$sources" | grep / | cut -d/ -f1 | sort -u); do
    if [ -z "${rank[$folder]+x}" ]; then
      echo "$folder: holds C or C++ but is not in the layer list"
      status=1
    fi
  done
fi

while IFS= read -r -d '' file; do
  relative=${file#"$root"/}
  folder=${relative%%/*}
  [ "$folder" = "$relative" ] && continue  # a file at the root, e.g. CMakeLists.txt
  is_test=0
  [ $mode = tree ] && case $relative in testing/* | *_test.cc | *_testing.h) is_test=1 ;; esac
  while IFS= read -r line; do
    if [ $mode = top ]; then
      target=${line#*\"}
    else
      target=${line#*\"$prefix/}
    fi
    target=${target%%/*}
    if [ $mode = tree ] && [ "$target" = testing ]; then
      if [ $is_test = 0 ]; then
        echo "$relative: test helper in non-test code: $line"
        status=1
      fi
      continue
    fi
    [ $mode = tree ] && [ "$folder" = testing ] && continue
    if [ -z "${rank[$folder]+x}" ] || [ -z "${rank[$target]+x}" ]; then
      echo "$relative: folder not in the layer list: $line"
      status=1
    elif [ "${rank[$target]}" -gt "${rank[$folder]}" ]; then
      echo "$relative: $folder includes $target, which sits above it: $line"
      status=1
    elif [ "${rank[$target]}" = "${rank[$folder]}" ] && [ "$target" != "$folder" ]; then
      echo "$relative: $folder includes $target, which stands beside it: $line"
      status=1
    fi
  done < <(grep -E "$pattern" "$file" || true)
done < <(find "${search[@]}" -type f \( -name '*.h' -o -name '*.cc' -o -name '*.c' \) -print0)
exit $status
