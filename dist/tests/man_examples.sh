#!/usr/bin/env bash
# Runs every line of the EXAMPLES sections of the programs' manual pages, so that the pages say
# what the programs do. Each example runs in one scratch folder that holds what the pages name:
# frame.xml (man_frame.xml), photo.jpg and frame.jpg beside it, and the numbered job 42 in the
# folders of the vmxmk.ini there. A line that begins with "$ " is a command whose output follows it, up to the next
# command; that output must be what the command prints (blanks and line breaks aside, since the
# pages wrap long lines). Any other line must succeed.
#   man_examples.sh VMXMK VMFTOOL SOURCE_DIR PAGE...
set -uo pipefail
vmxmk=$(realpath "$1")
vmftool=$(realpath "$2")
source=$(realpath "$3")
shift 3
pages=()
for page in "$@"; do pages+=("$(realpath "$page")"); done

work=$(mktemp -d "${TMPDIR:-/tmp}/vmx-man.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$source/dist/tests/man_frame.xml" frame.xml
cp "$source/examples/sample.jpg" photo.jpg
cp photo.jpg frame.jpg
mkdir -p in out
cp frame.xml in/42.xml
cp photo.jpg in/42.jpg
printf 'input_dir = %s/in\noutput_dir = %s/out\n' "$work" "$work" > vmxmk.ini
mkdir bin
ln -s "$vmxmk" bin/vmxmk
ln -s "$vmftool" bin/vmftool
export PATH="$work/bin:$PATH" LC_ALL=C.UTF-8

failures=0
ran=0
# The lines of the EXAMPLES section's .EX blocks, with the roff escapes they use undone; a line
# "--" ends each block.
examples() {
  awk '/^\.SH /{inside = ($0 ~ /^\.SH EXAMPLES/)} inside && /^\.EE/{block=0; print "--"}
       inside && block{print} inside && /^\.EX/{block=1}' "$1" |
    sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\(rs/\\/g' -e 's/\\e/\\/g'
}
squeeze() { tr -s ' \n\t' '   ' | sed -e 's/^ //' -e 's/ $//'; }
check() {  # check PAGE COMMAND EXPECTED-OUTPUT|"" HAS-EXPECTED
  local got status
  got=$(bash -c "$2" 2>&1)
  status=$?
  ran=$((ran + 1))
  if ((status != 0)); then
    echo "FAIL: $1: $2: status $status: $got" >&2
    failures=$((failures + 1))
  elif [[ $4 == 1 && $(squeeze <<< "$got") != "$(squeeze <<< "$3")" ]]; then
    echo "FAIL: $1: $2: printed
$got
where the page shows
$3" >&2
    failures=$((failures + 1))
  fi
}

for page in "${pages[@]}"; do
  command="" expected="" transcript=0
  while IFS= read -r line; do
    if [[ $line == -- ]]; then
      [[ -n $command ]] && check "$page" "$command" "$expected" "$transcript"
      command="" expected="" transcript=0
    elif [[ $line == '$ '* || $transcript == 0 ]]; then
      [[ -n $command ]] && check "$page" "$command" "$expected" "$transcript"
      expected=""
      if [[ $line == '$ '* ]]; then
        command=${line#'$ '} transcript=1
      else
        command=$line transcript=0
      fi
    else
      expected+="$line"$'\n'
    fi
  done < <(examples "$page")
  [[ -n $command ]] && check "$page" "$command" "$expected" "$transcript"
done

if ((ran == 0)); then
  echo "no examples found" >&2
  exit 1
fi
if ((failures > 0)); then
  echo "$failures of $ran example lines failed"
  exit 1
fi
echo "all $ran example lines do what the pages say"
