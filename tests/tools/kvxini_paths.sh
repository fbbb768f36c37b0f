#!/bin/sh
# kvxini takes a path with a folder as given, relative to the current folder, and says why a
# write failed.
#   kvxini_paths.sh <kvxini>
kvxini=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir prog
"$kvxini" set prog/KVXASM.INI INI SIMULATE YES || fail "set into prog/ failed"
grep -q '^SIMULATE=YES' prog/KVXASM.INI || fail "prog/KVXASM.INI does not hold the key"
[ "$("$kvxini" get prog/KVXASM.INI INI SIMULATE)" = YES ] || fail "get from prog/ did not read it"
[ "$("$kvxini" get ./prog/KVXASM.INI ini simulate)" = YES ] || fail "get of ./prog/ did not read it"

"$kvxini" set missing/KVXASM.INI INI SIMULATE YES 2>err.txt && fail "set into a missing folder succeeded"
[ -s err.txt ] || fail "a failed set printed nothing"
grep -q 'missing/KVXASM.INI' err.txt || fail "the message does not name the file: $(cat err.txt)"
exit 0
