#!/usr/bin/env bash
# The real program end to end on Xvfb, driven by xdotool: start on the sample project and see
# its source coloured, type an error into it, build with F7, see the build's errors in the output
# window and the source at the error's line, reach the line again with F4 (next message) in the
# source and in the output window, by a double-click and with Shift+F4, type the fix and build
# again with success, rest the mouse on a constant for its data tip, show the source as a binary
# dump through the context menu, quit through the File menu during a run, and find the project
# in the settings written back; in between debug on the simulator (F11, F10, F5 and Shift+F5 with
# the PC's line followed). Screenshots go to the screens folder and must not be blank.
#
#   ide_e2e.sh <kvxasm> <kvxini> <data folder> <sample folder> <screens folder>
set -euo pipefail
kvxasm=$1 kvxini=$2 data=$3 sample=$4 screens=$5

work=$(mktemp -d /tmp/kvx-e2e-XXXXXX)
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_common.sh"
make_program "$kvxasm" "$kvxini" "$data" "$sample" "$screens"
project="$work/lamp/lamp.prj"
ini KVXASM.INI INI SIMULATE YES   # no emulator here: debugging runs on the simulator
start_xvfb 90 140

KVX_TEST_MODE=1 XDG_CONFIG_HOME="$work/config" "$work/prog/kvxasm" >"$work/out.txt" 2>"$work/err.txt" &
app=$!

state() { grep '^state ' "$work/out.txt" | tail -1; }
# Types text into the focused window.
typed() {
    focus_main
    xdotool type --delay 60 "$1"
}
# The share of strongly coloured pixels of a screenshot, in thousandths.
colour_share() {
    convert "$screens/$1.png" -colorspace HSL -channel G -separate +channel -threshold 50% \
        -format '%[fx:int(mean*1000)]' info:
}
# Answers the chip's code-option dialog that a build of the project opens (OK keeps the choices
# shown); nothing when no dialog opens within the seconds given.
answer_chip_dialog() {
    local dialog
    dialog=$(timeout "$1" xdotool search --sync --name '代码选项' | head -1) || return 1
    [ -n "$2" ] && shot "$2"
    xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    xdotool key Return
}

# The caret pane shows the caret before any key is pressed.
wait_state 'active=lamp.asm.*view=CAsmView.*caret=Ln 1, Col 1'
shot 01-project-open
# Every command of the menus, keys and buttons is answered, but for the one left to the emulator
# link, named here until it is built: the register breakpoint 32986.
left="32986"
unanswered=$(grep '^unanswered' "$work/out.txt" | tail -1)
[ -n "$unanswered" ] || fail "the program did not list its unanswered commands"
for id in ${unanswered#unanswered}; do
    case " $(echo $left) " in
    *" $id "*) ;;
    *) fail "command $id has no handler" ;;
    esac
done
# The source is drawn with the colouring lexer's colours: keywords, numbers and comments.
[ "$(colour_share 01-project-open)" -ge 2 ] || fail "the source in 01-project-open is not coloured"

# Line 20 ("XOR A,#01h") becomes an instruction that does not exist, typed over the line.
keys ctrl+Home
for _ in $(seq 1 19); do keys Down; done
wait_state 'active=lamp.asm.*caret=Ln 20, Col 1'
keys shift+End
typed '        FOO     A,#1'
wait_state 'caret=Ln 20, Col 21'

# F7 saves and builds: the output window comes to the front with the error current, after the
# source was put at the error's line.
keys F7
answer_chip_dialog 15 02-chip-options || fail "the chip's code-option dialog did not open"
wait_state 'active=Output.*caret=Ln 20, Col 1.*output=open rows=[1-9][0-9]* errors=1 current=[1-9]'
wait_state 'build=failed'
shot 02-build-output
grep -q 'FOO     A,#1' "$work/lamp/lamp.asm" || fail "the typed error was not saved first"

keys ctrl+F6
wait_state 'active=lamp.asm.*caret=Ln 20, Col 1'
shot 03-source-at-error

# F4 pressed in the source window itself lands on the error's line from the top of the file.
keys ctrl+Home
wait_state 'active=lamp.asm.*caret=Ln 1, Col 1'
keys F4
wait_state 'active=lamp.asm.*caret=Ln 20, Col 1'
shot 03-next-message-in-source

