#!/usr/bin/env bash
# ballsetup's command line through the real binary: a table of arguments
# with the status, standard output and standard error each must give, run
# without a terminal (a text or a refusal must never need one); a -C folder
# that cannot be entered; then a real run in tmux with -C naming a folder
# with a space, whose ball.cfg must land there.
# Usage: command_line_e2e.sh BALLSETUP SOURCE_DIR
set -euo pipefail
BIN=$(realpath "$1")
VERSION=$(cat "$2/VERSION")

work=$(mktemp -d)
aux=$(mktemp -d)
sock="ballsetup-cli-$$"
tm() { tmux -L "$sock" "$@"; }
cleanup() {
    tm kill-server 2>/dev/null || true
    chmod -R u+rwx "$work" 2>/dev/null || true
    rm -rf "$work" "$aux"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir "$work/game dir" "$work/locked"
touch "$work/a file"
help=$("$BIN" --help </dev/null) || fail "--help: status $?"
try="; try 'ballsetup --help'"
no_terminal="ballsetup: standard input and output must be a terminal"

# The version, the licence and the lack of warranty, as GNU tools give them.
version="ballsetup $VERSION
Copyright (C) 2026 The ballsetup authors.
License MIT: <https://opensource.org/license/mit>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law."

# Runs ballsetup with the arguments after the three expectations: its
# status, its standard output, its standard error (each exact; "" for none).
check() {
    local want_status=$1 want_out=$2 want_err=$3 status=0
    shift 3
    (cd "$aux" && "$BIN" "$@" </dev/null >"$aux/out" 2>"$aux/err") || status=$?
    local label="ballsetup$(printf ' [%s]' "$@")"
    [ "$status" = "$want_status" ] || fail "$label: status $status, expected $want_status"
    [ "$(cat "$aux/out")" = "$want_out" ] || fail "$label: standard output: $(head -c 300 "$aux/out")"
    [ "$(cat "$aux/err")" = "$want_err" ] || fail "$label: standard error: $(cat "$aux/err")"
    # A message is one line, whatever the argument holds.
    [ "$(wc -l <"$aux/err")" -le 1 ] || fail "$label: more than one line on standard error"
}

#     status  standard output       standard error                                   arguments
check 0       "$help"               ""                                               -h
check 0       "$help"               ""                                               --he
check 0       "$version"            ""                                               --version
check 0       "$version"            ""                                               -V
check 0       "$help"               ""                                               --help --no-such-option
check 0       "$help"               ""                                               -C "$work/missing" --help
check 2       ""                    "ballsetup: unknown option '-x'$try"             -x
check 2       ""                    "ballsetup: unknown option '-x'$try"             -Cx -x
check 2       ""                    "ballsetup: unknown option '--colour'$try"       --colour=always
check 2       ""                    "ballsetup: unknown option '--no-such-option'$try" --no-such-option --help
check 2       ""                    "ballsetup: option '--help' takes no value$try"  --help=yes
check 2       ""                    "ballsetup: option '--version' takes no value$try" --vers=1
check 2       ""                    "ballsetup: unexpected argument 'ball.cfg'$try"  ball.cfg
check 2       ""                    "ballsetup: unexpected argument 'two\\nlines'$try" "two
lines"
check 2       ""                    "ballsetup: unexpected argument '-'$try"         -C "$work" -
check 2       ""                    "ballsetup: option '-C' needs a directory$try"   -C
check 2       ""                    "ballsetup: option '--directory' needs a directory$try" --directory
check 2       ""                    "ballsetup: cannot work in '$work/missing': no such file or directory" -C "$work/missing"
check 2       ""                    "ballsetup: cannot work in '$work/a file': not a directory" --directory="$work/a file"
check 2       ""                    "ballsetup: cannot work in 'missing': no such file or directory" -C "$work" -C missing
check 2       ""                    "ballsetup: cannot work in '': no such file or directory" --directory=
# Keyboard layouts: a name XKB does not know, or one that is no name at
# all (it would be a path in xkb-data), ends the run before it starts.
check 2       ""                    "ballsetup: option '--layout' needs a keyboard layout$try" --layout
check 2       ""                    "ballsetup: XKB knows no keyboard layout 'xx'"    --layout=xx
check 2       ""                    "ballsetup: XKB knows no keyboard layout 'de:nosuch'" --layout de:nosuch
check 2       ""                    "ballsetup: '../../etc' is no keyboard layout (LAYOUT or LAYOUT:VARIANT)$try" --layout=../../etc
check 2       ""                    "$no_terminal"                                   --layout=us:dvorak
XKB_DEFAULT_LAYOUT=xx check 2 "" "ballsetup: XKB knows no keyboard layout 'xx' (XKB_DEFAULT_LAYOUT)"
# A window asked for where there is no display to open it on.
no_display="ballsetup: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset)"
DISPLAY= WAYLAND_DISPLAY= check 2 "" "$no_display"                                  --window
check 2       ""                    "ballsetup: option '--window' takes no value$try" --window=yes
# Folders that can be entered, in every spelling: the run gets as far as
# asking for a terminal, which it only does after entering them.
check 2       ""                    "$no_terminal"
check 2       ""                    "$no_terminal"                                   -C "$work/game dir"
check 2       ""                    "$no_terminal"                                   "-C$work/game dir"
check 2       ""                    "$no_terminal"                                   --directory "$work/game dir"
check 2       ""                    "$no_terminal"                                   --dir="$work/game dir"
check 2       ""                    "$no_terminal"                                   -C "$work" -C "game dir" --

# A folder the user may not enter. Root may enter any folder, so as root
# the program runs as nobody (the scratch folders must then be passable).
chmod 000 "$work/locked"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$work" "$aux"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
status=0
err=$("${as_user[@]}" "$BIN" -C "$work/locked" </dev/null 2>&1 >/dev/null) || status=$?
[ "$status" = 2 ] || fail "-C to a locked folder: status $status"
[ "$err" = "ballsetup: cannot work in '$work/locked': permission denied" ] ||
    fail "-C to a locked folder: $err"

# A text that cannot be written is a failure, not a silent success.
status=0
err=$("$BIN" --version 2>&1 >/dev/full) || status=$?
[ "$status" = 2 ] || fail "--version to a full disk: status $status"
[ "$err" = "ballsetup: cannot write to standard output: no space left on device" ] ||
    fail "--version to a full disk: $err"

# --- A run with -C naming a folder with a space, in a real terminal ---------
command -v tmux >/dev/null || { echo "tmux is missing (make test installs it)"; exit 1; }
session=cli
. "$(dirname "$0")/tmux_waits.sh"
printf 'old' >"$work/game dir/ball.cfg"
started=0
for _ in 1 2 3 4 5; do  # a new tmux server now and then dies as it starts
    if tm -f /dev/null new-session -d -x 80 -y 25 -s cli \
        "cd '$aux' && env LC_ALL=C.UTF-8 '$BIN' -C '$work/game dir'; echo \$? > '$aux/status'; sleep 600" \
        2>/dev/null; then
        started=1
        break
    fi
    sleep 0.3
done
[ "$started" = 1 ] || { fail "cannot start tmux"; exit 1; }
wait_for "1 Player or 2 Player?(1/2) :"
tm send-keys -t cli 1
wait_for "Player 1 input device"
tm send-keys -t cli j
wait_file "$aux/status"
[ "$(cat "$aux/status")" = 0 ] || fail "run with -C: status $(cat "$aux/status")"
got=$(od -An -tx1 "$work/game dir/ball.cfg" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
[ "$got" = "01 01 00 11 1e 20 2d 39 48 4b 4d 50 52" ] || fail "ball.cfg in the -C folder holds $got"
[ ! -e "$aux/ball.cfg" ] || fail "ball.cfg written in the directory the run started in"

[ "$failures" -eq 0 ] && echo "command line: all passed"
exit $((failures > 0))
