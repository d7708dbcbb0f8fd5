# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

"""The rig's results as Markdown, ready for docs/benchmarks.md, with a mark per target, and as
plain values for its results file and chart."""

import datetime
import os
import platform
import resource
import statistics
import subprocess

from rig_tools import SETTLE, open_file_slab_kib

KEEP_RESERVE = 256  # files the window and floor c leave free under the hard limit

# Targets set for a desktop's load (about 1 000 processes) hold for crowds below this.
DESKTOP_CROWD = 5000
# (case, what ours is divided by, text, the most the ratio may be, for a desktop's load only,
#  a stricter most that replaces it at a desktop's load)
RATIO_TARGETS = [
    ("process", "floor-c", "process refresh: ours ÷ floor c", 1.1, False, None),
    ("threads", "floor-c", "process + thread refresh: ours ÷ floor c with lazy task lists", 1.2, False, 0.8),
    ("threads", "floor-c-schedstat", "process + thread refresh: ours ÷ floor c with schedstat", 1.05, False, None),
    ("process", "htop", "process refresh: ours ÷ htop", 0.5, True, None),
    ("threads", "htop", "process + thread refresh: ours ÷ htop's thread view", 0.5, True, None),
]
# (case, figure of the window's main thread, text, the most it may be in ms): the window's work
# is that of the rows on screen, so one frame holds at every crowd.
BUSY_TARGETS = [
    ("process", "longest_ms", "window's main thread, process list: longest busy stretch", 16),
    ("process", "p99_ms", "window's main thread, process list: busy stretches' 99th percentile", 8),
    ("threads", "longest_ms", "window's main thread, thread list: longest busy stretch", 16),
    ("threads", "p99_ms", "window's main thread, thread list: busy stretches' 99th percentile", 8),
]
SHORT_NAMES = {"ours": "top (ours)", "floor-a": "floor a", "floor-c": "floor c",
               "floor-c-schedstat": "floor c, schedstat", "htop": "htop", "btop": "btop", "procps": "procps top"}
LONG_RUN_MIB = 2.0
QUIET_PERCENT = 0.3
ABOVE_EMPTY_MIB = 20.0


def number(value):
    """19 000 rather than 19000 or 19,000."""
    return f"{value:,}".replace(",", " ")


def fmt(value, digits=2):
    return f"{value:.{digits}f}"


def mark(passed):
    return "✓ pass" if passed else "✗ fail"


def measurement_values(m):
    """One run of one tool in place, as plain values (the busy figures without their stretches)."""
    values = {"ms": m.ms, "behind": m.behind, "files": m.files, "slab_kib": m.slab_kib, "peak_kib": m.peak_kib}
    if m.busy:
        values.update(longest_ms=m.busy.longest_ms, p99_ms=m.busy.p99_ms, busy_share=m.busy.busy_share,
                      wait_share=m.busy.wait_share)
    return values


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
    with open("/proc/meminfo") as f:
        memory = int(f.readline().split()[1]) // 1024 // 1024
    return f"{os.cpu_count()} processors, {model}, {memory} GiB, Linux {platform.release()}"


