#!/bin/bash
# A private PulseAudio daemon for tests and the demo: user mode, no default
# script (-n), its own runtime directory, and one null sink called
# sink.primary_output (as on the phone) whose monitor the meter can record.
#   private-pulse.sh start DIR [SINK]  start it (stopping an earlier one in DIR),
#                                      its sink named SINK if given (e.g. as a
#                                      desktop names its sound card), and
#                                      print its address ("none": no sink,
#                                      as a server whose socket is up
#                                      before its sink)
#   private-pulse.sh start-prompt DIR [SINK]  the same, and its sink's timing
#                                      started anew once the low-latency
#                                      recording below is in place, so that
#                                      a song played at once is heard at once
#                                      (not for a restart under a client that
#                                      watches the sink: it sees the sink held
#                                      for a moment)
#   private-pulse.sh sink DIR [SINK]   load the sink into a server started
#                                      with none, as start would have
#   private-pulse.sh check DIR         print the address while DIR's daemon
#                                      runs; fail and say why when it does not
#   private-pulse.sh stop DIR          stop it
# Clients reach it with PULSE_SERVER=unix:DIR/native (a socket of DIR's own,
# also recorded in DIR/server) and PULSE_CLIENTCONFIG=DIR/client.conf (which
# turns autospawn off).
set -u
. "$(dirname "$0")/process.sh"
cmd=${1:?start, check or stop}
dir=${2:?runtime directory}
sink=${3:-sink.primary_output}

stop_daemon() {
    running "$(cat "$dir/keeper.pid" 2>/dev/null)" pacat && kill "$(cat "$dir/keeper.pid")" 2>/dev/null
    rm -f "$dir/keeper.pid"
    stop_process "$(cat "$dir/pid" 2>/dev/null)" pulseaudio
    rm -f "$dir/pid" "$dir/server"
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
start|start-prompt)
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
    pid=$!
    echo "$pid" > "$dir/pid"
    for _ in $(seq 100); do
        alive "$pid" || break
        # Only this daemon can listen there: the socket was removed above.
        if PULSE_SERVER="unix:$dir/native" pactl info >/dev/null 2>&1; then
            if [ "$sink" = none ] || use_sink; then
                # The sink goes on with the 2 s block it began before the
                # keeper's stream came: a song started at once would be heard
                # up to 2 s late. Once the stream is there, a suspend and
                # resume starts it anew.
                if [ "$cmd" = start-prompt ] && [ "$sink" != none ]; then
                    for _ in $(seq 100); do
                        PULSE_SERVER="unix:$dir/native" pactl list short source-outputs 2>/dev/null | grep -q . && break
                        sleep 0.02
                    done
                    PULSE_SERVER="unix:$dir/native" pactl suspend-sink "$sink" 1
                    PULSE_SERVER="unix:$dir/native" pactl suspend-sink "$sink" 0
                fi
                echo "unix:$dir/native" | tee "$dir/server"
                exit 0
            fi
            break
        fi
        sleep 0.1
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
check)
    if ! running "$(cat "$dir/pid" 2>/dev/null)" pulseaudio; then
        echo "the PulseAudio daemon started in $dir (pid $(cat "$dir/pid" 2>/dev/null || echo none)) is not running" >&2
        exit 1
    fi
    cat "$dir/server"
    ;;
stop)
    stop_daemon
    ;;
*)
    echo "usage: $0 start|start-prompt DIR [SINK|none] | sink DIR [SINK] | check DIR | stop DIR" >&2
    exit 2
    ;;
esac
