#!/usr/bin/env bash
# "vmxmk -server" under socket activation, as vmxmk.socket starts it: systemd-socket-activate
# listens and hands the socket over (LISTEN_FDS); the server must answer on it as it does on a
# socket of its own, and bind nothing itself.
#   socket_activation.sh VMXMK LB_CLIENT EXAMPLES_DIR
set -uo pipefail
vmxmk=$1
client=$2
examples=$3

if ! command -v systemd-socket-activate > /dev/null; then
  echo "SKIP: systemd-socket-activate is not installed"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vmx-socket.XXXXXX")
activator=
cleanup() {
  [[ -n $activator ]] && kill "$activator" 2> /dev/null && wait "$activator" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [[ -s $work/log ]] && { echo "---- server output (end)" >&2; tail -5 "$work/log" >&2; }
  exit 1
}

mkdir -p "$work/in" "$work/out"
cp "$examples/sample.xml" "$work/in/42.xml"
cp "$examples/sample.jpg" "$work/in/42.jpg"
"$vmxmk" -if "$examples/sample.xml" -ii "$examples/sample.jpg" -o "$work/expected.vmf" \
  > /dev/null || fail "vmxmk cannot compile the sample"

mapfile -t ports < <("$client" ports 2)
socket_port=${ports[0]}
own_port=${ports[1]}
# The program reads the configuration file beside the name it is started under; listen_port
# names another port, so that a server that binds for itself shows.
ln -s "$(realpath "$vmxmk")" "$work/vmxmk"
printf 'listen_port=%s\ninput_dir=%s\noutput_dir=%s\n' "$own_port" "$work/in" "$work/out" \
  > "$work/vmxmk.ini"
systemd-socket-activate -l "127.0.0.1:$socket_port" "$work/vmxmk" -server > "$work/log" 2>&1 &
activator=$!

reply=$("$client" ask "$socket_port" seqid=42 15)
if [[ -z $reply ]]; then
  [[ $("$client" ask "$own_port" quit 5) == "1," ]] &&
    fail "the server bound listen_port instead of serving the passed socket"
  fail "no reply on the passed socket"
fi
[[ $reply == "0," ]] || fail "seqid=42: reply '$reply'"
cmp -s "$work/out/42.vmf" "$work/expected.vmf" || fail "job 42: wrong frame file"
[[ -z $("$client" ask "$own_port" ping) ]] || fail "the server also bound listen_port"
[[ $("$client" ask "$socket_port" seqid=42,800,600) == "9," ]] || fail "limits: not '9,'"
[[ $("$client" ask "$socket_port" QUIT) == "9," ]] || fail "QUIT: not '9,'"
[[ $("$client" ask "$socket_port" quit) == "1," ]] || fail "quit: not '1,'"
wait "$activator"
status=$?
activator=
[[ $status == 0 ]] || fail "the server ended with status $status after quit"
echo "all checks passed"
