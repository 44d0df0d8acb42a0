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
