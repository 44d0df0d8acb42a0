#!/usr/bin/env bash
# Runs one command on a private X server (a display number Xvfb picks itself), with a private home
# so that nothing the web engine caches lands in the user's, and stops the server afterwards.
#
# Usage: with_xvfb.sh COMMAND [ARGUMENT]...
set -euo pipefail

WORK="$(mktemp -d "${TMPDIR:-/tmp}/site-test.XXXXXX")"
XVFB_PID=""
cleanup() {
  if [[ -n "$XVFB_PID" ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/home" "$WORK/tmp"
mkdir -m 0700 "$WORK/run"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_CACHE_HOME="$WORK/home/.cache"
export XDG_DATA_HOME="$WORK/home/.local/share" XDG_RUNTIME_DIR="$WORK/run" TMPDIR="$WORK/tmp"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 MESA_SHADER_CACHE_DISABLE=true
unset DBUS_SESSION_BUS_ADDRESS

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
for ((i = 0; i < 200; i++)); do
  [[ -s "$WORK/display" ]] && break
  sleep 0.1
done
if [[ ! -s "$WORK/display" ]]; then
  echo "FAIL: Xvfb did not start: $(cat "$WORK/xvfb.log")" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$WORK/display")"

status=0
"$@" || status=$?
exit "$status"
