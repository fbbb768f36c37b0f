#!/usr/bin/env bash
# The source editor of the real program end to end on Xvfb: a screen reader's view of the
# source through the accessibility bus (its text, and the caret after keys typed with xdotool),
# and File Print Preview showing the source's pages. Screenshots go to the screens folder and
# must not be blank.
#
#   editor_e2e.sh <kvxasm> <kvxini> <data folder> <sample folder> <screens folder>
set -euo pipefail
# The accessibility bus lives in a session bus of the test's own.
if [ -z "${KVX_E2E_SESSION:-}" ]; then
    KVX_E2E_SESSION=1 exec dbus-run-session -- "$0" "$@" 2> >(grep -v 'fd limit' >&2)
fi
kvxasm=$1 kvxini=$2 data=$3 sample=$4 screens=$5
python=/usr/bin/python3

work=$(mktemp -d /tmp/kvx-e2e-editor-XXXXXX)
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_common.sh"
make_program "$kvxasm" "$kvxini" "$data" "$sample" "$screens"
source="$work/lamp/lamp.asm"
start_xvfb 141 190
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
bus=$!

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 KVX_TEST_MODE=1 XDG_CONFIG_HOME="$work/config" \
    "$work/prog/kvxasm" >"$work/out.txt" 2>"$work/err.txt" &
app=$!

# What the accessibility bus shows of the view named lamp.asm: its characters, caret offset and
# first line, one per line.
read_view() {
    "$python" - <<'PY'
import sys, time, pyatspi
def views(node, depth=0):
    try:
        if node.name == "lamp.asm" and "Text" in pyatspi.listInterfaces(node):
            yield node
        for i in range(node.childCount):
            yield from views(node.getChildAtIndex(i), depth + 1)
    except Exception:
        return
desk = pyatspi.Registry.getDesktop(0)
for _ in range(50):
    apps = [desk.getChildAtIndex(i) for i in range(desk.childCount)]
    found = [v for a in apps if a is not None and "kvxasm" in (a.name or "").lower()
             for v in views(a)]
    if found:
        t = found[0].queryText()
        print(t.characterCount)
        print(t.caretOffset)
        print(t.getText(0, t.characterCount).split("\n")[0])
        sys.exit(0)
    time.sleep(0.2)
sys.exit("no accessible view named lamp.asm")
PY
}

wait_state 'active=lamp.asm'
shot editor-01-source
# The reader sees the whole source (its lines joined by line feeds) and the caret at its start.
mapfile -t seen < <(read_view) || fail "the source view is not on the accessibility bus"
first=$(head -1 "$source" | tr -d '\r')
lines=$(tr -d '\r' <"$source" | sed '$a\' | wc -c)
[ "${seen[0]}" -eq $((lines - 1)) ] || fail "the reader sees ${seen[0]} characters, not $((lines - 1))"
[ "${seen[1]}" -eq 0 ] || fail "the reader's caret is at ${seen[1]}, not 0"
[ "${seen[2]}" = "$first" ] || fail "the reader's first line is '${seen[2]}', not '$first'"
# Two lines down: the caret offset follows.
keys Down Down
wait_state 'active=lamp.asm.*caret=Ln 3, Col 1'
mapfile -t seen < <(read_view)
expected=$(head -2 "$source" | tr -d '\r' | wc -c)
[ "${seen[1]}" -eq "$expected" ] || fail "after two lines the caret is at ${seen[1]}, not $expected"

# File Print Preview shows the source's pages.
keys alt+f v
preview=$(timeout 15 xdotool search --sync --name 'Print Preview' | head -1) ||
    fail "Print Preview did not open"
shot editor-02-print-preview
xdotool windowfocus --sync "$preview" 2>/dev/null || true
xdotool key Escape
for _ in $(seq 1 50); do xdotool search --name 'Print Preview' >/dev/null || break; sleep 0.1; done
xdotool search --name 'Print Preview' >/dev/null && fail "Print Preview did not close"

keys alt+f x
for _ in $(seq 1 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end after File Exit"
wait "$app" || fail "the program ended with status $?"
app=""
echo "e2e: passed"
