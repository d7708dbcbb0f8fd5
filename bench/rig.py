#!/usr/bin/env python3
"""The benchmark rig: the monitor `top` in place beside the floor and the peers.

Run through bench/rig, which installs the peers and builds the programs first.
Prints one table: processor time per refresh of each tool in each case (median
of several runs), the ratios of ours to the floor and to each peer, the micro
benchmarks, growth with the load and with ended ids, the quiet machine's
share, and peak resident memory.
"""

import argparse
import datetime
import json
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")
INTERVAL = 0.2  # seconds between refreshes in place, for every tool
WARM_UP = 2.0  # seconds from start to the first reading
SLEEPERS = 1000
THREADS = 2000


def cpu_seconds(pid):
    """utime + stime of a process (all its threads), from /proc/PID/stat."""
    with open(f"/proc/{pid}/stat", "rb") as f:
        line = f.read()
    fields = line[line.rindex(b")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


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

    def __init__(self, build, sleepers, threads):
        self.process = subprocess.Popen([os.path.join(build, "bench", "crowd"), str(sleepers), str(threads)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        if self.process.stdout.readline() != b"ready\n":
            self.stop()
            sys.exit("rig: the crowd did not start")

    def stop(self):
        self.process.stdin.close()  # its sign to end and reap what it started
        self.process.wait()


class VirtualDisplay:
    def __init__(self):
        for number in range(90, 200):
            if not os.path.exists(f"/tmp/.X{number}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{number}"):
                break
        self.name = f":{number}"
        self.process = subprocess.Popen(["Xvfb", self.name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                return
            time.sleep(0.05)
        sys.exit("rig: Xvfb did not start")

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Tool:
    """One program in one case: how to start it and which process to read."""

    def __init__(self, label, start):
        self.label = label
        self.start = start  # returns (pid to read, stop function)


def plain(command, env=None, cwd=None):
    def start():
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=env, cwd=cwd, start_new_session=True)

        def stop():
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
            process.wait()

        return process.pid, stop
    return start


def in_tmux(command, env):
    """A terminal program in a detached tmux session of its own."""
    def start():
        socket = os.path.join(env["HOME"], "tmux.sock")
        subprocess.run(["tmux", "-S", socket, "-f", "/dev/null", "new-session", "-d", "-x", "200", "-y", "50",
                        "exec " + command], env=env, check=True)
        pid = int(subprocess.run(["tmux", "-S", socket, "list-panes", "-F", "#{pane_pid}"], env=env,
                                 check=True, capture_output=True, text=True).stdout.split()[0])

        def stop():
            subprocess.run(["tmux", "-S", socket, "kill-server"], env=env, stderr=subprocess.DEVNULL)
            time.sleep(0.2)

        return pid, stop
    return start


def measure(tool, seconds, interval=INTERVAL):
    """Processor time per refresh (ms) and peak resident memory (KiB) of one run."""
    print(f"rig: {tool.label}, {fmt(seconds, 0)} s", file=sys.stderr, flush=True)
    pid, stop = tool.start()
    try:
        time.sleep(WARM_UP)
        t0, c0 = time.monotonic(), cpu_seconds(pid)
        time.sleep(seconds)
        t1, c1 = time.monotonic(), cpu_seconds(pid)
        rss = peak_rss_kib(pid)
    except (OSError, ValueError) as error:
        stop()
        sys.exit(f"rig: {tool.label} ended early ({error})")
    stop()
    refreshes = (t1 - t0) / interval
    return (c1 - c0) * 1000 / refreshes, rss


def peers_home(root, thread_view):
    """A home of its own for each peer's configuration: nothing of the user's is read or written."""
    home = tempfile.mkdtemp(dir=root)
    htop = os.path.join(home, ".config", "htop")
    os.makedirs(htop)
    with open(os.path.join(htop, "htoprc"), "w") as f:
        f.write("config_reader_min_version=3\n")
        f.write(f"hide_userland_threads={0 if thread_view else 1}\n")
        f.write("hide_kernel_threads=0\n")
    btop = os.path.join(home, ".config", "btop")
    os.makedirs(btop)
    with open(os.path.join(btop, "btop.conf"), "w") as f:
        f.write("update_ms = 200\n")
    env = {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"), "PATH": "/usr/bin:/bin",
           "TERM": "xterm-256color", "LANG": "C.UTF-8"}
    return env


def version(command):
    try:
        out = subprocess.run(command, capture_output=True, text=True, timeout=10)
        return (out.stdout or out.stderr).strip().splitlines()[0]
    except (OSError, IndexError, subprocess.TimeoutExpired):
        return "?"


def machine():
    model = "?"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    memory = 0
    with open("/proc/meminfo") as f:
        memory = int(f.readline().split()[1]) // 1024 // 1024
    return f"{os.cpu_count()} processors, {model}, {memory} GiB, Linux {platform.release()}"


def micro(build, out):
    """The Google Benchmark cases, medians of three repetitions for the back-to-back ones."""
    path = os.path.join(out, "micro.json")
    subprocess.run([os.path.join(build, "bench", "refresh_bench"), f"--benchmark_out={path}",
                    "--benchmark_out_format=json", "--benchmark_repetitions=3",
                    "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.3"],
                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), check=True,
                   stdout=subprocess.DEVNULL)
    with open(path) as f:
        data = json.load(f)
    results = {}
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"]).split("/iterations:")[0]
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        results[name] = dict(b, cpu_ms=b["cpu_time"] * scale)
    return results


def fmt(value, digits=2):
    return f"{value:.{digits}f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("build", help="the build folder (Release)")
    parser.add_argument("--runs", type=int, default=3, help="runs of each case in place (median)")
    parser.add_argument("--seconds", type=float, default=30, help="measured seconds of each run in place")
    parser.add_argument("--no-micro", action="store_true", help="leave out the Google Benchmark cases")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    bench = os.path.join(build, "bench")
    started = time.monotonic()
    scratch = tempfile.mkdtemp(prefix="velmora-rig-")
    lines = []

    def say(text=""):
        lines.append(text)
        print(text, flush=True)

    display = VirtualDisplay()
    gui_env = dict(os.environ, DISPLAY=display.name, QT_QPA_PLATFORM="xcb")
    gui_env.pop("WAYLAND_DISPLAY", None)
    crowd = None
    try:
        # A quiet machine: the default 1 s interval, and the memory of an empty window.
        quiet_processes, quiet_threads = count_processes_and_threads()
        quiet_seconds = 20
        quiet = []
        for _ in range(args.runs):
            ms, _ = measure(Tool("top", plain([os.path.join(bench, "top_inplace"), "--interval", "1"],
                                              env=gui_env)), quiet_seconds, interval=1.0)
            quiet.append(ms / 1000 * 100)  # ms per 1 s refresh -> percent of one processor
        empty_rss = statistics.median(
            measure(Tool("empty", plain([os.path.join(bench, "empty_window")], env=gui_env)), 3)[1]
            for _ in range(3))

        micro_results = {} if args.no_micro else micro(build, scratch)

        crowd = Crowd(build, SLEEPERS, THREADS)
        time.sleep(1)
        crowd_processes, crowd_threads = count_processes_and_threads()
        top = os.path.join(bench, "top_inplace")
        floor = os.path.join(bench, "floor")
        env_procs = peers_home(scratch, thread_view=False)
        env_threads = peers_home(scratch, thread_view=True)
        cases = {
            "process": [
                Tool("top (ours)", plain([top, "--interval", "0"], env=gui_env)),
                Tool("floor", plain([floor, "--interval-ms", "200"])),
                Tool("htop", in_tmux("htop -d 2", env_procs)),
                Tool("btop", in_tmux("btop", env_procs)),
                Tool("procps top", plain(["top", "-b", "-d", "0.2", "-w", "512"], env=env_procs)),
            ],
            "process+thread": [
                Tool("top (ours)", plain([top, "--interval", "0", "--threads"], env=gui_env)),
                Tool("floor", plain([floor, "--interval-ms", "200", "--threads"])),
                Tool("htop", in_tmux("htop -d 2", env_threads)),
                Tool("procps top", plain(["top", "-b", "-H", "-d", "0.2", "-w", "512"], env=env_threads)),
            ],
        }
        # Rounds over every tool, so that whatever else the machine does falls
        # on all of them alike.
        times = {(case, t.label): [] for case, tools in cases.items() for t in tools}
        top_rss = []
        for _ in range(args.runs):
            for case, tools in cases.items():
                for tool in tools:
                    ms, rss = measure(tool, args.seconds)
                    times[(case, tool.label)].append(ms)
                    if tool.label == "top (ours)":
                        top_rss.append(rss)
        crowd.stop()
        crowd = None
    finally:
        if crowd:
            crowd.stop()
        display.stop()

    say(f"# Benchmark rig, {datetime.date.today().isoformat()}")
    say(f"Machine: {machine()}")
    say(f"Peers: {version(['htop', '--version'])}; {version(['btop', '--version'])}; "
        f"{version(['top', '-V'])}")
    say(f"In place: every tool at a {INTERVAL} s interval for {fmt(args.seconds, 0)} s after a {fmt(WARM_UP, 0)} s "
        f"start, {args.runs} runs in rounds; processor time (utime + stime of /proc/PID/stat) per refresh, "
        f"median. Ours: the real window on a virtual display, driven by bench/inplace.cpp.")
    say(f"Crowd: {crowd_processes} processes, {crowd_threads} threads. Quiet: {quiet_processes} processes, "
        f"{quiet_threads} threads.")
    say()
    for case, tools in cases.items():
        title = "Process refresh" if case == "process" else "Process + thread refresh (\"Wątki\", \"OnTimer\")"
        say(f"## {title}, under the crowd")
        say()
        say("| tool | ms per refresh (median) | runs (ms) | ours / tool |")
        say("|---|---:|---|---:|")
        ours = statistics.median(times[(case, "top (ours)")])
        for tool in tools:
            values = times[(case, tool.label)]
            median = statistics.median(values)
            ratio = "" if tool.label == "top (ours)" else fmt(ours / median) if median > 0 else "-"
            label = tool.label
            if case == "process+thread" and tool.label in ("htop", "procps top"):
                label += " (threads shown)" if tool.label == "htop" else " -H"
            say(f"| {label} | {fmt(median)} | {', '.join(fmt(v) for v in values)} | {ratio} |")
        say()

    if micro_results:
        say("## Micro (Google Benchmark, offscreen window, processor time per refresh)")
        say()
        say("| case | ms | process rows | thread rows | µs per row |")
        say("|---|---:|---:|---:|---:|")
        for name, r in micro_results.items():
            # "threads" is Google Benchmark's own field: the thread rows are "tasks".
            per = r.get("per_tasks", r.get("per_processes", 0))
            unit = r["time_unit"]
            value = fmt(r["cpu_ms"], 3) if unit == "ms" else f"{r['cpu_time']:.0f} {unit}"
            processes = int(r["processes"]) if "processes" in r else ""
            tasks = int(r["tasks"]) if "tasks" in r else ""
            say(f"| {name} | {value} | {processes} | {tasks} | {fmt(per * 1e6) if per else ''} |")
        say()
        say("## Growth (paced: one refresh each 200 ms, offscreen window)")
        say()

        def cpu(name):
            return micro_results.get(name, {}).get("cpu_ms", float("nan"))

        for what in ("process", "process+thread"):
            a, b, c = (cpu(f"paced/{what}/{load}") for load in ("quiet", "crowd", "crowd2000"))
            ended = cpu(f"paced/{what}/crowd+ended_ids")
            say(f"- {what}: {fmt(a)} ms at ~100 processes, {fmt(b)} ms at ~1100, {fmt(c)} ms at ~2100 "
                f"(2100/1100: {fmt(c / b)}×); with a million ended ids in each table: {fmt(ended)} ms "
                f"({fmt((ended / b - 1) * 100, 1)} %)")
        say()

    ours_proc = statistics.median(times[("process", "top (ours)")])
    ours_both = statistics.median(times[("process+thread", "top (ours)")])
    floor_proc = statistics.median(times[("process", "floor")])
    floor_both = statistics.median(times[("process+thread", "floor")])
    best_peer = min(statistics.median(times[("process", t)]) for t in ("htop", "btop", "procps top"))
    htop_threads = statistics.median(times[("process+thread", "htop")])
    say("## Targets")
    say()
    say(f"- process refresh: {fmt(ours_proc / floor_proc)}× the floor (at most 1.5), "
        f"{fmt(ours_proc / best_peer)}× the best peer (at most 0.7)")
    say(f"- process + thread refresh: {fmt(ours_both / floor_both)}× the floor with threads (at most 1.5), "
        f"{fmt(ours_both / htop_threads)}× htop's thread view (at most 0.5)")
    say(f"- quiet machine, 1 s interval: {fmt(statistics.median(quiet), 3)} % of one processor (under 0.3); "
        f"runs: {', '.join(fmt(q, 3) for q in quiet)}")
    top_peak = max(top_rss) / 1024
    say(f"- peak resident memory under the crowd: top {fmt(top_peak, 1)} MiB, empty Qt Widgets window "
        f"{fmt(empty_rss / 1024, 1)} MiB: {fmt(top_peak - empty_rss / 1024, 1)} MiB above (at most 20)")
    say()
    say(f"Rig run took {fmt((time.monotonic() - started) / 60, 1)} min.")
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
