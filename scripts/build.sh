#!/bin/bash
# Configures and builds into BUILD_DIR (default: build), installing missing
# packages first. Extra arguments go to the build step (e.g. --target orbiloop).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" "$@"
