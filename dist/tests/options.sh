#!/usr/bin/env bash
# --help and --version of vmxmk and Trelvan. They answer only as the sole argument, before the
# configuration file is read (and, for Trelvan, before any display is opened); every other
# argument vector behaves as it did before they existed.
#   options.sh VMXMK TRELVAN|"" VERSION EXAMPLES_DIR
set -uo pipefail
vmxmk=$1
trelvan=$2
version=$3
examples=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/vmx-options.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$examples/sample.xml" "$examples/sample.jpg" "$work/"
# Read whenever the configuration file is: its unknown key shows in the output.
echo "probe=1" > "$work/vmxmk.ini"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs vmxmk in the work folder under the name $work/vmxmk, so that it would read the file
# above; leaves the exit status in $status, standard output in $work/out and the frame file, if
# any, in $work/frame.
run() {
  rm -f "$work/sample.vmf" "$work/frame"
  (cd "$work" && exec -a "$work/vmxmk" "$vmxmk" "$@") > "$work/out" 2>&1
  status=$?
  if [[ -f $work/sample.vmf ]]; then mv "$work/sample.vmf" "$work/frame"; fi
}

run
usage_status=$status
cp "$work/out" "$work/usage"
[[ $usage_status == 255 ]] || fail "no arguments: status $usage_status, expected 255"
[[ $(head -c 34 "$work/usage") == "vimox frame maker v0.1 (20081130)" ]] ||
  fail "no arguments: no usage text"

# The sole argument.
run --help
[[ $status == 0 ]] || fail "--help: status $status, expected 0"
cmp -s "$work/out" "$work/usage" || fail "--help: output is not the usage text: $(cat "$work/out")"
run --version
[[ $status == 0 ]] || fail "--version: status $status, expected 0"
[[ $(cat "$work/out") == "vmxmk $version" ]] || fail "--version: printed '$(cat "$work/out")'"

# Anything else: the same status, output and frame file as the same vector without the extra
# arguments, or (for lone arguments) the status of a vector with no definition.
same_as=(
  "sample.xml --help|sample.xml"
  "--help sample.xml|sample.xml"
  "sample.xml --version|sample.xml"
  "--version -ii sample.jpg sample.xml|-ii sample.jpg sample.xml"
  "--help --version|--unknown"
  "--HELP|--unknown"
  "-version|--unknown"
  "--help=1|--unknown"
)
for row in "${same_as[@]}"; do
  read -ra args <<< "${row%|*}"
  read -ra reference <<< "${row#*|}"
  run "${reference[@]}"
  expected_status=$status
  cp "$work/out" "$work/expected_out"
  rm -f "$work/expected_frame"
  [[ -f $work/frame ]] && mv "$work/frame" "$work/expected_frame"
  run "${args[@]}"
  [[ $status == "$expected_status" ]] ||
    fail "${args[*]}: status $status, expected $expected_status as for '${reference[*]}'"
  cmp -s "$work/out" "$work/expected_out" || fail "${args[*]}: output differs from '${reference[*]}'"
  if [[ -f $work/expected_frame ]]; then
    cmp -s "$work/frame" "$work/expected_frame" || fail "${args[*]}: frame file differs"
  elif [[ -f $work/frame ]]; then
    fail "${args[*]}: wrote a frame file that '${reference[*]}' does not"
  fi
done
# The vectors without a definition read the configuration file and fail on the missing root.
run --HELP
[[ $status == 13 ]] || fail "--HELP: status $status, expected 13"
grep -q "invalid config key name(probe=>1)" "$work/out" || fail "--HELP: configuration not read"
# A value that looks like the option is still a value.
rm -f "$work/--help"
run -o --help sample.xml
[[ $status == 0 && -s $work/--help ]] || fail "-o --help: status $status, no frame file '--help'"

if [[ -n $trelvan ]]; then
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$trelvan" --help 2>&1)
  status=$?
  [[ $status == 0 && $out == "Usage: Trelvan "* ]] || fail "Trelvan --help: status $status: $out"
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$trelvan" --version 2>&1)
  status=$?
  [[ $status == 0 && $out == "Trelvan $version" ]] ||
    fail "Trelvan --version: status $status: $out"
else
  echo "Trelvan is not built: its --help and --version are not checked"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
