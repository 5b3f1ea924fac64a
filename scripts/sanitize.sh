#!/bin/bash
# Builds the program's core and its unit and screen suites with
# AddressSanitizer and UndefinedBehaviorSanitizer into ASAN_BUILD_DIR (default:
# build-asan) and runs them there. Any undefined behaviour, bad memory access
# or leak of ours fails the run. The end-to-end suites (the whole program in
# its own sessions, the remote control through playerctl, the Debian package),
# the seek suite (21-minute files, judged by ear on the monitor)
# and the artwork tool's suite stay out: they take minutes, or drive no code
# of the player that the suites here do not. Extra arguments go to ctest.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ASAN_BUILD_DIR:-$root/build-asan}
"$root/scripts/deps.sh"

flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Debug keeps Qt's own range checks (Q_ASSERT in QList::at and the like) on;
# -O1 keeps the sanitized tests from crawling.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" "${launcher[@]}" >/dev/null
# The suites' own executables; each brings what it starts (the program, the
# QML test runner, the meter's host program) as a dependency.
targets=(tst_songscan tst_startup tst_renderer playback tst_handover tst_audiosink meter_analysis meter_rule meter_listing meter_capture
         meter_recovery meter_hygiene meter_pulse orbiloop_qmltest tst_lrcparser
         tst_sidecarlyrics tst_mprisseekwatch tst_mprisservice tst_stallwatch tst_playqueue tst_screenpresence
         tst_log tst_windowremote tst_mp3length tst_songtags tst_soundserverwatch tst_places)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
# (tst_soundserverwatch and tst_places draw a real window too.)
whole_program="tst_screen_.*|tst_ktvlyrics|tst_backdrop|tst_lyrics_window|tst_startup|tst_renderer|tst_soundserverwatch|tst_places"

# Leaks that belong to the libraries under us are suppressed (see the file);
# UBSan stops at the first report, with a stack.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
cd "$build"
status=0
# The QtTest suites drive our classes directly: every leak there is checked.
ctest --output-on-failure --timeout 600 -j2 \
    -E "^(e2e\\..*|package\\..*|tst_mprisremote|tst_artwork|tst_seekaccuracy(\\..*)?|$whole_program)\$" "$@" || { status=1; "$root/scripts/failures.sh" "$build"; }
# The QML suites and the program itself load libraries (a graphics driver
# among them) that are unloaded before the leak check runs at exit: what they
# left shows as an unknown module, which no suppression can name, so these run
# without the leak check (memory errors and undefined behaviour are still caught).
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" \
    ctest --output-on-failure --timeout 600 -j2 -R "^($whole_program)\$" "$@" || { status=1; "$root/scripts/failures.sh" "$build"; }
exit $status
