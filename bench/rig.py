#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT
"""The benchmark rig: the monitor `top` in place beside the floor and the peers.

Run through bench/rig, which installs the peers and builds the programs first.
Prints one Markdown table on standard output, ready for docs/benchmarks.md:
processor time per refresh of each tool under a crowd of about 1 000 and of
about 19 000 processes, with and without the thread list, and over the same
seconds how long each tool's main thread stayed busy without a break (sampled
from its schedstat every 0.5 ms by bench/busysampler.cpp), the ratios of ours
to the floors and to htop and the window's busy stretches against their
targets, the kernel memory each tool pins, a long run of a million short-lived
process ids, the micro benchmarks, the quiet machine's share and peak resident
memory. Its progress goes to standard error. The same figures go to the build
folder as JSON (rig-results.json), with their chart (rig-chart.svg,
bench/rig_chart.py).

Cases (--cases, all unless told):
  quiet     ours at the default 1 s interval on the quiet machine, and an empty
            Qt window's memory
  micro     the Google Benchmark cases (bench/refresh_bench.cpp)
  process   the process refresh of every tool under each crowd (--sizes)
  threads   the process + thread refresh ("Wątki" shown, "OnTimer" checked)
  long-run  ours with the thread list while short-lived processes take
            --long-run-ids ids; its resident memory before and after

Tools (--tools, all unless told): ours, floor-a (open-read-close), floor-c
(kept stat files; with lazy task lists in the thread case), floor-c-schedstat
(the thread case's floor c reading threads' times from schedstat), htop, btop,
procps.

Everything takes about 45 minutes; a developer's subset takes minutes, e.g.:
  bench/rig --cases process --sizes 19000 --tools ours,floor-c --runs 1 --seconds 10
  bench/rig --cases long-run --long-run-ids 100000
"""

import argparse
import json
import os
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import rig_chart
from rig_progress import Progress
from rig_report import Report, number
from rig_settings import KernelSettings
from rig_tools import (SETTLE, Churn, Crowd, Tool, VirtualDisplay, count_processes_and_threads,
                       cpu_seconds, in_tmux, last_id_handed_out, measure, plain, status_kib)

INTERVALS = (0.2, 1.0, 5.0, 20.0)  # the window's refresh drop-down, entry by entry
THREADS = 2000  # threads of the crowd's one many-threaded process
CASES = ("quiet", "micro", "process", "threads", "long-run")
TOOLS = ("ours", "floor-a", "floor-c", "floor-c-schedstat", "htop", "btop", "procps")
PID_MAX = 4194304  # what current distributions set: ids run to seven digits
QUIET_SECONDS = 20
EMPTY_WINDOW_RUNS, EMPTY_WINDOW_SECONDS = 3, 3
MICRO_PLANNED = 60
LONG_RUN_WARM_UP = 10
LONG_RUN_SETTLE = 5


def warm_up(size):
    """Seconds from a start to the first reading: a larger crowd takes longer to open."""
    return 2.0 + size / 6000


def comma_list(allowed=None, kind=str):
    def parse(text):
        values = [kind(v) for v in text.split(",") if v]
        if allowed:
            unknown = [v for v in values if v not in allowed]
            if unknown:
                raise argparse.ArgumentTypeError(f"unknown {', '.join(map(str, unknown))} "
                                                 f"(there are: {', '.join(allowed)})")
        return values
    return parse


def parse_arguments():
    class Formatter(argparse.RawDescriptionHelpFormatter, argparse.ArgumentDefaultsHelpFormatter):
        pass
    parser = argparse.ArgumentParser(prog="bench/rig", description=__doc__, formatter_class=Formatter)
    parser.add_argument("build", help="the build folder (Release)")
    parser.add_argument("--cases", type=comma_list(CASES), default=",".join(CASES),
                        help="cases to run, comma-separated")
    parser.add_argument("--sizes", type=comma_list(kind=int), default="1000,19000",
                        help="sleeping processes of each crowd, comma-separated")
    parser.add_argument("--tools", type=comma_list(TOOLS), default=",".join(TOOLS),
                        help="tools measured in place, comma-separated")
    parser.add_argument("--runs", type=int, default=3, help="runs of each case in place, in rounds (median)")
    parser.add_argument("--seconds", type=float, default=30, help="measured seconds of each run in place")
    parser.add_argument("--long-run-ids", type=int, default=1_000_000, help="ids the long run hands out")
    parser.add_argument("--churn-workers", type=int, default=2, help="processes starting the short-lived ones")
    parser.add_argument("--churn-alive", type=int, default=4000, help="short-lived processes alive at a time")
    parser.add_argument("--churn-life-ms", type=int, default=800, help="life of each short-lived process")
    parser.add_argument("--open-files", type=int, default=0,
                        help="hard limit on open files every tool starts with (0: the rig's own)")
    parser.add_argument("--interval", type=float, default=0.2, choices=INTERVALS,
                        help="seconds between refreshes in place, for every tool (a crowd of 100 000 is "
                             "watched at 1)")
    parser.add_argument("--no-micro", action="store_true", help="leave out the micro case (as --cases without it)")
    args = parser.parse_args()
    if args.no_micro and "micro" in args.cases:
        args.cases.remove("micro")
    if args.runs < 1 or args.seconds <= 0 or any(size < 0 for size in args.sizes):
        parser.error("--runs, --seconds and --sizes must be positive")
    return args


