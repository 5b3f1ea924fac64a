#!/bin/bash
# A private PulseAudio daemon for tests and the demo: user mode, no default
# script (-n), its own runtime directory, and one null sink called
# sink.primary_output (as on the phone) whose monitor the meter can record.
#   private-pulse.sh start DIR [SINK]  start it (stopping an earlier one in DIR),
#                                      its sink named SINK if given (e.g. as a
#                                      desktop names its sound card)
#                                      ("none": no sink, as a server whose
#                                      socket is up before its sink)
#   private-pulse.sh sink DIR [SINK]   load the sink into a server started
#                                      with none, as start would have
#   private-pulse.sh stop DIR          stop it
# Clients reach it with PULSE_SERVER=unix:DIR/native and
# PULSE_CLIENTCONFIG=DIR/client.conf (which turns autospawn off).
set -u
cmd=${1:?start or stop}
dir=${2:?runtime directory}
sink=${3:-sink.primary_output}

stop_daemon() {
    if [ -f "$dir/keeper.pid" ]; then
        kill "$(cat "$dir/keeper.pid")" 2>/dev/null
        rm -f "$dir/keeper.pid"
    fi
    if [ -f "$dir/pid" ]; then
        pid=$(cat "$dir/pid")
        if kill "$pid" 2>/dev/null; then
            for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -9 "$pid" 2>/dev/null
        fi
        rm -f "$dir/pid"
    fi
}

use_sink() {
    PULSE_SERVER="unix:$dir/native" pactl set-default-sink "$sink" || return 1
    # A null sink left to itself works in 2 s blocks, so its monitor
    # delivers sound in 2 s bursts. A phone's sound card runs with a
    # short latency; one low-latency recording stream makes the null
    # sink do the same for every client.
    PULSE_SERVER="unix:$dir/native" setsid pacat --record --latency-msec=20 \
        -d "$sink.monitor" </dev/null >/dev/null 2>&1 &
    echo $! > "$dir/keeper.pid"
}

case "$cmd" in
start)
    stop_daemon
    mkdir -p "$dir/state"
    chmod 700 "$dir"
    rm -f "$dir/native"
    printf 'autospawn = no\n' > "$dir/client.conf"
    export PULSE_RUNTIME_PATH="$dir" XDG_RUNTIME_DIR="$dir" PULSE_STATE_PATH="$dir/state"
    export PULSE_CLIENTCONFIG="$dir/client.conf"
    # setsid and closed descriptors: the daemon must not hold the caller's pipes.
    sink_module=(-L "module-null-sink sink_name=$sink")
    [ "$sink" = none ] && sink_module=()
    setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        --disallow-module-loading=no --log-target=file:"$dir/pulse.log" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
        "${sink_module[@]}" </dev/null >/dev/null 2>&1 &
    echo $! > "$dir/pid"
    for _ in $(seq 200); do
        if PULSE_SERVER="unix:$dir/native" pactl info >/dev/null 2>&1; then
            [ "$sink" = none ] && exit 0
            use_sink && exit 0
            break
        fi
        sleep 0.05
    done
    echo "private PulseAudio did not come up; its log:" >&2
    cat "$dir/pulse.log" >&2 2>/dev/null
    stop_daemon
    exit 1
    ;;
sink)
    PULSE_SERVER="unix:$dir/native" pactl load-module module-null-sink sink_name="$sink" >/dev/null || exit 1
    use_sink || exit 1
    ;;
stop)
    stop_daemon
    ;;
*)
    echo "usage: $0 start DIR [SINK|none] | sink DIR [SINK] | stop DIR" >&2
    exit 2
    ;;
esac
