#!/usr/bin/env bash
# ballsetup --window on an Xvfb of its own under the German layout, with
# real key presses by X keycode through XTEST and the screen read from the
# window's pixels: ball.cfg must hold the physical keys' scan codes, keys
# a terminal cannot send (Shift, Ctrl and Alt alone, the keypad's 5 with
# Num Lock on, the 102nd key) included; and closing the window at a
# question must end the run as Ctrl-C does.
#
#   window_xvfb_e2e.sh BALLSETUP WINDOW_SCREEN WM_DELETE_WINDOW
#
# WINDOW_SCREEN reads an xwd dump of the window back into text with the
# program's own cell reader; WM_DELETE_WINDOW sends what a window
# manager's close button sends (no window manager runs here).
set -euo pipefail
BIN=$(realpath "$1")
WINDOW_SCREEN=$(realpath "$2")
WM_DELETE=$(realpath "$3")
here=$(dirname "$(realpath "$0")")

command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is missing"; exit 77; }
for need in setxkbmap:x11-xkb-utils xdotool:xdotool xset:x11-xserver-utils \
            xmodmap:x11-xserver-utils xwd:x11-apps perl:perl-base; do
    command -v "${need%%:*}" >/dev/null || { echo "${need%%:*} is missing (Debian package ${need#*:})"; exit 1; }
done

# The screen's rows are UTF-8 and are cut by character, in any caller's
# locale.
export LC_ALL=C.UTF-8
unset LANGUAGE
# The layout must come from the X server, and the window from SDL's X11
# driver as a user's desktop gives it: nothing in the environment may
# choose either first.
unset XKB_DEFAULT_RULES XKB_DEFAULT_MODEL XKB_DEFAULT_LAYOUT XKB_DEFAULT_VARIANT \
      XKB_DEFAULT_OPTIONS SDL_VIDEODRIVER WAYLAND_DISPLAY

scratch=$(mktemp -d)
xvfb_pid=
runner_pid=
dir=
window=

