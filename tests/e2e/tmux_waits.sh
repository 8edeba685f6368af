# Waits on a tmux pane, shared by the terminal tests. The sourcing script
# defines tm (tmux on its own server), fail, and the pane's session name in
# $session. Every wait is for something visible, bounded at 20 s.

pane() { tm capture-pane -p -t "$session"; }

wait_for() {  # until the pane shows $1
    for _ in $(seq 400); do
        pane | grep -qF -- "$1" && return 0
        sleep 0.05
    done
    fail "timed out waiting for: $1"
    pane
    return 1
}

wait_file() {  # until the file $1 has something in it
    for _ in $(seq 400); do [ -s "$1" ] && return 0; sleep 0.05; done
    fail "timed out waiting for $1"
    return 1
}
