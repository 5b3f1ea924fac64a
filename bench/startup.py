#!/usr/bin/env python3
"""Start-up time: exec to "View shown, entering event loop" with 10,000 songs,
against the bare one-rectangle QQuickView program, all cases alternating in
the same run:
  flat        10,000 songs in one folder, named by ORBILOOP_AUDIO_DIR;
  album tree  the same 10,000 songs in 1,000 album folders (100 artists of 10
              albums of 10 tracks) under the Music folder of a scratch HOME,
              started as the launcher starts it, without ORBILOOP_AUDIO_DIR;
  bare view   the reference.
  bench/startup.py BUILD_DIR [rounds]"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)) + "/tools")
import benchlib  # noqa: E402

build = os.path.abspath(sys.argv[1])
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
player = os.path.join(build, "orbiloop")
bare = os.path.join(build, "bench", "bench_bareview")
if os.path.isdir("/usr/share/orbiloop/audio") or os.path.isdir(os.path.join(build, "audio")):
    sys.exit("an audio directory comes before the Music folder here; the album tree case would not read it")

with tempfile.TemporaryDirectory() as flat, tempfile.TemporaryDirectory() as home, \
        benchlib.Surroundings() as around:
    first = os.path.join(flat, "song 00000.mp3")
    benchlib.tone(first, 30)
    for i in range(1, 10000):
        os.link(first, os.path.join(flat, "song %05d.mp3" % i))
    music = os.path.join(home, "Music")
    for i in range(10000):
        album = os.path.join(music, "Artist %02d" % (i // 100), "Album %d" % (i // 10 % 10))
        os.makedirs(album, exist_ok=True)
        os.link(first, os.path.join(album, "%02d - Track.mp3" % (i % 10 + 1)))

    cases = {
        "flat": ([player], around.env(ORBILOOP_AUDIO_DIR=flat)),
        "album tree": ([player], dict(around.env(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config")))),
        "bare view": ([bare], around.env(ORBILOOP_AUDIO_DIR=flat)),
    }
    cases["album tree"][1].pop("ORBILOOP_AUDIO_DIR", None)
    times = {name: [] for name in cases}
    ratios = {"album tree / flat": [], "album tree / bare view": [], "flat / bare view": []}
    for r in range(rounds + 1):            # round 0 warms the caches
        seen = {}
        for name, (args, env) in cases.items():
            p, seen[name] = benchlib.start_until(args, env)
            benchlib.stop(p)
        if r == 0:
            continue
        for name in cases:
            times[name].append(seen[name])
        ratios["album tree / flat"].append(seen["album tree"] / seen["flat"])
        ratios["album tree / bare view"].append(seen["album tree"] / seen["bare view"])
        ratios["flat / bare view"].append(seen["flat"] / seen["bare view"])
    for name, values in times.items():
        print("%-10s median %6.0f ms  (min %4.0f, max %4.0f)" % (
            name, 1000 * benchlib.median(values), 1000 * min(values), 1000 * max(values)))
    for name, values in ratios.items():
        print("ratio %-22s median %.2f (per-round min %.2f, max %.2f), %d rounds" % (
            name + ":", benchlib.median(values), min(values), max(values), rounds))

    # Where the time goes: the arrival of each line of one more run of each.
    for name in ("flat", "album tree"):
        print("\none run of orbiloop, %s, stderr line by line (ms since exec):" % name)
        for t, text in benchlib.timeline(*cases[name]):
            print("  %6.0f  %s" % (1000 * t, text[:90]))
