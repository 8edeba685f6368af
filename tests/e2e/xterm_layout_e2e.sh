#!/usr/bin/env bash
# ballsetup in xterm on an Xvfb whose keyboard layout setxkbmap sets, keys
# pressed as X keycodes through XTEST: ball.cfg must hold the scan codes of
# the physical keys pressed, as DOSBox would pass them to the game, whatever
# the characters the layout gives them.
#
#   xterm_layout_e2e.sh BALLSETUP [LAYOUT...]     (default: us de)
#
# The program runs in tmux inside the xterm: xterm has no way to hand its
# screen to a script, and tmux's capture-pane does, so every wait is for
# something the pane shows. The keys still come from X: xterm turns them
# into characters by the server's layout and tmux passes them on.
set -euo pipefail
BIN=$(realpath "$1")
shift
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(us de)
here=$(dirname "$(realpath "$0")")

for tool in Xvfb xterm; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
for need in setxkbmap:x11-xkb-utils xdotool:xdotool xset:x11-xserver-utils \
            xmodmap:x11-xserver-utils tmux:tmux; do
    command -v "${need%%:*}" >/dev/null || { echo "${need%%:*} is missing (Debian package ${need#*:})"; exit 1; }
done

# The pane's characters (the box, the checkerboard) are read as UTF-8, and
# ö and ß must reach the program as the layout's characters.
export LC_ALL=C.UTF-8
unset LANGUAGE
# The layout must come from the X server: nothing in the environment may
# name one first. Run from inside tmux, the tmux in the xterm would refuse
# to nest.
unset XKB_DEFAULT_RULES XKB_DEFAULT_MODEL XKB_DEFAULT_LAYOUT XKB_DEFAULT_VARIANT \
      XKB_DEFAULT_OPTIONS TMUX TMUX_PANE

# Each case: the key that answers the remap question, then the five keys as
# X keycode:set-1 scan code:first keysym of the layout. Keycodes are
# evdev's (Linux's key number plus 8); the scan code is the physical key's,
# the same under every layout; the keysym is the key's label under the
# layout, checked against the server before anything is typed so that a
# layout that did not take cannot pass for a fault of the program.
layout_case() {
    case $1 in
        us) yes_key=29:y
            keys=(24:10:q 25:11:w 26:12:e 27:13:r 28:14:t) ;;
        # Y and Z change places, the 102nd key (<>) is there, Ö sits where
        # US has the semicolon and ß where it has the minus.
        de) yes_key=52:y
            keys=(52:2c:y 29:15:z 47:27:odiaeresis 94:56:less 20:0c:ssharp) ;;
        *) echo "no case for layout '$1'"; return 1 ;;
    esac
}
for layout in "${cases[@]}"; do layout_case "$layout" || exit 1; done

scratch=$(mktemp -d)
sock="ballsetup-xterm-$$"
session=e2e
tm() { tmux -L "$sock" "$@"; }
xvfb_pid=
xterm_pid=
window=
status=

