# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

"""What the rig starts and reads: the programs it measures, the load they run
under, the virtual display, and the readings of /proc it takes of them."""

import ctypes
import os
import re
import resource
import signal
import subprocess
import tempfile
import time

from rig_busy import busy_figures

CLK_TCK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """utime + stime of a process (all its threads), from /proc/PID/stat."""
    with open(f"/proc/{pid}/stat", "rb") as f:
        line = f.read()
    fields = line[line.rindex(b")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK


def status_kib(pid, field):
    """A memory figure of /proc/PID/status (VmRSS, VmHWM) in KiB."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def unreclaimable_slab_kib():
    """Kernel memory in slabs that cannot be reclaimed (SUnreclaim), machine-wide."""
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("SUnreclaim:"):
                return int(line.split()[1])
    return 0


# The slab caches an open /proc file takes its kernel memory from, none of
# them reclaimable while it is open: the page a stat file is written into
# (a 4 KiB kmalloc, accounted or not, and under whichever random cache the
# kernel picks) and the file's own structures.
FILE_CACHES = re.compile(r"(filp|seq_file|lsm_file_cache|kmalloc-(cg-|rnd-\d+-)?4k)")


def open_file_slab_kib():
    """What the caches of open files hold (KiB), machine-wide; None where
    /proc/slabinfo cannot be read (it needs root)."""
    try:
        with open("/proc/slabinfo") as f:
            lines = f.readlines()[2:]
    except OSError:
        return None
    total = 0
    for line in lines:
        name, active, _, size = line.split()[:4]
        if FILE_CACHES.fullmatch(name):
            total += int(active) * int(size)
    return total // 1024


def kernel_memory_kib():
    """The kernel memory a measured program may pin, read machine-wide: the
    caches of open files where they can be read, as they move with nothing
    else that the machine may be doing (starting processes, above all), or
    else all unreclaimable slab."""
    files = open_file_slab_kib()
    return files if files is not None else unreclaimable_slab_kib()


def last_id_handed_out():
    with open("/proc/loadavg") as f:
        return int(f.read().split()[4])


def count_processes_and_threads():
    processes = threads = 0
    for name in os.listdir("/proc"):
        if name.isdigit():
            processes += 1
            try:
                threads += len(os.listdir(f"/proc/{name}/task"))
            except OSError:
                pass
    return processes, threads


class Crowd:
    """The load: sleeping processes and one process holding many threads."""

    def __init__(self, bench, sleepers, threads):
        self.process = subprocess.Popen([os.path.join(bench, "crowd"), str(sleepers), str(threads)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.ready = self.process.stdout.readline() == b"ready\n"
        if not self.ready:
            self.stop()

    def stop(self):
        if self.process.stdin:
            self.process.stdin.close()  # its sign to end and reap what it started
            self.process.stdin = None
        self.process.wait()


class Churn:
    """Short-lived processes by the million (bench/churn.cpp), read as it goes."""

    def __init__(self, bench, ids, workers, alive, life_ms):
        self.ids = ids
        self.process = subprocess.Popen(
            [os.path.join(bench, "churn"), str(ids), "--workers", str(workers), "--alive", str(alive),
             "--life-ms", str(life_ms)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.started = 0
        self.seconds = None

    def follow(self):
        """Yields the count of processes started, about twice a second, until the end."""
        for line in self.process.stdout:
            words = line.split()
            if words and words[0] == "started":
                self.started = int(words[1])
                yield self.started
            elif words and words[0] == "done":
                self.started, self.seconds = int(words[1]), float(words[2])
        self.stop()

    def stop(self):
        if self.process.stdin:
            self.process.stdin.close()
            self.process.stdin = None
        return self.process.wait()


class VirtualDisplay:
    def __init__(self):
        for number in range(90, 200):
            if not os.path.exists(f"/tmp/.X{number}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{number}"):
                break
        self.name = f":{number}"
        self.process = subprocess.Popen(["Xvfb", self.name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        preexec_fn=end_with_the_rig)
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                return
            time.sleep(0.05)
        raise RuntimeError("Xvfb did not start")

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Running:
    """A started program: the process to read, how to stop it, and, for those
    that count their refreshes (ours and the floors), how to ask the count."""

    def __init__(self, pid, stop, count=None):
        self.pid = pid
        self.stop = stop
        self.count = count


class Tool:
    def __init__(self, key, label, start):
        self.key = key  # as --tools names it
        self.label = label
        self.start = start  # returns a Running


PR_SET_PDEATHSIG = 1


def end_with_the_rig():
    """Run in a child before its program starts: it is killed when the rig
    ends, even when the rig itself is killed and can clean nothing up."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def child_setup(open_files=None):
    """What a measured program starts with: ended with the rig, and with the
    hard limit on open files given (the soft one as the rig's own, but not
    above it)."""
    def setup():
        end_with_the_rig()
        if open_files:
            soft, _ = resource.getrlimit(resource.RLIMIT_NOFILE)
            resource.setrlimit(resource.RLIMIT_NOFILE, (min(soft, open_files), open_files))
    return setup


def plain(command, env=None, counts=False, open_files=None):
    """A program started as it is; with `counts`, it prints "refreshes N ..."
    on a SIGUSR1 (bench/inplace.cpp, bench/floor.cpp)."""
    def start():
        out = tempfile.TemporaryFile() if counts else subprocess.DEVNULL
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL,
                                   env=env, start_new_session=True, preexec_fn=child_setup(open_files))

        def stop():
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    pass
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            if counts:
                out.close()

        def count():
            return ask_count(process, out)

        return Running(process.pid, stop, count if counts else None)
    return start


def ask_count(process, out, timeout=5.0):
    """Sends SIGUSR1 and waits for the line it prints; the refreshes so far
    and the longest gap between two (ms), when told."""
    out.seek(0, os.SEEK_END)
    before = out.tell()
    process.send_signal(signal.SIGUSR1)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        out.seek(before)
        text = out.read().decode(errors="replace")
        if text.endswith("\n"):
            words = text.split()
            fields = dict(zip(words[::2], words[1::2]))
            return int(fields.get("refreshes", 0)), int(fields.get("longest-gap-ms", 0))
        time.sleep(0.02)
    return None


def in_tmux(command, env, open_files=None):
    """A terminal program in a detached tmux session of its own."""
    def start():
        socket = os.path.join(env["HOME"], "tmux.sock")
        subprocess.run(["tmux", "-S", socket, "-f", "/dev/null", "new-session", "-d", "-x", "200", "-y", "50",
                        "exec " + command], env=env, check=True, preexec_fn=child_setup(open_files))
        pid = int(subprocess.run(["tmux", "-S", socket, "list-panes", "-F", "#{pane_pid}"], env=env,
                                 check=True, capture_output=True, text=True).stdout.split()[0])

        def stop():
            subprocess.run(["tmux", "-S", socket, "kill-server"], env=env, stderr=subprocess.DEVNULL)
            time.sleep(0.2)

        return Running(pid, stop)
    return start


def descriptors(pid):
    """The files a process holds open."""
    return len(os.listdir(f"/proc/{pid}/fd"))


class BusySampler:
    """bench/busysampler.cpp watching a process's main thread for a time."""

    def __init__(self, program, pid, seconds):
        self.out = tempfile.TemporaryFile()
        self.process = subprocess.Popen([program, str(pid), "--seconds", str(seconds)], stdin=subprocess.DEVNULL,
                                        stdout=self.out, stderr=subprocess.DEVNULL, preexec_fn=end_with_the_rig)

    def figures(self, timeout=10):
        """Its BusyFigures once it is done; None when it could not tell."""
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.terminate()  # it prints what it has on the way out
            self.process.wait()
        self.out.seek(0)
        text = self.out.read().decode(errors="replace")
        self.out.close()
        return busy_figures(text)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Measurement:
    def __init__(self, ms, behind, peak_kib, slab_kib, files, busy=None):
        self.ms = ms  # processor time per refresh
        self.behind = behind  # made under 90 % of the refreshes the interval asks for
        self.peak_kib = peak_kib  # peak resident memory
        self.files = files  # descriptors open at the end
        self.slab_kib = slab_kib  # kernel memory it let go when it ended
        self.busy = busy  # BusyFigures of its main thread over the same time, when sampled


SETTLE = 0.3  # seconds after a program ends: the kernel frees its files as it exits


def measure(tool, seconds, warm_up, interval, sampler=None):
    """Processor time per refresh of one run, with the kernel memory it pins
    and, given the busy sampler's program, its main thread's busy stretches
    over the same seconds.

    The kernel memory is read machine-wide as the program ends and just after:
    what it held is freed as its files close, and so short a time leaves
    little room for whatever else the machine does meanwhile (runs in rounds
    take every program in turn, so that falls on all alike)."""
    running = tool.start()
    watching = None
    try:
        time.sleep(warm_up)
        first = running.count() if running.count else None
        watching = BusySampler(sampler, running.pid, seconds) if sampler else None
        t0, c0 = time.monotonic(), cpu_seconds(running.pid)
        time.sleep(seconds)
        t1, c1 = time.monotonic(), cpu_seconds(running.pid)
        last = running.count() if running.count else None
        busy = watching.figures() if watching else None
        slab_during = kernel_memory_kib()
        peak = status_kib(running.pid, "VmHWM")
        files = descriptors(running.pid)
    except (OSError, ValueError) as error:
        raise RuntimeError(f"{tool.label} ended early ({error})") from error
    finally:
        if watching:
            watching.stop()
        running.stop()
    time.sleep(SETTLE)
    slab_after = kernel_memory_kib()
    scheduled = (t1 - t0) / interval
    if running.count and not (first and last and last[0] > first[0]):
        raise RuntimeError(f"{tool.label} did not tell its refreshes")
    refreshes = last[0] - first[0] if running.count else scheduled
    return Measurement((c1 - c0) * 1000 / refreshes, refreshes < 0.9 * scheduled, peak, slab_during - slab_after,
                       files, busy)