class Report:
    def __init__(self, args, interval):
        self.args = args
        self.interval = interval
        self.settings = []
        self.quiet_counts = (0, 0)
        self.quiet = None  # percent of one processor, per run
        self.empty_peak_kib = None
        self.micro = None
        self.sizes = {}  # size -> processes, threads, cases: {case: {tool key: [Measurement]}}, labels
        self.long_run = None
        self.took_minutes = 0.0

    def print(self, stream):
        self.out = stream
        self.header()
        self.targets()
        for size, result in self.sizes.items():
            for case in ("process", "threads"):
                if case in result["cases"]:
                    self.case_table(size, result, case)
        self.kernel_memory()
        self.long_run_section()
        self.micro_section()
        self.say(f"Rig run took {fmt(self.took_minutes, 1)} min.")

    def say(self, text=""):
        print(text, file=self.out, flush=True)

    def open_files(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if self.args.open_files:
            soft, hard = min(soft, self.args.open_files), self.args.open_files
        return soft, hard

    def header(self):
        args = self.args
        self.say(f"# Benchmark rig, {datetime.date.today().isoformat()}")
        self.say()
        self.say(f"Machine: {machine()}")
        self.say(f"Peers: {version(['htop', '--version'])}; {version(['btop', '--version'])}; "
                 f"{version(['top', '-V'])}")
        soft, hard = self.open_files()
        self.say(f"Limits: open files {number(soft)} (soft) and {number(hard)} (hard) as each tool starts; "
                 f"floor c keeps files up to {number(max(0, hard - KEEP_RESERVE))}, the hard limit less "
                 f"{KEEP_RESERVE}"
                 + (f"; raised for the run and put back after it: {'; '.join(self.settings)}"
                    if self.settings else ""))
        self.say(f"In place: every tool at a {self.interval} s interval for {fmt(args.seconds, 0)} s after a "
                 f"start of 2 s (more for a larger crowd), {args.runs} run{'s' if args.runs != 1 else ''} in "
                 f"rounds; processor time (utime + stime of /proc/PID/stat) per refresh, median; ours and the "
                 f"floors count their refreshes (\\* marks one that made under 90 % of those the interval asks "
                 f"for), the peers' time is per {self.interval} s; open files: the descriptors it held as the run "
                 f"ended. Ours: the real window on a virtual display, driven by bench/inplace.cpp.")
        self.say("Main thread, over the same seconds of the same runs: bench/busysampler.cpp reads each tool's "
                 "/proc/PID/task/PID/schedstat every 0.5 ms; a busy stretch is time the thread ran, or waited "
                 "for a processor, without going to sleep, any sleep of a little over 1 ms or more ending one "
                 "(bench/rig_busy.py), exact in that time; the longest and the 99th percentile (nearest rank "
                 "over the stretches) of each run, and busy: that time over the time sampled, with the part "
                 "it waited for a processor, which grows with whatever else the machine does; median of the "
                 "runs.")
        crowds = "; ".join(f"~{number(size)}: {number(r['processes'])} processes, {number(r['threads'])} threads"
                           for size, r in self.sizes.items())
        if crowds:
            self.say(f"Crowds (sleepers of bench/crowd.cpp and one process of 2 000 threads): {crowds}.")
        self.say(f"Quiet: {number(self.quiet_counts[0])} processes, {number(self.quiet_counts[1])} threads.")
        self.say()

    def runs(self, size, case, key):
        return self.sizes.get(size, {}).get("cases", {}).get(case, {}).get(key) or []

    def median(self, size, case, key):
        runs = self.runs(size, case, key)
        return statistics.median(m.ms for m in runs) if runs else None

    def busy_median(self, size, case, key, figure):
        """The median over the runs of one BusyFigures field; None where nothing was sampled."""
        values = [getattr(m.busy, figure) for m in self.runs(size, case, key) if m.busy]
        return statistics.median(values) if values else None

    def target_list(self):
        """Every target the run can tell, as plain values: the rows of the
        targets table, and what the chart marks."""
        targets = []
        desktop = min((size for size in self.sizes if size < DESKTOP_CROWD), default=None)
        for case, key, text, most, desktop_only, desktop_most in RATIO_TARGETS:
            for size in self.sizes:
                if desktop_only and size != desktop:
                    continue
                ours, other = self.median(size, case, "ours"), self.median(size, case, key)
                if ours is None or not other:
                    continue
                ratio = ours / other
                target = {"kind": "ratio", "case": case, "size": size, "against": key, "measured": ratio,
                          "text": f"{text}, ~{number(size)} processes", "shown": f"{fmt(ratio)}×"}
                if desktop_most and size == desktop:
                    # The stricter bar decides; the one it replaced stays readable beside it.
                    before = "✓" if ratio <= most else "✗"
                    target.update(most=desktop_most, passed=ratio <= desktop_most,
                                  bar=f"≤ {desktop_most}× (≤ {most}× before)",
                                  mark=f"{mark(ratio <= desktop_most)} ({before} at {most}×)")
                else:
                    target.update(most=most, passed=ratio <= most, bar=f"≤ {most}×", mark=mark(ratio <= most))
                targets.append(target)
        for case, figure, text, most in BUSY_TARGETS:
            for size in self.sizes:
                value = self.busy_median(size, case, "ours", figure)
                if value is not None:
                    targets.append({"kind": "busy", "case": case, "size": size, "figure": figure, "most": most,
                                    "measured": value, "passed": value <= most,
                                    "text": f"{text}, ~{number(size)} processes", "shown": f"{fmt(value, 1)} ms",
                                    "bar": f"≤ {most} ms", "mark": mark(value <= most)})
        if self.long_run:
            run = self.long_run
            grown = (run["rss_after"] - run["rss_start"]) / 1024
            targets.append({"kind": "long-run", "most": LONG_RUN_MIB, "measured": grown,
                            "passed": grown <= LONG_RUN_MIB,
                            "text": f"long run: resident memory after {number(run['ids'])} short-lived ids, "
                                    f"less before",
                            "shown": f"{grown:+.1f} MiB", "bar": f"≤ {fmt(LONG_RUN_MIB, 0)} MiB",
                            "mark": mark(grown <= LONG_RUN_MIB)})
        if self.quiet:
            share = statistics.median(self.quiet)
            targets.append({"kind": "quiet", "most": QUIET_PERCENT, "measured": share,
                            "passed": share < QUIET_PERCENT,
                            "text": "quiet machine, 1 s interval: share of one processor",
                            "shown": f"{fmt(share, 3)} %", "bar": f"< {QUIET_PERCENT} %",
                            "mark": mark(share < QUIET_PERCENT)})
        if self.empty_peak_kib and desktop is not None:
            peaks = [m.peak_kib for case in self.sizes[desktop]["cases"].values() for m in case.get("ours", [])]
            if peaks:
                above = (max(peaks) - self.empty_peak_kib) / 1024
                targets.append({"kind": "memory", "most": ABOVE_EMPTY_MIB, "measured": above,
                                "passed": above <= ABOVE_EMPTY_MIB,
                                "text": f"peak resident memory under the ~{number(desktop)} crowd, "
                                        f"above an empty Qt window",
                                "shown": f"{fmt(above, 1)} MiB", "bar": f"≤ {fmt(ABOVE_EMPTY_MIB, 0)} MiB",
                                "mark": mark(above <= ABOVE_EMPTY_MIB)})
        return targets

    def targets(self):
        targets = self.target_list()
        if not targets:
            return
        self.say("## Targets")
        self.say()
        self.say("| target | measured | target | |")
        self.say("|---|---:|---:|---|")
        for t in targets:
            self.say("| " + " | ".join((t["text"], t["shown"], t["bar"], t["mark"])) + " |")
        self.say()

    def results(self):
        """What the run measured, as plain values: the rig writes them beside
        its report as JSON, and its chart is drawn from them."""
        crowds = []
        for size, result in self.sizes.items():
            cases = {}
            for case, runs in result["cases"].items():
                cases[case] = [{"tool": key, "label": result["labels"][case][key],
                                "runs": [measurement_values(m) for m in measurements]}
                               for key, measurements in runs.items()]
            crowds.append({"size": size, "processes": result["processes"], "threads": result["threads"],
                           "cases": cases})
        return {"date": datetime.date.today().isoformat(), "machine": machine(), "interval_s": self.interval,
                "seconds": getattr(self.args, "seconds", None), "runs": getattr(self.args, "runs", None),
                "crowds": crowds, "targets": self.target_list(), "long_run": self.long_run,
                "took_minutes": round(self.took_minutes, 1)}

    def case_table(self, size, result, case):
        title = "Process refresh" if case == "process" else "Process + thread refresh (\"Wątki\", \"OnTimer\")"
        self.say(f"## {title}, ~{number(size)} processes")
        self.say()
        self.say("| tool | ms per refresh (median) | runs (ms) | ours ÷ tool | open files "
                 "| main thread: longest busy stretch (ms) | its 99th percentile (ms) | busy |")
        self.say("|---|---:|---|---:|---:|---:|---:|---:|")
        runs = result["cases"][case]
        ours = self.median(size, case, "ours")
        for key, measurements in runs.items():
            median = statistics.median(m.ms for m in measurements)
            behind = "\\*" if sum(m.behind for m in measurements) * 2 > len(measurements) else ""
            ratio = "" if key == "ours" or ours is None else fmt(ours / median) if median > 0 else "-"
            files = number(round(statistics.median(m.files for m in measurements)))
            self.say(f"| {result['labels'][case][key]} | {fmt(median)}{behind} | "
                     f"{', '.join(fmt(m.ms) for m in measurements)} | {ratio} | {files} | "
                     f"{self.busy_cells(size, case, key)} |")
        self.say()
        self.sampler_note([m.busy for measurements in runs.values() for m in measurements if m.busy])

    def busy_cells(self, size, case, key):
        longest, p99, share, waiting = (self.busy_median(size, case, key, figure)
                                        for figure in ("longest_ms", "p99_ms", "busy_share", "wait_share"))
        if longest is None:
            return " | | "
        return f"{fmt(longest, 1)} | {fmt(p99, 1)} | {fmt(share * 100, 0)} % ({fmt(waiting * 100, 0)} % waiting)"

    def sampler_note(self, sampled):
        """What the busy sampler took and missed, so that its figures can be weighed."""
        if not sampled:
            return
        samples, missed = sum(b.samples for b in sampled), sum(b.missed for b in sampled)
        worst = max(b.missed / (b.samples + b.missed) for b in sampled if b.samples + b.missed)
        priority = ("at real-time priority" if all(b.real_time for b in sampled) else
                    "at an ordinary priority in some runs (real-time priority was refused)")
        self.say(f"Busy sampler: {number(samples)} samples, {number(missed)} slots missed "
                 f"({fmt(missed / (samples + missed) * 100, 1)} %, at most {fmt(worst * 100, 1)} % in a run), "
                 f"{priority}, using {fmt(max(b.sampler_share for b in sampled) * 100, 1)} % of a processor "
                 f"at most.")
        self.say()

    def kernel_memory(self):
        columns = [(size, case) for size, r in self.sizes.items() for case in ("process", "threads")
                   if case in r["cases"]]
        if not columns:
            return
        self.say("## Kernel memory pinned (unreclaimable slab, MiB, median)")
        self.say()
        if open_file_slab_kib() is not None:
            read = ("the slab caches of open files in /proc/slabinfo (the 4 KiB page a stat file is written into, "
                    "filp, seq_file, lsm_file_cache)")
        else:
            read = "SUnreclaim of /proc/meminfo (/proc/slabinfo, which needs root, could not be read)"
        self.say(f"Machine-wide readings of {read} as the tool ended, less the same {SETTLE} s later, once its "
                 f"files were closed and freed; every run in turn with the others, under the same crowd.")
        self.say()
        heads = [f"{'process' if case == 'process' else 'with threads'}, ~{number(size)}" for size, case in columns]
        self.say("| tool | " + " | ".join(heads) + " |")
        self.say("|---|" + "---:|" * len(columns))
        keys = []
        for size, case in columns:
            keys += [k for k in self.sizes[size]["cases"][case] if k not in keys]
        for key in keys:
            cells = []
            for size, case in columns:
                runs = self.sizes[size]["cases"][case].get(key)
                cells.append(fmt(statistics.median(m.slab_kib for m in runs) / 1024, 1) if runs else "")
            self.say(f"| {SHORT_NAMES.get(key, key)} | " + " | ".join(cells) + " |")
        self.say()

    def long_run_section(self):
        run = self.long_run
        if not run:
            return
        mib = lambda kib: f"{kib / 1024:.1f} MiB"  # noqa: E731
        self.say("## Long run")
        self.say()
        rate = run["ids"] / run["seconds"] if run["seconds"] else 0
        self.say(f"- {number(run['ids'])} short-lived processes started by {run['workers']} workers in "
                 f"{fmt(run['seconds'], 0)} s ({number(round(rate))} a second), each living {run['life_ms']} ms, "
                 f"{number(run['alive'])} alive at a time; the machine handed out {number(run['handed_out'])} "
                 f"ids meanwhile.")
        if run["refreshes"] is not None:
            # A process is listed when a refresh starts after it did and ends
            # before it does: sure when it outlives the longest gap and a refresh.
            gap, refresh = run["longest_gap_ms"], run["refresh_ms"]
            seen = ("each process lived longer: every one was listed" if gap + refresh < run["life_ms"] else
                    "not less than a process lives: some may have passed unlisted")
            self.say(f"- The window (thread list on, {self.interval} s): {number(run['refreshes'])} refreshes of "
                     f"{number(round(run['scheduled']))} scheduled, {fmt(refresh, 0)} ms of processor time each; "
                     f"the longest gap between two {gap} ms, with a refresh {fmt(gap + refresh, 0)} ms ({seen}); "
                     f"busy {fmt(run['busy'] * 100, 0)} % of a processor.")
        grown = (run["rss_after"] - run["rss_start"]) / 1024
        self.say(f"- Resident memory of the window: {mib(run['rss_start'])} before, "
                 + (f"{mib(run['rss_tenth'])} at a tenth of the ids, " if run["rss_tenth"] else "")
                 + f"{mib(run['rss_end'])} as the last started, {mib(run['rss_after'])} "
                 f"{fmt(run['settle'], 0)} s after; peak {mib(run['peak'])}. After less before: {grown:+.1f} MiB "
                 f"(at most {fmt(LONG_RUN_MIB, 0)}): {mark(grown <= LONG_RUN_MIB)}.")
        if run["rss_tenth"]:
            # From a tenth of the ids to the last, as many processes are alive: what stays of those that ended.
            per = (run["rss_end"] - run["rss_tenth"]) * 1024 / (0.9 * run["ids"])
            self.say(f"- Growth from a tenth of the ids to the last, with as many alive: {per:.0f} bytes an id.")
        self.say()

    def micro_section(self):
        micro = self.micro
        if not micro:
            return
        self.say("## Micro (Google Benchmark, offscreen window, processor time per refresh)")
        self.say()
        self.say("| case | ms | process rows | thread rows | µs per row |")
        self.say("|---|---:|---:|---:|---:|")
        for name, r in micro.items():
            # "threads" is Google Benchmark's own field: the thread rows are "tasks".
            per = r.get("per_tasks", r.get("per_processes", 0))
            unit = r["time_unit"]
            value = fmt(r["cpu_ms"], 3) if unit == "ms" else f"{r['cpu_time']:.0f} {unit}"
            processes = int(r["processes"]) if "processes" in r else ""
            tasks = int(r["tasks"]) if "tasks" in r else ""
            self.say(f"| {name} | {value} | {processes} | {tasks} | {fmt(per * 1e6) if per else ''} |")
        self.say()
        self.say("Growth (paced: one refresh each 200 ms, offscreen window):")
        self.say()

        def cpu(name):
            return micro.get(name, {}).get("cpu_ms", float("nan"))

        for what in ("process", "process+thread"):
            a, b, c = (cpu(f"paced/{what}/{load}") for load in ("quiet", "crowd", "crowd2000"))
            self.say(f"- {what}: {fmt(a)} ms at ~100 processes, {fmt(b)} ms at ~1100, {fmt(c)} ms at ~2100 "
                     f"(2100/1100: {fmt(c / b)}×)")
        self.say()
