#!/bin/bash
# Generates the audio fixtures for the tests into DIR (nothing is downloaded):
#   tone.<ext>        one second, for each accepted extension
#   low.wav/mid.wav/high.wav   6 s steady tones at 160, 700 and 3500 Hz
#   corrupt.mp3       random bytes; empty.mp3: zero bytes
#   short.wav         0.15 s
#   screen/<b>x & y.mp3   a name that reads like markup
#   screen/longline.wav + .lrc   lyric lines far too long for one line
#   loud-then-quiet.mp3   60 s VBR MP3 without a seek table, 5 s of noise
#                     then silence: a player's guess of its length is far off
set -eu
dir=${1:?output directory}
mkdir -p "$dir"
cd "$dir"
# Bumped whenever the set grows, so that older directories are filled up.
marker=.complete-3
[ -f $marker ] && exit 0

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
mkdir -p screen
cp tone.mp3 'screen/<b>x & y.mp3'
cp mid.wav screen/longline.wav
long="a line of lyrics far too long for the stage under the dial, sung on and on without a breath"
printf '[00:00.00]%s one\n[00:00.50]%s two\n[00:01.00]%s three\n[00:30.00]%s four\n' \
    "$long" "$long" "$long" "$long" > screen/longline.lrc
sox -q -n -r 44100 -c 2 loud-then-quiet.wav synth 5 pinknoise gain -6 pad 0 55
ffmpeg -loglevel error -y -i loud-then-quiet.wav -c:a libmp3lame -q:a 2 -write_xing 0 loud-then-quiet.mp3
rm loud-then-quiet.wav
touch $marker
