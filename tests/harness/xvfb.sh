#!/bin/bash
# An X server for tests that need a real window. The server picks a display
# number nobody holds (-displayfd) and tells it; DIR records it with the
# server's process id, so that whoever uses the display can first make sure
# the server is still the one started here.
#   xvfb.sh start DIR [WxHxD]   start it (stopping an earlier one of DIR) and
#                               print its display, e.g. ":3"
#   xvfb.sh check DIR           print the display while DIR's server runs;
#                               fail and say why when it does not
#   xvfb.sh stop DIR            stop it
set -u
. "$(dirname "$0")/process.sh"
cmd=${1:?start, check or stop}
dir=${2:?state directory}
screen=${3:-1920x2000x24}

stop_server() {
    stop_process "$(cat "$dir/xvfb.pid" 2>/dev/null)" Xvfb
    rm -f "$dir/xvfb.pid" "$dir/display" "$dir/displayfd"
}

case "$cmd" in
start)
    stop_server
    mkdir -p "$dir"
    : > "$dir/displayfd"
    setsid Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp +extension GLX \
        </dev/null >"$dir/xvfb.log" 2>&1 3>"$dir/displayfd" &
    pid=$!
    echo "$pid" > "$dir/xvfb.pid"
    # The number and a line feed are written once the server accepts
    # connections.
    for _ in $(seq 100); do
        number=$(head -n 1 "$dir/displayfd")
        if [ "$(wc -l < "$dir/displayfd")" -ge 1 ] && [[ $number =~ ^[0-9]+$ ]] \
                && running "$pid" Xvfb; then
            echo ":$number" > "$dir/display"
            echo ":$number"
            exit 0
        fi
        alive "$pid" || break
        sleep 0.1
    done
    echo "Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    stop_server
    exit 1
    ;;
check)
    if ! running "$(cat "$dir/xvfb.pid" 2>/dev/null)" Xvfb; then
        echo "the X server started in $dir (pid $(cat "$dir/xvfb.pid" 2>/dev/null || echo none)) is not running" >&2
        exit 1
    fi
    cat "$dir/display"
    ;;
stop)
    stop_server
    ;;
*)
    echo "usage: $0 start DIR [WxHxD] | check DIR | stop DIR" >&2
    exit 2
    ;;
esac
