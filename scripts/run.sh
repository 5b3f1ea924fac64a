#!/bin/bash
# Builds orbiloop (installing what is missing) and plays a generated demo
# library. Starts a private PulseAudio daemon when no server is reachable.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh" --target orbiloop
"$root/scripts/make-demo-audio.sh" "$build/demo-audio"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<MSG
orbiloop is built, but there is no display to show it on.
Run it under a virtual X server instead:
    xvfb-run -a -s "-screen 0 540x960x24" $0
or point DISPLAY at an X server you can see.
MSG
    exit 2
fi

pulse_dir=""
if ! pactl info >/dev/null 2>&1; then
    pulse_dir="$build/demo-pulse"
    echo "No PulseAudio server found; starting a private one with a null sink."
    "$root/tests/harness/private-pulse.sh" start "$pulse_dir" >/dev/null
    export PULSE_SERVER="unix:$pulse_dir/native" PULSE_CLIENTCONFIG="$pulse_dir/client.conf"
    trap '"$root/tests/harness/private-pulse.sh" stop "$pulse_dir"' EXIT
fi

echo "Playing $build/demo-audio (log: /tmp/orbiloop.log)"
ORBILOOP_AUDIO_DIR="$build/demo-audio" "$build/orbiloop" "$@" &
player=$!
# Ctrl-C or a TERM for this script ends the player too (and then the
# private daemon, if we started one).
trap 'kill -TERM "$player" 2>/dev/null' INT TERM
status=0
wait "$player" || status=$?
if kill -0 "$player" 2>/dev/null; then
    wait "$player" || status=$?
fi
exit $status