. "$here/own_xvfb.sh"
stop_terminal() {
    # Killing the server hangs up the pane (the program, if still there)
    # and the xterm's client, and with it the xterm.
    tm kill-server 2>/dev/null || true
    if [ -n "$xterm_pid" ]; then stop_process "$xterm_pid"; xterm_pid=; fi
}
cleanup() {
    stop_terminal
    # Asked to end, Xvfb removes its lock file and socket; killed, it
    # leaves them for every later server to step around.
    if [ -n "$xvfb_pid" ]; then stop_process "$xvfb_pid"; xvfb_pid=; fi
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

case_failed=0
fail() { echo "FAIL [$layout]: $*"; case_failed=1; }
. "$here/tmux_waits.sh"

# --- The X server -----------------------------------------------------------
layout="X server"
start_own_xvfb 1024x768x24 || exit 1
# The server must not repeat a key whose release a loaded machine delays.
xset r off

# The slots' cells as the remap box holds them (row, column), so that a
# wait can tell which slot the checkerboard marks.
declare -a slot_row slot_col
while IFS= read -r line; do
    [[ $line =~ ^([0-9]+)\|(.*)$ ]] || continue
    for n in 1 2 3 4 5; do
        if [[ ${BASH_REMATCH[2]} == *"$n$n$n$n$n"* ]]; then
            before=${BASH_REMATCH[2]%%"$n$n$n$n$n"*}
            slot_row[n]=${BASH_REMATCH[1]}
            slot_col[n]=${#before}
        fi
    done
done < "$here/../scenarios/remap_box.txt"
[ ${#slot_row[@]} -eq 5 ] || { echo "remap_box.txt: the five slots not found"; exit 1; }

marked_slot() {  # the slot the checkerboard marks, or nothing
    # The last one that shows it: a key with no label of its own (the
    # 102nd) leaves the checkerboard in its slot, and the slots after the
    # one waiting still show the default keys.
    local rows n
    mapfile -t rows < <(pane)
    for n in 5 4 3 2 1; do
        [ "${rows[slot_row[n] - 1]:slot_col[n]:5}" = "▒▒▒▒▒" ] && { echo "$n"; return; }
    done
}

press() {  # X keycode
    # A number that names no keysym is taken by xdotool as a keycode (one
    # digit would be the digit's keysym; evdev keycodes start at 9). No
    # --window: that sends a synthetic event, which xterm ignores; this
    # goes through XTEST to the focus, as a keyboard's key would.
    [[ $1 =~ ^[1-9][0-9]+$ ]] || { fail "not a keycode: $1"; return 1; }
    xdotool key "$1" || { fail "xdotool could not press keycode $1"; return 1; }
}

keysym_of() { xmodmap -pke | awk -v code="$1" '$1 == "keycode" && $2 == code { print $4 }'; }

# The waits of a case, over its variables.
xterm_window() {
    alive "$xterm_pid" || return 1
    window=$(xdotool search --onlyvisible --pid "$xterm_pid" 2>/dev/null | head -n 1)
    [ -n "$window" ]
}
xterm_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; }
client_attached() { [ -n "$(tm list-clients -t "$session" 2>/dev/null)" ]; }
# Key $i is taken once the checkerboard has left its slot, or once the
# program has ended (too early, which the loop below reports).
key_taken() {
    local now
    [ -s "$status" ] && return 0
    now=$(marked_slot)
    [ -n "$now" ] && [ "$now" -gt "$i" ]
}

# --- One case ------------------------------------------------------------------
run_case() {
    local dir="$scratch/$layout" game expected got code label entry
    game="$dir/game"
    status="$dir/status"
    window=
    mkdir -p "$game"
    layout_case "$layout"

    if ! setxkbmap -rules evdev -model pc105 -layout "$layout" -option ''; then
        fail "setxkbmap could not set $layout"
        return 1
    fi
    for entry in 10:1 45:k "$yes_key" "${keys[@]}"; do
        code=${entry%%:*}
        label=${entry##*:}
        got=$(keysym_of "$code")
        [ "$got" = "$label" ] || { fail "the server's $layout gives keycode $code '$got', not '$label'"; return 1; }
    done

    # The command as tmux's shell reads it: quoted, the status written
    # outside the game's folder.
    local run
    run="env -u XKB_DEFAULT_LAYOUT -u XKB_DEFAULT_VARIANT DISPLAY=$(printf %q "$DISPLAY")"
    run+=" LC_ALL=C.UTF-8 $(printf %q "$BIN") -C $(printf %q "$game")"
    run+="; echo \"EXIT=\$?\" > $(printf %q "$status"); exec sleep 600"
    # sh, whatever the user's shell: the command above is sh's.
    printf 'set -g status off\nset -g default-shell /bin/sh\n' > "$dir/tmux.conf"
    # A new tmux server now and then dies as it starts: try again.
    local started=0
    for _ in 1 2 3 4 5; do
        tm -f "$dir/tmux.conf" new-session -d -x 80 -y 25 -s "$session" "$run" 2>/dev/null && { started=1; break; }
        sleep 0.3
    done
    [ "$started" = 1 ] || { fail "cannot start tmux"; return 1; }

    xterm -ut -u8 -geometry 80x25 -title "ballsetup $layout" \
        -e tmux -L "$sock" attach-session -t "$session" >"$dir/xterm.log" 2>&1 &
    xterm_pid=$!
    wait_until "the xterm's window" xterm_window || { cat "$dir/xterm.log"; return 1; }
    # With no window manager the focus would follow the pointer; set, it
    # stays on the xterm whatever the pointer does.
    xdotool windowfocus "$window" || { fail "cannot focus the xterm"; return 1; }
    wait_until "the focus on the xterm" xterm_focused || return 1
    # Keys reach the pane only through an attached client.
    wait_until "the xterm's tmux client" client_attached || return 1

    wait_for "1 Player or 2 Player?(1/2) :" || return 1
    press 10 || return 1
    wait_for "Player 1 input device" || return 1
    press 45 || return 1
    # The answer must follow the question's flush: only once it shows.
    wait_for "PLAYER 1: Remap keyboard" || return 1
    press "${yes_key%%:*}" || return 1
    wait_for "Press key selection" || return 1

    expected="01 00 00"
    for entry in "${keys[@]}"; do expected+=" $(echo "$entry" | cut -d: -f2)"; done
    # Player 2's slots keep the default keys with one player (README).
    expected+=" 48 4b 4d 50 52"

    local taken=0 i
    for i in 1 2 3 4 5; do
        if [ -s "$status" ]; then
            fail "the program ended after $taken of the five keys"
            break
        fi
        entry=${keys[i - 1]}
        press "${entry%%:*}" || return 1
        # A key the program ignores is a fault: it runs into the bound.
        wait_until "key $i (keycode ${entry%%:*}) to be taken" key_taken || { pane; return 1; }
        taken=$i
    done
    wait_file "$status" || { pane; return 1; }
    [ "$(cat "$status")" = "EXIT=0" ] || fail "exit status: $(cat "$status")"
    if [ -e "$game/ball.cfg" ]; then
        got=$(od -An -tx1 "$game/ball.cfg" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
        [ "$got" = "$expected" ] || fail "ball.cfg holds $got, expected $expected"
    else
        fail "no ball.cfg written"
    fi
    # Hidden names too: a scratch file left beside ball.cfg is a fault.
    got=$(find "$game" -mindepth 1 -printf '%f ')
    [ "$got" = "ball.cfg " ] || fail "the game's folder holds: $got"
    [ "$case_failed" = 0 ]
}

passed=0
failed=0
for layout in "${cases[@]}"; do
    case_failed=0
    if run_case && [ "$case_failed" = 0 ]; then
        echo "PASS [$layout]"
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
    stop_terminal
done
echo "xterm layout end to end: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
