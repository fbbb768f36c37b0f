#!/usr/bin/env bash
# The editor's figures: open and keystroke times, then Find in Files over a generated tree of
# 2,000 sources against grep -rn on the same tree. The comparison is whole process against
# whole process: find_bench is the Find in Files search engine without windows (it loads no Qt
# library) writing every result line as the find page lists it, grep -rn writes its lines; both
# to a file, alternated over eleven runs, for a rare text and a frequent one; medians and their
# ratio. Then the same search in
# the IDE's worker with its find page, in a running user interface. Never fails.
set -uo pipefail
build=${1:-build}
bench=$build/bin/editor_bench
find=$build/bin/find_bench
[ -x "$bench" ] && [ -x "$find" ] || {
    echo "editor-bench: $bench or $find is missing (configure with -DKVX_BENCH=ON)"; exit 0; }

"$bench"

tree=$(mktemp -d /tmp/kvx-fif-XXXXXX)
trap 'rm -rf "$tree"' EXIT
"$bench" --make-tree "$tree" 2000 2>/dev/null
text="COUNT_42,A"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

if ldd "$find" 2>/dev/null | grep -q libQt6; then
    echo "editor-bench: note: $find loads Qt libraries"
fi
# Both write their lines to a file: with its output on /dev/null, grep stops at the first hit of
# each file, which is not the search a user runs. The rare search finds a few hits per folder,
# the frequent one 320,000 lines.
out=$(mktemp /tmp/kvx-fif-out-XXXXXX)
trap 'rm -rf "$tree" "$out"' EXIT
into_file() { local file=$1; shift; "$@" >"$file" 2>/dev/null; }
seconds_into() {
    local start end
    start=$(date +%s.%N)
    into_file "$out" "$@"
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}
compare_search() {
    local label=$1 text=$2 ours=() theirs=() hits grep_hits m_ours m_theirs
    for run in $(seq 11); do
        ours+=("$(seconds_into "$find" "$tree" "$text")")
        theirs+=("$(seconds_into grep -rn -- "$text" "$tree")")
    done
    into_file "$out" "$find" "$tree" "$text"; hits=$(grep -c '): ' "$out")
    into_file "$out" grep -rn -- "$text" "$tree"; grep_hits=$(wc -l <"$out")
    m_ours=$(printf '%s\n' "${ours[@]}" | median)
    m_theirs=$(printf '%s\n' "${theirs[@]}" | median)
    echo "find in files, $label, over 2,000 sources (whole process, no windows, output to a" \
         "file): ${m_ours} s ($hits hits); grep -rn: ${m_theirs} s ($grep_hits hits)"
    awk -v a="$m_ours" -v b="$m_theirs" 'BEGIN {
        if (b > 0) printf "ratio:  %.2f x grep -rn (goal: at most 1.0 x)\n", a / b }'
}
compare_search "rare hits" "$text"
compare_search "frequent hits" "MOV"

ide=()
for run in 1 2 3 4 5; do
    ide+=("$("$bench" --find "$tree" "$text" 2>/dev/null | awk '{ print $2 }')")
done
echo "the same search in the IDE's worker, its find page filled: median" \
     "$(printf '%s\n' "${ide[@]}" | median) ms (user interface already running)"
exit 0