def peers_home(root, thread_view, interval):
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
        f.write(f"update_ms = {round(interval * 1000)}\n")
    return {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"), "PATH": "/usr/bin:/bin",
            "TERM": "xterm-256color", "LANG": "C.UTF-8"}


def case_tools(bench, gui_env, scratch, open_files, wanted, interval):
    """The tools of each in-place case, as --tools leaves them, every one at
    `interval`. Ours has both lists sorted by CPU, busiest first, as people
    watch a monitor."""
    top = [os.path.join(bench, "top_inplace"), "--interval", str(INTERVALS.index(interval)), "--sort-cpu"]
    floor = [os.path.join(bench, "floor"), "--interval-ms", str(round(interval * 1000))]
    tenths, seconds = str(round(interval * 10)), f"{interval:g}"
    procs = peers_home(scratch, thread_view=False, interval=interval)
    threads = peers_home(scratch, thread_view=True, interval=interval)
    limit = {"open_files": open_files}
    cases = {
        "process": [
            Tool("ours", "top (ours)", plain(top, gui_env, counts=True, **limit)),
            Tool("floor-a", "floor a (open-read-close)", plain(floor, counts=True, **limit)),
            Tool("floor-c", "floor c (kept stat files)", plain(floor + ["--kept-files"], counts=True, **limit)),
            Tool("htop", "htop", in_tmux(f"htop -d {tenths}", procs, **limit)),
            Tool("btop", "btop", in_tmux("btop", procs, **limit)),
            Tool("procps", "procps top", plain(["top", "-b", "-d", seconds, "-w", "512"], procs, **limit)),
        ],
        "threads": [
            Tool("ours", "top (ours)", plain(top + ["--threads"], gui_env, counts=True, **limit)),
            Tool("floor-a", "floor a (open-read-close)", plain(floor + ["--threads"], counts=True, **limit)),
            Tool("floor-c", "floor c, lazy task lists",
                 plain(floor + ["--threads", "--kept-files", "--lazy-tasks"], counts=True, **limit)),
            Tool("floor-c-schedstat", "floor c, lazy task lists, schedstat",
                 plain(floor + ["--threads", "--kept-files", "--lazy-tasks", "--schedstat"], counts=True, **limit)),
            Tool("htop", "htop (threads shown)", in_tmux(f"htop -d {tenths}", threads, **limit)),
            Tool("procps", "procps top -H", plain(["top", "-b", "-H", "-d", seconds, "-w", "512"], threads, **limit)),
        ],
    }
    return {case: [t for t in tools if t.key in wanted] for case, tools in cases.items()}


def planned_steps(args, tools):
    """The seconds each step of the run is planned to take, in order."""
    steps = []
    if "quiet" in args.cases:
        steps += [QUIET_SECONDS + warm_up(0) + SETTLE + 1] * args.runs
        steps += [EMPTY_WINDOW_SECONDS + warm_up(0) + SETTLE + 1] * EMPTY_WINDOW_RUNS
    if "micro" in args.cases:
        steps.append(MICRO_PLANNED)
    for size in args.sizes if tools else []:
        per_round = [args.seconds + warm_up(size) + SETTLE + 1 for case in tools for _ in tools[case]]
        steps += [2 + size / 4000] + per_round * args.runs  # the crowd's start, then the rounds
    if "long-run" in args.cases:
        rate = args.churn_alive / (args.churn_life_ms / 1000)
        steps.append(LONG_RUN_WARM_UP + args.long_run_ids / rate + LONG_RUN_SETTLE)
    return steps


