# The helpers the end-to-end scripts share, sourced by them: a program folder of the test's own,
# an Xvfb display, waiting on the program's state lines, screenshots and keys. The sourcing script
# sets work (its temporary folder) and screens first, and app (the program's process) once it has
# started it.

cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
    [ -n "${bus:-}" ] && kill "$bus" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "e2e: $*" >&2
    echo "--- program output" >&2
    cat "$work/out.txt" >&2 || true
    [ -s "$work/err.txt" ] && cat "$work/err.txt" >&2
    exit 1
}

# A program folder of its own in work/prog, so that the settings the run writes stay in the test,
# and the sample copied to work/lamp and set as the project to open.
#   make_program <kvxasm> <kvxini> <data folder> <sample folder> <screens folder>
make_program() {
    mkdir -p "$work/prog" "$5"
    # The program's windows are the library beside it.
    cp "$1" "$(dirname "$1")/kvxasm_ui.so" "$2" "$work/prog/"
    cp -r "$3"/. "$work/prog/"
    cp -r "$4" "$work/lamp"
    ini KVXASM.INI INI Project "$work/lamp/lamp.prj"
    ini KVXASM.INI INI VERSION kvxasm   # the version of a program named kvxasm: no welcome dialog
}
ini() { "$work/prog/kvxini" set "$@"; }

# Our own display: the first free number of the range given, each script a range of its own
# (apart from the low numbers that other tests' servers pick), so that a server ending on one
# number never removes the socket of a newer server on the same number. The server writes its
# number once it accepts clients, so nothing connects before it is ready.
#   start_xvfb <first> <last>
start_xvfb() {
    local n ready="$work/xvfb-display"
    for n in $(seq "$1" "$2"); do
        [ -e "/tmp/.X$n-lock" ] && continue
        : > "$ready"
        Xvfb ":$n" -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
        xvfb=$!
        for _ in $(seq 1 200); do
            if [ -s "$ready" ]; then
                export DISPLAY=":$n"
                return 0
            fi
            kill -0 "$xvfb" 2>/dev/null || break
            sleep 0.1
        done
        kill "$xvfb" 2>/dev/null || true
        xvfb=""
    done
    fail "no display could be started"
}

# Waits until the program's latest state line matches the pattern.
wait_state() {
    for _ in $(seq 1 150); do
        grep '^state ' "$work/out.txt" 2>/dev/null | tail -1 | grep -q -- "$1" && return 0
        kill -0 "$app" 2>/dev/null || fail "the program ended while waiting for: $1"
        sleep 0.1
    done
    fail "timed out waiting for: $1"
}

# A screenshot of the whole display in the screens folder (the sourcing script's screens); it
# must not be blank.
shot() {
    sleep 0.4
    import -window root "$screens/$1.png"
    local spread
    spread=$(convert "$screens/$1.png" -colorspace gray -format '%[fx:standard_deviation]' info:)
    awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || fail "screenshot $1 is blank ($spread)"
}

focus_main() {
    local wid
    wid=$(xdotool search --name '^KVXASM' | head -1)
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
}
# Keys sent to the main window.
keys() {
    focus_main
    xdotool key --delay 80 "$@"
}
