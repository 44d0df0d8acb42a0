#!/usr/bin/env bash
# Every benchmark in one run, each figure beside what it is measured against:
#
#   bash bench/run.sh
#
# payload (vmxmk against cp and a plain XOR loop), small compiles (per process, against a
# trivial process), the request server (jobs per second against one "vmxmk -seqid" process per
# job) and scale (many actions, the deepest nesting and widest elements allowed) with peak
# memory, and render (the preview renderer on a design of 10 actions over 3 elements, 800 x 600
# and 8000 x 6000, against vipsthumbnail on the same photo). Builds what it needs in build-bench/
# and works in build-bench/work/, on the disk the project lives on. VMX_BENCH_PHOTO_MIB (200) sets
# the photo's size.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
bench_setup work vmxmk vmftool measure xor_copy trivial_writer make_definition server_load \
  vimox_python render_bench vimox_render_bench
# name, then "mean best cpu peak" from measure, then the reference's mean and cpu
row() {
  awk -v name="$1" -v m="$2" -v rw="${3:-0}" -v rc="${4:-0}" 'BEGIN {
    split(m, f, " ")
    if (rw > 0) printf "  %-34s %9.1f %9.1f %8.2fx %8.2fx\n", name, f[1], f[3], f[1] / rw, f[3] / rc
    else printf "  %-34s %9.1f %9.1f\n", name, f[1], f[3]
  }'
}

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)," \
  "$(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo)," \
  "Linux $(uname -r), work folder on $(stat -f -c %T .) ($(df --output=source . | tail -1)),"\
  "load average $(cut -d' ' -f1 /proc/loadavg) at the start"
echo

# --- payload -----------------------------------------------------------------------------
# The tools take turns, five rounds, so that a busy moment of the machine does not fall on one of
# them alone; each starts with nothing left to write back from the one before (sync), and shows
# its best wall time and its mean CPU time.
mib="${VMX_BENCH_PHOTO_MIB:-200}"
head -c "${mib}M" /dev/urandom >photo.jpg
"$bin/make_definition" actions 1 >one.xml
cat photo.jpg >/dev/null
names=("cp" "cp, then fsync" "XOR loop, 64 KiB buffer" "XOR loop, then fsync"
  "vmxmk (fsync and rename)")
commands=("cp photo.jpg copy.jpg" "sh -c 'cp photo.jpg copy.jpg && sync copy.jpg'"
  "$bin/xor_copy photo.jpg xor.bin" "$bin/xor_copy photo.jpg xor.bin --fsync"
  "$vmxmk -if one.xml -ii photo.jpg -o payload.vmf")
declare -a best cpu
for round in 1 2 3 4 5; do
  for i in "${!commands[@]}"; do
    sync
    read -r _ wall used _ <<<"$(eval measure 1 "${commands[$i]}")"
    best[i]="$(awk -v a="${best[i]:-1e300}" -v b="$wall" 'BEGIN { print (b < a) ? b : a }')"
    cpu[i]="$(awk -v a="${cpu[i]:-0}" -v b="$used" 'BEGIN { print a + b / 5 }')"
  done
done
echo "Payload: a ${mib} MiB photo, 5 rounds   best wall ms  cpu ms  wall/(cp+fsync) cpu/(cp+fsync)"
for i in "${!names[@]}"; do
  row "${names[$i]}" "${best[$i]} 0 ${cpu[$i]} 0" "${best[1]}" "${cpu[1]}"
done
rm -f photo.jpg copy.jpg xor.bin payload.vmf
echo

# --- small compiles ----------------------------------------------------------------------
# Both durable: the trivial writer writes a file of the frame's size beside its output, syncs it
# and renames it, which is what the compiler's guarantee needs and no more.
runs=200
head -c 1024 /dev/urandom >small.jpg
"$vmxmk" -if one.xml -ii small.jpg -o small.vmf >/dev/null
small_size="$(stat -c %s small.vmf)"
# The same compile into a folder of 100,000 frames: a compile looks for the temporary files that
# killed compiles left by name, so the folder's size should not show.
mkdir crowded
(cd crowded && seq -f '%.0f.vmf' 1 100000 | xargs touch)
# They take turns, four rounds of a quarter each, so that a slow moment of the machine does not
# fall on one of them alone; the figures are the means over all the rounds.
small_trivial="" small_vmxmk="" small_crowded=""
for round in 1 2 3 4; do
  small_trivial+="$(measure $((runs / 4)) "$bin/trivial_writer" trivial.out "$small_size")"$'\n'
  small_vmxmk+="$(measure $((runs / 4)) "$vmxmk" -if one.xml -ii small.jpg -o small.vmf)"$'\n'
  small_crowded+="$(measure $((runs / 4)) "$vmxmk" -if one.xml -ii small.jpg \
    -o crowded/small.vmf)"$'\n'
