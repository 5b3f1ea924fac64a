#!/bin/bash
# Saves screenshots of the playing screen at 540 x 960, the size of the
# pictures in docs/:
#   docs/screenshot-playing.png   the player a few seconds into a song, bars lit
#   docs/screenshot-queue.png     the same with the queue panel open (only
#                                 when xdotool is there to tap the queue link)
#   docs/screenshot-lyrics.png    a line of the built-in lyric being sung
#   docs/screenshot-sidecar.png   a line from a song's own .lrc file
#   docs/screenshot-karaoke.png   a line of a word-timed .lrc file, lit word
#                                 by word
#   docs/screenshot-karaoke-long.png  a word-timed line too wide for one row,
#                                 shown in two and lit into the second
# Usage: screenshot.sh [BUILD_DIR]   (default ./build; the binary must be built)
# SCREENSHOTS="playing lyrics sidecar karaoke" makes only those (default: all;
# "playing" makes the queue picture too).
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
    [ -n "$display" ] && "$root/tests/harness/xvfb.sh" stop "$state/x"
    [ -n "$pulse_started" ] && "$root/tests/harness/private-pulse.sh" stop "$state/pulse"
    rm -rf "$state"
}
trap cleanup EXIT

# The server picks a display nobody uses.
display=$("$root/tests/harness/xvfb.sh" start "$state/x" "${width}x${height}x24")

if ! pactl info >/dev/null 2>&1; then
    "$root/tests/harness/private-pulse.sh" start "$state/pulse" >/dev/null
    pulse_started=1
    export PULSE_SERVER="unix:$state/pulse/native" PULSE_CLIENTCONFIG="$state/pulse/client.conf"
fi

audio="$build/demo-audio"
"$root/scripts/make-demo-audio.sh" "$audio"

grab() {
    DISPLAY=$display import -window root "$1"
}

# Mean brightness of the top of the ring, where the high-band bars glow,
# between the pause button and the turning disc (0..1).
ring_brightness() {
    convert "$1" -crop "${width}x$((height * 8 / 100))+0+$((height * 235 / 1000))" \
        -colorspace Gray -format '%[fx:mean]' info:
}

# start_app VAR=VALUE... : runs the program on the demo library.
start_app() {
    env DISPLAY="$display" QT_QPA_PLATFORM=xcb SAILFISH_DESKTOP_COVER=0 \
        ORBILOOP_AUDIO_DIR="$audio" "$@" "$binary" >"$state/orbiloop.out" 2>&1 &
    app_pid=$!
}

stop_app() {
    kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    app_pid=""
}

settle() {
    sleep "$1"
    kill -0 "$app_pid" 2>/dev/null || { echo "orbiloop ended early:" >&2; cat "$state/orbiloop.out" >&2; exit 1; }
}

wanted() {
    [ -z "${SCREENSHOTS:-}" ] || [[ " $SCREENSHOTS " == *" $1 "* ]]
}

mkdir -p "$docs"
# The program writes the fixed /tmp/orbiloop.log; take turns with the other
# hand runs of it (the benchmarks, docs/performance.md). The suites run a
# build of it that logs elsewhere.
exec 9>/tmp/orbiloop-log.lock
flock 9

# The playing screen: the bars follow the beat, so keep the frame of a short
# burst in which they glow the most.
if wanted playing; then
start_app
settle "$settle_seconds"
best=""; best_level=-1
for i in $(seq 12); do
    # xwd is quick enough for a burst; the frames are converted afterwards.
    DISPLAY=$display xwd -root -silent > "$state/frame$i.xwd"
    sleep 0.15
done
for i in $(seq 12); do
    convert "xwd:$state/frame$i.xwd" "$state/frame$i.png"
    level=$(ring_brightness "$state/frame$i.png")
    if [ "$(echo "$level > $best_level" | bc -l)" = 1 ]; then best=$i; best_level=$level; fi
done
cp "$state/frame$best.png" "$docs/screenshot-playing.png"
echo "saved $docs/screenshot-playing.png"

if command -v xdotool >/dev/null; then
    # The queue link in the bar layout: left part of the row at 0.948 H.
    frame_h=$(echo "$width * 1807 / 1080" | bc -l)
    bar=$(echo "($height - $frame_h) / 2" | bc -l)
    x=$(printf '%.0f' "$(echo "0.2 * $width" | bc -l)")
    y=$(printf '%.0f' "$(echo "$bar + 0.963 * $frame_h" | bc -l)")
    DISPLAY=$display xdotool mousemove "$x" "$y" click 1
    sleep 1
    grab "$docs/screenshot-queue.png"
    echo "saved $docs/screenshot-queue.png"
else
    echo "xdotool not found: no screenshot of the queue panel"
fi
stop_app
fi

# The lyric strip during a line of the built-in lyric (its first line runs
# from 17.00 s to 20.65 s) ...
if wanted lyrics; then
    start_app ORBILOOP_AUDIO="$audio/生瓜蛋子.mp3"
    settle 20
    grab "$docs/screenshot-lyrics.png"
    echo "saved $docs/screenshot-lyrics.png"
    stop_app
fi

# ... during a line of a song's own lyric file ...
if wanted sidecar; then
    start_app ORBILOOP_AUDIO="$audio/Paper Lanterns.flac"
    settle 6
    grab "$docs/screenshot-sidecar.png"
    echo "saved $docs/screenshot-sidecar.png"
    stop_app
fi

# ... and during a line of a word-timed one (the tests' "Glass Rain.lrc"),
# whose "Every drop a silver line" runs from 13.60 s to 16.80 s.
if wanted karaoke; then
    karaoke="$state/karaoke"
    mkdir -p "$karaoke"
    cp "$audio/Glass Rain.mp3" "$root/tests/lyrics/fixtures/Glass Rain.lrc" "$karaoke/"
    start_app ORBILOOP_AUDIO="$karaoke/Glass Rain.mp3"
    settle 16
    grab "$docs/screenshot-karaoke.png"
    echo "saved $docs/screenshot-karaoke.png"
    stop_app

    # A word-timed line too wide for one row of the strip, from 10 s to
    # 17.6 s: shown in two rows, the second lit from 13.6 s on.
    long="$state/karaoke-long"
    mkdir -p "$long"
    cp "$audio/Glass Rain.mp3" "$long/"
    cat >"$long/Glass Rain.lrc" <<'LRC'
[00:01.00]<00:01.00>Glass <00:01.50>rain<00:02.50>
[00:10.00]<00:10.00>Rain <00:10.50>keeps <00:11.00>falling <00:11.50>on <00:12.00>the <00:12.50>window <00:13.00>glass <00:13.60>and <00:14.10>the <00:14.60>street <00:15.10>lights <00:15.60>blur <00:16.10>into <00:16.60>gold<00:17.60>
[00:18.00]
LRC
    start_app ORBILOOP_AUDIO="$long/Glass Rain.mp3"
    settle 16
    grab "$docs/screenshot-karaoke-long.png"
    echo "saved $docs/screenshot-karaoke-long.png"
    stop_app
fi