def raise_limits(settings, args, progress):
    """What the crowds and the long run need of the kernel, raised for the run."""
    wanted = {}
    if args.sizes and any(c in args.cases for c in ("process", "threads")) or "long-run" in args.cases:
        wanted["kernel.pid_max"] = PID_MAX
    _, tasks_now = count_processes_and_threads()
    biggest = max(args.sizes, default=0) + THREADS + args.churn_alive
    wanted["kernel.threads-max"] = 2 * (tasks_now + biggest)
    changes = []
    for name, value in wanted.items():
        try:
            before, now = settings.raise_to(name, value)
        except (OSError, subprocess.CalledProcessError) as error:
            progress.note(f"could not raise {name} to {value} ({error}); going on with what there is")
            continue
        if now != before:
            changes.append(f"{name} {before} → {now}")
    # Processes and threads of one user: raised for the rig and what it starts.
    soft, hard = resource.getrlimit(resource.RLIMIT_NPROC)
    if soft != hard:
        resource.setrlimit(resource.RLIMIT_NPROC, (hard, hard))
        changes.append(f"RLIMIT_NPROC {soft} → {hard} (for the rig)")
    return changes


def run_quiet(args, bench, gui_env, progress, report):
    quiet = []
    top = Tool("ours", "top (ours)", plain([os.path.join(bench, "top_inplace"), "--interval", "1"], gui_env,
                                            counts=True, open_files=args.open_files))
    for run in range(args.runs):
        progress.start(f"quiet machine, run {run + 1}/{args.runs}")
        m = measure(top, QUIET_SECONDS, warm_up(0), 1.0)
        quiet.append(m.ms / 1000 * 100)  # ms per 1 s refresh -> percent of one processor
        progress.finish()
    empty = Tool("empty", "empty window", plain([os.path.join(bench, "empty_window")], gui_env))
    peaks = []
    for run in range(EMPTY_WINDOW_RUNS):
        progress.start(f"empty window, run {run + 1}/{EMPTY_WINDOW_RUNS}")
        peaks.append(measure(empty, EMPTY_WINDOW_SECONDS, warm_up(0), 1.0).peak_kib)
        progress.finish()
    report.quiet = quiet
    report.empty_peak_kib = statistics.median(peaks)


def run_micro(build, scratch, progress, report):
    progress.start("micro benchmarks")
    path = os.path.join(scratch, "micro.json")
    subprocess.run([os.path.join(build, "bench", "refresh_bench"), f"--benchmark_out={path}",
                    "--benchmark_out_format=json", "--benchmark_repetitions=3",
                    "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.3"],
                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(path) as f:
        data = json.load(f)
    results = {}
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"]).split("/iterations:")[0]
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        results[name] = dict(b, cpu_ms=b["cpu_time"] * scale)
    report.micro = results
    progress.finish()


def run_size(args, bench, size, tools, progress, report):
    """Every tool of every case under one crowd, in rounds, each one's main
    thread watched by the busy sampler, so that all run beside it alike."""
    sampler = os.path.join(bench, "busy_sampler")
    progress.start(f"~{number(size)} crowd: starting")
    crowd = Crowd(bench, size, THREADS)
    if not crowd.ready:
        progress.note(f"the crowd of {size} processes and {THREADS} threads did not start; "
                      f"its cases are left out")
        progress.finish()
        progress.skip(sum(len(tools[c]) for c in tools) * args.runs)
        return
    try:
        time.sleep(1)
        processes, threads = count_processes_and_threads()
        results = {case: {t.key: [] for t in tools[case]} for case in tools}
        progress.finish()
        # Rounds over every tool, so that whatever else the machine does falls
        # on all of them alike.
        for run in range(args.runs):
            for case, case_tools in tools.items():
                for tool in case_tools:
                    progress.start(f"~{number(size)} crowd, round {run + 1}/{args.runs}: {tool.label}"
                                   f"{' with threads' if case == 'threads' else ''}")
                    results[case][tool.key].append(measure(tool, args.seconds, warm_up(size), args.interval,
                                                           sampler))
                    progress.finish()
    finally:
        crowd.stop()
    report.sizes[size] = {"processes": processes, "threads": threads, "cases": results,
                          "labels": {case: {t.key: t.label for t in tools[case]} for case in tools}}


def churn_fraction(started, ids, seconds, planned):
    """How far the long run is, with the churn's own pace once it shows."""
    if started == 0:
        return (LONG_RUN_WARM_UP + seconds) / planned
    total = LONG_RUN_WARM_UP + seconds * ids / started + LONG_RUN_SETTLE
    return (LONG_RUN_WARM_UP + seconds) / total


def run_long(args, bench, gui_env, progress, report):
    """Ours with the thread list while short-lived processes take a million ids."""
    progress.start(f"long run: {number(args.long_run_ids)} short-lived ids")
    top = Tool("ours", "top (ours)", plain([os.path.join(bench, "top_inplace"), "--interval", "0", "--threads"],
                                            gui_env, counts=True, open_files=args.open_files))
    planned = progress.planned[progress.done] if progress.done < len(progress.planned) else 1
    running = top.start()
    churn = None
    try:
        time.sleep(LONG_RUN_WARM_UP)
        rss_start = status_kib(running.pid, "VmRSS")
        first_id = last_id_handed_out()
        first = running.count()
        c0, t0 = cpu_seconds(running.pid), time.monotonic()
        churn = Churn(bench, args.long_run_ids, args.churn_workers, args.churn_alive, args.churn_life_ms)
        rss_tenth = None
        for started in churn.follow():
            if rss_tenth is None and started >= args.long_run_ids / 10:
                rss_tenth = status_kib(running.pid, "VmRSS")
            progress.advance(churn_fraction(started, args.long_run_ids, time.monotonic() - t0, planned))
        rss_end = status_kib(running.pid, "VmRSS")
        c1, t1 = cpu_seconds(running.pid), time.monotonic()
        last = running.count()
        ids_handed_out = (last_id_handed_out() - first_id) % PID_MAX
        time.sleep(LONG_RUN_SETTLE)
        rss_after = status_kib(running.pid, "VmRSS")
        peak = status_kib(running.pid, "VmHWM")
    finally:
        if churn:
            churn.stop()
        running.stop()
    progress.finish()
    refreshes = last[0] - first[0] if first and last else 0
    report.long_run = {
        "ids": churn.started, "seconds": churn.seconds or (t1 - t0), "workers": args.churn_workers,
        "alive": args.churn_alive, "life_ms": args.churn_life_ms, "handed_out": ids_handed_out,
        "refreshes": refreshes, "scheduled": (t1 - t0) / INTERVALS[0],
        "refresh_ms": (c1 - c0) * 1000 / refreshes if refreshes > 0 else 0,
        "longest_gap_ms": last[1] if last else 0, "busy": (c1 - c0) / (t1 - t0),
        "rss_start": rss_start, "rss_tenth": rss_tenth, "rss_end": rss_end, "rss_after": rss_after,
        "settle": LONG_RUN_SETTLE, "peak": peak,
    }


def end_on_signals():
    """SIGTERM and SIGHUP end the rig as Ctrl-C does: through every cleanup."""
    def end(signum, frame):
        raise SystemExit(128 + signum)
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, end)


