#!/usr/bin/env python3
"""Start-up time: exec to "View shown, entering event loop" with 10,000 songs
in the audio directory, against the bare one-rectangle QQuickView program,
alternating the two in the same run.
  bench/startup.py BUILD_DIR [rounds]"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools"))
import benchlib  # noqa: E402

build = os.path.abspath(sys.argv[1])
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
player = os.path.join(build, "orbiloop")
bare = os.path.join(build, "bench", "bench_bareview")

with tempfile.TemporaryDirectory() as audio, benchlib.Surroundings() as around:
    first = os.path.join(audio, "song 00000.mp3")
    benchlib.tone(first, 30)
    for i in range(1, 10000):
        os.link(first, os.path.join(audio, "song %05d.mp3" % i))
    env = around.env(ORBILOOP_AUDIO_DIR=audio)
    times = {"orbiloop": [], "bare view": []}
    ratios = []
    for r in range(rounds + 1):            # round 0 warms the caches
        p, t_player = benchlib.start_until([player], env)
        benchlib.stop(p)
        b, t_bare = benchlib.start_until([bare], env)
        benchlib.stop(b)
        if r == 0:
            continue
        times["orbiloop"].append(t_player)
        times["bare view"].append(t_bare)
        ratios.append(t_player / t_bare)
    for name, values in times.items():
        print("%-10s median %6.0f ms  (min %4.0f, max %4.0f)" % (
            name, 1000 * benchlib.median(values), 1000 * min(values), 1000 * max(values)))
    print("ratio orbiloop / bare view: median %.2f (per-round min %.2f, max %.2f), %d rounds" % (
        benchlib.median(ratios), min(ratios), max(ratios), rounds))

    # Where the time goes: the arrival of each line of one more run.
    print("\none run of orbiloop, stderr line by line (ms since exec):")
    for t, text in benchlib.timeline([player], env):
        print("  %6.0f  %s" % (1000 * t, text[:90]))
