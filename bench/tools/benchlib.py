"""Shared pieces of the hand-run benchmarks: an X server and a PulseAudio
daemon of their own (the test harness scripts), generated audio, processes
timed and measured through /proc, and medians."""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HARNESS = os.path.join(ROOT, "tests", "harness")
TICKS = os.sysconf("SC_CLK_TCK")


def median(values):
    return statistics.median(values)


class Surroundings:
    """Xvfb at 540x960 and a private PulseAudio daemon, stopped on exit."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="orbiloop-bench-")
        self.display = None
        self.pulse = os.path.join(self.dir, "pulse")

    def __enter__(self):
        # The server picks a free display and tells it.
        self.display = subprocess.run([os.path.join(HARNESS, "xvfb.sh"), "start", os.path.join(self.dir, "xvfb"),
                                       "540x960x24"], check=True, stdout=subprocess.PIPE,
                                      universal_newlines=True).stdout.strip()
        subprocess.run([os.path.join(HARNESS, "private-pulse.sh"), "start", self.pulse], check=True,
                       stdout=subprocess.DEVNULL)
        return self

    def __exit__(self, *exc):
        subprocess.run([os.path.join(HARNESS, "private-pulse.sh"), "stop", self.pulse])
        subprocess.run([os.path.join(HARNESS, "xvfb.sh"), "stop", os.path.join(self.dir, "xvfb")])
        shutil.rmtree(self.dir, ignore_errors=True)

    def env(self, **extra):
        env = dict(os.environ)
        env.update(DISPLAY=self.display, QT_QPA_PLATFORM="xcb", SAILFISH_DESKTOP_COVER="0",
                   PULSE_SERVER="unix:" + self.pulse + "/native",
                   PULSE_CLIENTCONFIG=self.pulse + "/client.conf", XDG_RUNTIME_DIR=self.pulse)
        env.pop("ORBILOOP_AUDIO", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.update(extra)
        return env


def tone(path, seconds, *freqs):
    """A steady chord, encoded by the file's suffix (mp3 decodes like a song)."""
    args = ["sox", "-q", "-n", "-r", "48000", "-c", "2", path, "synth", str(seconds)]
    for f in freqs or (220, 660, 2500):
        args += ["sine", str(f)]
    subprocess.run(args + ["gain", "-6"], check=True)


# Qt Quick logs a line of this category for every frame it draws, under
# either renderer; FRAME_LINE starts it.
FRAME_LOGGING = "qt.scenegraph.time.renderloop=true"
FRAME_LINE = b"Frame rendered with"


def start_until(args, env, line=b"View shown, entering event loop", timeout=60):
    """Starts a program and returns (process, seconds until `line` on stderr).
    Standard error is read on to its end, so that the program never blocks on
    a full pipe; proc.frames counts the frame lines among it."""
    begin = time.monotonic()
    proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    for raw in proc.stderr:
        if line in raw:
            proc.frames = 0

            def drain():
                for rest in proc.stderr:
                    if FRAME_LINE in rest:
                        proc.frames += 1
            threading.Thread(target=drain, daemon=True).start()
            return proc, time.monotonic() - begin
        if time.monotonic() - begin > timeout:
            break
    stop(proc)
    raise RuntimeError("%s never printed %r" % (args[0], line))


def timeline(args, env, last=b"View shown, entering event loop", timeout=60):
    """[(seconds since exec, stderr line)] up to and including `last`."""
    begin = time.monotonic()
    proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    lines = []
    for raw in proc.stderr:
        lines.append((time.monotonic() - begin, raw.decode("utf-8", "replace").rstrip()))
        if last in raw or time.monotonic() - begin > timeout:
            break
    stop(proc)
    return lines


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def _stat(path):
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        return None
    name = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    return name, fields


def cpu_ticks(pid):
    s = _stat("/proc/%d/stat" % pid)
    return int(s[1][11]) + int(s[1][12]) if s else 0


def thread_ticks(pid):
    """{thread name: ticks} over the threads of pid (names summed)."""
    out = {}
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return out
    for tid in tids:
        s = _stat("/proc/%d/task/%s/stat" % (pid, tid))
        if s:
            out[s[0]] = out.get(s[0], 0) + int(s[1][11]) + int(s[1][12])
    return out


def children(pid):
    """{pid: name} of the direct children of pid."""
    out = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            s = _stat("/proc/%s/stat" % entry)
            if s and int(s[1][1]) == pid:
                out[int(entry)] = s[0]
    return out


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def run_arguments(default_rounds=3, default_seconds=10):
    """BUILD_DIR [rounds] [seconds] of a CPU benchmark, and the two programs
    it runs: (build, rounds, seconds, player, bare view)."""
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else default_rounds
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else default_seconds
    return (build, rounds, seconds, os.path.join(build, "orbiloop"),
            os.path.join(build, "bench", "bench_bareview"))
