#!/bin/bash
# The test command. Installs what is missing, then runs three stages, each in
# its own build directory:
#   1. build/        the program and every suite (BUILD_DIR)
#   2. build-asan/   the unit and screen suites under AddressSanitizer and
#                    UndefinedBehaviorSanitizer (scripts/sanitize.sh)
#   3. build-fuzz/   the fuzzers, about 30 s each (scripts/fuzz.sh)
# Every stage runs even when an earlier one failed; the command fails when any
# did. The tests start and stop their own X server and PulseAudio daemon.
# Extra arguments go to every stage's ctest (e.g. -R lrc).
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

failed=()
stage() {
    local name=$1 start=$SECONDS
    shift
    echo "==== stage: $name"
    if "$@"; then
        echo "==== stage: $name passed in $((SECONDS - start)) s"
    else
        echo "==== stage: $name FAILED after $((SECONDS - start)) s"
        failed+=("$name")
    fi
}

all_suites() (
    "$root/scripts/build.sh" || exit 1
    cd "$build" && ctest --output-on-failure --timeout 600 -j2 "$@" || { "$root/scripts/failures.sh" "$build"; exit 1; }
)

"$root/scripts/deps.sh" || exit 1
stage "all suites" all_suites "$@"
stage "sanitizers" "$root/scripts/sanitize.sh" "$@"
stage "fuzzers" "$root/scripts/fuzz.sh" "$@"

if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed stages: ${failed[*]}"
    exit 1
fi
echo "All stages passed in $SECONDS s"
