#!/bin/bash
# The phones' own Qt: builds the program and every suite against Sailfish OS's
# fork of Qt 5.6 (built for this machine, with the phones' Qt Multimedia
# GStreamer backend and `qreal` float) into QT56_BUILD_DIR (default:
# build-qt56) and runs them as the test command runs its suites: the same
# harness, with its own X server, PulseAudio daemon and session bus.
#
# The Qt is looked for in /opt/sailfish-qt-5.6, the prefix compiled into it
# (plugins, QML imports), and extracted there when it is missing from
# QT56_TARBALL (default: ../shared/qt56/sailfish-qt-5.6-x86_64.tar.xz beside
# the checkout), which needs root (or sudo). A step of its own, for CI
# (.ci/run) and by hand; not part of the test command. Extra arguments go to
# ctest.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QT56_BUILD_DIR:-$root/build-qt56}
prefix=/opt/sailfish-qt-5.6
tarball=${QT56_TARBALL:-$root/../shared/qt56/sailfish-qt-5.6-x86_64.tar.xz}

# Suites of desktop-only features, which the phones' Qt does not have:
#   tst_renderer, tst_screen_pixels_software: the choice of Qt Quick's
#     software renderer where OpenGL is a CPU rasteriser (5.6 has no software
#     renderer; the phone draws with its GPU)
#   package.deb: the Debian package, which depends on Debian's own Qt
left_out=(tst_renderer tst_screen_pixels_software package.deb)

"$root/scripts/deps.sh"

if [ ! -f "$prefix/lib/cmake/Qt5/Qt5Config.cmake" ]; then
    [ -f "$tarball" ] || { echo "No $prefix, and no $tarball to extract it from (set QT56_TARBALL)" >&2; exit 1; }
    sudo=""
    if [ "$(id -u)" != 0 ]; then
        command -v sudo >/dev/null || { echo "Needs root (or sudo) to extract the Qt into /opt" >&2; exit 1; }
        sudo=sudo
    fi
    echo "Extracting $tarball into /opt"
    $sudo tar -xJf "$tarball" -C /opt
    [ -f "$prefix/lib/cmake/Qt5/Qt5Config.cmake" ] || { echo "$tarball holds no $prefix" >&2; exit 1; }
fi
# It runs on this machine's libraries (GStreamer, libpulse, ICU...).
missing=$(ldd "$prefix"/lib/libQt5*.so.5 "$prefix"/plugins/mediaservice/*.so 2>/dev/null \
              | awk '/not found/ { print $1 }' | sort -u)
if [ -n "$missing" ]; then
    echo "The Qt in $prefix lacks libraries of this machine:" $missing >&2
    exit 1
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
regex="^($(IFS='|'; echo "${left_out[*]}"))\$"
ctest --output-on-failure --timeout 600 -j2 -E "$regex" "$@" || { "$root/scripts/failures.sh" "$build"; exit 1; }
