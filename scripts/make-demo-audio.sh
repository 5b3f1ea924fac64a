#!/bin/bash
# Makes a small demo library in DIR with sox: short generated songs that have
# real low, middle and high content, so the ring of bars has something to show.
#   make-demo-audio.sh DIR
set -eu
dir=${1:?output directory}
mkdir -p "$dir"
[ -f "$dir/.complete" ] && exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=48000
# layer OUT SECONDS_PER_STEP REPEATS SOUND STEP...
#   Each STEP is a note name (C2, A#4 ...) or "-" for a rest, played by SOUND
#   (pluck, sine, square, hat); the pattern repeats REPEATS times.
layer() {
    local out=$1 step=$2 repeats=$3 sound=$4
    shift 4
    local args=() first=1 note
    for note in "$@"; do
        [ $first = 1 ] || args+=(:)
        first=0
        if [ "$note" = - ]; then
            args+=(synth "$step" sine 1 vol 0)
        elif [ "$sound" = hat ]; then
            args+=(synth "$step" whitenoise vol 0.3 highpass 6000 fade 0 "$step" "$step")
        else
            args+=(synth "$step" "$sound" "$note" fade 0.005 "$step" "$(echo "$step * 0.7" | bc -l)")
        fi
    done
    sox -V1 -q -n -r $rate -c 2 "$work/pattern.wav" "${args[@]}"
    sox -V1 -q "$work/pattern.wav" "$out" repeat $((repeats - 1))
}

# song NAME.EXT BPM-STEP REPEATS  (bass, melody and hats come from the variables)
song() {
    local name=$1 step=$2 repeats=$3
    layer "$work/bass.wav" "$step" "$repeats" sine $bass
    layer "$work/lead.wav" "$step" "$repeats" pluck $lead
    layer "$work/hats.wav" "$(echo "$step / 2" | bc -l)" "$repeats" hat $hats
    sox -V1 -q -m -v 0.5 "$work/bass.wav" -v 0.35 "$work/lead.wav" -v 0.3 "$work/hats.wav" \
        "$work/mix.wav" gain -n -3
    sox -V1 -q "$work/mix.wav" "$dir/$name"
}

bass="C2 - C2 - G1 - G1 - A1 - A1 - F1 - F1 -"
lead="E4 G4 C5 G4 D4 G4 B4 G4 C4 E4 A4 E4 A3 C4 F4 C4"
hats="x - x x x - x x x - x x x - x x x - x x x - x x x - x x x - x x"
song "Low Tide.ogg" 0.24 6

bass="A1 A1 - A1 E2 - E2 - D2 D2 - D2 E2 - E2 -"
lead="A4 C5 E5 A5 G5 E5 C5 D5 E5 - E5 D5 C5 B4 A4 -"
hats="x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x"
song "Paper Lanterns.flac" 0.2 8
# Its lyric lies beside it, as people keep them.
cat > "$dir/Paper Lanterns.lrc" <<'LRC'
[ti:Paper Lanterns]
[ar:orbiloop demo]
[00:00.50]纸灯笼挂满了长街
[00:03.70]Paper lanterns light the street
[00:06.90]风把光吹成一条河
[00:10.10]Every window hums the beat
[00:13.30]你在桥上等我回来
[00:16.50]Lantern light on lantern light
[00:19.70]一盏一盏，照亮夜色
[00:22.90]
LRC

bass="E1 - - E1 - - B1 - D2 - - D2 - - A1 -"
lead="B4 - E5 - G5 - F#5 E5 D5 - B4 - A4 B4 - -"
hats="x x - x x x - x x x - x x x - x x x - x x x - x x x - x x x - x"
song "Glass Rain.mp3" 0.18 9

# Long enough for every line of the built-in lyric.
bass="D2 - D2 A1 - A1 B1 - B1 G1 - G1 A1 - A1 -"
lead="F#4 A4 D5 A4 E4 A4 C#5 A4 D4 F#4 B4 F#4 E4 A4 C#5 E5"
hats="x - x - x x x - x - x - x x x - x - x - x x x - x - x - x x x -"
song "生瓜蛋子.mp3" 0.22 23

touch "$dir/.complete"
