#!/bin/bash
# run-fuzzer.sh NAME FUZZER WORKDIR SECONDS
# Replays every seed and every input that once failed, then fuzzes for
# SECONDS. A new failing input is copied into regressions/NAME/ in the source
# tree, to be committed, so that every later run replays it.
set -eu
name=$1 fuzzer=$2 work=$3/$1 seconds=$4
here=$(cd "$(dirname "$0")" && pwd)
seeds=("$here/corpus/$name")
# The lyric fixtures of the tests are seeds too.
[ "$name" = lrc ] && seeds+=("$here/../tests/lyrics/fixtures")
regressions=$here/regressions/$name
mkdir -p "$work/corpus" "$work/artifacts" "$regressions"
rm -f "$work/artifacts"/*

options=(-artifact_prefix="$work/artifacts/" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
[ -f "$here/$name.dict" ] && options+=(-dict="$here/$name.dict")

keep_failures() {
    local kept=0
    for f in "$work/artifacts"/*; do
        [ -f "$f" ] || continue
        cp "$f" "$regressions/"
        echo "kept failing input: fuzz/regressions/$name/$(basename "$f") (commit it)" >&2
        kept=1
    done
    return $kept
}

# Every file on its own first: a fixed fault stays fixed. (The fuzzing run
# below loads them too, but merged into a corpus they may be cut short.)
inputs=()
while IFS= read -r -d '' f; do inputs+=("$f"); done \
    < <(find "${seeds[@]}" "$regressions" -type f ! -name '.*' -print0)
if [ ${#inputs[@]} -gt 0 ]; then
    "$fuzzer" "${options[@]}" "${inputs[@]}" 2>"$work/replay.log" || {
        tail -n 40 "$work/replay.log" >&2
        echo "fuzz.$name: a seed or a kept input fails" >&2
        exit 1
    }
fi
echo "fuzz.$name: ${#inputs[@]} seeds and kept inputs pass"

# The scratch corpus in the build tree grows from run to run; new inputs go
# there, never into the source tree.
if ! "$fuzzer" "${options[@]}" -max_total_time="$seconds" \
        "$work/corpus" "${seeds[@]}" "$regressions" 2>"$work/fuzz.log"; then
    tail -n 60 "$work/fuzz.log" >&2
    keep_failures || true
    echo "fuzz.$name: FAILED" >&2
    exit 1
fi
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|^Done' "$work/fuzz.log" || true
echo "fuzz.$name: passed"
