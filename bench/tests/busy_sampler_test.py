# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

"""The busy sampler reads the main thread alone, keeps its schedule and ends
once the thread it watches is gone.

    busy_sampler_test.py SAMPLER
"""

import os
import statistics
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from rig_busy import busy_figures, parse_sampler_output  # noqa: E402

SAMPLER = None
INTERVAL_NS = 500_000
SPIN_MAIN = "while True: pass"
SPIN_ANOTHER = ("import threading, time\n"
                "threading.Thread(target=lambda: [None for _ in iter(int, 1)], daemon=True).start()\n"
                "time.sleep(60)")


class Child:
    def __init__(self, code):
        self.process = subprocess.Popen([sys.executable, "-c", code])
        time.sleep(0.2)  # started and at work

    def __enter__(self):
        return self.process

    def __exit__(self, *_):
        self.process.kill()
        self.process.wait()


def sample(pid, seconds):
    return subprocess.run([SAMPLER, str(pid), "--seconds", str(seconds)], capture_output=True, text=True,
                          check=True, timeout=seconds + 10).stdout


class BusySamplerTest(unittest.TestCase):
    def test_the_main_thread_alone_is_read(self):
        # (what the child's threads do, the least and most busy share of its main thread)
        cases = [(SPIN_ANOTHER, 0.0, 0.02), (SPIN_MAIN, 0.9, 1.0)]
        for code, least, most in cases:
            with self.subTest(code=code), Child(code) as child:
                figures = busy_figures(sample(child.pid, 0.5))
                self.assertGreaterEqual(figures.busy_share, least)
                self.assertLessEqual(figures.busy_share, most)

    def test_slots_are_kept_on_an_absolute_schedule(self):
        with Child(SPIN_MAIN) as child:
            samples, summary = parse_sampler_output(sample(child.pid, 1))
        self.assertEqual(summary["samples"], len(samples))
        self.assertGreater(len(samples), 100)
        # Each sample on its own slot, the missed ones skipped: no drift however
        # long each sample and wake-up takes, and the slots fill the time.
        spacing = statistics.median(b[0] - a[0] for a, b in zip(samples, samples[1:]))
        self.assertAlmostEqual(spacing, INTERVAL_NS, delta=0.02 * INTERVAL_NS)
        slots = len(samples) - 1 + summary["missed"]
        self.assertAlmostEqual(samples[-1][0], slots * INTERVAL_NS, delta=INTERVAL_NS)
        self.assertAlmostEqual(slots * INTERVAL_NS, 1e9, delta=2 * INTERVAL_NS)

    def test_ends_once_the_thread_is_gone(self):
        with Child("import time; time.sleep(0.3)") as child:
            sampler = subprocess.Popen([SAMPLER, str(child.pid), "--seconds", "30"], stdout=subprocess.PIPE,
                                       text=True)
            child.wait()  # reaped: its files read no more
            started = time.monotonic()
            out, _ = sampler.communicate(timeout=10)
        self.assertLess(time.monotonic() - started, 5)
        samples, summary = parse_sampler_output(out)
        self.assertEqual(summary["samples"], len(samples))
        self.assertGreater(len(samples), 0)

if __name__ == "__main__":
    SAMPLER = sys.argv[1]
    unittest.main(argv=sys.argv[:1])
