# Sourced by the tests that need an X server of their own: processes
# started and stopped within bounds, every wait bounded, and an Xvfb on the
# first free display. The caller defines fail() and sets $scratch.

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

# Every wait is bounded at 90 s of elapsed time, far more than a loaded
# machine needs, so that only a fault runs into it.
wait_until() {  # description, command
    local about=$1 give_up=$((SECONDS + 90))
    shift
    while [ "$SECONDS" -le "$give_up" ]; do "$@" && return 0; sleep 0.05; done
    fail "timed out waiting for $about"
    return 1
}

# Starts Xvfb with a screen of $1 (WxHxD) and exports DISPLAY once it
# answers; xvfb_pid is its process. -displayfd lets the server take the
# first display number that is free and say which, so two runs side by side
# (or a desktop's :0) never collide. Returns non-zero, having said why,
# where it does not come up.
start_own_xvfb() {
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset \
        3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
    xvfb_pid=$!
    display_named() { grep -q '^[0-9][0-9]*$' "$scratch/display"; }
    xvfb_settled() { display_named || ! alive "$xvfb_pid"; }
    wait_until "Xvfb to name its display" xvfb_settled || return 1
    display_named || { fail "Xvfb ended: $(cat "$scratch/xvfb.log")"; return 1; }
    DISPLAY=":$(cat "$scratch/display")"
    export DISPLAY
    x_answers() { xset q >/dev/null 2>&1; }
    wait_until "Xvfb on $DISPLAY to answer" x_answers
}
