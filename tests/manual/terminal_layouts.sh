#!/usr/bin/env bash
# shellcheck disable=SC2016  # sh -c and eval scripts are quoted for the inner shell
# Checks by hand that ballsetup learns the physical keys pressed, whatever
# the keyboard layout, in real terminals on an Xvfb of its own: xterm, a VTE
# terminal (xfce4-terminal) and kitty, under setxkbmap us, de, fr, gb, es,
# it and us dvorak. The keys go in as X keycodes through XTEST, so the
# terminal turns them into characters (or kitty's key reports) by the
# server's layout exactly as it does for a keyboard, and ballsetup, with no
# XKB_DEFAULT_LAYOUT and DISPLAY set, has to take the layout from the
# server. Every typing key is pressed (keycodes 10-21, 24-35, 38-49, 51-61
# and 94, five to a run of the remap), a dead key followed by the space bar;
# under de also AltGr+Q (@). ball.cfg must hold each key's set-1 make code,
# keycode minus 8, the same under every layout: what DOSBox hands the game.
#
#   tests/manual/terminal_layouts.sh [-t TERMINAL]... [-l LAYOUT[:VARIANT]]...
#                                    [-o DIR] [BALLSETUP]
#
#   TERMINAL   xterm, xfce4-terminal, kitty (default: all three)
#   LAYOUT     as setxkbmap takes it, us:dvorak for a variant
#              (default: us de fr gb es it us:dvorak)
#   DIR        where the results go (default: a new folder under /tmp):
#              results.tsv, one line a key (terminal, layout, keycode, the
#              layout's keysym, expected code, learned code, the bytes the
#              terminal sent for it), and each run's logs
#   BALLSETUP  default: build/host/ballsetup of this tree (make first)
#
# Needs (Debian): xvfb x11-xkb-utils x11-xserver-utils xdotool xterm
# xfce4-terminal kitty libgl1-mesa-dri libxtst-dev python3-pyte, and cc.
# It prints a table, terminal by layout: keys learned wrong / keys tried,
# then every wrong key. Exit status 0 when every key was learned right.
#
# ballsetup runs in the terminal under `script`, not under tmux: tmux would
# decode each key and send its own bytes on (and hide kitty's keyboard
# protocol), while script passes the terminal's bytes through and logs
# both ways. terminal_screen.py replays the output log into a screen, so
# every wait is for something the terminal shows.
set -uo pipefail

here=$(dirname "$(realpath "$0")")
terminals=()
layouts=()
out=
while getopts t:l:o:h opt; do
    case $opt in
        t) terminals+=("$OPTARG") ;;
        l) layouts+=("$OPTARG") ;;
        o) out=$OPTARG ;;
        *) sed -n '3,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
