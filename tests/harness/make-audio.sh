#!/bin/bash
# Generates the audio fixtures for the tests into DIR (nothing is downloaded):
#   tone.<ext>        one second, for each accepted extension
#   low.wav/mid.wav/high.wav   6 s steady tones at 160, 700 and 3500 Hz
#   corrupt.mp3       random bytes; empty.mp3: zero bytes
#   short.wav         0.15 s
set -eu
dir=${1:?output directory}
mkdir -p "$dir"
cd "$dir"
[ -f .complete ] && exit 0

sox -q -n -r 48000 -c 2 tone.wav synth 1 sine 440 sine 660 gain -6
sox -q tone.wav tone.flac
sox -q tone.wav -C 3 tone.ogg
cp tone.ogg tone.oga
sox -q tone.wav -C 128 tone.mp3
ffmpeg -loglevel error -y -i tone.wav -c:a aac -b:a 96k tone.m4a
ffmpeg -loglevel error -y -i tone.wav -c:a aac -b:a 96k -f adts tone.aac
ffmpeg -loglevel error -y -i tone.wav -c:a wmav2 -b:a 96k tone.wma

for spec in low:160 mid:700 high:3500; do
    sox -q -n -r 48000 -c 2 "${spec%%:*}.wav" synth 6 sine "${spec##*:}" gain -3
done
sox -q -n -r 48000 -c 2 short.wav synth 0.15 sine 440 gain -6
head -c 65536 /dev/urandom > corrupt.mp3
: > empty.mp3
touch .complete
