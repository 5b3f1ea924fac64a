#!/bin/bash
# Builds orbiloop with its tests (installing what is missing) and runs every
# test. The tests start and stop their own X server and PulseAudio daemon.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure --timeout 600 -j2 "$@"
