#!/bin/sh
# Installs the build into a temporary prefix, makes the installed program folder read-only and
# builds the sample with PREFIX/bin/kvxasm: the build succeeds, writes its outputs beside the
# source, and the settings go to $XDG_CONFIG_HOME/kvxasm, leaving the program folder as it was
# installed (the superuser, whom no permission stops, writes them beside the program instead).
#   installed_sample.sh BUILD SAMPLE_FOLDER
set -eu
build=$1
sample=$2
tmp=$(mktemp -d /tmp/kvx-install-XXXXXX)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
program="$tmp/prefix/lib/kvxasm"
test -x "$program/kvxasm"
test -f "$program/kvxasm_ui.so"
test -f "$program/KVXASM.DEF"
test -L "$tmp/prefix/bin/kvxasm"
chmod -R a-w "$tmp/prefix"
(cd "$program" && find . | sort) >"$tmp/installed.txt"

mkdir -p "$tmp/src" "$tmp/config"
cp "$sample"/*.asm "$tmp/src/"
cd "$tmp/src"
if ! XDG_CONFIG_HOME="$tmp/config" "$tmp/prefix/bin/kvxasm" -a main.asm >out.txt 2>&1; then
    cat out.txt
    exit 1
fi
test -s main.BIN
test -s main.LST
grep -q Success main.ERR
if [ "$(id -u)" -ne 0 ]; then
    test -f "$tmp/config/kvxasm/KVXASM.INI"
    (cd "$program" && find . | sort) | cmp -s - "$tmp/installed.txt"
fi
echo "installed program built the sample"
