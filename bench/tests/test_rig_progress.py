# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

"""The rig's progress: a line about once a minute in a log, a live line on a
terminal, and an estimate of the rest that learns from the steps done."""

import io
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from rig_progress import Progress  # noqa: E402


class Clock:
    def __init__(self):
        self.now = 1000.0

    def __call__(self):
        return self.now


class ProgressTest(unittest.TestCase):
    def test_a_log_gets_a_line_about_once_a_minute(self):
        clock, out = Clock(), io.StringIO()
        progress = Progress([30] * 10, out, live=False, clock=clock)
        progress.start("round 1/3: htop")
        for second in range(1, 150):
            clock.now += 1
            if second % 30 == 0:
                progress.finish()
                progress.start(f"step {second // 30 + 1}")
            progress.tick()
        lines = out.getvalue().splitlines()
        self.assertEqual(len(lines), 3)  # at 0, 60 and 120 s
        self.assertEqual(lines[0], "rig [0/10] round 1/3: htop · 0:00 so far, about 5:00 left")
        self.assertTrue(lines[2].startswith("rig [4/10] step 5 · 2:00 so far"), lines[2])
        self.assertNotIn("\r", out.getvalue())

    def test_a_terminal_line_is_redrawn_in_place(self):
        clock, out = Clock(), io.StringIO()
        progress = Progress([10, 10], out, live=True, clock=clock)
        progress.start("quiet machine")
        clock.now += 1
        progress.tick()
        progress.note("a crowd did not start")
        progress.close("done")
        text = out.getvalue()
        self.assertEqual(text.count("\n"), 2)  # the note and the last word, nothing else
        self.assertIn("\r\x1b[Krig [0/2] quiet machine · 0:01 so far", text)
        self.assertTrue(text.endswith("\r\x1b[Krig: done\n"), repr(text[-40:]))

    def test_the_estimate_follows_the_pace_and_the_step_own_count(self):
        clock = Clock()
        progress = Progress([10, 10, 10, 100], io.StringIO(), live=False, clock=clock)
        progress.start("a")
        self.assertEqual(progress.remaining(), 130)
        clock.now += 20  # twice as long as planned: the rest should take twice as long too
        progress.finish()
        progress.start("b")
        self.assertEqual(progress.remaining(), 240)
        progress.finish()
        progress.start("c")
        progress.finish()
        progress.start("long run")
        clock.now += 30
        progress.advance(0.25)  # a step that counts its own work knows better than the plan
        self.assertEqual(progress.remaining(), 90)


if __name__ == "__main__":
    unittest.main()
