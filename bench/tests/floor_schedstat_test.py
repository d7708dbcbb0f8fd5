# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

"""The floor's --schedstat reads each thread's time from its schedstat file,
and its stat line where there is no schedstat file or it cannot be read; the
process pass reads stat lines all the same.

    floor_schedstat_test.py FLOOR
"""

import os
import subprocess
import sys
import tempfile
import unittest

FLOOR = None


def stat_line(pid, threads):
    return (f"{pid} (worker) S 1 {pid} {pid} 0 -1 4194304 99 0 0 0 7 3 0 0 20 0 {threads} 0 62945 "
            "3133440 383 18446744073709551615 93921677328384 93921677348265 140735223785968 0 0 0 0 0 0 "
            "0 0 0 17 1 0 0 0 0 0 0 0 0 0 0 0 0 0\n")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def proc_tree(root, schedstat):
    """Process 100 with threads 100 and 101; `schedstat` maps a thread to its
    schedstat file's text (a thread left out has none)."""
    write(os.path.join(root, "100", "stat"), stat_line(100, 2))
    for tid in (100, 101):
        task = os.path.join(root, "100", "task", str(tid))
        write(os.path.join(task, "stat"), stat_line(tid, 2))
        if tid in schedstat:
            write(os.path.join(task, "schedstat"), schedstat[tid])


def run_floor(root, *options):
    out = subprocess.run([FLOOR, "--proc", root, *options, "--refreshes", "2", "--interval-ms", "0"],
                         capture_output=True, text=True, check=True).stdout.split()
    fields = dict(zip(out[::2], out[1::2]))
    return int(fields["rows"]), int(fields["schedstat-rows"])


class FloorSchedstatTest(unittest.TestCase):
    def test_thread_times_come_from_schedstat_where_it_reads(self):
        both = {100: "5000000 120 4\n", 101: "7000000 80 2\n"}
        lazy = ["--threads", "--kept-files", "--lazy-tasks"]
        # (thread files, options, schedstat rows of a refresh)
        cases = [
            (both, lazy + ["--schedstat"], 2),
            (both, ["--threads", "--schedstat"], 2),  # opened, read and closed alike
            (both, lazy, 0),  # asked for stat lines: stat lines it reads
            ({}, lazy + ["--schedstat"], 0),  # a kernel without schedstat files
            ({101: "7000000 80 2\n"}, lazy + ["--schedstat"], 1),
            ({100: "garbage\n", 101: ""}, lazy + ["--schedstat"], 0),  # unreadable: the stat line
        ]
        for files, options, from_schedstat in cases:
            with self.subTest(files=files, options=options), tempfile.TemporaryDirectory() as root:
                proc_tree(root, files)
                rows, schedstat_rows = run_floor(root, *options)
                self.assertEqual(rows, 3)  # the process and its two threads, every refresh
                self.assertEqual(schedstat_rows, from_schedstat)

    def test_schedstat_needs_the_thread_pass(self):
        with tempfile.TemporaryDirectory() as root:
            proc_tree(root, {})
            result = subprocess.run([FLOOR, "--proc", root, "--schedstat", "--refreshes", "1"],
                                    capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn("--schedstat needs --threads", result.stderr)


if __name__ == "__main__":
    FLOOR = sys.argv[1]
    unittest.main(argv=sys.argv[:1])