BIN=$(realpath "${1:-$here/../../build/host/ballsetup}")
[ -x "$BIN" ] || { echo "no program at $BIN: run make first"; exit 2; }
[ ${#terminals[@]} -gt 0 ] || terminals=(xterm xfce4-terminal kitty)
[ ${#layouts[@]} -gt 0 ] || layouts=(us de fr gb es it us:dvorak)

PY=/usr/bin/python3  # pyte is Debian's, not in any other python3 on PATH
for need in Xvfb:xvfb setxkbmap:x11-xkb-utils xmodmap:x11-xserver-utils \
            xset:x11-xserver-utils xdotool:xdotool script:util-linux cc:gcc; do
    command -v "${need%%:*}" >/dev/null || { echo "${need%%:*} is missing (Debian package ${need#*:})"; exit 2; }
done
for t in "${terminals[@]}"; do
    command -v "$t" >/dev/null || { echo "$t is missing (Debian package $t)"; exit 2; }
done
"$PY" -c 'import pyte' 2>/dev/null || { echo "pyte is missing (Debian package python3-pyte)"; exit 2; }

started=$SECONDS
scratch=$(mktemp -d /tmp/terminal_layouts.XXXXXX)
[ -n "$out" ] || out=$scratch
mkdir -p "$out"
results=$out/results.tsv
: > "$results"
box=$here/../scenarios/remap_box.txt

xvfb_pid=
term_pid=
alive() {  # a process that has not ended (a zombie has)
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]
}
stop_process() {  # SIGTERM, a bounded wait, then SIGKILL
    local pid=$1 give_up=$((SECONDS + 10))
    kill -TERM "$pid" 2>/dev/null || true
    while alive "$pid" && [ "$SECONDS" -le "$give_up" ]; do sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
cleanup() {
    [ -z "$term_pid" ] || stop_process "$term_pid"
    # Asked to end, Xvfb removes its lock file and socket; killed, it
    # leaves them behind.
    [ -z "$xvfb_pid" ] || stop_process "$xvfb_pid"
    [ "$out" = "$scratch" ] || rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

note() { echo "  $*" | tee -a "$out/notes.txt"; }

wait_until() {  # seconds, command...: bounded poll
    local give_up=$((SECONDS + $1))
    shift
    while [ "$SECONDS" -le "$give_up" ]; do "$@" && return 0; sleep 0.05; done
    return 1
}

cc -O2 -Wall -o "$scratch/xtest_keys" "$here/xtest_keys.c" -lXtst -lX11 || exit 2
press() { "$scratch/xtest_keys" "$@"; }

# --- The X server -----------------------------------------------------------
# GLX for kitty, which draws with OpenGL (Mesa's software renderer here).
# -displayfd: the first free display, so a desktop's :0 is never touched.
Xvfb -displayfd 3 -screen 0 1280x1024x24 +extension GLX -nolisten tcp -noreset \
    3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
display_named() { grep -q '^[0-9][0-9]*$' "$scratch/display" || ! alive "$xvfb_pid"; }
wait_until 30 display_named
grep -q '^[0-9][0-9]*$' "$scratch/display" || { cat "$scratch/xvfb.log"; exit 2; }
DISPLAY=":$(cat "$scratch/display")"
export DISPLAY
wait_until 30 xset q >/dev/null 2>&1 || { echo "Xvfb on $DISPLAY does not answer"; exit 2; }
# A loaded machine may deliver a release late: no server repeats.
xset r off
export LC_ALL=C.UTF-8 LIBGL_ALWAYS_SOFTWARE=1
unset LANGUAGE XKB_DEFAULT_RULES XKB_DEFAULT_MODEL XKB_DEFAULT_LAYOUT \
      XKB_DEFAULT_VARIANT XKB_DEFAULT_OPTIONS TMUX TMUX_PANE XMODIFIERS \
      GTK_IM_MODULE QT_IM_MODULE

# What runs in the terminal: one ballsetup after another, each when the
# driver names its folder on the fifo, so the terminal (and its idea of the
# layout) stays for all the runs of a layout, as a user's would.
cat > "$scratch/in_terminal.sh" <<'EOF'
while :; do
    IFS= read -r run < "$1/next" || exit 0
    [ "$run" = quit ] && exit 0
    stty size > "$run/size.new" && mv "$run/size.new" "$run/size"
    script -q -f -I "$run/in.log" -O "$run/out.log" -c "sh '$run/command'" || true
done
EOF

start_terminal() {  # terminal, folder, title
    local term=$1 dir=$2 title=$3
    case $term in
        xterm) xterm -u8 -geometry 80x25 -title "$title" -e sh "$scratch/in_terminal.sh" "$dir" ;;
        xfce4-terminal)
            # No D-Bus session here: --disable-server keeps it a process of
            # its own, with this environment.
            xfce4-terminal --disable-server --geometry 80x25 --title "$title" \
                -x sh "$scratch/in_terminal.sh" "$dir" ;;
        kitty)
            kitty --config NONE -o remember_window_size=no -o initial_window_width=80c \
                -o initial_window_height=25c -o confirm_os_window_close=0 \
                --title "$title" sh "$scratch/in_terminal.sh" "$dir" ;;
    esac >"$dir/terminal.log" 2>&1 &
    term_pid=$!
}

window=
find_window() {
    alive "$term_pid" || return 1
    window=$(xdotool search --onlyvisible --pid "$term_pid" 2>/dev/null | head -n 1)
    [ -n "$window" ] || window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
    [ -n "$window" ]
}
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; }
open_terminal() {  # terminal, folder: started, its window found and focused
    start_terminal "$1" "$2" "$title"
    if ! wait_until 60 find_window; then
        note "$1 $layout: no window: $(tail -n 5 "$2/terminal.log")"
        stop_process "$term_pid"; term_pid=
        return 1
    fi
    # No window manager: the focus stays where it is set, whatever the
    # pointer does.
    xdotool windowfocus "$window" 2>/dev/null
    wait_until 30 focused || note "$1 $layout: the focus is not on its window"
}

# --- The layout as the server has it ------------------------------------------
declare -a sym1 sym2
read_keymap() {
    sym1=() sym2=()
    local line k
    while read -r line; do
        [[ $line =~ ^keycode\ +([0-9]+)\ =\ ?(.*)$ ]] || continue
        k=${BASH_REMATCH[1]}
        read -r -a syms <<< "${BASH_REMATCH[2]}"
        sym1[k]=${syms[0]:-}
        sym2[k]=${syms[1]:-}
    done < <(xmodmap -pke)
}
chord_typing() {  # keysym: the chord that types it (Shift when it is on level 2)
    local k
    for k in "${!sym1[@]}"; do [ "${sym1[k]}" = "$1" ] && { echo "$k"; return; }; done
    for k in "${!sym2[@]}"; do [ "${sym2[k]}" = "$1" ] && { echo "50+$k"; return; }; done
    return 1
}
hex() { printf '%02x' "$1"; }

# --- One run of ballsetup: answers, then five slots of keys ----------------------
# An entry: chords (space-separated), the codes expected (space-separated),
# a label. A run's entries fill five slots; what is left is filled with
# the space bar, which must come back as 39.
screen() { "$PY" "$here/terminal_screen.py" "$run/out.log" "$rows" "$cols" "$box" "$run/status" "$@"; }
size_of() { [ -s "$run/in.log" ] && wc -c < "$run/in.log" || echo 0; }
bytes_between() {  # what the terminal sent between two sizes of the input log
    # Printable ASCII as it is (\ as \\), every other byte as \xNN (ESC as
    # \e); script logs its closing line on the input side too, which is no
    # key's.
    tail -c +$(($1 + 1)) "$run/in.log" | head -c $(($2 - $1)) |
        perl -0777 -ne 's/\nScript done on .*//s; s/\\/\\\\/g; s/\e/\\e/g;
                        s/([^\x21-\x7e])/sprintf("\\x%02x", ord $1)/ge; print'
}

run_no=0
do_run() {  # term layout entries...
    local term=$1 layout=$2
    shift 2
    local entries=("$@")
    run_no=$((run_no + 1))
    run=$tdir/run$run_no
    mkdir -p "$run/game"
    {
        echo "unset XKB_DEFAULT_LAYOUT XKB_DEFAULT_VARIANT XKB_DEFAULT_RULES XKB_DEFAULT_MODEL XKB_DEFAULT_OPTIONS"
        echo "DISPLAY='$DISPLAY' LC_ALL=C.UTF-8 '$BIN' -C '$run/game'"
        echo "echo \"EXIT=\$?\" > '$run/status'"
    } > "$run/command"
    if ! timeout 30 sh -c 'echo "$1" > "$2"' sh "$run" "$tdir/next"; then
        note "$term $layout run$run_no: the terminal did not take the run (ended?)"
        return 1
    fi
    wait_until 30 test -s "$run/size" || { note "$term $layout run$run_no: no size"; return 1; }
    read -r rows cols < "$run/size"

    local prompt answer
    for prompt in "1 Player or 2 Player?(1/2) :@$one" "Player 1 input device@$kay" \
                  "PLAYER 1: Remap keyboard@$yes" "Press key selection@"; do
        if ! screen text "${prompt%@*}" 30; then
            note "$term $layout run$run_no: no '${prompt%@*}' on the screen"
            screen show >> "$out/notes.txt"
            return 1
        fi
        answer=${prompt##*@}
        [ -z "$answer" ] || press "$answer"
    done

    # Which slots each key filled is read off the screen as it goes (the
    # checkerboard's move), so a key learned as more or fewer codes than
    # expected takes its own codes and no other key's.
    local expected=() labels=() starts=() sent=() before slot=1 now entry chords codes label want
    leftover=()
    for entry in "${entries[@]}"; do
        if [ "$slot" = end ]; then
            leftover+=("$entry")
            continue
        fi
        IFS='|' read -r chords codes label <<< "$entry"
        before=$(size_of)
        # shellcheck disable=SC2086  # one argument a chord
        press $chords
        read -r -a want <<< "$codes"
        now=$(screen after "$slot" 10) || { note "$term $layout: keycode $label: nothing learned in 10 s"; now=$slot; }
        if [ "$codes" = "?" ]; then
            # As many slots as the terminal reports keys: let them come.
            screen quiet 400 5
            now=$(screen after "$slot" 0) || now=$slot
        elif [ "$now" != end ] && [ "${#want[@]}" -gt 1 ] && [ "$now" -lt $((slot + ${#want[@]})) ]; then
            now=$(screen after $((slot + ${#want[@]} - 1)) 3) || true
        fi
        sent+=("$(bytes_between "$before" "$(size_of)")")
        labels+=("$label")
        expected+=("$codes")
        starts+=("$slot")
        slot=$now
    done
    local keys_end=$slot pads=0
    [ "$keys_end" != end ] || keys_end=6
    while [ "$slot" != end ] && [ "$pads" -lt 6 ]; do
        press 65
        slot=$(screen after "$slot" 10) || break
        pads=$((pads + 1))
    done
    wait_until 10 test -s "$run/status" || { note "$term $layout run$run_no: the program did not end"; screen show >> "$out/notes.txt"; return 1; }
    [ "$(cat "$run/status")" = EXIT=0 ] || note "$term $layout run$run_no: $(cat "$run/status")"
    local cfg
    read -r -a cfg < <(od -An -tx1 -v "$run/game/ball.cfg" 2>/dev/null | tr -s ' \n' ' ')
    if [ ${#cfg[@]} -ne 13 ]; then
        note "$term $layout run$run_no: ball.cfg has ${#cfg[@]} bytes: ${cfg[*]}"
        return 1
    fi
    [ "${cfg[*]:0:3}" = "01 00 00" ] || note "$term $layout run$run_no: bytes 0-2 are ${cfg[*]:0:3}"
    [ "${cfg[*]:8:5}" = "48 4b 4d 50 52" ] || note "$term $layout run$run_no: player 2's keys are ${cfg[*]:8:5}"

    local learned=("${cfg[@]:3:5}") e from to got
    for e in "${!labels[@]}"; do
        from=${starts[e]}
        to=${starts[e + 1]:-$keys_end}
        got="${learned[*]:from - 1:to - from}"
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$term" "$layout" "${labels[e]}" \
            "${expected[e]}" "${got:-none}" "${sent[e]}" "run$run_no" >> "$results"
    done
    local rest="${learned[*]:keys_end - 1}" fill="" n
    for ((n = keys_end; n <= 5; n++)); do fill+=" 39"; done
    [ "$rest" = "${fill# }" ] || note "$term $layout run$run_no: the space bar's slots hold '$rest', not '${fill# }'"
}

# --- Everything ------------------------------------------------------------------
keys=({10..21} {24..35} {38..49} {51..61} 94)
for term in "${terminals[@]}"; do
    for layout in "${layouts[@]}"; do
        echo "== $term, $layout"
        tdir=$out/$term/${layout/:/-}
        mkdir -p "$tdir"
        mkfifo "$tdir/next"
        name=${layout%%:*} variant=
        [ "$name" = "$layout" ] || variant=${layout#*:}
        if ! setxkbmap -rules evdev -model pc105 -layout "$name" ${variant:+-variant "$variant"} -option ''; then
            note "$term $layout: setxkbmap refused the layout"
            continue
        fi
        # A layout that did not take would pass for faults of the program.
        if [ "$(setxkbmap -query | awk '$1 == "layout:" { print $2 }')" != "$name" ]; then
            note "$term $layout: the server's layout is not $name"
            continue
        fi
        read_keymap
        if ! { one=$(chord_typing 1) && kay=$(chord_typing k) && yes=$(chord_typing y); }; then
            note "$term $layout: no key types 1, k or y"
            continue
        fi

        # The runs' entries: "chords|codes|label", five slots a run.
        runs=() current=() filled=0
        for k in "${keys[@]}"; do
            if [[ ${sym1[k]:-} == dead_* ]]; then
                entry="$k 65|$(hex $((k - 8))) 39|$k(${sym1[k]})+65"
                need=2
            else
                entry="$k|$(hex $((k - 8)))|$k(${sym1[k]:-none})"
                need=1
            fi
            if [ $((filled + need)) -gt 5 ]; then
                runs+=("$(printf '%s\n' "${current[@]}")"); current=() filled=0
            fi
            current+=("$entry"); filled=$((filled + need))
        done
        [ ${#current[@]} -eq 0 ] || runs+=("$(printf '%s\n' "${current[@]}")")
        if [ "$name" = de ]; then
            # AltGr is a modifier to a plain terminal; kitty reports it as a
            # key of its own, Right Alt's 38 (E0 38 in set 1, of which
            # ball.cfg keeps the 38), before the Q key's 10.
            [ "$term" = kitty ] && altgr="38 10" || altgr=10
            runs+=("108+24|$altgr|108+24(AltGr+${sym1[24]})")
        fi

        title="ballsetup $term $layout"
        open_terminal "$term" "$tdir" || continue
        for r in "${runs[@]}"; do
            mapfile -t entries <<< "$r"
            # Keys a run had no slot left for (one before them filled more
            # than expected) go to a run of their own.
            for _ in 1 2 3; do
                if ! do_run "$term" "$layout" "${entries[@]}"; then
                    # The program may still be waiting in it.
                    stop_process "$term_pid"; term_pid=
                    open_terminal "$term" "$tdir" || continue 3
                    break
                fi
                [ ${#leftover[@]} -gt 0 ] || break
                entries=("${leftover[@]}")
            done
        done
        timeout 10 sh -c 'echo quit > "$1"' sh "$tdir/next"
        wait_until 10 eval '! alive "$term_pid"'
        stop_process "$term_pid"; term_pid=
    done
done

# --- The table ---------------------------------------------------------------------
echo
printf '%-16s' "wrong / tried"
for layout in "${layouts[@]}"; do printf '%-12s' "$layout"; done
echo
for term in "${terminals[@]}"; do
    printf '%-16s' "$term"
    for layout in "${layouts[@]}"; do
        awk -F'\t' -v t="$term" -v l="$layout" '$1 == t && $2 == l { n++; if ($4 != $5) w++ }
            END { printf "%-12s", (n ? (w + 0) "/" n : "-") }' "$results"
    done
    echo
done
echo
echo "Wrong keys (terminal, layout, keycode(keysym), expected, got, bytes sent):"
awk -F'\t' '$4 != $5 { printf "  %s %s %s: expected %s, got %s; sent: %s\n", $1, $2, $3, $4, $5, $6 }' "$results"
[ -s "$out/notes.txt" ] && { echo; echo "Notes:"; cat "$out/notes.txt"; }
echo
echo "Results in $out; $((SECONDS - started)) s in all."
! awk -F'\t' '$4 != $5 { bad = 1 } END { exit !bad }' "$results" && [ ! -s "$out/notes.txt" ]
