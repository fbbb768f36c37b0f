#!/usr/bin/env python3
"""The assembler against gpasm as a user runs them: whole processes on the same generated program
(30,000 instruction lines, a label every 50, a comment on each, listing on), alternated, several
runs each; prints the median and spread of each, their ratio, how the time grows with a program
ten times smaller (3,000 lines) and ten times larger (300,000 lines), the start-up alone (a
one-line program) and the peak resident sizes. Never fails.

The 300,000-line program is larger than any chip's program memory (and gpasm's processor's):
both assemblers read, assemble and list every line and then refuse it on the range check, so
its figure is the cost of the work on ten times the lines, not of a usable image. gpasm builds
it in fewer rounds.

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
PEAK_MEMORY = "peak_memory"    # the launcher in the build's program folder (main sets it)


def run(argv, cwd):
    """Runs one whole process through the small launcher (so that it is not charged this
    interpreter's pages); returns (seconds, peak resident KB, exit status)."""
    peak_file = os.path.join(cwd, "peak.txt")
    start = time.perf_counter()
    status = subprocess.call([PEAK_MEMORY, peak_file] + argv, cwd=cwd, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    took = time.perf_counter() - start
    with open(peak_file) as peak:
        return took, int(peak.read()), status


def figures(times):
    med = statistics.median(times)
    return med, min(times), max(times)


def show(name, times):
    med, low, high = figures(times)
    print(f"  {name:<36} median {med * 1000:8.1f} ms   spread {low * 1000:7.1f} .. {high * 1000:7.1f} ms")
    return med


# The programs: (lines, kvxasm's name, gpasm's name). gpasm builds the 300,000-line program in
# fewer rounds: it takes seconds on it.
PROGRAMS = ((LINES, "BENCH", "bench"), (LINES // 10, "SMALL", "small"),
            (LINES * 10, "LARGE", "large"), (1, "TINY", None))
# Programs that may fail on the program-memory range, by design.
TOO_LARGE = {"LARGE", "large"}


def write_programs(writer, ours_dir, theirs_dir):
    for lines, ours, theirs in PROGRAMS:
        subprocess.run([writer, "--write-native", os.path.join(ours_dir, ours + ".ASM"),
                        str(lines)], check=True)
        if theirs:
            subprocess.run([writer, "--write-pic", os.path.join(theirs_dir, theirs + ".asm"),
                            str(lines)], check=True)


def large_rounds(runs):
    return max(3, runs // 3)


def measure(kvxasm, gpasm, ours_dir, theirs_dir, runs):
    """Alternates the two programs on each size; returns times, peak sizes and failures."""
    times = {}
    peaks = {}
    failed = set()
    for round_no in range(runs):
        for lines, ours, theirs in PROGRAMS:
            jobs = [(ours, [kvxasm, "-a", ours + ".ASM"], ours_dir)]
            if gpasm and theirs and (lines <= LINES or round_no < large_rounds(runs)):
                jobs.append((theirs, [gpasm, theirs + ".asm"], theirs_dir))
            for name, argv, cwd in jobs:
                took, rss, status = run(argv, cwd)
                times.setdefault(name, []).append(took)
                peaks[name] = max(peaks.get(name, 0), rss)
                # The too-large program must fail on its range check, not crash.
                if status != 0 and not (name in TOO_LARGE and status == 1):
                    failed.add(f"{argv[0]} {name}")
    return times, peaks, failed


def report(times, peaks, have_gpasm, runs):
    print(f"Whole processes, alternated ({runs} runs each; gpasm {large_rounds(runs)} of the "
          f"{LINES * 10}-line program):")
    med = {}
    for lines, ours, theirs in PROGRAMS:
        what = "start-up alone (1 line)" if lines == 1 else f"{lines} lines"
        med[ours] = show(f"kvxasm -a, {what}", times[ours])
    if have_gpasm:
        for lines, ours, theirs in PROGRAMS:
            if theirs:
                med[theirs] = show(f"gpasm, {lines} lines", times[theirs])
        print(f"ratio: kvxasm is {med['bench'] / med['BENCH']:.1f} x gpasm on {LINES} lines "
              f"(goal: at least 10 x); {med['large'] / med['LARGE']:.1f} x on {LINES * 10}")
    else:
        print("ratio: not available (scripts/install-deps --bench installs gputils)")
    print(f"scaling: {LINES * 10} lines take {med['LARGE'] / med['BENCH']:.1f} x the time of "
          f"{LINES} (goal: at most 11 x for 10 x the program); {LINES} take "
          f"{med['BENCH'] / med['SMALL']:.1f} x the time of {LINES // 10}; start-up "
          f"{med['TINY'] * 1000:.1f} ms of each (goal: under 10 ms)")
    if have_gpasm:
        print(f"         gpasm: {med['large'] / med['bench']:.1f} x and "
              f"{med['bench'] / med['small']:.1f} x")
    print(f"peak resident size: {peaks['BENCH'] / 1024:.1f} MB for {LINES} lines, "
          f"{peaks['LARGE'] / 1024:.1f} MB for {LINES * 10}, {peaks['TINY'] / 1024:.1f} MB "
          f"for one")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    kvxasm = os.path.abspath(os.path.join(build, "bin", "kvxasm"))
    global PEAK_MEMORY
    PEAK_MEMORY = os.path.abspath(os.path.join(build, "bin", "peak_memory"))
    writer = os.path.abspath(os.path.join(build, "bin", "assemble_bench"))
    for path in (kvxasm, writer, PEAK_MEMORY):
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
        write_programs(writer, ours_dir, theirs_dir)
        times, peaks, failed = measure(kvxasm, gpasm, ours_dir, theirs_dir, runs)
        for what in sorted(failed):
            print(f"whole_process: {what} did not end as expected; its figures mean little")
        report(times, peaks, gpasm is not None, runs)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    try:
        main()
    except Exception as error:  # a benchmark never fails the caller
        print(f"whole_process: {error}")
