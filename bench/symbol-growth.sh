#!/usr/bin/env bash
# How the assembler's cost grows with the number of symbols: 40,000 and 160,000 EQU definitions
# named L000000 upwards (names that differ only in digits), each built by "kvxasm -a" as a whole
# process, alternated, five runs each; the medians and their ratio (linear growth is 4x).
# Never fails.
#   bench/symbol-growth.sh BUILD
set -uo pipefail
build=${1:-build}
kvxasm=$(realpath "$build/bin/kvxasm")
work=$(mktemp -d /tmp/kvx-symbols-XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 - "$work" "$kvxasm" <<'PY'
import os, statistics, subprocess, sys, time
work, kvxasm = sys.argv[1], sys.argv[2]
sizes = (40000, 160000)
for n in sizes:
    with open(os.path.join(work, f"s{n}.asm"), "w") as f:
        f.write("CHIP KVX8A01\n JMP start\n ORG 8\nstart:\n")
        f.writelines(f"L{i:06d} EQU {i % 256}\n" for i in range(n))
        f.write(" NOP\n")
times = {n: [] for n in sizes}
for _ in range(5):
    for n in sizes:
        start = time.monotonic()
        subprocess.call([kvxasm, "-a", os.path.join(work, f"s{n}.asm")],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times[n].append(time.monotonic() - start)
small, large = (statistics.median(times[n]) for n in sizes)
print(f"symbols: 40,000 definitions {small * 1000:.0f} ms, 160,000 {large * 1000:.0f} ms, "
      f"ratio {large / small:.2f} (linear growth: 4.00)")
PY
exit 0