done
rm -rf crowded
mean_of_rounds() {  # "mean best cpu peak" lines of measure, one per round
  awk 'NF { n++; w += $1; c += $3; if ($4 > p) p = $4 } END { print w / n, 0, c / n, p }' <<<"$1"
}
trivial="$(mean_of_rounds "$small_trivial")"
echo "Small compiles: $runs processes, each             wall ms    cpu ms  wall/triv cpu/triv"
row "trivial durable writer, $small_size bytes" "$trivial" "$(cut -d' ' -f1 <<<"$trivial")" \
  "$(cut -d' ' -f3 <<<"$trivial")"
row "vmxmk, one action, 1 KiB photo" "$(mean_of_rounds "$small_vmxmk")" \
  "$(cut -d' ' -f1 <<<"$trivial")" "$(cut -d' ' -f3 <<<"$trivial")"
row "the same, beside 100,000 frames" "$(mean_of_rounds "$small_crowded")" \
  "$(cut -d' ' -f1 <<<"$trivial")" "$(cut -d' ' -f3 <<<"$trivial")"
echo

# --- request server ----------------------------------------------------------------------
# Every figure durable (each reply means the frame file is on the disk) except the reference
# run under eatmydata, where every sync is a no-op: the ratio between the two is what the syncs
# cost. The server uses its default number of workers (one per core).
jobs=200
mkdir -p jobs/in jobs/out
for ((n = 1; n <= jobs; n++)); do
  cp one.xml "jobs/in/$n.xml"
  cp small.jpg "jobs/in/$n.jpg"
done
ln -s "$vmxmk" jobs/vmxmk
printf 'input_dir=%s\noutput_dir=%s\n' "$work/jobs/in" "$work/jobs/out" >jobs/vmxmk.ini
per_process="$(measure "$jobs" "$work/jobs/vmxmk" -seqid '{}')"
nosync=""
if command -v eatmydata >/dev/null; then
  nosync=eatmydata
else
  echo "(eatmydata is not installed: the no-sync reference rows are left out)"
fi
echo "Server: 800 jobs, median of 3      jobs/s  p50 ms  p99 ms  vs no-sync  vs process per job"
awk -v m="$per_process" 'BEGIN { split(m, f, " ");
  printf "  %-30s %8.0f %7.2f %7s %10s %10s\n", "vmxmk -seqid, one per job", 1000 / f[1], f[1], "",
         "", "1.00x" }'
