#!/usr/bin/env bash
# The editor's figures: open and keystroke times, then Find in Files over a generated tree of
# 2,000 sources against grep -rn on the same tree, both as whole processes, alternated over
# five runs; medians and their ratio. Never fails.
set -uo pipefail
build=${1:-build}
bench=$build/bin/editor_bench
[ -x "$bench" ] || { echo "editor-bench: $bench is missing (configure with -DKVX_BENCH=ON)"; exit 0; }

"$bench"

tree=$(mktemp -d /tmp/kvx-fif-XXXXXX)
trap 'rm -rf "$tree"' EXIT
"$bench" --make-tree "$tree" 2000
text="COUNT_42,A"

seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ours=() theirs=()
for run in 1 2 3 4 5; do
    ours+=("$(seconds "$bench" --find "$tree" "$text")")
    theirs+=("$(seconds grep -rn -- "$text" "$tree")")
done
hits=$("$bench" --find "$tree" "$text")
grep_hits=$(grep -rn -- "$text" "$tree" | wc -l)
m_ours=$(printf '%s\n' "${ours[@]}" | median)
m_theirs=$(printf '%s\n' "${theirs[@]}" | median)
echo "find in files over 2,000 sources: ${m_ours} s ($hits hits); grep -rn: ${m_theirs} s ($grep_hits hits)"
awk -v a="$m_ours" -v b="$m_theirs" 'BEGIN {
    if (b > 0) printf "ratio:  %.2f x grep -rn (goal: within 2 x)\n", a / b }'
exit 0
