#!/bin/bash
# CPU of the level meter while a song plays, against cava capturing the same
# monitor in the same run (40 bars, 15 frames per second, raw output to
# /dev/null). A private PulseAudio daemon plays a generated song into its null
# sink through GStreamer, as the program does; both analysers record
# sink.primary_output.monitor.
#
#   bench/meter/cpu-vs-cava.sh BUILD_DIR [WINDOWS] [SECONDS_PER_WINDOW]
#
# The meter's CPU is its host process (all threads), its running parec and its
# finished children (the pactl listings, reported by the host); cava's is all
# of its threads. Per window both are measured over the same seconds; the
# medians over the windows and the median of the per-window ratios are printed.
set -eu
build=${1:?build directory with bench_meter_host (configure with -DORBILOOP_BUILD_BENCH=ON)}
windows=${2:-7}
window_s=${3:-8}
root=$(cd "$(dirname "$0")/../.." && pwd)
host_bin=$build/bench/meter/bench_meter_host
[ -x "$host_bin" ] || { echo "no $host_bin: build the target bench_meter_host" >&2; exit 1; }
command -v cava >/dev/null || { echo "cava is not installed (apt-get install cava)" >&2; exit 1; }
command -v gst-launch-1.0 >/dev/null || { echo "gst-launch-1.0 is missing (apt-get install gstreamer1.0-tools)" >&2; exit 1; }

work=$(mktemp -d /tmp/meter-bench.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    "$root/tests/harness/private-pulse.sh" stop "$work/pulse"
    rm -rf "$work"
}
trap cleanup EXIT

"$root/tests/harness/private-pulse.sh" start "$work/pulse" >/dev/null
export PULSE_SERVER="unix:$work/pulse/native" PULSE_CLIENTCONFIG="$work/pulse/client.conf"

# A song: bass, chords and a beat of noise bursts, 16 s, played in a loop.
notes=(A2 F2 C3 G2)
chords=("A3 C4 E4" "F3 A3 C4" "C4 E4 G4" "G3 B3 D4")
parts=()
for bar in 0 1 2 3 0 1 2 3; do
    set -- ${chords[$bar]}
    sox -q -n -r 48000 -c 2 "$work/bar$bar.wav" synth 2 pluck "${notes[$bar]}" pluck "$1" pluck "$2" pluck "$3" \
        gain -6 2>/dev/null || true
    sox -q -n -r 48000 -c 2 "$work/beat.wav" synth 0.05 pinknoise gain -12 pad 0 0.45 repeat 3
    sox -q -m "$work/bar$bar.wav" "$work/beat.wav" "$work/mix$bar.wav"
    parts+=("$work/mix$bar.wav")
done
sox -q "${parts[@]}" "$work/song.wav"
# Played as the program plays it: GStreamer's playbin into pulsesink, whose
# buffering decides how often the monitor delivers sound.
(while :; do
    gst-launch-1.0 -q playbin uri="file://$work/song.wav" \
        audio-sink="pulsesink device=sink.primary_output" video-sink=fakesink >/dev/null || exit
done) &
pids+=($!)

cat > "$work/cava.conf" <<EOF
[general]
bars = 40
framerate = 15

[input]
method = pulse
source = sink.primary_output.monitor

[output]
method = raw
raw_target = /dev/null
data_format = binary
EOF

"$host_bin" "$work/children_us" &
host=$!
pids+=($host)
cava -p "$work/cava.conf" </dev/null >/dev/null 2>&1 &
cava=$!
pids+=($cava)
sleep 3   # both connected, the sink rendering short blocks

# Nanoseconds on the CPU, summed over every thread of the given processes.
cpu_ns() {
    local total=0 pid f ns rest
    for pid in "$@"; do
        for f in /proc/"$pid"/task/*/schedstat; do
            read -r ns rest < "$f" 2>/dev/null && total=$((total + ns))
        done
    done
    echo "$total"
}
# The meter's three parts: its host's threads, its running parec, and its
# finished children (the listings), in nanoseconds.
meter_parts() {
    local children
    children=$(cat "$work/children_us" 2>/dev/null || echo 0)
    echo "$(cpu_ns "$host") $(cpu_ns $(pgrep -P "$host" -x parec)) $((children * 1000))"
}

results=()
for window in $(seq "$windows"); do
    read -r h0 p0 l0 <<< "$(meter_parts)"; c0=$(cpu_ns "$cava")
    sleep "$window_s"
    read -r h1 p1 l1 <<< "$(meter_parts)"; c1=$(cpu_ns "$cava")
    kill -0 "$host" && kill -0 "$cava" || { echo "a process under test ended" >&2; exit 1; }
    # % CPU: meter, cava, host, parec, listings; then meter/cava.
    line=$(awk -v h=$((h1 - h0)) -v p=$((p1 - p0)) -v l=$((l1 - l0)) -v c=$((c1 - c0)) -v s="$window_s" \
        'BEGIN { k = s * 1e7; printf "%.3f %.3f %.3f %.3f %.3f %.3f", (h + p + l) / k, c / k, h / k, p / k, l / k, (h + p + l) / c }')
    read -r m c h p l r <<< "$line"
    echo "window $window: meter $m % CPU (host $h, parec $p, listings $l), cava $c % CPU, meter/cava $r"
    results+=("$line")
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '%s\n' "${results[@]}" > "$work/results"
column() { cut -d' ' -f"$1" "$work/results" | median; }
echo "median of $windows windows of $window_s s: meter $(column 1) % CPU" \
     "(host $(column 3), parec $(column 4), listings $(column 5)), cava $(column 2) % CPU, meter/cava $(column 6)"
