#!/usr/bin/env python3
"""The assembler against gpasm as a user runs them: whole processes on the same generated program
(30,000 instruction lines, a label every 50, a comment on each, listing on), alternated, several
runs each; prints the median and spread of each, their ratio, how the time grows with a program
ten times larger, the start-up alone and the peak resident size. Never fails.

    bench/whole_process.py BUILD_FOLDER [RUNS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

LINES = 30000


def run(argv, cwd):
    """Runs one whole process; returns (seconds, peak resident KB, exit status)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    took = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    return took, usage.ru_maxrss, proc.returncode


def figures(times):
    med = statistics.median(times)
    return med, min(times), max(times)


def show(name, times):
    med, low, high = figures(times)
    print(f"  {name:<28} median {med * 1000:8.1f} ms   spread {low * 1000:7.1f} .. {high * 1000:7.1f} ms")
    return med


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    kvxasm = os.path.abspath(os.path.join(build, "bin", "kvxasm"))
    writer = os.path.abspath(os.path.join(build, "bin", "assemble_bench"))
    for path in (kvxasm, writer):
        if not os.access(path, os.X_OK):
            print(f"whole_process: {path} is missing (configure with -DKVX_BENCH=ON)")
            return
    gpasm = shutil.which("gpasm")
    work = tempfile.mkdtemp(prefix="kvx-whole-")
    # Each program in a folder of its own: names that differ only in letter case would
    # otherwise meet (kvxasm finds a file without regard to case).
    ours_dir = os.path.join(work, "kvxasm")
    theirs_dir = os.path.join(work, "gpasm")
    try:
        os.makedirs(ours_dir)
        os.makedirs(theirs_dir)
        for lines, name in ((LINES, "BENCH"), (LINES // 10, "SMALL"), (1, "TINY")):
            subprocess.run([writer, "--write-native", os.path.join(ours_dir, name + ".ASM"),
                            str(lines)], check=True)
            subprocess.run([writer, "--write-pic", os.path.join(theirs_dir, name.lower() + ".asm"),
                            str(lines)], check=True)

        ours = {"BENCH": [], "SMALL": [], "TINY": []}
        theirs = {"bench": [], "small": []}
        peak = 0
        failed = set()
        for _ in range(runs):
            for name in ("BENCH", "SMALL", "TINY"):
                took, rss, status = run([kvxasm, "-a", name + ".ASM"], ours_dir)
                ours[name].append(took)
                if name == "BENCH":
                    peak = max(peak, rss)
                if status != 0:
                    failed.add("kvxasm " + name)
                if gpasm and name != "TINY":
                    took, _, status = run([gpasm, name.lower() + ".asm"], theirs_dir)
                    theirs[name.lower()].append(took)
                    if status != 0:
                        failed.add("gpasm " + name.lower())
        for what in sorted(failed):
            print(f"whole_process: {what} did not build cleanly; its figures mean little")

        print(f"Whole processes, {runs} runs each, alternated:")
        ours_med = show(f"kvxasm -a, {LINES} lines", ours["BENCH"])
        ours_small = show(f"kvxasm -a, {LINES // 10} lines", ours["SMALL"])
        start_med = show("kvxasm -a, start-up alone", ours["TINY"])
        if gpasm:
            their_med = show(f"gpasm, {LINES} lines", theirs["bench"])
            their_small = show(f"gpasm, {LINES // 10} lines", theirs["small"])
            print(f"ratio: kvxasm is {their_med / ours_med:.1f} x gpasm (goal: at least 5 x)")
        else:
            their_small = 0
            print("ratio: not available (scripts/install-deps --bench installs gputils)")
        print(f"scaling: {LINES} lines take {ours_med / ours_small:.1f} x the time of "
              f"{LINES // 10} (goal: at most 11 x for 10 x the program; start-up "
              f"{start_med * 1000:.1f} ms of each)")
        if gpasm:
            print(f"         gpasm: {their_med / their_small:.1f} x")
        print(f"peak resident size of the {LINES}-line build: {peak / 1024:.1f} MB")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    try:
        main()
    except Exception as error:  # a benchmark never fails the caller
        print(f"whole_process: {error}")
