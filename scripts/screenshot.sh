#!/bin/bash
# Saves screenshots of the playing screen at 540 x 960, the size of the
# pictures in docs/:
#   docs/screenshot-playing.png   the player a few seconds into a song
#   docs/screenshot-queue.png     the same with the queue panel open (only
#                                 when xdotool is there to tap the queue link)
# Usage: screenshot.sh [BUILD_DIR]   (default ./build; the binary must be built)
# Starts a virtual X server, and a private PulseAudio daemon when no server is
# reachable, and stops everything it started.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
binary="$build/orbiloop"
[ -x "$binary" ] || { echo "no orbiloop binary in $build; build it first" >&2; exit 1; }

width=540
height=960
settle_seconds=${SCREENSHOT_SETTLE_SECONDS:-5}
docs="$root/docs"
state=$(mktemp -d)
app_pid=""
pulse_started=""
display=""

cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$display" ] && "$root/tests/harness/xvfb.sh" stop "$display" "$state/x"
    [ -n "$pulse_started" ] && "$root/tests/harness/private-pulse.sh" stop "$state/pulse"
    rm -rf "$state"
}
trap cleanup EXIT

# A display number nobody uses.
for n in $(seq 640 700); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        display=":$n"
        break
    fi
done
[ -n "$display" ] || { echo "no free display number" >&2; exit 1; }
"$root/tests/harness/xvfb.sh" start "$display" "$state/x" "${width}x${height}x24"

if ! pactl info >/dev/null 2>&1; then
    "$root/tests/harness/private-pulse.sh" start "$state/pulse"
    pulse_started=1
    export PULSE_SERVER="unix:$state/pulse/native" PULSE_CLIENTCONFIG="$state/pulse/client.conf"
fi

audio="$build/demo-audio"
"$root/scripts/make-demo-audio.sh" "$audio"

grab() {
    DISPLAY=$display import -window root "$1"
    echo "saved $1"
}

mkdir -p "$docs"
# The program writes the fixed /tmp/orbiloop.log; take turns with the tests.
exec 9>/tmp/orbiloop-log.lock
flock 9
DISPLAY=$display QT_QPA_PLATFORM=xcb SAILFISH_DESKTOP_COVER=0 ORBILOOP_AUDIO_DIR="$audio" \
    "$binary" -geometry "${width}x${height}+0+0" >"$state/orbiloop.out" 2>&1 &
app_pid=$!
sleep "$settle_seconds"
kill -0 "$app_pid" 2>/dev/null || { echo "orbiloop ended early:" >&2; cat "$state/orbiloop.out" >&2; exit 1; }
grab "$docs/screenshot-playing.png"

if command -v xdotool >/dev/null; then
    # The queue link in the bar layout: left part of the row at 0.948 H.
    frame_h=$(echo "$width * 1807 / 1080" | bc -l)
    bar=$(echo "($height - $frame_h) / 2" | bc -l)
    x=$(printf '%.0f' "$(echo "0.2 * $width" | bc -l)")
    y=$(printf '%.0f' "$(echo "$bar + 0.963 * $frame_h" | bc -l)")
    DISPLAY=$display xdotool mousemove "$x" "$y" click 1
    sleep 1
    grab "$docs/screenshot-queue.png"
else
    echo "xdotool not found: no screenshot of the queue panel"
fi