def main():
    args = parse_arguments()
    build = os.path.abspath(args.build)
    bench = os.path.join(build, "bench")
    end_on_signals()
    scratch = tempfile.mkdtemp(prefix="velmora-rig-")
    settings = KernelSettings(os.path.join(build, "rig-kernel-settings.json"))
    display = VirtualDisplay()
    gui_env = dict(os.environ, DISPLAY=display.name, QT_QPA_PLATFORM="xcb")
    gui_env.pop("WAYLAND_DISPLAY", None)
    tools = case_tools(bench, gui_env, scratch, args.open_files, args.tools, args.interval)
    tools = {case: tools[case] for case in ("process", "threads") if case in args.cases and tools[case]}
    progress = Progress(planned_steps(args, tools), sys.stderr)
    report = Report(args, args.interval)
    progress.run_ticker()
    finished = False
    failure = None
    try:
        restored = settings.restore_leftovers()
        if restored:
            progress.note(f"put back what a run that was killed had raised: {', '.join(restored)}")
        report.quiet_counts = count_processes_and_threads()
        report.settings = raise_limits(settings, args, progress)
        if "quiet" in args.cases:
            run_quiet(args, bench, gui_env, progress, report)
        if "micro" in args.cases:
            run_micro(build, scratch, progress, report)
        for size in args.sizes if tools else []:
            run_size(args, bench, size, tools, progress, report)
        if "long-run" in args.cases:
            run_long(args, bench, gui_env, progress, report)
        finished = True
    except RuntimeError as error:
        failure = str(error)
    finally:
        display.stop()
        restored = settings.restore()
        shutil.rmtree(scratch, ignore_errors=True)
        took = time.monotonic() - progress.started
        progress.close(f"{'done' if finished else 'stopped'} after {took / 60:.1f} min"
                       + (f"; put back {', '.join(restored)}" if restored else ""))
    if failure:
        sys.exit(f"rig: {failure}")
    report.took_minutes = took / 60
    report.print(sys.stdout)
    keep_results(report.results(), build)


def keep_results(results, build):
    """The run's figures as JSON beside its report, and their chart drawn from them."""
    path = os.path.join(build, "rig-results.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(results, f, ensure_ascii=False, indent=1)
        f.write("\n")
    chart = os.path.join(build, "rig-chart.svg")
    try:
        rig_chart.draw(results, chart)
    except (ImportError, ValueError) as error:
        print(f"rig: figures in {path}; no chart ({error})", file=sys.stderr)
        return
    print(f"rig: figures in {path}, their chart in {chart}", file=sys.stderr)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(130)  # everything is put back and ended by then, and said so
