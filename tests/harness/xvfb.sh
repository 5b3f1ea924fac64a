#!/bin/bash
# An X server for tests that need a real window.
#   xvfb.sh start DISPLAY DIR [WxHxD]   e.g. xvfb.sh start :91 /tmp/x 1920x2000x24
#   xvfb.sh stop DISPLAY DIR
set -u
cmd=${1:?start or stop}
display=${2:?display such as :91}
dir=${3:?state directory}
screen=${4:-1920x2000x24}

stop_server() {
    if [ -f "$dir/xvfb.pid" ]; then
        pid=$(cat "$dir/xvfb.pid")
        kill "$pid" 2>/dev/null && for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null
        rm -f "$dir/xvfb.pid"
    fi
}

case "$cmd" in
start)
    stop_server
    mkdir -p "$dir"
    setsid Xvfb "$display" -screen 0 "$screen" -nolisten tcp +extension GLX \
        </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! > "$dir/xvfb.pid"
    for _ in $(seq 100); do
        xdpyinfo -display "$display" >/dev/null 2>&1 && exit 0
        sleep 0.1
    done
    echo "Xvfb did not start on $display:" >&2
    cat "$dir/xvfb.log" >&2
    stop_server
    exit 1
    ;;
stop)
    stop_server
    ;;
esac
