#!/bin/bash
# Builds the libFuzzer targets (fuzz/) with clang into FUZZ_BUILD_DIR (default:
# build-fuzz) and runs each: every seed and kept failing input first, then
# FUZZ_SECONDS (default 30) of fuzzing. Skipped, with a message, where clang
# or its libFuzzer runtime is missing. Extra arguments go to ctest.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-30}

if ! command -v clang++ >/dev/null; then
    echo "fuzz: clang++ not found, fuzzers skipped (scripts/deps.sh installs clang)"
    exit 0
fi
probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }'
if ! echo "$probe" | clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
    echo "fuzz: clang links no libFuzzer program here, fuzzers skipped (package libclang-rt-dev)"
    exit 0
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORBILOOP_FUZZ=ON -DORBILOOP_FUZZ_TIME="$seconds" "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_lrc fuzz_listing fuzz_meter
cd "$build"
ctest --output-on-failure -j2 -L '^fuzz$' "$@"
