"""Busy stretches from schedstat samples: a kernel that adds to a running
thread's run time only at its ticks and switch-outs, sampled every 0.5 ms."""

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
    """The run time and switch-ins a reader sees at `t` of a thread on the
    processor during `slices` ([start, end) in ns, in order)."""
    run = switch_ins = 0
    for start, end in slices:
        if t < start:
            break
        switch_ins += 1
        if t >= end:
            run += end - start  # brought up to date as it was switched out
        else:
            last_tick = TICK_PHASE + (t - TICK_PHASE) // TICK * TICK
            run += max(0, last_tick - start)  # as of the last tick it ran through
    return run, switch_ins


def sampled(slices, until, jitter=40_000):
    """Samples every 0.5 ms, each a little off its slot, as a real sampler's are."""
    slices = [(round(start), round(end)) for start, end in slices]
    samples = []
    for n in range(int(until // INTERVAL)):
        t = n * INTERVAL + (n * 7919) % jitter
        samples.append((t, *schedstat_at(t, slices)))
    return samples


class BusyStretchesTest(unittest.TestCase):
    def test_stretches_are_the_run_time_between_breaks(self):
        # (what the thread does, the stretches in ms)
        cases = [
            ("never runs", [], []),
            ("one refresh of 40 ms, no tick lines up", [(10.2 * MS, 50.2 * MS)], [40]),
            ("two of 10 ms, 3 ms apart", [(10 * MS, 20 * MS), (23 * MS, 33 * MS)], [10, 10]),
            ("a break of exactly one interval", [(10 * MS, 20.1 * MS), (21.1 * MS, 30 * MS)], [10.1, 8.9]),
            # between ticks (at 29.3 and 33.3 ms), where the run time stands still
            ("preempted for 0.1 ms, below the resolution", [(10 * MS, 31.2 * MS), (31.3 * MS, 50 * MS)], [39.9]),
            ("short wake-ups, each its own", [(k * 2 * MS, k * 2 * MS + 50_000) for k in range(3, 8)],
             [0.05] * 5),
            ("still running as the samples end", [(90 * MS, 200 * MS)], [None]),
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
        samples = sampled([(0, 300 * MS)], 250 * MS)
        stretches = busy_stretches(samples)
        self.assertEqual(len(stretches), 1)
        self.assertGreater(stretches[0], 240 * MS)
        self.assertGreater(busy_share(samples), 0.95)

    def test_busy_share_is_the_run_time_over_the_time_sampled(self):
        samples = sampled([(10 * MS, 20 * MS), (60 * MS, 70 * MS)], 100 * MS)
        self.assertAlmostEqual(busy_share(samples), 20 / (samples[-1][0] / MS), places=6)


class FiguresTest(unittest.TestCase):
    def test_nearest_rank_percentile(self):
        cases = [([], 0), ([5], 5), (list(range(1, 101)), 99), (list(range(200, 0, -1)), 198)]
        for values, expected in cases:
            with self.subTest(values=len(values)):
                self.assertEqual(percentile(values, 99), expected)

    def test_sampler_output_gives_the_figures(self):
        lines = [f"{t} {run} {ins}" for t, run, ins in sampled([(10 * MS, 30 * MS)], 50 * MS)]
        text = "\n".join(lines) + "\nsamples 100 missed 3 sampler-cpu-ns 1000000 realtime 1\n"
        figures = busy_figures(text)
        self.assertEqual(figures.longest_ms, 20)
        self.assertEqual((figures.samples, figures.missed, figures.real_time), (100, 3, True))
        self.assertAlmostEqual(figures.sampler_share, 1 * MS / int(lines[-1].split()[0]))
        self.assertIsNone(busy_figures("samples 0 missed 0 sampler-cpu-ns 0 realtime 0\n"))


if __name__ == "__main__":
    unittest.main()
