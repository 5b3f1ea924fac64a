#!/bin/bash
# The Debian package as a user gets it: cpack builds it from this build tree,
# dpkg -x unpacks it into a scratch root, and the unpacked program plays a
# generated song through PulseAudio until it is terminated: once from a named
# audio directory, once started as the launcher starts it (the entry's Exec,
# no ORBILOOP_AUDIO_DIR), finding the song in the user's Music folder.
set -eu
build=${ORBILOOP_BINARY_DIR:?}
audio=${ORBILOOP_TEST_AUDIO:?}
scratch=$(mktemp -d /tmp/orbiloop-package.XXXXXX)
pid=""
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid"; wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# ---- build and unpack -------------------------------------------------------
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    fail "cpack could not build the package"
fi
deb=$(ls "$scratch"/out/orbiloop_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for wanted in libqt5quick5 libqt5multimedia5 libqt5dbus5 libqt5multimedia5-plugins \
              gstreamer1.0-plugins-good gstreamer1.0-pulseaudio pulseaudio-utils qml-module-qtquick2; do
    [[ ", $depends," == *", $wanted"[\ ,]* ]] || fail "Depends lacks $wanted: $depends"
done

root=$scratch/root
dpkg -x "$deb" "$root"
exe=$root/usr/bin/orbiloop
[ -x "$exe" ] || fail "no executable at /usr/bin/orbiloop"
desktop=$root/usr/share/applications/orbiloop.desktop
[ -f "$desktop" ] || fail "no desktop file"
# Sailjail would give the program a /usr/bin without pactl and parec.
for line in "Exec=orbiloop" "Icon=orbiloop" "X-Nemo-Application-Type=silica-qt5" "[X-Sailjail]" \
            "Sandboxing=Disabled" "Permissions=Audio;Music" "OrganizationName=orbiloop" "ApplicationName=orbiloop"; do
    grep -qxF "$line" "$desktop" || fail "desktop file lacks $line"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop file does not validate"
fi
for size in 86 108 128 172 256; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/orbiloop.png
    [ -f "$icon" ] || fail "no ${size} px icon"
done
if ldd "$exe" | grep -q "not found"; then
    ldd "$exe" >&2
    fail "the unpacked program misses a library"
fi

# ---- play a song with the unpacked program -----------------------------------
# play_song SONG_PATH COMMAND...: runs the command (with a private runtime
# directory and no session bus) until the log shows SONG_PATH playing.
play_song() {
    local song=$1; shift
    local log=$scratch/run.log
    # The player's state lines (left out of the log unless asked for) say when it plays.
    SAILFISH_DESKTOP_COVER=0 XDG_RUNTIME_DIR=$scratch DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/no-bus \
        timeout 120 "$@" >"$log" 2>&1 &
    pid=$!
    local playing=""
    for _ in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "the program ended by itself"; }
        if grep -qF "Taolune loading: $song" "$log" \
                && grep -qF 'MpvController::onStateChanged -> "playing"' "$log" \
                && [ -n "$(pactl list sink-inputs short 2>/dev/null)" ]; then
            playing=yes
            break
        fi
        sleep 0.1
    done
    [ -n "$playing" ] || { cat "$log" >&2; fail "the unpacked program did not play $song"; }
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
}

mkdir "$scratch/songs"
cp "$audio/mid.wav" "$scratch/songs/song.wav"
play_song "$scratch/songs/song.wav" env ORBILOOP_AUDIO_DIR="$scratch/songs" "$exe"

# As the launcher starts it: the entry's command line found on the search
# path, nothing named, a home whose Music folder holds the song.
home=$scratch/home
mkdir -p "$home/Music"
cp "$audio/mid.wav" "$home/Music/song.wav"
command_line=$(sed -n 's/^Exec=//p' "$desktop")
# shellcheck disable=SC2086 # the entry's command line, split as the launcher does
play_song "$home/Music/song.wav" env -u ORBILOOP_AUDIO_DIR -u ORBILOOP_AUDIO -u XDG_CONFIG_HOME \
    HOME="$home" PATH="$root/usr/bin:$PATH" $command_line
grep -qxF "Scanning \"$home/Music\" with its subfolders" "$scratch/run.log" \
    || { cat "$scratch/run.log" >&2; fail "the log does not say the Music folder was scanned"; }
echo "the unpacked package played $(basename "$deb"), also from the launcher's command line"
