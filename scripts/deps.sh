#!/bin/bash
# Installs the Debian packages that building, running and testing orbiloop
# need, skipping what is already there. Needs root (or sudo) only when
# something is missing.
#   scripts/deps.sh          what the build and the suites need
#   scripts/deps.sh bench    besides, the players the benchmarks compare with
set -eu

packages=(
    # build
    cmake g++ make pkg-config
    qtbase5-dev qtdeclarative5-dev qtmultimedia5-dev libxcb1-dev libpulse-dev
    # the playback controller's own sound output is a GStreamer element
    libgstreamer1.0-dev
    # run: QML modules, Qt Multimedia's GStreamer backend and a decoder for
    # every accepted extension, PulseAudio and its tools (the meter runs them)
    qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qttest
    libqt5multimedia5-plugins gstreamer1.0-x
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-pulseaudio
    pulseaudio pulseaudio-utils
    # a CJK font so the Chinese texts render, and the symbol glyphs (♡ ⏸ ▶ ♫)
    fonts-wqy-microhei fonts-dejavu-core fonts-symbola
    # tests and demo: generated audio, an X server, screenshots
    sox libsox-fmt-all ffmpeg bc xvfb xauth x11-utils x11-apps imagemagick xdotool
    # a window manager to minimise and restore the player under test
    openbox
    # tags and exact lengths: TagLib reads the tags; the tests encode with
    # LAME and tag with metaflac
    libtag1-dev lame flac
    # remote control tests (a private session bus, playerctl) and the Debian package
    dbus playerctl dpkg-dev
    # the phone flavour's test reads the executable's ELF type and symbols
    binutils
    # the fuzzers: clang with its libFuzzer runtime
    clang libclang-rt-dev
    # the Qt 5.6 stage unpacks the phones' Qt (scripts/qt56.sh)
    xz-utils
)
if [ "${1:-}" = bench ]; then
    # bench/gap.py joins songs with gst-play-1.0 and mpv beside the player's,
    # and bench/playing.py plays with gst-launch-1.0
    packages+=(gstreamer1.0-plugins-base-apps gstreamer1.0-tools mpv)
fi

# Installed for this machine's own architecture (or for all): with another
# architecture added (the armhf stage), a package may be there twice.
native=$(dpkg --print-architecture)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status} ${Architecture}\n' "$p" 2>/dev/null \
        | grep -qE "^install ok installed ($native|all)\$" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" != 0 ]; then
    if command -v sudo >/dev/null; then sudo=sudo; else
        echo "Please install as root: apt-get install ${missing[*]}" >&2
        exit 1
    fi
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
