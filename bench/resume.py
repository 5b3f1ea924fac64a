#!/usr/bin/env python3
"""Pause and resume through the playback controller, under load: two busy
loops run beside it all along.
  bench/resume.py BUILD_DIR [rounds] [bursts]
Rounds (default 300): play 0.6 s, pause 0.4 s, resume. Bursts (default 30):
ten pause/play presses 0.5-2 s apart. For each: the stalls seen, the
controller's recoveries, and the time from a resume to a moving position and
to sound on the sink's monitor (median, 95th percentile, worst). The song is
an Ogg Vorbis tone of 60 s, sought back before its end."""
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
probe = os.path.join(build, "bench", "bench_resume")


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


work = tempfile.mkdtemp(prefix="orbiloop-resume-")
song = os.path.join(work, "tone.ogg")
benchlib.tone(song, 60)
busy = [subprocess.Popen(["sh", "-c", "exec yes >/dev/null"]) for _ in range(2)]
try:
    with benchlib.Surroundings(display=":978") as where:
        env = where.env()
        for mode, count in (("rounds", rounds), ("bursts", bursts)):
            if count <= 0:
                continue
            out = subprocess.run([probe, mode, str(count), song], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True,
                                 timeout=60 + count * (40 if mode == "bursts" else 8)).stdout
            with open(os.path.join(build, "bench-resume-%s.txt" % mode), "w") as raw:
                raw.write(out)
            summary("%d %s under load" % (count, mode), out.splitlines())
finally:
    for proc in busy:
        proc.kill()
        proc.wait()
    shutil.rmtree(work, ignore_errors=True)
