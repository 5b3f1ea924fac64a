#!/bin/bash
# Runs one suite on the servers that the harness fixtures of its build tree
# started (tests/CMakeLists.txt), found where the fixtures recorded them:
#   run-with.sh FIXTURE_DIR NEED... -- COMMAND [ARG...]
# NEED is display (DISPLAY becomes the X server's display) or pulse
# (PULSE_SERVER becomes the PulseAudio daemon's address). Before the suite
# and after it, each server must still be the process the fixture started; a
# suite whose server is gone fails and says so, whatever the suite said, for
# it ran against nothing, or against somebody else's server.
set -u
harness=$(cd "$(dirname "$0")" && pwd)
fixtures=${1:?fixture directory}
shift
needs=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    needs+=("$1")
    shift
done
if [ $# -lt 2 ]; then
    echo "usage: $0 FIXTURE_DIR NEED... -- COMMAND [ARG...]" >&2
    exit 2
fi
shift

# servers WHEN: exports each needed server's address and keeps the servers'
# processes in $seen; fails with a message when a server is not running.
servers() {
    local need address
    seen=""
    for need in "${needs[@]}"; do
        case $need in
        display)
            address=$("$harness/xvfb.sh" check "$fixtures/xvfb") \
                || { echo "FAIL: $1 the suite, its X server is not running (fixture.display.start)" >&2; return 1; }
            export DISPLAY=$address
            seen+="X server $address (pid $(cat "$fixtures/xvfb/xvfb.pid")) "
            ;;
        pulse)
            address=$("$harness/private-pulse.sh" check "$fixtures/pulse") \
                || { echo "FAIL: $1 the suite, its PulseAudio daemon is not running (fixture.pulse.start)" >&2; return 1; }
            export PULSE_SERVER=$address
            seen+="PulseAudio $address (pid $(cat "$fixtures/pulse/pid")) "
            ;;
        *)
            echo "run-with.sh: unknown need $need" >&2
            return 2
            ;;
        esac
    done
}

servers before || exit 1
before=$seen
"$@"
status=$?
if ! servers after; then
    status=1
elif [ "$seen" != "$before" ]; then
    echo "FAIL: the suite's servers changed while it ran: ${before}then $seen" >&2
    status=1
fi
exit $status
