#!/bin/bash
# Cross-builds the native core and its unit suites for 32-bit ARM (armhf, the
# phones' architecture) into ARMHF_BUILD_DIR (default: build-armhf) and runs
# the suites under qemu-arm. Sizes, byte order of the sound and integer
# widths then meet the phone's 32-bit ones. Extra arguments go to ctest.
#
# It adds the armhf architecture to dpkg and installs the cross compiler, the
# armhf Qt libraries and qemu, so it is a step of its own, never part of the
# test command: run it on a machine where that is wanted. Needs root (or sudo)
# while something is missing.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ARMHF_BUILD_DIR:-$root/build-armhf}

# The suites that need neither a display nor a sound server nor a second
# program started from the one under test (qemu-arm runs only the one it is
# given; a child it starts must be a program of this machine).
suites=(tst_songscan tst_lrcparser tst_sidecarlyrics meter_analysis meter_listing
        meter_capture meter_recovery tst_mprisseekwatch tst_playqueue tst_screenpresence)

packages=(
    cmake make pkg-config qtbase5-dev-tools   # moc, rcc and pkg-config run on this machine
    crossbuild-essential-armhf qemu-user
    qtbase5-dev:armhf qtdeclarative5-dev:armhf qtmultimedia5-dev:armhf libpulse-dev:armhf
    libgstreamer1.0-dev:armhf             # the core links GStreamer itself
    libtag1-dev:armhf                     # and TagLib, for the songs' tags
)
sudo=""
if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null || { echo "Needs root (or sudo) to install the armhf packages" >&2; exit 1; }
    sudo=sudo
fi
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
    echo "Adding the armhf architecture to dpkg"
    $sudo dpkg --add-architecture armhf
fi
native=$(dpkg --print-architecture)
missing=()
for p in "${packages[@]}"; do
    name=${p%%:*} arch=$native
    [ "$name" != "$p" ] && arch=${p#*:}
    dpkg-query -W -f='${Status} ${Architecture}\n' "$name" 2>/dev/null \
        | grep -qE "^install ok installed ($arch|all)\$" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/scripts/armhf-toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${suites[@]}"
cd "$build"
regex="^($(IFS='|'; echo "${suites[*]}"))\$"
ctest --output-on-failure --timeout 600 -j2 -R "$regex" "$@"