server_row() {  # name, server_load output, reference rate (or empty)
  awk -v m="$per_process" -v name="$1" -v ref="${3:-}" '
    /requests\/s/ { rate = $4 } /latency/ { p50 = $4; p99 = $8 }
    END { split(m, f, " ");
          printf "  %-30s %8.0f %7.2f %7.2f %10s %9.2fx\n", name, rate, p50, p99,
                 ref == "" ? "" : sprintf("%.2fx", rate / ref), rate * f[1] / 1000 }' <<<"$2"
}
# The rate of a server run, for sorting.
rate_of() { awk '/requests\/s/ { print $4 }' <<<"$1"; }
# Of several runs (one per argument), the one with the median rate.
median_run() {
  local runs=("$@") sorted
  sorted="$(for i in "${!runs[@]}"; do echo "$(rate_of "${runs[$i]}") $i"; done | sort -g)"
  local index
  index="$(awk -v n="${#runs[@]}" 'NR == int((n + 1) / 2) { print $2 }' <<<"$sorted")"
  printf '%s' "${runs[$index]}"
}
# Runs a few seconds apart differ by a fifth and more on a shared machine: each row is the median
# of three, the durable and the no-sync runs taken in turn so that both meet the same moments.
for clients in 1 4 16; do
  silent=$(((clients + 3) / 4))
  args=("$clients" $((800 / clients)) 100 "$silent")
  references=() durables=()
  for round in 1 2 3; do
    if [[ -n "$nosync" ]]; then references+=("$("$nosync" "$bin/server_load" "${args[@]}")"); fi
    durables+=("$("$bin/server_load" "${args[@]}")")
  done
  reference=""
  if [[ -n "$nosync" ]]; then
    reference="$(median_run "${references[@]}")"
    server_row "$clients clients, syncs no-ops" "$reference"
  fi
  server_row "$clients clients, $silent silent, durable" "$(median_run "${durables[@]}")" \
    "$(rate_of "$reference")"
done
# Clients that connect and say nothing wait for their 5 s deadline in the server's table, not in
# the listen queue in front of the others: what 2,000 of them cost a job behind them.
"$bin/server_load" 1 1 1 0 2000 | awk '/silent connections/ {
  printf "  %-30s %8s %7.1f ms from request to reply\n", "one job behind " $4 " silent", "", $9 }'
echo

# --- scale -------------------------------------------------------------------------------
echo "Scale: one compile, mean of 3               definition  wall ms    cpu ms  peak MiB"
scale() {
  local name="$1" file="$2"
  local m
  m="$(measure 3 "$vmxmk" -if "$file" -o scale.vmf)"
  awk -v name="$name" -v m="$m" -v size="$(stat -c %s "$file")" 'BEGIN { split(m, f, " ");
    printf "  %-38s %7.1f MB %8.1f %9.1f %9.1f\n", name, size / 1e6, f[1], f[3], f[4] / 1024 }'
}
for n in 1000 10000 100000; do
  "$bin/make_definition" actions "$n" >"actions-$n.xml"
  scale "$n actions" "actions-$n.xml"
done
"$bin/make_definition" nesting 500 >nesting.xml
scale "nesting 500 levels (the most allowed)" nesting.xml
"$bin/make_definition" attributes 100 1000 >attributes.xml
scale "100 elements x 1000 attributes" attributes.xml
echo

# --- vmftool memory ----------------------------------------------------------------------
# Reading a large legitimate frame: the target is a peak of at most twice the file plus 20 MB.
"$bin/make_definition" actions 500000 >actions-500000.xml
"$vmxmk" -if actions-500000.xml -o big.vmf >/dev/null
size="$(stat -c %s big.vmf)"
echo "vmftool on a 500,000-action frame ($(awk -v s="$size" 'BEGIN { printf "%.1f MB", s / 1e6 }'))" \
  "   wall ms    cpu ms  peak MiB  peak/target"
for command in "dump" "dump --json" "xml"; do
  # shellcheck disable=SC2086
  m="$(measure 1 "$vmftool" $command big.vmf)"
  awk -v name="vmftool $command" -v m="$m" -v size="$size" 'BEGIN { split(m, f, " ");
    target = 2 * size + 20e6
    printf "  %-40s %9.1f %9.1f %9.1f %10.2fx\n", name, f[1], f[3], f[4] / 1024, f[4] * 1024 / target }'
done
echo
# --- render ------------------------------------------------------------------------------
bash "$project/bench/render.sh"
echo

# --- Python module -----------------------------------------------------------------------
sample="$project/examples"
per_frame="$(measure 200 "$vmxmk" -if "$sample/sample.xml" -ii "$sample/sample.jpg" -o per.vmf)"
PYTHONPATH="$project/$build/python" /usr/bin/python3 "$project/bench/python_compile.py" "$sample" \
  "$per_frame" "${VMX_BENCH_PYTHON_COMPILES:-100000}"
echo
"$vmxmk" -if "$sample/sample.xml" -ii "$sample/sample.jpg" -o sample.vmf >/dev/null
"$bin/vimox_render_bench" sample.vmf "$vmftool" "${VMX_BENCH_C_RENDERS:-2000}" 100
echo
echo "Load average $(cut -d' ' -f1-3 /proc/loadavg) at the end."
