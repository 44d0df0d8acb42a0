#!/usr/bin/env bash
# The packages are reproducible: this checkout's sources, copied to another folder, are built
# there into a build folder of another name and place (scripts/packages.sh --build-only, the
# same flags and the same date, SOURCE_DATE_EPOCH), and each package must equal byte for byte
# the one that BUILD_DIR holds, built from here. Only the folders, the files' times and the
# moment differ, so a difference is one of them reaching a package; the files that differ are
# named, and so is any of the folders found in them.
#
#   reproducible.sh BUILD_DIR [OTHER_BUILD_DIR]
#
# With OTHER_BUILD_DIR, its packages (built by hand, e.g. from another clone) are compared
# instead of building again.
set -euo pipefail
cd "$(dirname "$0")/.."
reference=$(realpath "${1:?the build folder that holds the packages}")
if [ -z "${2:-}" ] && ! git rev-parse --git-dir > /dev/null 2>&1; then
  echo "SKIP: not a git checkout: no date to build with and no list of the sources to copy"
  exit 0
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH

work=$(mktemp -d "${TMPDIR:-/tmp}/vmx-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
copy=$work/elsewhere/sources
if [ -n "${2:-}" ]; then
  out=$(realpath "$2")
else
  # The checkout's files as they are, also those not committed yet, less what git ignores (the
  # build folders); their times are those of the copy, not of the checkout.
  mkdir -p "$copy"
  git ls-files -z --cached --others --exclude-standard |
    tar --null --files-from=- --ignore-failed-read -cf - | tar -xmf - -C "$copy"
  out=$work/other-build
  bash "$copy/scripts/packages.sh" --build-only "$out" > "$work/build.log" 2>&1 || {
    tail -n 40 "$work/build.log"
    echo "FAIL: the second build failed" >&2
    exit 1
  }
fi

failures=0
shopt -s nullglob
debs=("$reference"/*.deb)
[ ${#debs[@]} -gt 0 ] || { echo "FAIL: no packages in $reference" >&2; exit 1; }
for deb in "${debs[@]}"; do
  name=$(basename "$deb")
  other=$out/$name
  if [ ! -f "$other" ]; then
    echo "FAIL: the second build made no $name" >&2
    failures=$((failures + 1))
    continue
  fi
  if cmp -s "$deb" "$other"; then
    echo "reproducible: $name"
    continue
  fi
  failures=$((failures + 1))
  echo "FAIL: $name differs between $reference and $out" >&2
  mkdir -p "$work/a" "$work/b"
  dpkg-deb --raw-extract "$deb" "$work/a/$name"
  dpkg-deb --raw-extract "$other" "$work/b/$name"
  diff -rq --no-dereference "$work/a/$name" "$work/b/$name" >&2 || true
  # Times, owners and modes are in the listing, not in the files.
  diff <(dpkg-deb --contents "$deb") <(dpkg-deb --contents "$other") | head -n 40 >&2 || true
  grep -rlaF -e "$PWD" -e "$reference" -e "$copy" -e "$out" "$work/a/$name" "$work/b/$name" |
    sed 's/^/  names a build folder: /' >&2 || true
done
for other in "$out"/*.deb; do
  [ -f "$reference/$(basename "$other")" ] ||
    { echo "FAIL: only the second build made $(basename "$other")" >&2; failures=$((failures + 1)); }
done
[ $failures = 0 ] || exit 1
echo "reproducible: ${#debs[@]} packages, byte for byte, from $reference and $out"
