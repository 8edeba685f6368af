# Waits on a tmux pane, shared by the terminal tests. The sourcing script
# defines tm (tmux on its own server), fail, and the pane's session name in
# $session. Every wait is for something visible, bounded at 90 s of
# elapsed time: far more than a loaded machine needs, so that only a real
# fault runs into it.

pane() { tm capture-pane -p -t "$session"; }

wait_for() {  # until the pane shows $1
    local give_up=$((SECONDS + 90))
    while [ "$SECONDS" -le "$give_up" ]; do
        pane | grep -qF -- "$1" && return 0
        sleep 0.05
    done
    fail "timed out waiting for: $1"
    pane
    return 1
}

wait_file() {  # until the file $1 has something in it
    local give_up=$((SECONDS + 90))
    while [ "$SECONDS" -le "$give_up" ]; do [ -s "$1" ] && return 0; sleep 0.05; done
    fail "timed out waiting for $1"
    return 1
}
