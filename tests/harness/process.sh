# Sourced by the harness scripts.

# alive PID: whether process PID exists and has not ended. A server that
# died stays a zombie (which kill -0 still finds) until its parent, often
# init in a container, reaps it.
alive() {
    local stat
    [ -n "$1" ] && stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat:0:1}" != Z ] && [ "${stat:0:1}" != X ]
}

# running PID PROGRAM: whether process PID is alive and runs PROGRAM: a
# recorded id may since have gone to another program. (A child just started
# runs the shell's name until it has executed PROGRAM.)
running() {
    [ -n "$1" ] && [ "$(cat "/proc/$1/comm" 2>/dev/null)" = "$2" ] && alive "$1"
}

# stop_process PID PROGRAM: stops PROGRAM's process PID, if it still runs it, with
# SIGTERM and after 5 s with SIGKILL.
stop_process() {
    running "$1" "$2" || return 0
    kill "$1" 2>/dev/null
    for _ in $(seq 50); do
        running "$1" "$2" || return 0
        sleep 0.1
    done
    kill -9 "$1" 2>/dev/null
}
