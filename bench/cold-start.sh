#!/usr/bin/env bash
# Cold start of the IDE: from starting kvxasm to its first painted main window, on Xvfb.
# Runs the program several times and prints each time and the median (goal: below 0.5 s).
# Never fails.
#   bench/cold-start.sh [build folder] [runs]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-${BUILD:-build}}
runs=${2:-7}
bin=$(cd "$build/bin" 2>/dev/null && pwd)/kvxasm
if [ ! -x "$bin" ]; then
    echo "cold-start: $bin is missing"
    exit 0
fi
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "cold-start: xvfb-run is not installed"
    exit 0
fi
work=$(mktemp -d /tmp/kvx-coldstart-XXXXXX)
trap 'rm -rf "$work"' EXIT
cat >"$work/measure" <<'INNER'
#!/usr/bin/env bash
# One Xvfb for all runs; each run's time is what it took until the program said "painted".
bin=$1; runs=$2
export KVX_REPORT_PAINT=1 XDG_CONFIG_HOME=$3/config
for i in $(seq 1 "$runs"); do
    start=$(date +%s.%N)
    coproc APP { exec "$bin" 2>/dev/null; }
    if read -r -t 20 line <&"${APP[0]}" && [ "$line" = painted ]; then
        end=$(date +%s.%N)
        awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
    else
        echo "failed"
    fi
    kill "$APP_PID" 2>/dev/null
    wait "$APP_PID" 2>/dev/null
done
INNER
chmod +x "$work/measure"
times=$(xvfb-run -a -s "-screen 0 1280x800x24" "$work/measure" "$bin" "$runs" "$work")
echo "cold start to the first painted main window (s):" $times
echo "$times" | grep -v failed | sort -n | awk '
    { t[NR] = $1 }
    END {
        if (NR == 0) { print "median: not available"; exit }
        m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
        printf "median: %.3f s over %d runs (goal: below 0.5 s)\n", m, NR
    }'
exit 0
