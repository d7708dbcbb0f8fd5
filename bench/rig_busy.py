# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

"""How long a thread stays busy, from samples of its schedstat file taken from
outside (bench/busysampler.cpp): its run time, its time waiting for a
processor and how many times it was switched in, read every 0.5 ms.

A busy stretch is time the thread ran without a break: without going to
sleep, as a window's thread does once its work is done and it waits in its
event loop. Being preempted is no break: the thread still has its work to
finish and its input still waits, so the time it waits for a processor
counts in the stretch as the time it runs. On a machine that does nothing
else the two are the same; on a busy one a refresh that is preempted every
few milliseconds would otherwise look like many short ones.

The counters cannot show a break by themselves: the kernel adds to a running
thread's run time only at a timer tick (every 4 ms at 250 Hz) and when it is
switched out, and adds a wait only as the wait ends, when the thread is
switched in. So for a few samples in a row a thread that runs or waits all
along may look still. These facts settle it:

- A sample interval in which neither the run time nor the count of switch-ins
  moved saw no tick, switch-out or switch-in of the thread: it was on the
  processor all through it or off it all through it.
- A run of such still intervals ends at an interval in which something moved.
  If the run time grew there without a switch-in, the thread was running all
  along. If a switch-in came, the thread ran through the still run if it was
  switched out in that interval, whose run time then holds the still run and
  more (at least the interval; off the processor, it could hold less than the
  interval); it waited through the still run if the wait that the switch-in
  ended is at least as long as the still run. Otherwise it slept: a break.

So a break is seen where the thread slept for about a whole sample interval
or more, and a stretch reaches from its first run time or wait after one
break to the last before the next. Both ends are read while the thread
sleeps, where its counters are exact: a stretch's busy time (run time and
wait) is exact to the nanosecond. Its resolution lies in the breaks: a sleep
of a little over two intervals (1 ms) or more always ends a stretch; a shorter
one may not, and its two sides then count as one stretch. A stretch still
going when the samples end is counted as far as it got.
"""

import math


class BusyFigures:
    """One run's figures of the thread's busy stretches."""

    def __init__(self, stretches_ns, busy_share, wait_share, samples, missed, sampler_share, real_time):
        self.stretches_ns = stretches_ns
        self.longest_ms = max(stretches_ns, default=0) / 1e6
        self.p99_ms = percentile(stretches_ns, 99) / 1e6
        self.busy_share = busy_share  # of the time sampled, the share it ran or waited to run
        self.wait_share = wait_share  # the share it waited: what else the machine did weighs on the rest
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
    """The busy time (ns) of each busy stretch in `samples`, a list of
    (time, run time, wait, switch-ins) in ns, in the order taken."""
    stretches = []
    start = None  # busy time as the current stretch began
    last_moved = None  # the sample that ended the last interval in which something moved
    for k in range(1, len(samples)):
        (t0, run0, wait0, ins0), (t1, run1, wait1, ins1) = samples[k - 1], samples[k]
        ran, waited, switched_in = run1 - run0, wait1 - wait0, ins1 - ins0
        if not ran and not switched_in:
            continue  # still: settled by the next interval that moves
        if start is None:
            start = run0 + wait0
        elif last_moved < k - 1 and slept(ran, waited, switched_in, t1 - t0, t0 - samples[last_moved][0]):
            stretches.append(busy_time(samples[last_moved]) - start)
            start = run0 + wait0
        last_moved = k
    if start is not None:
        stretches.append(busy_time(samples[last_moved]) - start)
    return stretches


def slept(ran, waited, switched_in, interval, still):
    """Whether the thread slept through the still run of `still` ns before an
    interval in which it ran `ran`, ended waits of `waited` and was switched in."""
    ran_through = not switched_in or ran >= interval
    waited_through = waited >= still
    return not (ran_through or waited_through)


def busy_time(sample):
    return sample[1] + sample[2]


def busy_share(samples):
    """The share of the time sampled that the thread ran or waited to run."""
    if len(samples) < 2 or samples[-1][0] <= samples[0][0]:
        return 0.0
    # Either end may lag by a tick's run time or a wait not yet ended, which
    # can carry a thread busy all along a little over the whole time.
    return min(1.0, (busy_time(samples[-1]) - busy_time(samples[0])) / (samples[-1][0] - samples[0][0]))


def wait_share(samples):
    """The share of the time sampled that the thread waited for a processor."""
    if len(samples) < 2 or samples[-1][0] <= samples[0][0]:
        return 0.0
    return (samples[-1][2] - samples[0][2]) / (samples[-1][0] - samples[0][0])


def parse_sampler_output(text):
    """The samples and the closing line's fields of bench/busysampler.cpp's output."""
    samples, summary = [], {}
    for line in text.splitlines():
        words = line.split()
        if len(words) == 4 and words[0].isdigit():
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
    return BusyFigures(busy_stretches(samples), busy_share(samples), wait_share(samples), summary["samples"],
                       summary["missed"],
                       summary["sampler-cpu-ns"] / span_ns if span_ns else 0.0,
                       bool(summary.get("realtime")))
