#!/usr/bin/env bash
# Several "vmxmk -server" instances behind HAProxy, sharing one pair of job folders as they
# would share storage: 8 concurrent clients send their jobs through the balancer, and every
# reply and every frame file is checked. Run once with one instance behind the balancer and once
# with several, it prints the jobs per second of both side by side.
#   lb_test.sh VMXMK LB_CLIENT
# VMX_LB_JOBS: jobs per client (1000); VMX_LB_INSTANCES: instances in the second run (3).
set -uo pipefail
vmxmk=$1
client=$2
jobs=${VMX_LB_JOBS:-1000}
instances=${VMX_LB_INSTANCES:-3}
clients=8

if ! command -v haproxy > /dev/null; then
  echo "SKIP: haproxy is not installed"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vmx-lb.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/server*/log "$work"/haproxy.log; do
    [[ -s $log ]] && { echo "---- $log (end)" >&2; tail -5 "$log" >&2; }
  done
  exit 1
}

jobs_dir=$work/jobs
"$client" prepare "$jobs_dir" $((clients * jobs)) || fail "cannot prepare the jobs"
for definition in "$jobs_dir"/variants/*.xml; do
  "$vmxmk" -if "$definition" -o "${definition%.xml}.vmf" > /dev/null ||
    fail "vmxmk cannot compile $definition"
done

# Starts $1 servers and the balancer in front of them; leaves the balancer's port in $front
# and the servers' ports in $backs.
start() {
  local count=$1 i
  mapfile -t ports < <("$client" ports $((count + 1)))
  front=${ports[0]}
  backs=("${ports[@]:1}")
  local config=$work/haproxy.cfg
  cat > "$config" << EOF
global
  maxconn 1000
defaults
  mode tcp
  timeout connect 5s
  timeout client 60s
  timeout server 60s
  timeout queue 60s
frontend jobs
  bind 127.0.0.1:$front
  default_backend servers
backend servers
  balance leastconn
EOF
  for ((i = 0; i < count; i++)); do
    local folder=$work/server$i
    mkdir -p "$folder"
    printf 'listen_port=%s\ninput_dir=%s\noutput_dir=%s\nlimit_seqid=1000\n' \
      "${backs[i]}" "$jobs_dir/in" "$jobs_dir/out" > "$folder/vmxmk.ini"
    # Each instance reads the configuration file beside the name it is given.
    (exec -a "$folder/vmxmk" "$vmxmk" -server > "$folder/log" 2>&1) &
    pids+=($!)
    server_pids[i]=$!
    # A server compiles one job at a time: the balancer holds the rest in its queue.
    echo "  server s$i 127.0.0.1:${backs[i]} maxconn 1" >> "$config"
  done
  haproxy -db -f "$config" > "$work/haproxy.log" 2>&1 &
  pids+=($!)
  haproxy_pid=$!
  for port in "${backs[@]}" "$front"; do
    [[ $("$client" ask "$port" ping 20) == "9," ]] || fail "nothing answers on port $port"
  done
}

# Ends the servers with "quit", each on its own port, and the balancer.
stop() {
  local i
  for i in "${!backs[@]}"; do
    [[ $("$client" ask "${backs[i]}" quit) == "1," ]] || fail "server $i did not take quit"
    wait "${server_pids[i]}" || fail "server $i ended with status $?"
  done
  kill "$haproxy_pid"
  wait "$haproxy_pid" 2> /dev/null
}

declare -A figures
for count in 1 "$instances"; do
  rm -rf "$jobs_dir/out"
  mkdir -p "$jobs_dir/out"
  for ((b = 0; b * 1000 < clients * jobs; b++)); do mkdir -p "$jobs_dir/out/$b"; done
  start "$count"
  echo "$count instance(s) behind HAProxy, $clients clients x $jobs jobs:"
  result=$("$client" run "$front" "$clients" "$jobs" "$jobs_dir") || fail "$result"
  echo "  $result"
  figures[$count]=$(sed -n 's/.*: \([0-9]*\) jobs\/s.*/\1/p' <<< "$result")
  stop
done

echo
printf '%-28s %12s %12s\n' "jobs/s" "1 instance" "$instances instances"
printf '%-28s %12s %12s\n' "$clients clients x $jobs jobs" "${figures[1]}" "${figures[$instances]}"
