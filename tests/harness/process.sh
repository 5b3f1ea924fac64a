# Sourced by the harness scripts.

# running PID PROGRAM: whether process PID is alive and runs PROGRAM. A
# recorded id may since have gone to another program, and a server that died
# stays a zombie (which kill -0 still finds) until its parent, often init in
# a container, reaps it.
running() {
    local stat
    [ -n "$1" ] && [ "$(cat "/proc/$1/comm" 2>/dev/null)" = "$2" ] || return 1
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat:0:1}" != Z ] && [ "${stat:0:1}" != X ]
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
