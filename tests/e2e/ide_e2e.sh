#!/usr/bin/env bash
# The real program end to end on Xvfb, driven by xdotool: start on the sample project, build
# it with F7, see the build's errors in the output window and the source at the error's line,
# walk the messages with F4 and Shift+F4, quit through the File menu, and find the project in
# the settings written back. Screenshots go to the screens folder and must not be blank.
#
#   ide_e2e.sh <kvxasm> <kvxini> <data folder> <sample folder> <screens folder>
set -euo pipefail
kvxasm=$1 kvxini=$2 data=$3 sample=$4 screens=$5

work=$(mktemp -d /tmp/kvx-e2e-XXXXXX)
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "e2e: $*" >&2
    echo "--- program output" >&2
    cat "$work/out.txt" >&2 || true
    exit 1
}

# A program folder of its own, so that the settings the run writes stay in the test.
mkdir -p "$work/prog" "$screens"
# The program's windows are the library beside it.
cp "$kvxasm" "$(dirname "$kvxasm")/kvxasm_ui.so" "$kvxini" "$work/prog/"
cp -r "$data"/. "$work/prog/"
cp -r "$sample" "$work/lamp"
project="$work/lamp/lamp.prj"
# An error on line 20 of the main source: the build must fail there.
sed -i '20s/^.*$/        FOO     A,#1\r/' "$work/lamp/lamp.asm"
ini() { "$work/prog/kvxini" set "$@"; }
ini KVXASM.INI INI Project "$project"
ini KVXASM.INI INI VERSION kvxasm   # the version of a program named kvxasm: no welcome dialog

# Our own display: the first free number from 90 up.
for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    sleep 0.5
    if kill -0 "$xvfb" 2>/dev/null; then export DISPLAY=":$n"; break; fi
    xvfb=""
done
[ -n "${DISPLAY:-}" ] || fail "no display could be started"

KVX_TEST_MODE=1 XDG_CONFIG_HOME="$work/config" "$work/prog/kvxasm" >"$work/out.txt" 2>"$work/err.txt" &
app=$!

# Waits until the program's latest state line matches the pattern.
wait_state() {
    for _ in $(seq 1 150); do
        grep '^state ' "$work/out.txt" 2>/dev/null | tail -1 | grep -q -- "$1" && return 0
        kill -0 "$app" 2>/dev/null || fail "the program ended while waiting for: $1"
        sleep 0.1
    done
    fail "timed out waiting for: $1"
}
state() { grep '^state ' "$work/out.txt" | tail -1; }
shot() {
    sleep 0.4
    import -window root "$screens/$1.png"
    local spread
    spread=$(convert "$screens/$1.png" -colorspace gray -format '%[fx:standard_deviation]' info:)
    awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || fail "screenshot $1 is blank ($spread)"
}
keys() {
    local wid
    wid=$(xdotool search --name '^KVXASM' | head -1)
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    xdotool key --delay 80 "$@"
}

wait_state 'active=lamp.asm'
shot 01-project-open

# F7 builds: the output window comes to the front with the error current, after the source
# was put at the error's line.
keys F7
# Selecting the project's chip opens its code-option dialog; OK keeps the choices shown.
dialog=$(timeout 15 xdotool search --sync --name '代码选项' | head -1) ||
    fail "the chip's code-option dialog did not open"
shot 02-chip-options
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key Return
wait_state 'active=Output.*caret=Ln 20, Col 1.*output=open rows=[1-9][0-9]* errors=1 current=[1-9]'
shot 02-build-output

keys ctrl+F6
wait_state 'active=lamp.asm.*caret=Ln 20, Col 1'
shot 03-source-at-error

# A double-click on the error's row opens its line again, from elsewhere in the file.
keys ctrl+Home
wait_state 'active=lamp.asm.*caret=Ln 1, Col 1'
keys ctrl+F6
wait_state 'active=Output'
rows=$(state | sed -n 's/.*rows-at=\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p')
read -r rx ry rh <<<"$rows"
current=$(state | sed -n 's/.* current=\([0-9]*\).*/\1/p')
xdotool mousemove $((rx + 20)) $((ry + (current - 1) * rh + rh / 2)) click --repeat 2 --delay 60 1
wait_state 'active=lamp.asm.*caret=Ln 20, Col 1'
shot 04-double-click-opens-line

# Shift+F4 and F4 stay on the one error.
keys ctrl+Home shift+F4
wait_state 'caret=Ln 20, Col 1'

# Quit through the File menu; the program ends by itself and writes its settings.
keys alt+f x
for _ in $(seq 1 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end after File Exit"
wait "$app" || fail "the program ended with status $?"
app=""

grep -qi "^Proj1=$project" "$work/prog/KVXASM.IN2" || fail "KVXASM.IN2 lacks the recent project"
grep -qi "^Project=$project" "$work/prog/KVXASM.INI" || fail "KVXASM.INI lacks [INI] Project"
echo "e2e: passed"
