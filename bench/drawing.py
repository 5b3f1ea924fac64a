#!/usr/bin/env python3
"""What drawing the playing screen costs, against the least a screen with the
same moving parts must draw (bench_bareview --playing: the player picture and
the turning disc, decoded at full size as the player used to; and, stricter,
with --shown-size, decoded at the size they are shown), under each renderer,
alternating in one run:
  - player / reference, Qt Quick's software renderer
  - player / reference, OpenGL (on Xvfb that is Mesa's llvmpipe)
  - player with the renderer it picks itself / player under OpenGL
and the paused player (OpenGL) beside the playing one. CPU of the whole
process with its children, in per cent of one core; peak resident memory
of the player and of the bare one-rectangle view under each renderer.
Xvfb has no vertical sync, so Qt Quick draws as many frames as the CPU
allows: under OpenGL both programs use whatever is free, and their CPU
shares say little on their own. Every program also reports its frames, and
the CPU time per frame is compared as well.
  bench/drawing.py BUILD_DIR [rounds] [seconds]"""
import collections
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools"))
import benchlib  # noqa: E402

build, rounds, seconds, player, bare = benchlib.run_arguments()
warmup = 3
LOG = "/tmp/orbiloop.log"

# The pause button on a 540 x 960 screen: (0.5 W, 0.1793 H) in the frame,
# which is 903.5 px high and centred.
PAUSE_AT = (270, round((960 - 540 * 1807 / 1080) / 2 + 0.1793 * 540 * 1807 / 1080))


def cpu_with_children(proc):
    ticks = benchlib.cpu_ticks(proc.pid)
    for pid in benchlib.children(proc.pid):
        ticks += benchlib.cpu_ticks(pid)
    return ticks


peak_rss = collections.defaultdict(list)


frames_per_second = {}


def measure(args, env, before=None, rss_as=None, frames_as=None):
    """Per-cent CPU of a program and its children over the window; its peak
    resident memory is kept under rss_as, its frames per second under
    frames_as."""
    # The player's state lines (left out of the log unless asked for) tell the pause.
    rules = benchlib.FRAME_LOGGING
    proc, _ = benchlib.start_until(args, dict(env, QT_LOGGING_RULES=rules))
    try:
        time.sleep(warmup)
        if before:
            before(env)
        # Children come and go; count the ones alive at both ends.
        kids0 = {pid: benchlib.cpu_ticks(pid) for pid in benchlib.children(proc.pid)}
        t0 = benchlib.cpu_ticks(proc.pid)
        f0 = proc.frames
        time.sleep(seconds)
        t1 = benchlib.cpu_ticks(proc.pid)
        f1 = proc.frames
        kids = sum(benchlib.cpu_ticks(pid) - kids0.get(pid, 0) for pid in benchlib.children(proc.pid))
        if rss_as:
            peak_rss[rss_as].append(benchlib.peak_rss_kib(proc.pid) / 1024)
        if frames_as:
            frames_per_second[frames_as] = (f1 - f0) / seconds
    finally:
        benchlib.stop(proc)
    return 100.0 * (t1 - t0 + kids) / benchlib.TICKS / seconds


def per_frame(cpu, name):
    """CPU milliseconds per frame drawn."""
    return 10.0 * cpu / max(frames_per_second[name], 0.1)


def pause(env):
    subprocess.run(["xdotool", "mousemove", str(PAUSE_AT[0]), str(PAUSE_AT[1]), "click", "1"],
                   env=env, check=True)
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        with open(LOG, errors="replace") as f:
            if 'onStateChanged -> "paused"' in f.read():
                time.sleep(1)   # the last frames of what was moving
                return
        time.sleep(0.1)
    raise RuntimeError("the player did not pause")


with tempfile.TemporaryDirectory() as tmp, benchlib.Surroundings() as around:
    audio = os.path.join(tmp, "audio")
    os.mkdir(audio)
    benchlib.tone(os.path.join(audio, "song.mp3"), 60)
    env = {
        "opengl": around.env(ORBILOOP_AUDIO_DIR=audio, QT_QUICK_BACKEND=""),
        "software": around.env(ORBILOOP_AUDIO_DIR=audio, QT_QUICK_BACKEND="software"),
        "own choice": around.env(ORBILOOP_AUDIO_DIR=audio),
    }
    results = collections.defaultdict(list)
    for r in range(rounds):
        for renderer in ("opengl", "software"):
            ref = measure([bare, "--playing"], env[renderer], frames_as="ref")
            ref_shown = measure([bare, "--playing", "--shown-size"], env[renderer], frames_as="ref shown")
            bare_cpu = measure([bare], env[renderer], rss_as="bare view, " + renderer)
            mine = measure([player], env[renderer], rss_as="orbiloop playing, " + renderer, frames_as="mine")
            results["reference view, %s" % renderer].append(ref)
            results["reference view at shown size, %s" % renderer].append(ref_shown)
            results["bare one-rectangle view, %s" % renderer].append(bare_cpu)
            results["orbiloop playing, %s" % renderer].append(mine)
            results["RATIO orbiloop / reference, %s" % renderer].append(mine / ref)
            results["RATIO orbiloop / reference at shown size, %s" % renderer].append(mine / ref_shown)
            for name in ("ref", "ref shown", "mine"):
                results["frames per second, %s, %s" % (name, renderer)].append(frames_per_second[name])
            mine_ms = per_frame(mine, "mine")
            results["CPU ms per frame, orbiloop, %s" % renderer].append(mine_ms)
            results["CPU ms per frame, reference, %s" % renderer].append(per_frame(ref, "ref"))
            results["RATIO per frame orbiloop / reference, %s" % renderer].append(mine_ms / per_frame(ref, "ref"))
            results["RATIO per frame orbiloop / reference at shown size, %s" % renderer].append(
                mine_ms / per_frame(ref_shown, "ref shown"))
        own = measure([player], env["own choice"])
        results["orbiloop playing, renderer of its own choice"].append(own)
        results["RATIO own choice / opengl"].append(own / results["orbiloop playing, opengl"][-1])
        paused = measure([player], env["opengl"], before=pause)
        results["orbiloop paused, opengl"].append(paused)
        results["RATIO paused / playing, opengl"].append(paused / results["orbiloop playing, opengl"][-1])
        # Peak memory while playing, against the bare view under the same renderer.
        for renderer in ("opengl", "software"):
            mine_rss = peak_rss["orbiloop playing, " + renderer][-1]
            bare_rss = peak_rss["bare view, " + renderer][-1]
            results["peak RSS orbiloop, %s (MiB)" % renderer].append(mine_rss)
            results["peak RSS bare view, %s (MiB)" % renderer].append(bare_rss)
            results["RATIO peak RSS orbiloop / bare view, %s" % renderer].append(mine_rss / bare_rss)

    print("%d rounds of %.0f s each; CPU in %% of one core with children; medians" % (rounds, seconds))
    for k, v in results.items():
        print("%-48s %8.2f   (rounds: %s)" % (k, benchlib.median(v), ", ".join("%.2f" % x for x in v)))
