# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

"""The chart drawn from the rig's results: a bar for every tool at its figure,
each target's line where its bar falls, and no busy column for a run that
sampled no main thread."""

import json
import os
import re
import sys
import tempfile
import types
import unittest
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import rig_chart  # noqa: E402
from rig_busy import BusyFigures  # noqa: E402
from rig_report import Report  # noqa: E402
from rig_tools import Measurement  # noqa: E402

MS = 1_000_000
SVG = "{http://www.w3.org/2000/svg}"


def run(ms, stretches_ms=None):
    busy = None
    if stretches_ms is not None:
        busy = BusyFigures([round(s * MS) for s in stretches_ms], 0.25, 0.01, 60_000, 30, 0.02, True)
    return Measurement(ms, False, 0, 0, 0, busy)


def results(process):
    """The results the rig writes of one crowd of ~1 000, process list only, as it writes them."""
    report = Report(types.SimpleNamespace(seconds=10, runs=1), 0.2)
    report.sizes = {1000: {"processes": 1071, "threads": 3117, "cases": {"process": process},
                           "labels": {"process": {key: f"{key} label" for key in process}}}}
    # Through JSON, as the chart reads a results file.
    return json.loads(json.dumps(report.results()))


def drawn(results):
    """The horizontal extent (left, right) of each element the chart names, in the SVG's units."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "chart.svg")
        rig_chart.draw(results, path)
        tree = ElementTree.parse(path)
    extents = {}
    for group in tree.iter(f"{SVG}g"):
        name = group.get("id", "")
        if name.startswith(("time-", "busy-", "target-")):
            xs = [float(x) for path in group.iter(f"{SVG}path")
                  for x in re.findall(r"[ML] ?(-?[\d.]+) -?[\d.]+", path.get("d", ""))]
            extents[name] = (min(xs), max(xs))
    return extents


class ChartTest(unittest.TestCase):
    def test_bars_and_targets_stand_at_their_figures(self):
        extents = drawn(results({"ours": [run(9, [4, 2])], "floor-c": [run(10, [30])], "htop": [run(50)]}))
        left = extents["time-1000-process-ours"][0]

        def at(name):
            return extents[name][1] - left  # from the axis's zero

        for tool, ms in (("ours", 9), ("floor-c", 10), ("htop", 50)):
            with self.subTest(tool):
                self.assertAlmostEqual(at(f"time-1000-process-{tool}") / at("time-1000-process-ours"), ms / 9,
                                       places=2)
        # Ours may take 1.1 times floor c and half of htop's time.
        self.assertAlmostEqual(at("target-1000-process-ratio-floor-c") / at("time-1000-process-ours"), 11 / 9,
                               places=2)
        self.assertAlmostEqual(at("target-1000-process-ratio-htop") / at("time-1000-process-ours"), 25 / 9,
                               places=2)
        # The busy stretches: the sampled tools' bars, on a log scale, and the 16 ms bar between them.
        self.assertNotIn("busy-1000-process-htop", extents)
        ours, floor, target = (extents[name][1] for name in
                               ("busy-1000-process-ours", "busy-1000-process-floor-c", "target-1000-process-busy"))
        self.assertLess(ours, target)
        self.assertLess(target, floor)

    def test_a_run_without_the_sampler_has_no_busy_column(self):
        extents = drawn(results({"ours": [run(9)], "floor-c": [run(10)]}))
        self.assertEqual(sorted(extents), ["target-1000-process-ratio-floor-c", "time-1000-process-floor-c",
                                           "time-1000-process-ours"])


if __name__ == "__main__":
    unittest.main()
