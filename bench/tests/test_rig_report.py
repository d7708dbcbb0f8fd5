# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

"""The targets table: each bar on the crowd it is set for, the stricter bar of
the thread case at a desktop's load with the one it replaced beside it, and
the window's busy stretches from the same runs as its processor time."""

import io
import os
import sys
import types
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from rig_busy import BusyFigures  # noqa: E402
from rig_report import Report  # noqa: E402
from rig_tools import Measurement  # noqa: E402

MS = 1_000_000


def run(ms, stretches_ms=None):
    busy = None
    if stretches_ms is not None:
        busy = BusyFigures([round(s * MS) for s in stretches_ms], 0.25, 0.01, 60_000, 30, 0.02, True)
    return Measurement(ms, False, 0, 0, 0, busy)


def crowd(process, threads):
    return {"processes": 0, "threads": 0, "cases": {"process": process, "threads": threads},
            "labels": {"process": {k: k for k in process}, "threads": {k: k for k in threads}}}


def target_rows(sizes):
    report = Report(types.SimpleNamespace(), 0.2)
    report.sizes = sizes
    report.out = io.StringIO()
    report.targets()
    rows = {}
    for line in report.out.getvalue().splitlines()[4:]:
        if not line:
            break
        text, measured, target, passed = (cell.strip() for cell in line.strip("|").split("|"))
        rows[text] = (measured, target, passed)
    return rows


class TargetsTest(unittest.TestCase):
    def test_bars_fall_on_their_crowds(self):
        rows = target_rows({
            1000: crowd({"ours": [run(9, [40, 5, 1])], "floor-c": [run(10, [9])]},
                        {"ours": [run(30, [12, 7])], "floor-c": [run(30, [30])],
                         "floor-c-schedstat": [run(20, [20])]}),
            19000: crowd({"ours": [run(100, [60])], "floor-c": [run(100)]},
                         {"ours": [run(300, [15, 2])], "floor-c": [run(300)],
                          "floor-c-schedstat": [run(290)]}),
        })
        thread_ratio = "process + thread refresh: ours ÷ floor c with lazy task lists"
        schedstat_ratio = "process + thread refresh: ours ÷ floor c with schedstat"
        window = "window's main thread"
        expected = {
            f"{thread_ratio}, ~1 000 processes": ("1.00×", "≤ 0.8× (≤ 1.2× before)", "✗ fail (✓ at 1.2×)"),
            f"{thread_ratio}, ~19 000 processes": ("1.00×", "≤ 1.2×", "✓ pass"),
            f"{schedstat_ratio}, ~1 000 processes": ("1.50×", "≤ 1.05×", "✗ fail"),
            f"{schedstat_ratio}, ~19 000 processes": ("1.03×", "≤ 1.05×", "✓ pass"),
            f"{window}, process list: longest busy stretch, ~1 000 processes": ("40.0 ms", "≤ 16 ms", "✗ fail"),
            f"{window}, process list: busy stretches' 99th percentile, ~1 000 processes":
                ("40.0 ms", "≤ 8 ms", "✗ fail"),
            f"{window}, thread list: longest busy stretch, ~1 000 processes": ("12.0 ms", "≤ 16 ms", "✓ pass"),
            f"{window}, thread list: busy stretches' 99th percentile, ~1 000 processes":
                ("12.0 ms", "≤ 8 ms", "✗ fail"),
            # One frame at every crowd: the window's work is that of the rows on screen.
            f"{window}, process list: longest busy stretch, ~19 000 processes": ("60.0 ms", "≤ 16 ms", "✗ fail"),
            f"{window}, thread list: longest busy stretch, ~19 000 processes": ("15.0 ms", "≤ 16 ms", "✓ pass"),
            f"{window}, thread list: busy stretches' 99th percentile, ~19 000 processes":
                ("15.0 ms", "≤ 8 ms", "✗ fail"),
        }
        for text, row in expected.items():
            with self.subTest(text):
                self.assertEqual(rows.get(text), row)
        self.assertEqual(sum(text.startswith(window) for text in rows), 8)

if __name__ == "__main__":
    unittest.main()