# F4, the next message, pressed in the output window lands on the error's line, from the top of
# the file.
keys ctrl+Home
wait_state 'active=lamp.asm.*caret=Ln 1, Col 1'
keys ctrl+F6
wait_state 'active=Output'
keys F4
wait_state 'active=lamp.asm.*caret=Ln 20, Col 1'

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

# Shift+F4 in the source stays on the one error.
keys ctrl+Home
wait_state 'active=lamp.asm.*caret=Ln 1, Col 1'
keys shift+F4
wait_state 'active=lamp.asm.*caret=Ln 20, Col 1'

# The fix, typed over the line, and a build that succeeds.
keys shift+End
typed '        XOR     A,#01h'
wait_state 'caret=Ln 20, Col 23'
keys F7
answer_chip_dialog 5 "" || true
wait_state 'errors=0 .*build=ok'
[ -s "$work/lamp/lamp.BIN" ] || fail "the good build wrote no image"
shot 05-build-fixed

# The mouse resting on the constant STEPS (line 7) shows its data tip.
state | grep -q 'active=Output' && keys ctrl+F6
wait_state 'active=lamp.asm'
keys ctrl+Home
wait_state 'active=lamp.asm.*caret=Ln 1, Col 1'
text=$(state | sed -n 's/.*text-at=\([-0-9]*\),\([-0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p')
read -r tx ty cw lh <<<"$text"
xdotool mousemove $((tx + cw * 2)) $((ty + 6 * lh + lh / 2))
sleep 0.2
xdotool mousemove $((tx + cw * 2 + 1)) $((ty + 6 * lh + lh / 2))
wait_state 'tip=EQU : STEPS => 0064'
shot 06-data-tip

# Debugging on the simulator. F11 without a session connects (after the notice of the switch
# to the simulator) and resets without stepping; the PC is on the first line with code, and the
# debug bars show. F11 then steps into, F10 over; F5 runs and F5 again breaks the run; Shift+F5
# ends the session and hides the bars.
answer_box() {
    local box
    box=$(timeout "$1" xdotool search --sync --name 'Tarvo Developer Studio' | head -1) || return 1
    xdotool windowfocus --sync "$box" 2>/dev/null || true
    xdotool key Return
}
keys F11
answer_box 10 || fail "the switch to the simulator was not announced"
wait_state 'dbg=2 pc=0000 pcline=10 busy=0 bars=shown'
keys F11
wait_state 'active=lamp.asm.*dbg=2 pc=0009 pcline=16 busy=0'
keys F10
wait_state 'dbg=2 pc=000A pcline=17 busy=0'
keys F10
wait_state 'dbg=2 pc=000B pcline=19 busy=0'
shot 08-pc-line
# F9 on "CALL wait" (line 22) sets a breakpoint there; F5 runs to it; F9 removes it again.
keys ctrl+Home
for _ in $(seq 1 21); do keys Down; done
wait_state 'caret=Ln 22, Col 1'
keys F9
keys F5
wait_state 'dbg=2 pc=000E pcline=22 busy=0'
shot 08-breakpoint
keys F9
keys F5
wait_state 'dbg=1 .*busy=1'
shot 09-running
keys F5
wait_state 'dbg=2 .*busy=0'
shot 10-break
keys shift+F5
wait_state 'dbg=0 .*bars=hidden'

# The context menu's "Display by binary" (its second item from the bottom) shows the file as a
# hex dump in the source window's place.
xdotool click 3
sleep 0.5
xdotool key --delay 120 Up Up Return
wait_state 'active=lamp.asm.*view=kvx::MemDump'
shot 07-binary-dump

# Quit through the File menu while a run is busy: the question "The Command will exit IDE."
# (OK) stops the run, and the program ends by itself and writes its settings. F5 without a
# session connects; the next F5 runs.
keys F5
wait_state 'dbg=2 pc=0000 .*busy=0 bars=shown'
keys F5
wait_state 'dbg=1 .*busy=1'
keys alt+f x
answer_box 10 || fail "quitting during a run asked nothing"
for _ in $(seq 1 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end after File Exit"
wait "$app" || fail "the program ended with status $?"
app=""

grep -qi "^Proj1=$project" "$work/prog/KVXASM.IN2" || fail "KVXASM.IN2 lacks the recent project"
grep -qi "^Project=$project" "$work/prog/KVXASM.INI" || fail "KVXASM.INI lacks [INI] Project"
echo "e2e: passed"
