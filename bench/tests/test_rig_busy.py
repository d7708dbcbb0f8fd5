# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

"""Busy stretches from schedstat samples: a kernel that adds to a running
thread's run time only at its ticks and switch-outs, and its waits for a
processor only as they end, sampled every 0.5 ms."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from rig_busy import busy_figures, busy_share, busy_stretches, percentile  # noqa: E402

MS = 1_000_000
TICK = 4 * MS  # 250 Hz
TICK_PHASE = 1_300_000
INTERVAL = MS // 2


def schedstat_at(t, slices):
    """The run time, wait and switch-ins a reader sees at `t` of a thread that
    runs through `slices`: (ready, start, end) in ns, in order, each ready to
    run (woken or preempted) at `ready` and on the processor from `start` to `end`."""
    run = wait = switch_ins = 0
    for ready, start, end in slices:
        if t < start:
            break
        switch_ins += 1
        wait += start - ready
        if t >= end:
            run += end - start  # brought up to date as it was switched out
        else:
            last_tick = TICK_PHASE + (t - TICK_PHASE) // TICK * TICK
            run += max(0, last_tick - start)  # as of the last tick it ran through
    return run, wait, switch_ins


def sampled(slices, until, jitter=40_000):
    """Samples every 0.5 ms, each a little off its slot, as a real sampler's
    are; a slice given as (start, end) was ready as it started."""
    slices = [tuple(round(v * MS) for v in (s if len(s) == 3 else (s[0], *s))) for s in slices]
    samples = []
    for n in range(int(until // INTERVAL)):
        t = n * INTERVAL + (n * 7919) % jitter
        samples.append((t, *schedstat_at(t, slices)))
    return samples


class BusyStretchesTest(unittest.TestCase):
    def test_stretches_are_the_busy_time_between_sleeps(self):
        # (what the thread does, its slices in ms, the stretches in ms)
        cases = [
            ("never runs", [], []),
            ("one refresh of 40 ms, no tick lines up", [(10.2, 50.2)], [40]),
            ("two of 10 ms, 3 ms apart", [(10, 20), (23, 33)], [10, 10]),
            ("a sleep of exactly one interval", [(10, 20.1), (21.1, 30)], [10.1, 8.9]),
            # between ticks (at 29.3 and 33.3 ms), where the run time stands still
            ("preempted for 0.1 ms", [(10, 31.2), (31.2, 31.3, 50)], [40]),
            ("preempted for 5 ms", [(10, 31.2), (31.2, 36.2, 50)], [40]),
            ("woken, waiting 3 ms for a processor", [(10, 20), (30, 33, 38)], [10, 8]),
            ("short wake-ups, each its own", [(k * 2, k * 2 + 0.05) for k in range(3, 8)], [0.05] * 5),
            ("still running as the samples end", [(90, 200)], [None]),
        ]
        for what, slices, expected in cases:
            with self.subTest(what):
                stretches = busy_stretches(sampled(slices, 100 * MS))
                self.assertEqual(len(stretches), len(expected), stretches)
                for ns, ms in zip(stretches, expected):
                    if ms is None:  # as far as it got: up to the last tick read
                        self.assertTrue(2 * MS <= ns <= 10 * MS, ns)
                    else:
                        self.assertEqual(ns, round(ms * MS))

    def test_a_thread_always_busy_is_one_stretch(self):
        # Preempted for 2 ms in every 6, as on a machine busy with something else.
        slices = [(6 * k - 2 if k else 0, 6 * k, 6 * k + 4) for k in range(50)]
        samples = sampled(slices, 250 * MS)
        stretches = busy_stretches(samples)
        self.assertEqual(len(stretches), 1)
        self.assertGreater(stretches[0], 240 * MS)
        self.assertGreater(busy_share(samples), 0.95)

    def test_busy_share_is_the_busy_time_over_the_time_sampled(self):
        samples = sampled([(10, 20), (58, 60, 70)], 100 * MS)
        self.assertAlmostEqual(busy_share(samples), 22 / (samples[-1][0] / MS), places=6)


class FiguresTest(unittest.TestCase):
    def test_nearest_rank_percentile(self):
        cases = [([], 0), ([5], 5), (list(range(1, 101)), 99), (list(range(200, 0, -1)), 198)]
        for values, expected in cases:
            with self.subTest(values=len(values)):
                self.assertEqual(percentile(values, 99), expected)

    def test_sampler_output_gives_the_figures(self):
        # Woken at 8 ms, on the processor from 10 to 30.
        lines = [" ".join(map(str, sample)) for sample in sampled([(8, 10, 30)], 50 * MS)]
        text = "\n".join(lines) + "\nsamples 100 missed 3 sampler-cpu-ns 1000000 realtime 1\n"
        figures = busy_figures(text)
        span = int(lines[-1].split()[0])
        self.assertEqual(figures.longest_ms, 22)
        self.assertAlmostEqual(figures.busy_share, 22 * MS / span)
        self.assertAlmostEqual(figures.wait_share, 2 * MS / span)
        self.assertEqual((figures.samples, figures.missed, figures.real_time), (100, 3, True))
        self.assertAlmostEqual(figures.sampler_share, 1 * MS / span)
        self.assertIsNone(busy_figures("samples 0 missed 0 sampler-cpu-ns 0 realtime 0\n"))


if __name__ == "__main__":
    unittest.main()
