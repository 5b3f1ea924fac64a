#!/usr/bin/env python3
"""Silence between songs on the sink's monitor: the controller (loading each
song at the end of the last, as the window does) against GStreamer's own
player on the same sink, one stream at a time and gapless, in the same run.
  bench/gap.py BUILD_DIR [rounds] [--short-latency] [--encoded]
The monitor is recorded at a long latency, so the null sink runs in its own
two-second blocks as a sink nobody records at a short latency does; pass
--short-latency to record at 10 ms instead (as the meter and the harness do).
The songs are WAV and FLAC tones; with --encoded, eleven tones encoded by real
encoders, MP3 (LAME), Ogg Vorbis, FLAC, M4A and raw AAC in turn, so that a
round has ten changes and every pair of neighbouring formats. Needs
gst-play-1.0 (Debian's gstreamer1.0-plugins-base-apps) and ffmpeg."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools"))
import benchlib  # noqa: E402

args = [a for a in sys.argv[1:] if not a.startswith("--")]
build = os.path.abspath(args[0])
rounds = int(args[1]) if len(args) > 1 else 3
latency = "10" if "--short-latency" in sys.argv else "2000"
probe = os.path.join(build, "bench", "bench_gap")
if not shutil.which("gst-play-1.0"):
    sys.exit("gst-play-1.0 is missing: apt-get install gstreamer1.0-plugins-base-apps")

work = tempfile.mkdtemp(prefix="orbiloop-gap-")
songs = []
if "--encoded" in sys.argv:
    encoders = {"mp3": ["-c:a", "libmp3lame", "-b:a", "192k"], "ogg": ["-c:a", "libvorbis", "-q:a", "5"],
                "flac": ["-c:a", "flac"], "m4a": ["-c:a", "aac", "-b:a", "160k"],
                "aac": ["-c:a", "aac", "-b:a", "160k", "-f", "adts"]}
    formats = ["mp3", "ogg", "flac", "m4a", "aac"]
    for i in range(11):
        suffix = formats[i % len(formats)]
        wav = os.path.join(work, "%02d.wav" % i)
        benchlib.tone(wav, 3, 330 + 55 * i)
        path = os.path.join(work, "%02d.%s" % (i, suffix))
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", wav] + encoders[suffix] + [path], check=True)
        songs.append(path)
else:
    for i, (suffix, freq) in enumerate([("wav", 330), ("flac", 440), ("wav", 550), ("flac", 660)]):
        path = os.path.join(work, "%d.%s" % (i, suffix))
        benchlib.tone(path, 3, freq)
        songs.append(path)

players = {
    "controller": ["controller"] + songs,
    "gst-play, one stream at a time": ["command", "gst-play-1.0", "--no-interactive", "-q"] + songs,
    "gst-play, gapless": ["command", "gst-play-1.0", "--no-interactive", "--gapless", "-q"] + songs,
}
gaps = {name: [] for name in players}
with benchlib.Surroundings() as where:
    # The harness's low-latency recorder would hide how the sink behaves.
    subprocess.run(["kill", open(os.path.join(where.pulse, "keeper.pid")).read().strip()])
    env = where.env(BENCH_GAP_LATENCY_MS=latency)
    for _ in range(rounds):
        for name, command in players.items():
            out = subprocess.run([probe] + command, env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True, timeout=120).stdout
            found = [float(line.split()[1]) for line in out.splitlines() if line.startswith("gap ")]
            # A song change that leaves no quiet stretch at all counts as 0 ms.
            gaps[name] += found + [0.0] * (len(songs) - 1 - len(found))
shutil.rmtree(work, ignore_errors=True)



def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


reference = benchlib.median(gaps["gst-play, one stream at a time"])
print("silence between songs, %d changes each, monitor latency %s ms:" % (
    rounds * (len(songs) - 1), latency))
for name, values in gaps.items():
    ratio = benchlib.median(values) / reference if reference > 0 else float("nan")
    print("  %-32s median %7.1f ms  p95 %7.1f ms  worst %7.1f ms   %.3f x one stream at a time" % (
        name, benchlib.median(values), percentile(values, 0.95), max(values), ratio))
    if "--encoded" in sys.argv:
        # Changes into each format, in song order: a round's gaps come in turn.
        per_run = len(songs) - 1
        into = {}
        for k, value in enumerate(values):
            suffix = os.path.splitext(songs[k % per_run + 1])[1][1:]
            into.setdefault(suffix, []).append(value)
        print("  %-32s %s" % ("", "  ".join("into %s %.0f" % (f, benchlib.median(v)) for f, v in sorted(into.items()))))
