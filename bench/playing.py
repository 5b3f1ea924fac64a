#!/usr/bin/env python3
"""CPU while a song plays with the screen shown (Xvfb 540x960), split by
thread and child, and peak memory; references measured in the same run:
gst-launch-1.0 playing the same file to the same sink, cava recording the
same monitor, and the bare one-rectangle QQuickView program (memory).
  bench/playing.py BUILD_DIR [rounds] [seconds]"""
import collections
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools"))
import benchlib  # noqa: E402

build, rounds, seconds, player, bare = benchlib.run_arguments()
warmup = 3
MONITOR = "sink.primary_output.monitor"


def share(ticks):
    """Ticks over the window as per cent of one core."""
    return 100.0 * ticks / benchlib.TICKS / seconds


def group_of(thread):
    if thread == "orbiloop":
        return "main thread (QML, meter, canvases)"
    if thread.startswith("QSGRenderThrea") or thread.startswith("llvmpipe"):
        return "drawing (scene graph, llvmpipe)"
    return "other threads (GStreamer, pulse, xcb)"


def measure_player(env):
    """Per-cent CPU by group, children included, over the window."""
    proc, _ = benchlib.start_until([player], env)
    try:
        time.sleep(warmup)
        threads0 = benchlib.thread_ticks(proc.pid)
        kids0 = {pid: (name, benchlib.cpu_ticks(pid)) for pid, name in benchlib.children(proc.pid).items()}
        time.sleep(seconds)
        threads1 = benchlib.thread_ticks(proc.pid)
        kids1 = {pid: (name, benchlib.cpu_ticks(pid)) for pid, name in benchlib.children(proc.pid).items()}
        rss = benchlib.peak_rss_kib(proc.pid)
        smaps = rss_by_mapping(proc.pid)
    finally:
        benchlib.stop(proc)
    groups = collections.Counter()
    for name, ticks in threads1.items():
        groups[group_of(name)] += ticks - threads0.get(name, 0)
    for pid, (name, ticks) in kids1.items():
        groups["child %s" % name] += ticks - kids0.get(pid, (name, 0))[1]
    return {k: share(v) for k, v in groups.items()}, rss, smaps


def measure_alone(args, env, start_delay=0.0, companion=None):
    """Per-cent CPU of one program over the window."""
    comp = subprocess.Popen(companion, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL) if companion else None
    proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(warmup + start_delay)
        t0 = benchlib.cpu_ticks(proc.pid)
        time.sleep(seconds)
        t1 = benchlib.cpu_ticks(proc.pid)
    finally:
        benchlib.stop(proc)
        if comp:
            benchlib.stop(comp)
    return share(t1 - t0)


def rss_by_mapping(pid):
    """Resident KiB by kind of mapping."""
    kinds = collections.Counter()
    name = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                parts = line.split()
                path = parts[5] if len(parts) > 5 else ""
                if not path:
                    name = "anonymous (heap, images, GL buffers)"
                elif path == "[heap]":
                    name = "anonymous (heap, images, GL buffers)"
                elif "libQt5" in path:
                    name = "Qt libraries"
                elif "gstreamer" in path or "libgst" in path:
                    name = "GStreamer and plugins"
                elif "dri" in path or "libLLVM" in path or "libGL" in path or "mesa" in path:
                    name = "Mesa / llvmpipe"
                elif path.startswith("/") and ".so" in path:
                    name = "other libraries"
                else:
                    name = "other (%s)" % path.split("/")[-1][:20]
            elif line.startswith("Rss:") and name:
                kinds[name] += int(line.split()[1])
    return kinds


def peak_rss_bare(env):
    proc, _ = benchlib.start_until([bare], env)
    try:
        time.sleep(warmup)
        return benchlib.peak_rss_kib(proc.pid), rss_by_mapping(proc.pid)
    finally:
        benchlib.stop(proc)


with tempfile.TemporaryDirectory() as tmp, benchlib.Surroundings() as around:
    audio = os.path.join(tmp, "audio")
    os.mkdir(audio)
    song = os.path.join(audio, "song.mp3")
    benchlib.tone(song, 60)
    nopactl = os.path.join(tmp, "bin")      # PATH without pactl: no meter
    os.mkdir(nopactl)
    cava_conf = os.path.join(tmp, "cava.conf")
    with open(cava_conf, "w") as f:
        f.write("[general]\nbars = 40\nframerate = 60\n[input]\nmethod = pulse\nsource = %s\n"
                "[output]\nmethod = raw\nraw_target = /dev/null\ndata_format = binary\n" % MONITOR)
    env = around.env(ORBILOOP_AUDIO_DIR=audio)
    gst = ["gst-launch-1.0", "-q", "playbin", "uri=file://" + song,
           "audio-sink=pulsesink device=sink.primary_output"]

    results = collections.defaultdict(list)
    for r in range(rounds):
        groups, rss, smaps = measure_player(env)
        total = sum(groups.values())
        results["orbiloop total"].append(total)
        for k, v in groups.items():
            results["  " + k].append(v)
        quiet, _, _ = measure_player(around.env(ORBILOOP_AUDIO_DIR=audio, PATH=nopactl))
        results["orbiloop without meter (no pactl)"].append(sum(quiet.values()))
        # The same screen drawn by Qt Quick's software renderer, which repaints
        # only what changed: how much of the drawing is whole-window redraws.
        soft, _, _ = measure_player(around.env(ORBILOOP_AUDIO_DIR=audio, QT_QUICK_BACKEND="software"))
        results["orbiloop, software scene graph"].append(sum(soft.values()))
        results["  its drawing"].append(sum(v for k, v in soft.items() if k.startswith("drawing")))
        results["  its main thread"].append(sum(v for k, v in soft.items() if k.startswith("main")))
        g = measure_alone(gst, env)
        c = measure_alone(["cava", "-p", cava_conf], env, companion=gst)
        results["gst-launch-1.0 (playback reference)"].append(g)
        results["cava (meter reference)"].append(c)
        results["ratio orbiloop / (gst + cava)"].append(total / (g + c))
        bare_rss, bare_smaps = peak_rss_bare(env)
        results["peak RSS orbiloop (MiB)"].append(rss / 1024)
        results["peak RSS bare view (MiB)"].append(bare_rss / 1024)
        results["ratio peak RSS"].append(rss / bare_rss)

    print("%d rounds of %.0f s each; CPU in %% of one core, medians" % (rounds, seconds))
    for k, v in results.items():
        print("%-42s %8.2f   (rounds: %s)" % (k, benchlib.median(v), ", ".join("%.1f" % x for x in v)))
    print("\nresident memory by mapping, last round (KiB): orbiloop / bare view")
    for k in sorted(set(smaps) | set(bare_smaps), key=lambda k: -smaps.get(k, 0)):
        if max(smaps.get(k, 0), bare_smaps.get(k, 0)) < 500:
            continue
        print("  %-42s %8d %8d" % (k, smaps.get(k, 0), bare_smaps.get(k, 0)))
