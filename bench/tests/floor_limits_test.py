# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

"""Floor c keeps stat files under the window's limits: the soft limit on open
files raised to the hard one, files kept up to the hard limit less 256, and
every other process read plainly; so does its schedstat variant.

    floor_limits_test.py FLOOR CROWD
"""

import os
import resource
import subprocess
import sys
import unittest

FLOOR = CROWD = None
SLEEPERS = 400


def count_processes_and_tasks():
    processes = tasks = 0
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                tasks += len(os.listdir(f"/proc/{name}/task"))
                processes += 1
            except OSError:
                pass
    return processes, tasks


def run_floor(soft, hard, *options):
    def limit():
        resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
    out = subprocess.run([FLOOR, *options, "--refreshes", "2", "--interval-ms", "0"], preexec_fn=limit,
                         capture_output=True, text=True, check=True).stdout.split()
    fields = dict(zip(out[::2], out[1::2]))
    return int(fields["kept"]), int(fields["rows"])


class FloorLimitsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Enough processes that the limits below bite on any machine.
        cls.crowd = subprocess.Popen([CROWD, str(SLEEPERS), "0"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        assert cls.crowd.stdout.readline() == b"ready\n"

    @classmethod
    def tearDownClass(cls):
        cls.crowd.stdin.close()
        cls.crowd.wait()

    def test_kept_files_stop_at_the_hard_limit_less_the_reserve(self):
        # (soft, hard, options, descriptors the files are kept below)
        cases = [
            (320, 320, ["--kept-files"], 64),
            (80, 320, ["--kept-files"], 64),  # the soft limit is raised first
            (200, 200, ["--kept-files"], 0),  # no room beside the reserve: nothing kept
            (2048, 2048, [], 0),  # floor a keeps nothing
        ]
        for soft, hard, options, below in cases:
            with self.subTest(soft=soft, hard=hard, options=options):
                kept, rows = run_floor(soft, hard, *options)
                # Descriptors 0 to 2 and /proc's own come before the kept files.
                self.assertLessEqual(kept, max(0, below - 4))
                self.assertGreaterEqual(kept, max(0, below - 8))
                self.assertGreater(rows, SLEEPERS)  # the files not kept are read all the same

    def test_lazy_task_lists_read_every_task(self):
        for schedstat in ([], ["--schedstat"]):
            with self.subTest(options=schedstat):
                processes, tasks = count_processes_and_tasks()
                kept, rows = run_floor(320, 320, "--threads", "--kept-files", "--lazy-tasks", *schedstat)
                self.assertLessEqual(kept, 60)
                # A row for each process and each task, give or take what the
                # machine started or ended meanwhile.
                self.assertGreater(rows, 0.8 * (processes + tasks))

if __name__ == "__main__":
    FLOOR, CROWD = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
