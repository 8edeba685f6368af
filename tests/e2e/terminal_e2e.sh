#!/usr/bin/env bash
# ballsetup in a real terminal (tmux, 80x25): a two-player run with a remap,
# screens read back from the pane, ball.cfg checked, the terminal given back;
# then SIGTERM during a capture; then terminals of other kinds (delays in
# their control strings, a locale that is not UTF-8, no alternate screen),
# with the raw output stream read as well.
set -euo pipefail
BIN=$(realpath "$1")
command -v tmux >/dev/null || { echo "tmux is missing (make test installs it)"; exit 1; }

work=$(mktemp -d)
aux=$(mktemp -d)  # the raw output stream and the start signal, out of the run's directory
raw="$aux/raw"
sock="ballsetup-e2e-$$"
tm() { tmux -L "$sock" "$@"; }
cleanup() { tm kill-server 2>/dev/null || true; rm -rf "$work" "$aux"; }
trap cleanup EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
session=e2e
. "$(dirname "$0")/tmux_waits.sh"
flags() { tm display-message -p -t e2e '#{alternate_on} #{cursor_flag}'; }
# The ballsetup the pane runs, in the pane's session (the pane's process
# leads it): a child of the pane's shell, or of the interactive shell that
# the user's own shell starts there. Other tests run the same program at
# the same time, so its name alone does not tell.
program_pid() {
    pgrep -n -s "$(tm display-message -p -t e2e '#{pane_pid}')" -f "^$BIN\$" || true
}

expect_screen() {  # name, expected text on stdin (25 rows)
    local want got
    want=$(cat)
    got=$(pane)
    if [ "$got" != "$want" ]; then
        fail "screen '$1' differs"
        diff <(echo "$want") <(echo "$got") || true
    fi
}

new_session() {  # name, columns, rows, command
    # A new tmux server now and then dies as it starts: try again.
    for _ in 1 2 3 4 5; do
        tm -f /dev/null new-session -d -x "$2" -y "$3" -s "$1" "$4" 2>/dev/null &&
            tm set-option -t "$1" status off >/dev/null 2>&1 && return 0
        sleep 0.3
    done
    fail "cannot start tmux"
    return 1
}

start() {  # start ballsetup in a fresh 80x25 pane, in $work, with the environment $1
    local env=${1:-LC_ALL=C.UTF-8}
    rm -f "$work/status" "$work/after" "$aux/go" "$raw"
    tm kill-server 2>/dev/null || true
    new_session e2e 80 25 \
        "cd '$work' && until [ -e '$aux/go' ]; do sleep 0.05; done; stty -g > before && echo SHELL-SCREEN && env $env '$BIN'; echo \"EXIT=\$?\" > status; stty -g > after; sleep 600"
    # Everything the pane is sent, from the first byte on.
    tm pipe-pane -t e2e -o "cat >> '$raw'"
    touch "$aux/go"
}

# Keys a moment apart, as typed. The pause is pacing only: the program
# takes keys that arrive together as type-ahead, and a key that must come
# after a prompt's flush (the y of the remap question) is sent only once
# the prompt shows.
send() { tm send-keys -t e2e "$@"; sleep 0.15; }

# The remap box as the scenario scripts draw it (tests/scenarios/remap_box.txt:
# rows 3-22, @ over the prompt's cells, 1-5 over each label's five), on the
# pane's 25 rows.
remap_box() {  # player, prompt, then the labels of Up, Left, Right, Down and Fire
    local prompt="PLAYER $1: $2" line row text cells fill slot rows=()
    prompt=${prompt%"${prompt##*[! ]}"}
    shift 2
    for _ in $(seq 25); do rows+=(""); done
    while IFS= read -r line; do
        [[ $line =~ ^([0-9]+)\|(.*)$ ]] || continue
        row=${BASH_REMATCH[1]} text=${BASH_REMATCH[2]}
        if [[ $text =~ @+ ]]; then
            cells=${BASH_REMATCH[0]}
            printf -v fill '%-*s' "${#cells}" "$prompt"
            text=${text/"$cells"/$fill}
        fi
        for slot in 1 2 3 4 5; do text=${text/"$slot$slot$slot$slot$slot"/${!slot}}; done
        rows[row - 1]=$text
    done < "$(dirname "$0")/../scenarios/remap_box.txt"
    printf '%s\n' "${rows[@]}"
}
blank_rows() { for _ in $(seq "$1"); do echo; done; }

