#!/usr/bin/env python3
"""Pause and resume through the playback controller, under load: two busy
loops run beside it all along.
  bench/resume.py BUILD_DIR [rounds] [bursts] [format-rounds]
Rounds (default 300): play 0.6 s, pause 0.4 s, resume. Bursts (default 30):
ten pause/play presses 0.5-2 s apart. For each: the stalls seen, the
controller's recoveries, and the time from a resume to a moving position and
to sound on the sink's monitor (median, 95th percentile, worst). The song is
an Ogg Vorbis tone of 60 s, sought back before its end.
Then format-rounds (default 100) rounds each on the same tone as ADTS AAC
and as an MP3 without a seek table (formats that cannot seek before they
play), both as the controller resumes them and, as the reference, with a
libpulse that says it is 17.0 (bench_libpulse17 preloaded), where it
resumes by uncorking."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools"))
import benchlib  # noqa: E402

build = os.path.abspath(sys.argv[1])
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 300
bursts = int(sys.argv[3]) if len(sys.argv) > 3 else 30
format_rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 100
probe = os.path.join(build, "bench", "bench_resume")
uncorking = os.path.join(build, "bench", "libbench_libpulse17.so")


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def figures(values):
    if not values:
        return "none"
    return "median %5.0f  p95 %5.0f  worst %5.0f ms" % (
        benchlib.median(values), percentile(values, 0.95), max(values))


def summary(title, lines):
    resumes = [l.split() for l in lines if l.startswith("resume ")]
    followed = [r for r in resumes if int(r[1]) >= 0 or int(r[3])]
    moved = [int(r[1]) for r in resumes if int(r[1]) >= 0]
    heard = [int(r[2]) for r in resumes if int(r[2]) >= 0]
    stalls = sum(int(r[3]) for r in resumes)
    recovered = [l for l in lines if l.startswith("recoveries ")]
    print("%s: %d resumes (%d followed to a moving position), %d stalled, %s recoveries by reload" % (
        title, len(resumes), len(followed), stalls, recovered[0].split()[1] if recovered else "?"))
    print("  resume to a moving position: %s" % figures(moved))
    print("  resume to sound on the monitor: %s" % figures(heard))
    ends = [l.split() for l in lines if l.startswith("burst-end ")]
    if ends:
        print("  after the last press of a burst, to moving: %s" % figures([int(e[1]) for e in ends if int(e[1]) >= 0]))
        print("  after the last press of a burst, to sound: %s" % figures([int(e[2]) for e in ends if int(e[2]) >= 0]))
        never = sum(1 for e in ends if int(e[1]) < 0 or int(e[2]) < 0)
        if never:
            print("  bursts that never played again within 30 s: %d" % never)


def run(mode, count, song, env, title, raw_name):
    out = subprocess.run([probe, mode, str(count), song], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True,
                         timeout=60 + count * (40 if mode == "bursts" else 8)).stdout
    with open(os.path.join(build, "bench-resume-%s.txt" % raw_name), "w") as raw:
        raw.write(out)
    summary(title, out.splitlines())


work = tempfile.mkdtemp(prefix="orbiloop-resume-")
song = os.path.join(work, "tone.ogg")
benchlib.tone(song, 60)
wav = os.path.join(work, "tone.wav")
benchlib.tone(wav, 60)
aac = os.path.join(work, "tone.aac")
subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", wav, "-c:a", "aac", "-b:a", "128k",
                "-f", "adts", aac], check=True)
mp3 = os.path.join(work, "tone.mp3")
subprocess.run(["sox", "-q", wav, "-C", "128", mp3], check=True)   # no seek table
busy = [subprocess.Popen(["sh", "-c", "exec yes >/dev/null"]) for _ in range(2)]
try:
    with benchlib.Surroundings() as where:
        env = where.env()
        for mode, count in (("rounds", rounds), ("bursts", bursts)):
            if count > 0:
                run(mode, count, song, env, "%d %s under load" % (count, mode), mode)
        reference = dict(env, LD_PRELOAD=uncorking)
        for name, path in (("ADTS AAC", aac), ("MP3 without a seek table", mp3)):
            if format_rounds <= 0:
                break
            # Taken in turn, so that both ways meet the same load.
            tag = os.path.splitext(path)[1][1:]
            run("rounds", format_rounds, path, env, "%s, %d rounds under load" % (name, format_rounds),
                "rounds-" + tag)
            run("rounds", format_rounds, path, reference,
                "%s, %d rounds under load, reference (libpulse 17: uncorking)" % (name, format_rounds),
                "rounds-%s-uncork" % tag)
finally:
    for proc in busy:
        proc.kill()
        proc.wait()
    shutil.rmtree(work, ignore_errors=True)
