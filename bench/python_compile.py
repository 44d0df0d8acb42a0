"""Frames through the Python module, in one process, against one vmxmk process per frame.

    python_compile.py EXAMPLES_DIR "MEAN_MS BEST_MS CPU_MS PEAK_KIB" [COUNT]

Compiles the sample (its definition text and photo bytes) COUNT times (100,000) in memory, and
1,000 times to a file (synced and renamed as vmxmk writes it), and prints each rate beside that
of starting vmxmk per frame, as bench/measure measured it (the second argument is its line). Every
frame is compared with the first, so the figure is of correct frames.
"""

import sys
import time
from pathlib import Path

import vimox

examples = Path(sys.argv[1])
per_process_ms, _, per_process_cpu_ms, _ = map(float, sys.argv[2].split())
count = int(sys.argv[3]) if len(sys.argv) > 3 else 100_000
definition = (examples / "sample.xml").read_bytes()
photo = (examples / "sample.jpg").read_bytes()
first = vimox.compile(definition, photo)


def rate(runs: int, compile_once) -> tuple[float, float]:
    start, cpu = time.perf_counter(), time.process_time()
    for _ in range(runs):
        if compile_once() != first:
            sys.exit("a frame differs from the first")
    wall, cpu = time.perf_counter() - start, time.process_time() - cpu
    return runs / wall, cpu * 1000 / runs


def to_file():
    vimox.compile_to_file(definition, "python.vmf", photo)
    return Path("python.vmf").read_bytes()


per_process = 1000 / per_process_ms
rows = [
    ("vmxmk, one process per frame", per_process, per_process_cpu_ms),
    (f"vimox.compile, {count:,} in memory", *rate(count, lambda: vimox.compile(definition, photo))),
    ("vimox.compile_to_file, 1,000 (fsync)", *rate(1000, to_file)),
]
print("Python module: the sample, one process        frames/s    cpu ms   vs process per frame")
for name, frames, cpu in rows:
    print(f"  {name:42} {frames:9.0f} {cpu:9.3f} {frames / per_process:9.1f}x")

# How long another thread waits for the interpreter lock while a large frame is decoded or a
# definition with many findings is checked: a thread that wakes every millisecond notes its
# longest wait. The old decode (one json.loads without a hook) is shown beside it.
import json
import threading

from vimox import _vimox

actions = 100_000
large = (
    b"<frame><header><version>1</version></header><elements>"
    b"<element left='1' top='2' width='30' height='40'/></elements><actions>"
    + b"<action name='negative' id='9'/>" * actions
    + b"</actions></frame>"
)
large_frame = vimox.compile(large)
faulty = large.replace(b"name='negative'", b"name='negativ'")


def longest_wait(work) -> tuple[float, float]:
    stop, longest = False, 0.0

    def tick():
        nonlocal longest
        last = time.perf_counter()
        while not stop:
            time.sleep(0.001)
            now = time.perf_counter()
            longest, last = max(longest, now - last), now

    ticker = threading.Thread(target=tick)
    ticker.start()
    time.sleep(0.05)
    start = time.perf_counter()
    work()
    took = time.perf_counter() - start
    stop = True
    ticker.join()
    return took * 1000, longest * 1000


print(f"Interpreter lock, {actions:,} actions                 work ms   longest wait of another thread ms")
for name, work in [
    ("vimox.decode", lambda: vimox.decode(large_frame)),
    ("  (one json.loads, as before)", lambda: json.loads(_vimox.decode(large_frame)[1])),
    ("vimox.check, one finding an action", lambda: vimox.check(faulty)),
]:
    took, wait = longest_wait(work)
    print(f"  {name:42} {took:9.1f} {wait:9.1f}")
