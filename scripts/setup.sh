#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (skips what is already there).
set -euo pipefail
packages=(cmake g++ make pkg-config libtinyxml-dev libgtest-dev libglib2.0-dev python3-dev
  python3-pytest python3-venv python3-setuptools python3-wheel mypy libvips-dev)
if [ "${VMX_WITH_HOST:-1}" = 1 ]; then
  packages+=(libwebkit2gtk-4.1-dev libfontconfig-dev xvfb xdotool fonts-wqy-microhei imagemagick)
fi
# What checks the install, the service and the packages (validators, manual pages, HAProxy,
# Debian's packaging tools), and eatmydata for the benchmark's no-sync reference: for the tests,
# not for the main job.
if [ "${VMX_WITH_CHECKS:-1}" = 1 ]; then
  packages+=(desktop-file-utils appstream shared-mime-info libglib2.0-bin file man-db groff-base
    haproxy systemd libgdk-pixbuf2.0-bin dpkg-dev lintian zsh fish eatmydata)
fi
# Fuzzing (scripts/fuzz.sh): clang with its libFuzzer and sanitizer runtimes, and valgrind.
if [ "${VMX_WITH_FUZZ:-1}" = 1 ]; then
  packages+=(clang libclang-rt-14-dev valgrind)
fi
# Benchmarks (bench/run.sh): vipsthumbnail, the floor the renderer is measured against.
if [ "${VMX_WITH_BENCH:-1}" = 1 ]; then
  packages+=(libvips-tools)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" = 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