. "$here/own_xvfb.sh"
program_pid() { [ -n "$dir" ] && [ -s "$dir/pid" ] && cat "$dir/pid"; }
ended() { [ -n "$dir" ] && [ -s "$dir/status" ]; }
stop_program() {
    local pid
    # Only while its runner has not reaped it: after, its number may be
    # another process's.
    if pid=$(program_pid) && ! ended; then stop_process "$pid"; fi
    if [ -n "$runner_pid" ]; then stop_process "$runner_pid"; runner_pid=; fi
}
cleanup() {
    stop_program
    # Asked to end, Xvfb removes its lock file and socket; killed, it
    # leaves them for every later server to step around.
    if [ -n "$xvfb_pid" ]; then stop_process "$xvfb_pid"; xvfb_pid=; fi
    # KEEP_SCRATCH=1 keeps the dumps and the program's output to look at.
    [ -n "${KEEP_SCRATCH:-}" ] || rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

what="X server"
case_failed=0
# To standard error: a wait that fails inside a command substitution must
# still be heard.
fail() { echo "FAIL [$what]: $*" >&2; case_failed=1; }

# --- The X server -----------------------------------------------------------
# The screen is large enough for the window to open at two pixels a dot,
# as on a desktop, so that the reading back finds the scale from the
# window.
start_own_xvfb 1600x1200x24 || exit 1
if ! setxkbmap -rules evdev -model pc105 -layout de -option ''; then
    fail "setxkbmap could not set de"
    exit 1
fi
# The server must not repeat a key held down while the test waits for the
# window to show that it was taken.
xset r off
xset q | grep -q 'auto repeat: *off' || { fail "the server still repeats keys"; exit 1; }

# Num Lock goes on before the program starts: pressed during the capture
# it would be learned as a key itself.
num_lock_on() { xset q | grep -q 'Num Lock: *on'; }
if ! num_lock_on; then
    xdotool key 77 || { fail "xdotool could not press Num Lock"; exit 1; }
fi
wait_until "Num Lock's light" num_lock_on || exit 1

# The keys of the dialog, as X keycode:first keysym under de. Keycodes are
# evdev's (Linux's key number plus 8), the physical key whatever the
# layout; each keysym is checked against the server before anything is
# typed, so that a layout that did not take cannot pass for a fault of the
# program. Under de the key labelled Y is the one a US keyboard labels Z.
one_key=10:1
keyboard_key=45:k
yes_key=52:y
# The five new keys: X keycode:set-1 make code of the physical key:first
# keysym. The codes are the PC keyboard's, the same under every layout;
# for Right Ctrl (E0 1D) the game's file holds the code after the prefix.
keys=(50:2a:Shift_L 105:1d:Control_R 64:38:Alt_L 84:4c:KP_Begin 94:56:less)
keysym_of() { xmodmap -pke | awk -v code="$1" '$1 == "keycode" && $2 == code { print $4 }'; }
for entry in "$one_key" "$keyboard_key" "$yes_key" "${keys[@]}"; do
    code=${entry%%:*}
    label=${entry##*:}
    got=$(keysym_of "$code")
    [ "$got" = "$label" ] || { fail "the server's de gives keycode $code '$got', not '$label'"; exit 1; }
done
# The keypad's 5 with Num Lock on types the digit.
[ "$(xmodmap -pke | awk '$1 == "keycode" && $2 == 84 { print $5 }')" = KP_5 ] ||
    { fail "keycode 84 has no KP_5 under de"; exit 1; }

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

# --- The program and its window ----------------------------------------------
# The program runs under a small Perl parent that records how it ended:
# a shell's $? is 130 both for a kill by SIGINT and for exit(130), and only
# the first is how Ctrl-C ends a program. SIGINT and SIGQUIT go back to
# their defaults, which a shell's background job would have ignored.
start_program() {  # the game's folder
    perl -e '
        my ($pid_file, $status_file, @command) = @ARGV;
        my $pid = fork() // die "fork: $!\n";
        if ($pid == 0) {
            $SIG{INT} = "DEFAULT";
            $SIG{QUIT} = "DEFAULT";
            exec { $command[0] } @command or die "exec $command[0]: $!\n";
        }
        open(my $p, ">", "$pid_file.new") or die "$pid_file: $!\n";
        print $p "$pid\n";
        close $p;
        rename("$pid_file.new", $pid_file) or die "$pid_file: $!\n";
        waitpid($pid, 0) == $pid or die "waitpid: $!\n";
        my $how = ($? & 127) ? "signal " . ($? & 127) : "exit " . ($? >> 8);
        open(my $s, ">", "$status_file.new") or die "$status_file: $!\n";
        print $s "$how\n";
        close $s;
        rename("$status_file.new", $status_file) or die "$status_file: $!\n";
    ' "$dir/pid" "$dir/status" "$BIN" --window -C "$1" \
        </dev/null >"$dir/stdout" 2>"$dir/stderr" &
    runner_pid=$!
}

# The program's own window: its process's, by the title it gives it.
program_window() {
    local pid
    pid=$(program_pid) || return 1
    window=$(xdotool search --all --onlyvisible --pid "$pid" --name '^ballsetup$' 2>/dev/null |
             head -n 1)
    [ -n "$window" ]
}
window_found() { ended || program_window; }

# What the window shows now, 25 rows of 80 cells, into $dir/screen. A
# window that is gone (the program ended) has nothing to show.
read_screen() {
    xwd -id "$window" -silent -out "$dir/dump.xwd" 2>/dev/null || return 1
    # A dump like the last one read shows the same screen: on a loaded
    # machine the waits leave the time to the program.
    [ -s "$dir/screen" ] && cmp -s "$dir/dump.xwd" "$dir/read.xwd" && return 0
    "$WINDOW_SCREEN" "$dir/dump.xwd" > "$dir/screen.new" 2>"$dir/screen.err" || {
        fail "the window's dump cannot be read: $(cat "$dir/screen.err")"
        return 1
    }
    mv "$dir/screen.new" "$dir/screen"
    mv "$dir/dump.xwd" "$dir/read.xwd"
}
shows() { read_screen && grep -qF -- "$1" "$dir/screen"; }
shows_or_ended() { shows "$1" || ended; }
wait_for() {  # until the window shows $1
    if wait_until "the window to show: $1" shows_or_ended "$1"; then
        shows "$1" && return 0
        fail "the program ended ($(cat "$dir/status")) before the window showed: $1"
    fi
    return 1
}

marked_slot() {  # the slot the checkerboard marks, or nothing
    # The last one that shows it: a key with no label of its own (the
    # 102nd) leaves the checkerboard in its slot, and the slots after the
    # one waiting still show the default keys.
    local rows n
    read_screen || return 0
    mapfile -t rows < "$dir/screen"
    for n in 5 4 3 2 1; do
        [ "${rows[slot_row[n] - 1]:slot_col[n]:5}" = "▒▒▒▒▒" ] && { echo "$n"; return; }
    done
}
slot_waits_or_ended() { ended || [ "$(marked_slot)" = "$i" ]; }
# Key $i is taken once the checkerboard has left its slot, or once the
# program has ended (too early, unless it was the fifth).
key_taken() {
    local now
    ended && return 0
    now=$(marked_slot)
    [ -n "$now" ] && [ "$now" -gt "$i" ]
}

focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; }

# No --window on xdotool: that sends a synthetic event, which SDL would
# take but no keyboard sends; this goes through XTEST to the focus, as a
# keyboard's key does. A number of two digits or more is a keycode to
# xdotool (one digit would be the digit's keysym).
xkey() {  # key|keydown|keyup, X keycode
    [[ $2 =~ ^[1-9][0-9]+$ ]] || { fail "not a keycode: $2"; return 1; }
    xdotool "$1" "$2" || { fail "xdotool could not $1 keycode $2"; return 1; }
}

folder_holds() {  # the game's folder's names, hidden ones too
    find "$1" -mindepth 1 -printf '%f ' | sed 's/ $//'
}

new_case() {  # name
    what=$1
    dir="$scratch/$1"
    window=
    mkdir -p "$dir/game"
}

end_case() {
    stop_program
    if [ -n "$window" ] && [ -s "$dir/screen" ] && [ "$case_failed" != 0 ]; then
        echo "--- the window's last screen:"; cat "$dir/screen"
    fi
    if [ "$case_failed" != 0 ] && [ -s "$dir/stderr" ]; then
        echo "--- the program's standard error:"; cat "$dir/stderr"
    fi
}

start_and_focus() {
    start_program "$dir/game"
    wait_until "the program's window" window_found || return 1
    ended && { fail "the program ended before its window showed: $(cat "$dir/status")"; return 1; }
    # Without a window manager, windowactivate has nobody to ask; the
    # focus set on the window stays there whatever the pointer does.
    xdotool windowfocus "$window" || { fail "cannot focus the window"; return 1; }
    wait_until "the focus on the window" focused
}

# --- One keyboard player remaps with keys only a window sees -----------------
remap_case() {
    new_case "remap under de"
    start_and_focus || return 1

    wait_for "1 Player or 2 Player?(1/2) :" || return 1
    xkey key "${one_key%%:*}" || return 1
    wait_for "Player 1 input device" || return 1
    xkey key "${keyboard_key%%:*}" || return 1
    wait_for "PLAYER 1: Remap keyboard(Y/N)?" || return 1
    # The key labelled Y under de is the US Z: only the layout's character
    # answers the question.
    xkey key "${yes_key%%:*}" || return 1
    wait_for "(Press key selection.)" || return 1

    local expected="01 00 00" entry i taken=0
    for entry in "${keys[@]}"; do expected+=" $(echo "$entry" | cut -d: -f2)"; done
    # Player 2's slots keep the default keys with one player (README).
    expected+=" 48 4b 4d 50 52"

    for i in 1 2 3 4 5; do
        wait_until "slot $i to wait for its key" slot_waits_or_ended || return 1
        if ended; then
            fail "the program ended ($(cat "$dir/status")) after $taken of the five keys"
            break
        fi
        entry=${keys[i - 1]}
        [ "${entry%%:*}" != 84 ] || num_lock_on || { fail "Num Lock went off"; return 1; }
        # Down until the window shows the key taken, then up: the key is
        # learned from its press, and its release, coming while the next
        # slot waits, must not count as a key.
        xkey keydown "${entry%%:*}" || return 1
        wait_until "key $i (keycode ${entry%%:*}) to be taken" key_taken || return 1
        xkey keyup "${entry%%:*}" || return 1
        taken=$i
    done

    local how got
    wait_until "the program to end" ended || return 1
    how=$(cat "$dir/status")
    [ "$how" = "exit 0" ] || fail "the program ended with $how, not exit 0"
    if [ -e "$dir/game/ball.cfg" ]; then
        got=$(od -An -tx1 "$dir/game/ball.cfg" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
        [ "$got" = "$expected" ] || fail "ball.cfg holds $got, expected $expected"
    else
        fail "no ball.cfg written"
    fi
    got=$(folder_holds "$dir/game")
    [ "$got" = "ball.cfg" ] || fail "the game's folder holds: $got"
    [ ! -s "$dir/stderr" ] || fail "standard error: $(cat "$dir/stderr")"
    [ ! -s "$dir/stdout" ] || fail "standard output: $(cat "$dir/stdout")"
}

# --- The window closed at the first question ---------------------------------
close_case() {
    new_case "window closed"
    start_and_focus || return 1
    wait_for "1 Player or 2 Player?(1/2) :" || return 1
    "$WM_DELETE" "$window" || { fail "cannot send WM_DELETE_WINDOW"; return 1; }

    local how got
    wait_until "the program to end" ended || return 1
    how=$(cat "$dir/status")
    [ "$how" = "signal 2" ] || fail "the program ended with $how, not killed by SIGINT"
    got=$(folder_holds "$dir/game")
    [ -z "$got" ] || fail "the game's folder holds: $got"
    got=$(cat "$dir/stderr")
    [ "$got" = "ballsetup: interrupted; nothing was written" ] || fail "standard error: $got"
    [ ! -s "$dir/stdout" ] || fail "standard output: $(cat "$dir/stdout")"
}

passed=0
failed=0
for run_one in remap_case close_case; do
    case_failed=0
    if $run_one && [ "$case_failed" = 0 ]; then
        echo "PASS [$what]"
        passed=$((passed + 1))
    else
        [ "$case_failed" != 0 ] || fail "stopped"
        failed=$((failed + 1))
    fi
    end_case
done
echo "window end to end: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
