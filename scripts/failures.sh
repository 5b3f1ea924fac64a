#!/bin/bash
# Prints what failed in a build tree's last ctest run, a few lines a failure,
# so that the verdict is the last thing a long log shows (CI keeps only its
# head and tail; a failing suite's own output can run to thousands of lines).
#   scripts/failures.sh BUILD_DIR
log=${1:?build directory}/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
echo "==== what failed ($log)"
grep -a -A2 -E '^(FAIL!|XPASS|QFATAL|FAIL:|Totals: .* [1-9][0-9]* failed)|Subprocess aborted|Timeout' "$log" | cut -c1-400 | head -n 80
