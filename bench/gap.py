#!/usr/bin/env python3
"""Silence at the joins of songs cut from one tone, on the sink's monitor: the
controller as the window drives it (each song told the one that follows, so
that they join in one stream), the controller told nothing (each song in a
stream of its own, two players in turn), `gst-play-1.0 --gapless` and, where
it is installed, mpv with `--gapless-audio=yes`, all on the same tracks in the
same run.
  bench/gap.py BUILD_DIR [rounds] [--long-latency]
The tone (210 Hz, 44.1 kHz mono, the null sink's own rate) is cut into three
songs of about 2 s at points off its zero crossings, and each song encoded as
WAV, FLAC, Ogg Vorbis, Opus in Ogg, MP3 by LAME (with its delay and padding
header) and AAC in M4A; a round plays each format's three songs through with
each player. The silence at a join is the longest quiet run (samples below
200 of 32767, 0.5 ms or more) between the first and the last sound; a join
that leaves none counts as 0. The monitor is recorded at 10 ms, with the
harness's low-latency recorder on the sink, as a sound card runs; with
--long-latency the recorder goes and the monitor is recorded at 2 s, so the
null sink runs in its own two-second blocks. Needs sox, ffmpeg, lame and
gst-play-1.0 (gstreamer1.0-plugins-base-apps); mpv is left out when it is not
installed (scripts/deps.sh bench installs both)."""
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
long_latency = "--long-latency" in sys.argv
probe = os.path.join(build, "bench", "bench_gap")
for tool in ("gst-play-1.0", "sox", "ffmpeg", "lame"):
    if not shutil.which(tool):
        sys.exit("%s is missing: scripts/deps.sh bench" % tool)

RATE = 44100
PIECES = [88237, 91411, 86329]      # samples: each cut lies 30-60 samples past a zero crossing
work = tempfile.mkdtemp(prefix="orbiloop-gap-")
tone = os.path.join(work, "tone.wav")
subprocess.run(["sox", "-q", "-n", "-r", str(RATE), "-c", "1", "-b", "16", tone, "synth",
                str(sum(PIECES) / RATE + 0.5), "sine", "210", "gain", "-6"], check=True)
encoders = {
    "WAV": None,
    "FLAC": ["-c:a", "flac"],
    "Ogg Vorbis": ["-c:a", "libvorbis", "-q:a", "5"],
    "Opus in Ogg": ["-c:a", "libopus", "-b:a", "96k"],
    "MP3 (LAME)": "lame",
    "AAC in M4A": ["-c:a", "aac", "-b:a", "160k"],
}
suffixes = {"WAV": "wav", "FLAC": "flac", "Ogg Vorbis": "ogg", "Opus in Ogg": "opus.ogg",
            "MP3 (LAME)": "mp3", "AAC in M4A": "m4a"}
tracks = {name: [] for name in encoders}
start = 0
for i, length in enumerate(PIECES):
    wav = os.path.join(work, "piece%d.wav" % i)
    subprocess.run(["sox", tone, wav, "trim", "%ds" % start, "%ds" % length], check=True)
    start += length
    for name, encoder in encoders.items():
        path = os.path.join(work, "%d.%s" % (i, suffixes[name]))
        if encoder is None:
            shutil.copy(wav, path)
        elif encoder == "lame":
            subprocess.run(["lame", "--quiet", "-b", "192", wav, path], check=True)
        else:
            subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", wav] + encoder + [path], check=True)
        tracks[name].append(path)

players = {
    "controller, joined": lambda songs: ["controller"] + songs,
    "controller, a stream each": lambda songs: ["apart"] + songs,
    "gst-play --gapless": lambda songs: ["command", "gst-play-1.0", "--no-interactive", "--gapless", "-q"] + songs,
}
if shutil.which("mpv"):
    players["mpv --gapless-audio=yes"] = lambda songs: [
        "command", "mpv", "--no-config", "--really-quiet", "--no-video", "--ao=pulse", "--gapless-audio=yes"] + songs
else:
    print("mpv is not installed: left out (scripts/deps.sh bench)")

joins = len(PIECES) - 1
gaps = {(player, fmt): [] for player in players for fmt in tracks}
with benchlib.Surroundings() as where:
    if long_latency:
        # The harness's low-latency recorder would hide how the sink behaves.
        subprocess.run(["kill", open(os.path.join(where.pulse, "keeper.pid")).read().strip()])
    env = where.env(BENCH_GAP_LATENCY_MS="2000" if long_latency else "10")
    for _ in range(rounds):
        for fmt, songs in tracks.items():
            for player, command in players.items():
                out = subprocess.run([probe] + command(songs), env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, universal_newlines=True, timeout=120).stdout
                found = sorted((float(line.split()[1]) for line in out.splitlines() if line.startswith("gap ")),
                               reverse=True)
                # The longest quiet runs are the joins'; a join without one counts 0.
                gaps[(player, fmt)] += (found + [0.0] * joins)[:joins]
shutil.rmtree(work, ignore_errors=True)

print("longest silence at a join, ms, median / worst of %d joins each, monitor latency %s ms:" % (
    rounds * joins, "2000" if long_latency else "10"))
print("  %-28s %s" % ("", "".join("%-16s" % fmt for fmt in tracks)))
for player in players:
    cells = ["%5.1f / %5.1f    " % (benchlib.median(gaps[(player, fmt)]), max(gaps[(player, fmt)])) for fmt in tracks]
    print("  %-28s %s" % (player, "".join(cells)))
reference = [v for fmt in tracks for v in gaps[("controller, a stream each", fmt)]]
for player in players:
    values = [v for fmt in tracks for v in gaps[(player, fmt)]]
    silent = sum(1 for v in values if v >= 1.0)
    ratio = benchlib.median(values) / benchlib.median(reference) if benchlib.median(reference) > 0 else float("nan")
    print("  %-28s all formats: median %6.1f ms, worst %6.1f ms, %d of %d joins with 1 ms or more; %.3f x a stream each" % (
        player, benchlib.median(values), max(values), silent, len(values), ratio))