# --- A two-player run: player 1 remaps, player 2 takes the joystick ---------
printf 'old' > "$work/ball.cfg"
start
wait_for "1 Player or 2 Player?(1/2) :"
{ blank_rows 11; echo "                        1 Player or 2 Player?(1/2) :"; blank_rows 13; } | expect_screen "player count"
[ "$(flags)" = "1 0" ] || fail "alternate screen on and cursor hidden expected, got $(flags)"
# Esc before another wrong answer: should the run read Esc and 7 in one
# go on a loaded machine, that is Alt+7, no answer either, so 2 alone
# answers whatever the timing.
send Escape
send 7
send 2
wait_for "Player 1 input device"
{ blank_rows 11; echo "              Player 1 input device :- Keyboard or Joystick (K/J) :"; blank_rows 13; } | expect_screen "player 1 device"
send k
wait_for "Remap keyboard"
remap_box 1 "Remap keyboard(Y/N)?            " "  W  " "  A  " "  D  " "  X  " "SPACE" | sed 's/ *$//' | expect_screen "player 1 remap"
send y
wait_for "Press key selection"
remap_box 1 "(Press key selection.)          " "▒▒▒▒▒" "  A  " "  D  " "  X  " "SPACE" | sed 's/ *$//' | expect_screen "capture, first slot"
send Up
send Left
send F5
send Tab
wait_for "  TAB"
remap_box 1 "(Press key selection.)          " "  UP " " LEFT" "  F5 " " TAB " "▒▒▒▒▒" | sed 's/ *$//' | expect_screen "capture, fifth slot"
# Too small a window asks for more room; back at 80x25 the screen is whole again.
tm resize-window -t e2e -x 70 -y 20
wait_for "Make the terminal at least 80x24 to go on"
tm resize-window -t e2e -x 80 -y 25
wait_for "  TAB"
remap_box 1 "(Press key selection.)          " "  UP " " LEFT" "  F5 " " TAB " "▒▒▒▒▒" | sed 's/ *$//' | expect_screen "after a resize"
send 9
wait_for "Player 2 input device"
send J
wait_file "$work/status"
[ "$(cat "$work/status")" = "EXIT=0" ] || fail "exit status: $(cat "$work/status")"
got=$(od -An -tx1 "$work/ball.cfg" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
[ "$got" = "02 00 01 48 4b 3f 0f 0a 48 4b 4d 50 52" ] || fail "ball.cfg holds $got"
wait_file "$work/after"
[ "$(flags)" = "0 1" ] || fail "terminal not given back (alternate, cursor): $(flags)"
pane | grep -qF SHELL-SCREEN || fail "the shell's screen did not come back"
cmp -s "$work/before" "$work/after" || fail "terminal modes changed by the run"
[ "$(ls "$work" | tr '\n' ' ')" = "after ball.cfg before status " ] || fail "files left: $(ls "$work")"

# --- Keys in one write: 2jk, then Ctrl+Left and keypad keys ------------------
# The k has reached the program before player 2's prompt and is discarded
# there; Ctrl+Left at the prompt is no K; the keypad keys are the keypad's.
cfg() { od -An -tx1 "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
rm -f "$work/ball.cfg"
start
wait_for "1 Player or 2 Player"
send -l 2jk
wait_for "Player 2 input device"
send C-Left
send k
wait_for "PLAYER 2: Remap keyboard"
send y
wait_for "Press key selection"
for key in KP* KP+ KP- KP/ KPEnter; do send "$key"; done
wait_file "$work/status"
[ "$(cat "$work/status")" = "EXIT=0" ] || fail "burst run exit status: $(cat "$work/status")"
got=$(cfg "$work/ball.cfg")
[ "$got" = "02 01 00 11 1e 20 2d 39 37 4e 4a 35 1c" ] || fail "burst run: ball.cfg holds $got"

# --- Keys typed before the program starts wait for it ---------------------------
rm -f "$work/ball.cfg" "$work/status" "$work/go"
tm kill-server 2>/dev/null || true
new_session e2e 80 25 \
    "cd '$work' && while [ ! -e go ]; do sleep 0.05; done; '$BIN'; echo \"EXIT=\$?\" > status; sleep 600"
send -l 2jk
wait_for "2jk"  # echoed by the terminal while nothing reads it
touch "$work/go"
wait_for "Player 2 input device"
send k
wait_for "PLAYER 2: Remap keyboard"
send n
wait_file "$work/status"
got=$(cfg "$work/ball.cfg")
[ "$got" = "02 01 00 11 1e 20 2d 39 48 4b 4d 50 52" ] || fail "typed ahead: ball.cfg holds $got"

# --- Keys typed while the terminal is too small wait for the screen ------------
# k and y typed then would answer player 1's prompt and the hidden remap
# question one after the other; held back, they arrive together once the
# screen is shown again, and the y is discarded before the question.
rm -f "$work/ball.cfg"
start
wait_for "1 Player or 2 Player"
send 1
wait_for "Player 1 input device"
tm resize-window -t e2e -x 70 -y 20
wait_for "Make the terminal at least 80x24 to go on"
send k
send y
tm resize-window -t e2e -x 80 -y 25
wait_for "PLAYER 1: Remap keyboard"
send n
wait_file "$work/status"
got=$(cfg "$work/ball.cfg")
[ "$got" = "01 00 00 11 1e 20 2d 39 48 4b 4d 50 52" ] || fail "keys held while small: ball.cfg holds $got"

# --- SIGTERM while a capture waits -------------------------------------------
printf '\x01\x01\x00\x11\x1e\x20\x2d\x39\x48\x4b\x4d\x50\x52' > "$work/ball.cfg"
cp "$work/ball.cfg" "$work/expected.cfg"
start
wait_for "1 Player or 2 Player"
send 1
send k
wait_for "Remap keyboard"
send y
wait_for "Press key selection"
pid=$(program_pid)
[ -n "$pid" ] || fail "no ballsetup process"
kill -TERM "$pid"
wait_file "$work/status"
[ "$(cat "$work/status")" = "EXIT=143" ] || fail "SIGTERM exit status: $(cat "$work/status")"
wait_file "$work/after"
cmp -s "$work/ball.cfg" "$work/expected.cfg" || fail "ball.cfg changed by an interrupted run"
[ "$(flags)" = "0 1" ] || fail "terminal not given back after SIGTERM: $(flags)"
cmp -s "$work/before" "$work/after" || fail "terminal modes not restored after SIGTERM"
! compgen -G "$work/ball.cfg.*" > /dev/null || fail "scratch file left behind"

# --- Suspend and resume from an interactive shell ------------------------------
tm kill-server 2>/dev/null || true
new_session e2e 80 25 "cd '$work' && PS1='sh\$ ' bash --norc --noprofile -i"
wait_for "sh\$"
send "'$BIN'" Enter
wait_for "1 Player or 2 Player"
pid=$(program_pid)
kill -TSTP "$pid"
wait_for "Stopped"
[ "$(flags)" = "0 1" ] || fail "terminal not given back on suspend: $(flags)"
send fg Enter
wait_for "1 Player or 2 Player"
[ "$(flags)" = "1 0" ] || fail "dialog screen not taken again on resume: $(flags)"
kill -TERM "$pid"
wait_for "sh\$"
[ "$(flags)" = "0 1" ] || fail "terminal not given back after SIGTERM: $(flags)"
# Without an alternate screen (linux) the shell's "Stopped" lands on a
# cleared screen, and the dialog comes back whole.
tm send-keys -t e2e clear Enter
send "LC_ALL=C.UTF-8 TERM=linux '$BIN'" Enter
wait_for "1 Player or 2 Player"
pid=$(program_pid)
kill -TSTP "$pid"
wait_for "Stopped"
if pane | grep -qF "1 Player or 2 Player"; then fail "linux: the dialog's screen was left behind on suspend"; pane; fi
send fg Enter
wait_for "1 Player or 2 Player"
kill -TERM "$pid"
wait_for "Terminated"

# --- Delays in the terminal's control strings (vt100: "$<5>" and more) ---------
rm -f "$work/ball.cfg"
start "LC_ALL=C.UTF-8 TERM=vt100"
wait_for "1 Player or 2 Player?(1/2) :"
send 1
send k
wait_for "Remap keyboard"
remap_box 1 "Remap keyboard(Y/N)?            " "  W  " "  A  " "  D  " "  X  " "SPACE" | sed 's/ *$//' | expect_screen "vt100 remap"
send n
wait_file "$work/status"
[ "$(cat "$work/status")" = "EXIT=0" ] || fail "vt100 exit status: $(cat "$work/status")"
if grep -qF '$<' "$raw"; then fail "terminfo delays reached the terminal as text"; fi
# No alternate screen: the dialog is not left behind.
if pane | grep -qF "PLAYER 1"; then fail "vt100: the dialog's screen was left behind"; pane; fi

# --- A locale that is not UTF-8: the terminal's own line drawing ---------------
# tmux's description has U8#1 (the switch to the line-drawing set may be
# ignored in UTF-8 mode); NCURSES_NO_UTF8_ACS=0 says it is kept.
start "LC_ALL=C NCURSES_NO_UTF8_ACS=0"
wait_for "1 Player or 2 Player?(1/2) :"
send 1
send k
wait_for "Remap keyboard"
send y
wait_for "Press key selection"
# The pane's text shows the line-drawing set's letters (l q k x t u m j a),
# which the terminal draws as single lines and the checkerboard. sed's y
# maps characters, not bytes, only in a UTF-8 locale, whatever the caller's.
remap_box 1 "(Press key selection.)          " "▒▒▒▒▒" "  A  " "  D  " "  X  " "SPACE" |
    LC_ALL=C.UTF-8 sed 's/ *$//; y/╔═╗║╟─╢╚╝▒/lqkxtqumja/' | expect_screen "capture in the line-drawing set"
send Up Left Right Down Space
wait_file "$work/status"
[ "$(cat "$work/status")" = "EXIT=0" ] || fail "LC_ALL=C exit status: $(cat "$work/status")"
if LC_ALL=C grep -q $'[\x80-\xff]' "$raw"; then fail "UTF-8 bytes reached a terminal whose locale is not UTF-8"; fi
# As tmux's description has it: the box in ASCII, no switch sent.
start "LC_ALL=C"
wait_for "1 Player or 2 Player?(1/2) :"
send 1
send k
wait_for "Remap keyboard"
send y
wait_for "Press key selection"
remap_box 1 "(Press key selection.)          " "#####" "  A  " "  D  " "  X  " "SPACE" |
    LC_ALL=C.UTF-8 sed 's/ *$//; y/╔═╗║╟─╢╚╝/+-+|+-+++/' | expect_screen "capture in ASCII under U8#1"
send Up Left Right Down Space
wait_file "$work/status"
[ "$(cat "$work/status")" = "EXIT=0" ] || fail "LC_ALL=C, U8#1 exit status: $(cat "$work/status")"
if grep -qF $'\x1b(0' "$raw" || grep -qF $'\x0e' "$raw"; then fail "the line-drawing switch was sent under U8#1"; fi

# --- No alternate screen (linux): the write error said once, the dialog gone --
# The directory comes once the dialog runs: one there before would be
# refused before the first question.
rm -f "$work/ball.cfg"
start "LC_ALL=C.UTF-8 TERM=linux"
wait_for "1 Player or 2 Player?(1/2) :"
mkdir "$work/ball.cfg"
send 1
send j
wait_file "$work/status"
[ "$(cat "$work/status")" = "EXIT=1" ] || fail "linux, unwritable ball.cfg: $(cat "$work/status")"
[ "$(pane | grep -c "^ballsetup: cannot write ball.cfg: a directory has that name$")" = 1 ] || { fail "the write error is not shown exactly once"; pane; }
rmdir "$work/ball.cfg"
# SIGTERM there: the shell's words land on a cleared screen, not in the box.
start "LC_ALL=C.UTF-8 TERM=linux"
wait_for "1 Player or 2 Player"
send 1
send k
wait_for "Remap keyboard"
pid=$(program_pid)
kill -TERM "$pid"
wait_file "$work/status"
if pane | grep -qF "PLAYER 1"; then fail "linux: the dialog's screen was left behind after SIGTERM"; pane; fi
rm -f "$work/ball.cfg"

# --- Too small a terminal, and no terminal at all -------------------------------
new_session small 60 20 "'$BIN' 2> '$work/small.err'; echo \$? > '$work/small.status'; sleep 600"
wait_file "$work/small.status"
small=$(cat "$work/small.status")
[ "$small" = "2" ] || fail "a 60x20 terminal should be refused, exit $small"
grep -q "needs at least 80x24" "$work/small.err" || fail "no clear message for a small terminal: $(cat "$work/small.err")"
rm -f "$work/ball.cfg"
if (cd "$work" && "$BIN" < /dev/null > /dev/null 2> "$work/notty.err"); then fail "no terminal: exit 0"; fi
grep -q "must be a terminal" "$work/notty.err" || fail "no clear message without a terminal"
[ ! -e "$work/ball.cfg" ] || fail "ball.cfg written without a terminal"

if [ "$failures" -eq 0 ]; then echo "terminal end to end: 1 passed, 0 failed"; else echo "terminal end to end: 0 passed, 1 failed"; fi
[ "$failures" -eq 0 ]
