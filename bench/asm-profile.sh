#!/usr/bin/env bash
# Where "kvxasm -a" spends its time on the generated 30,000-line program of the whole-process
# comparison: perf's sampling profile of a few runs, the functions with the largest share
# (their own time) printed. Never fails; says so when perf cannot sample here.
#   bench/asm-profile.sh [build folder] [functions]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-${BUILD:-build}}
top=${2:-15}
bin=$(cd "$build/bin" 2>/dev/null && pwd)
if [ ! -x "$bin/kvxasm" ] || [ ! -x "$bin/assemble_bench" ]; then
    echo "asm-profile: $build/bin lacks kvxasm or assemble_bench (configure with -DKVX_BENCH=ON)"
    exit 0
fi
if ! command -v perf >/dev/null 2>&1; then
    echo "asm-profile: perf is not installed (scripts/install-deps --bench installs linux-perf)"
    exit 0
fi
work=$(mktemp -d /tmp/kvx-profile-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bin/assemble_bench" --write-native "$work/BENCH.ASM" 30000 || exit 0
cat >"$work/runs" <<INNER
#!/bin/sh
cd "$work" && for i in 1 2 3 4 5; do "$bin/kvxasm" -a BENCH.ASM >/dev/null 2>&1; done
INNER
chmod +x "$work/runs"
if ! perf record -q -e cpu-clock -F 10000 -o "$work/perf.data" "$work/runs" >/dev/null 2>&1; then
    echo "asm-profile: perf cannot sample here (see /proc/sys/kernel/perf_event_paranoid)"
    exit 0
fi
echo "kvxasm -a, 30000 lines: the $top functions with the largest own share of the samples"
perf report -q -i "$work/perf.data" --comm kvxasm --no-children --sort dso,sym 2>/dev/null |
    grep -v '^$' | head -n "$top"
exit 0
