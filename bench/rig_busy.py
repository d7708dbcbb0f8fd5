"""How long a thread stays busy, from samples of its schedstat file taken from
outside (bench/busysampler.cpp): its run time and how many times it was
switched in, read every 0.5 ms.

A busy stretch is time the thread ran without a break. The run time cannot
show that by itself: the kernel adds to a running thread's run time only at a
timer tick (every 4 ms at 250 Hz) and when the thread is switched out, so for
a few samples in a row a thread that runs all along may seem not to run. Two
facts settle it:

- A sample interval in which neither the run time nor the count of switch-ins
  moved saw no tick, switch-out or switch-in of the thread: it was on the
  processor all through it or off it all through it.
- A run of such still intervals ends at an interval in which something moved.
  If the run time grew there without a switch-in, the thread was running
  before it, so it ran through the still run. If a switch-in came, the thread
  ran through the still run only if it was switched out in that interval,
  whose run time then holds the still run and more (at least the interval);
  had it been off the processor, the interval could hold less than itself.

So a break is seen where the thread was off the processor for a whole sample
interval, and a stretch reaches from the first run time after one break to the
last before the next. Both ends are read while the thread is off the
processor, where its run time is exact: a stretch's run time is exact to the
nanosecond. Its resolution lies in the breaks: one that covers a whole
interval (any break of two intervals, 1 ms, or more) always ends a stretch;
a shorter one (a preemption for a few microseconds) may not, and its two
sides count as one stretch. A stretch still running when the samples end is
counted as far as it got.
"""

import math


class BusyFigures:
    """One run's figures of the thread's busy stretches."""

    def __init__(self, stretches_ns, busy_share, samples, missed, sampler_share, real_time):
        self.stretches_ns = stretches_ns
        self.longest_ms = max(stretches_ns, default=0) / 1e6
        self.p99_ms = percentile(stretches_ns, 99) / 1e6
        self.busy_share = busy_share  # of the time sampled, the share it ran
        self.samples = samples
        self.missed = missed  # slots of the schedule the sampler was too late for
        self.sampler_share = sampler_share  # the sampler's own processor time, share of one processor
        self.real_time = real_time


def percentile(values, share):
    """The nearest-rank percentile: the least value that `share` % of the values do not exceed."""
    if not values:
        return 0
    ordered = sorted(values)
    return ordered[max(0, math.ceil(share / 100 * len(ordered)) - 1)]


def busy_stretches(samples):
    """The run time (ns) of each busy stretch in `samples`, a list of
    (time ns, run time ns, switch-ins) in the order taken."""
    stretches = []
    start = None  # run time as the current stretch began
    last_moved = None  # the sample that ended the last interval in which something moved
    for k in range(1, len(samples)):
        (t0, run0, ins0), (t1, run1, ins1) = samples[k - 1], samples[k]
        ran, switched_in = run1 - run0, ins1 - ins0
        if not ran and not switched_in:
            continue  # still: settled by the next interval that moves
        if start is None:
            start = run0
        elif last_moved < k - 1 and switched_in and ran < t1 - t0:
            # Off the processor through the still run before this interval.
            stretches.append(samples[last_moved][1] - start)
            start = run0
        last_moved = k
    if start is not None:
        stretches.append(samples[last_moved][1] - start)
    return stretches


def busy_share(samples):
    if len(samples) < 2 or samples[-1][0] <= samples[0][0]:
        return 0.0
    return (samples[-1][1] - samples[0][1]) / (samples[-1][0] - samples[0][0])


def parse_sampler_output(text):
    """The samples and the closing line's fields of bench/busysampler.cpp's output."""
    samples, summary = [], {}
    for line in text.splitlines():
        words = line.split()
        if len(words) == 3 and words[0].isdigit():
            samples.append(tuple(int(w) for w in words))
        elif words and words[0] == "samples":
            summary = {key: int(value) for key, value in zip(words[::2], words[1::2])}
    return samples, summary


def busy_figures(text):
    """BusyFigures of a sampler's output; None when it took too few samples to tell."""
    samples, summary = parse_sampler_output(text)
    if len(samples) < 2 or not summary:
        return None
    span_ns = samples[-1][0] - samples[0][0]
    return BusyFigures(busy_stretches(samples), busy_share(samples), summary["samples"], summary["missed"],
                       summary["sampler-cpu-ns"] / span_ns if span_ns else 0.0,
                       bool(summary.get("realtime")))
